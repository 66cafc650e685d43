// The animated-picture reader: opening, the block sequence and its results,
// delays, transparency carried across frames and files, interlace, placement
// and clipping, and damaged files.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gfx/anim_gif.h"
#include "gfx/screen.h"
#include "resource/pak.h"
#include "support/gif_builder.h"
#include "support/pixel_builder.h"
#include "support/test_support.h"

namespace {

// A graphic control extension: flags, 16-bit delay, transparent index.
std::string control_block(int flags, int delay, int transparent) {
    std::string b;
    b.push_back(static_cast<char>(flags));
    b.push_back(static_cast<char>(delay & 0xFF));
    b.push_back(static_cast<char>(delay >> 8));
    b.push_back(static_cast<char>(transparent));
    return b;
}

// An image block of `pixels` at (left, top).
RawGif &frame(RawGif &gif, int left, int top, int width, int height,
              const std::vector<uint8_t> &pixels, int flags = 0) {
    gif.descriptor(left, top, width, height, flags);
    return gif.image_data(8, lzw_encode(pixels, 8));
}

std::vector<uint8_t> filled(int count, uint8_t value) {
    return std::vector<uint8_t>(static_cast<size_t>(count), value);
}

class AnimGif : public ::testing::Test {
  protected:
    ScratchDir dir;
    void SetUp() override {
        anim_close();
        anim_reader.transparent = -1;
    }
    void TearDown() override {
        anim_close();
        anim_reader.transparent = -1;
    }
    void write(const std::string &name, const std::string &bytes) { write_file(name, bytes); }
    // Calls anim_next_frame until it returns something other than "again";
    // the number of calls that said "again" goes to *agains.
    int32_t next(Screen *screen, int32_t *delay, int x = 0, int y = 0, int *agains = nullptr) {
        int32_t result;
        int count = 0;
        while ((result = anim_next_frame(screen, delay, x, y)) == ANIM_AGAIN)
            ++count;
        if (agains) *agains = count;
        return result;
    }
};

TEST_F(AnimGif, OpeningRefusesWhatIsNoGifAndLeavesNothingOpen) {
    write("short.gif", "GIF89a\x04");
    write("png.gif", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, '\0'));
    RawGif cut;
    cut.header(4, 4, 3).colours(5); // the table announces 16 colours
    write("cut_table.gif", cut.bytes);
    for (const char *path : {"missing.gif", "short.gif", "png.gif", "cut_table.gif"}) {
        SCOPED_TRACE(path);
        Palette palette{};
        EXPECT_FALSE(anim_open(path, &palette));
        EXPECT_EQ(anim_reader.handle, -1);
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
}

TEST_F(AnimGif, HeaderFieldsAndTheGlobalTable) {
    RawGif gif;
    gif.header(40, 30, 2).colours(8, 5).trailer();
    write("a.gif", gif.bytes);
    Palette palette;
    std::memset(palette.rgb, 0xEE, sizeof palette.rgb);
    ASSERT_TRUE(anim_open("a.gif", &palette));
    EXPECT_EQ(anim_reader.width, 40);
    EXPECT_EQ(anim_reader.height, 30);
    EXPECT_EQ(anim_reader.bits, 3);
    EXPECT_EQ(anim_reader.colours, 8);
    EXPECT_EQ(anim_reader.delay, 1);
    std::vector<uint8_t> colours = gif_test_colours(8, 5);
    EXPECT_EQ(std::vector<uint8_t>(palette.rgb, palette.rgb + 24), colours);
    EXPECT_EQ(palette.rgb[24], 0xEE);

    // Without a palette the table is skipped, and the trailer still follows.
    ASSERT_TRUE(anim_open("a.gif", nullptr));
    ScreenPtr screen = make_screen(8, 8);
    int32_t delay = 0;
    EXPECT_EQ(anim_next_frame(screen.get(), &delay, 0, 0), ANIM_AGAIN); // ";"
    EXPECT_EQ(anim_next_frame(screen.get(), &delay, 0, 0), ANIM_ENDED);
    EXPECT_EQ(anim_reader.handle, -1);
}

TEST_F(AnimGif, OpeningAnotherClosesThePrevious) {
    RawGif gif;
    gif.header(4, 4).trailer();
    write("a.gif", gif.bytes);
    ASSERT_TRUE(anim_open("a.gif", nullptr));
    ASSERT_TRUE(anim_open("a.gif", nullptr));
    EXPECT_EQ(pak_handles_in_use(), 1);
    anim_close();
    EXPECT_EQ(pak_handles_in_use(), 0);
}

TEST_F(AnimGif, BlocksComeOneAtATimeWithTheirDelays) {
    RawGif gif;
    gif.header(4, 2, 7).colours(256);
    gif.extension(0xFE, {"a comment"});
    gif.extension(0xF9, {control_block(0, 10, 0)});
    frame(gif, 0, 0, 4, 2, filled(8, 3));
    frame(gif, 0, 0, 4, 2, filled(8, 4)); // no new extension: the delay stays 10
    gif.extension(0xF9, {control_block(0, 300, 0)});
    frame(gif, 0, 0, 4, 2, filled(8, 5));
    gif.trailer();
    write("a.gif", gif.bytes);

    ASSERT_TRUE(anim_open("a.gif", nullptr));
    ScreenPtr screen = make_screen(4, 2);
    int32_t delay = 0;
    int agains = 0;
    EXPECT_EQ(next(screen.get(), &delay, 0, 0, &agains), ANIM_FRAME);
    EXPECT_EQ(agains, 2); // the comment and the control extension
    EXPECT_EQ(delay, 10);
    EXPECT_EQ(screen_rows(screen.get()), (std::vector<std::string>{"3333", "3333"}));
    EXPECT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(delay, 10);
    EXPECT_EQ(screen_rows(screen.get())[0], "4444");
    EXPECT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(delay, 300);
    EXPECT_EQ(next(screen.get(), &delay), ANIM_ENDED);
    EXPECT_EQ(pak_handles_in_use(), 0);
    // Ended: further calls stay ended.
    EXPECT_EQ(anim_next_frame(screen.get(), &delay, 0, 0), ANIM_ENDED);
}

TEST_F(AnimGif, WithoutControlExtensionsEveryFrameHasTheOpeningDelay) {
    RawGif gif;
    gif.header(4, 1, 7).colours(256);
    frame(gif, 0, 0, 4, 1, filled(4, 1));
    frame(gif, 0, 0, 4, 1, filled(4, 2));
    write("a.gif", gif.bytes);
    ASSERT_TRUE(anim_open("a.gif", nullptr));
    ScreenPtr screen = make_screen(4, 1);
    int32_t delay = 99;
    EXPECT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(delay, 1);
    EXPECT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(delay, 1);
}

TEST_F(AnimGif, TransparencyCarriesOverFramesAndAnimations) {
    // Frame 1 sets colour 2 transparent; frame 2's extension has no
    // transparency flag, so colour 2 is still skipped.
    RawGif first;
    first.header(4, 1, 7).colours(256);
    first.extension(0xF9, {control_block(1, 5, 2)});
    frame(first, 0, 0, 4, 1, {1, 2, 1, 2});
    first.extension(0xF9, {control_block(0, 5, 9)});
    frame(first, 0, 0, 4, 1, {2, 3, 2, 3});
    first.trailer();
    write("first.gif", first.bytes);

    ScreenPtr screen = make_screen(4, 1, 7);
    int32_t delay = 0;
    ASSERT_TRUE(anim_open("first.gif", nullptr));
    ASSERT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(screen_rows(screen.get())[0], "1717");
    ASSERT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(screen_rows(screen.get())[0], "1313");
    EXPECT_EQ(anim_reader.transparent, 2);

    // The next animation, without any extension, keeps skipping colour 2.
    RawGif second;
    second.header(4, 1, 7).colours(256);
    frame(second, 0, 0, 4, 1, {2, 2, 4, 4});
    write("second.gif", second.bytes);
    ASSERT_TRUE(anim_open("second.gif", nullptr));
    ASSERT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(screen_rows(screen.get())[0], "1344");

    // A new transparency flag replaces the index.
    RawGif third;
    third.header(4, 1, 7).colours(256);
    third.extension(0xF9, {control_block(1, 5, 4)});
    frame(third, 0, 0, 4, 1, {2, 2, 4, 4});
    write("third.gif", third.bytes);
    ASSERT_TRUE(anim_open("third.gif", nullptr));
    ASSERT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(screen_rows(screen.get())[0], "2244");
}

TEST_F(AnimGif, InterlacedFramesLandInTheirRows) {
    // Ten rows, each of its own colour: the passes store rows 0, 8, 4, 2, 6,
    // 1, 3, 5, 7, 9; decoded, every row must hold its own colour again.
    const int width = 4, height = 10;
    std::vector<uint8_t> rows_in_file;
    const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int r : order)
        for (int x = 0; x < width; ++x)
            rows_in_file.push_back(static_cast<uint8_t>(r + 1));
    RawGif gif;
    gif.header(width, height, 7).colours(256);
    frame(gif, 0, 0, width, height, rows_in_file, 0x40);
    write("a.gif", gif.bytes);
    ASSERT_TRUE(anim_open("a.gif", nullptr));
    ScreenPtr screen = make_screen(width, height);
    int32_t delay = 0;
    ASSERT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    std::vector<std::string> rows = screen_rows(screen.get());
    for (int r = 0; r < height; ++r)
        EXPECT_EQ(rows[static_cast<size_t>(r)],
                  std::string(4, char_from_pixel(static_cast<uint8_t>(r + 1))))
            << "row " << r;

    // The same picture written by giflib decodes as giflib decodes it.
    std::vector<uint8_t> pixels = gif_test_pixels(37, 23, 256, 3);
    std::string encoded = make_simple_gif(37, 23, pixels, 256, true);
    write("b.gif", encoded);
    ReferenceImage reference = reference_decode(encoded);
    ASSERT_TRUE(reference.ok);
    ASSERT_TRUE(anim_open("b.gif", nullptr));
    ScreenPtr big = make_screen(40, 23);
    ASSERT_EQ(next(big.get(), &delay), ANIM_FRAME);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(big->pixels[y * 40 + x], reference.pixels[static_cast<size_t>(y) * 37 + x])
                << x << "," << y;
}

TEST_F(AnimGif, PlacementAddsTheOffsetAndClipsToTheScreen) {
    // A 300 x 3 frame at x 50 on a 320-wide screen: columns 0..269 show at
    // 50..319, the rest is lost rather than wrapped into the next row.
    const int width = 300, height = 3;
    std::vector<uint8_t> pixels(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(1 + x % 200);
    RawGif gif;
    gif.header(320, 8, 7).colours(256);
    frame(gif, 0, 0, width, height, pixels);
    write("a.gif", gif.bytes);
    ASSERT_TRUE(anim_open("a.gif", nullptr));
    ScreenPtr screen = make_screen(320, 8, 0);
    int32_t delay = 0;
    ASSERT_EQ(next(screen.get(), &delay, 50, 1), ANIM_FRAME);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t want = 0;
            if (y >= 1 && y < 4 && x >= 50) want = static_cast<uint8_t>(1 + (x - 50) % 200);
            ASSERT_EQ(screen->pixels[y * 320 + x], want) << x << "," << y;
        }
    }

    // Rows below the screen are dropped too; the descriptor's own position
    // adds to the offset.
    struct Case {
        int left, top, x, y;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {0, 0, 0, 2, {"....", "....", "12..", "34.."}},
        {1, 1, 1, 2, {"....", "....", "....", "..12"}},
        {3, 0, 0, 0, {"...1", "...3", "....", "...."}},
        // 16-bit arithmetic: a negative offset puts the frame far right.
        {0, 0, -1, 0, {"....", "....", "....", "...."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + " + " +
                     std::to_string(c.x) + "," + std::to_string(c.y));
        RawGif small;
        small.header(4, 4, 7).colours(256);
        frame(small, c.left, c.top, 2, 2, {1, 2, 3, 4});
        write("s.gif", small.bytes);
        ASSERT_TRUE(anim_open("s.gif", nullptr));
        ScreenPtr s = make_screen(4, 4);
        ASSERT_EQ(next(s.get(), &delay, c.x, c.y), ANIM_FRAME);
        EXPECT_EQ(screen_rows(s.get()), c.rows);
    }
}

TEST_F(AnimGif, DamagedFilesEndSafely) {
    ScreenPtr screen = make_screen(8, 2, 9);
    int32_t delay = 0;

    // Image data cut short: what arrived is drawn, then the file ends.
    {
        RawGif gif;
        gif.header(8, 2, 7).colours(256);
        std::string data = lzw_encode(filled(16, 5), 8);
        gif.descriptor(0, 0, 8, 2)
            .byte(8)
            .byte(static_cast<int>(data.size()))
            .raw(data.substr(0, 3));
        write("cut.gif", gif.bytes);
        ASSERT_TRUE(anim_open("cut.gif", nullptr));
        EXPECT_EQ(next(screen.get(), &delay), ANIM_FRAME);
        EXPECT_EQ(next(screen.get(), &delay), ANIM_ENDED);
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
    // A descriptor cut short ends the animation at once.
    {
        RawGif gif;
        gif.header(8, 2).byte(',').u16(0).u16(0);
        write("desc.gif", gif.bytes);
        ASSERT_TRUE(anim_open("desc.gif", nullptr));
        EXPECT_EQ(anim_next_frame(screen.get(), &delay, 0, 0), ANIM_ENDED);
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
    // A code size outside 2..8 draws nothing but still counts as a frame.
    {
        screen_clear(screen.get());
        RawGif gif;
        gif.header(8, 2, 7).colours(256);
        gif.descriptor(0, 0, 8, 2).image_data(12, "\xff\xff\xff");
        gif.trailer();
        write("size.gif", gif.bytes);
        ASSERT_TRUE(anim_open("size.gif", nullptr));
        EXPECT_EQ(next(screen.get(), &delay), ANIM_FRAME);
        EXPECT_EQ(screen_rows(screen.get()), (std::vector<std::string>{"........", "........"}));
    }
    // A control extension whose sub-block is too short to hold the fields
    // is read as a whole and changes nothing; the frame after it decodes.
    {
        RawGif gif;
        gif.header(8, 2, 7).colours(256);
        gif.extension(0xF9, {std::string("\x01\x05", 2)});
        frame(gif, 0, 0, 8, 2, filled(16, 6));
        write("gce.gif", gif.bytes);
        ASSERT_TRUE(anim_open("gce.gif", nullptr));
        EXPECT_EQ(next(screen.get(), &delay), ANIM_FRAME);
        EXPECT_EQ(delay, 1);
        EXPECT_EQ(anim_reader.transparent, -1);
        EXPECT_EQ(screen_rows(screen.get())[0], "66666666");
    }
    // A local colour table is skipped; one cut short ends the file.
    {
        RawGif gif;
        gif.header(8, 2);
        gif.descriptor(0, 0, 8, 2, 0x80 | 1).colours(4);
        gif.image_data(8, lzw_encode(filled(16, 2), 8));
        write("local.gif", gif.bytes);
        ASSERT_TRUE(anim_open("local.gif", nullptr));
        EXPECT_EQ(next(screen.get(), &delay), ANIM_FRAME);
        EXPECT_EQ(screen_rows(screen.get())[1], "22222222");

        RawGif cut;
        cut.header(8, 2);
        cut.descriptor(0, 0, 8, 2, 0x80 | 7).colours(4);
        write("local_cut.gif", cut.bytes);
        ASSERT_TRUE(anim_open("local_cut.gif", nullptr));
        EXPECT_EQ(anim_next_frame(screen.get(), &delay, 0, 0), ANIM_ENDED);
    }
    // No screen: the file is closed.
    {
        RawGif gif;
        gif.header(8, 2).trailer();
        write("a.gif", gif.bytes);
        ASSERT_TRUE(anim_open("a.gif", nullptr));
        EXPECT_EQ(anim_next_frame(nullptr, &delay, 0, 0), ANIM_ENDED);
        EXPECT_EQ(anim_reader.handle, -1);
    }
}

// A control extension's fields are the first four bytes of each sub-block
// that holds four or more; one of three bytes holds no fields and changes
// nothing, and the last sub-block with fields wins.
TEST_F(AnimGif, ControlFieldsComeFromSubBlocksOfFourBytesOrMore) {
    RawGif gif;
    gif.header(4, 1, 7).colours(256);
    gif.extension(0xF9, {std::string("\x01\x05\x00", 3)});
    frame(gif, 0, 0, 4, 1, filled(4, 1));
    gif.extension(0xF9, {control_block(1, 7, 3), std::string("\x00\x09\x00", 3)});
    frame(gif, 0, 0, 4, 1, {3, 2, 3, 2});
    gif.extension(0xF9, {control_block(0, 4, 0), control_block(1, 8, 5) + "xy"});
    frame(gif, 0, 0, 4, 1, {5, 3, 5, 3});
    gif.trailer();
    write("gce.gif", gif.bytes);

    ASSERT_TRUE(anim_open("gce.gif", nullptr));
    ScreenPtr screen = make_screen(4, 1, 7);
    int32_t delay = 0;
    ASSERT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(delay, 1);
    EXPECT_EQ(anim_reader.transparent, -1);
    EXPECT_EQ(screen_rows(screen.get())[0], "1111");
    ASSERT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(delay, 7);
    EXPECT_EQ(anim_reader.transparent, 3);
    EXPECT_EQ(screen_rows(screen.get())[0], "1212");
    ASSERT_EQ(next(screen.get(), &delay), ANIM_FRAME);
    EXPECT_EQ(delay, 8);
    EXPECT_EQ(anim_reader.transparent, 5);
    EXPECT_EQ(screen_rows(screen.get())[0], "1313");
}

} // namespace
