// scrapwick-tool image run as a modder runs it: a GIF to PPM (and PGM
// indices), from disk or a pack, and a clean failure on damaged files.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/gif_builder.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

// The tool reports its own failures with exit status 1, so a test that expects 1 does not accept a
// crash.
struct ToolRun {
    int status; // -1: did not exit normally (a crash)
    std::string err;
};

// The program path is quoted for the shell, but args is not, so the shell splits it into separate
// words. A file name with a space would need its own quotes.
ToolRun image_tool(const std::string &args) {
    const char *exe = std::getenv("SCRAPWICK_TOOL");
    if (!exe) {
        ADD_FAILURE() << "SCRAPWICK_TOOL is not set (ctest sets it)";
        return {-1, ""};
    }
    std::string command = std::string("'") + exe + "' image " + args + " >tool.out 2>tool.err";
    // std::system returns a raw wait status, so the exit code has to be taken out with the macros.
    // The error text is read before its file is removed.
    int raw = std::system(command.c_str());
    ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file("tool.err")};
    unlink("tool.out");
    unlink("tool.err");
    return r;
}

// "P6\nW H\n255\n" or "P5\n..." and the payload.
struct Netpbm {
    std::string magic;
    int width = 0, height = 0;
    std::string data;
};
// For "P6\n20 9\n255\n" the newlines are at 2, 7 and 11, and the payload starts at 12. Empty input
// returns the defaults, with no magic and a size of 0 by 0.
Netpbm parse_netpbm(const std::string &bytes) {
    Netpbm p;
    size_t a = bytes.find('\n'), b = bytes.find('\n', a + 1), c = bytes.find('\n', b + 1);
    if (c == std::string::npos) return p;
    p.magic = bytes.substr(0, a);
    std::sscanf(bytes.substr(a + 1, b - a - 1).c_str(), "%d %d", &p.width, &p.height);
    // A wrong maximum value is reported through magic, so the caller's check for P6 or P5 fails
    // and shows it.
    if (bytes.substr(b + 1, c - b - 1) != "255") p.magic = "bad maxval";
    p.data = bytes.substr(c + 1);
    return p;
}

// The second block lies over part of the first and brings its own colours, so indices and colours
// are both checked against the reference decoder where blocks overlap.
TEST(ImageTool, DecodesAGifToPpmWithItsPaletteAndToPgmIndices) {
    ScratchDir dir;
    GifFixture f;
    f.width = 23; // the screen keeps 20 columns
    f.height = 9;
    f.global_colours = gif_test_colours(64, 2);
    f.blocks.push_back({0, 0, 23, 9, gif_test_pixels(23, 9, 64, 3), true, {}});
    f.blocks.push_back({4, 2, 6, 3, gif_test_pixels(6, 3, 16, 4), false, gif_test_colours(16, 7)});
    std::string gif = make_gif(f);
    ReferenceImage ref = reference_decode(gif);
    ASSERT_TRUE(ref.ok);

    write_pack("art.pak", {{"data/bgs/pic.gif", gif}});
    // The two argument orders must give the same result: options may stand before or after the two
    // file names.
    for (const char *args : {"data/bgs/pic out.ppm --pak art.pak --indices out.pgm",
                             "--indices out.pgm data/bgs/pic out.ppm --pak art.pak"}) {
        SCOPED_TRACE(args);
        ToolRun run = image_tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Netpbm ppm = parse_netpbm(read_file("out.ppm"));
        Netpbm pgm = parse_netpbm(read_file("out.pgm"));
        EXPECT_EQ(ppm.magic, "P6");
        EXPECT_EQ(pgm.magic, "P5");
        EXPECT_EQ(ppm.width, 20);
        EXPECT_EQ(ppm.height, 9);
        EXPECT_EQ(pgm.width, 20);
        ASSERT_EQ(ppm.data.size(), 20u * 9 * 3);
        ASSERT_EQ(pgm.data.size(), 20u * 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 20; ++x) {
                // The reference keeps all 23 columns, the output only 20. Pixel (4, 2) is entry 50
                // of the reference, byte 44 of the PGM and bytes 132 to 134 of the PPM.
                uint8_t index = ref.pixels[y * 23 + x];
                ASSERT_EQ(static_cast<uint8_t>(pgm.data[y * 20 + x]), index) << x << "," << y;
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(static_cast<uint8_t>(ppm.data[(y * 20 + x) * 3 + ch]),
                              ref.palette[index * 3 + ch]);
            }
    }
}

TEST(ImageTool, DamagedOrMissingImagesFailWithAMessage) {
    ScratchDir dir;
    std::string good = make_simple_gif(16, 16, gif_test_pixels(16, 16, 256), 256);
    write_file("cut.gif", good.substr(0, good.size() / 2));
    write_file("badcode.gif",
               RawGif().header(8, 8).descriptor(0, 0, 8, 8).image_data(11, "xyz").trailer().bytes);
    // This one fails because the tool loads pictures as screens, which are not capped the way
    // bitmaps are.
    write_file("huge.gif", RawGif().header(65535, 65535).trailer().bytes);
    write_file("text.gif", "hello, not a picture");
    for (const char *name : {"cut", "badcode", "huge", "text", "missing"}) {
        SCOPED_TRACE(name);
        ToolRun run = image_tool(std::string(name) + " out.ppm");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
        // All five names share one output file, and since none of them may create it, finding it
        // at any point is a failure.
        EXPECT_NE(access("out.ppm", F_OK), 0) << "nothing is written for a failed load";
    }
    EXPECT_EQ(image_tool("cut").status, 1);                   // no output file named
    EXPECT_EQ(image_tool("cut out.ppm --indices").status, 1); // option without its value
}

} // namespace
