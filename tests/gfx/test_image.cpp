// Finding image files by name (exact name, then ".gif"; disk, then pack) and
// the size rules of the Bitmap and Screen loaders.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/globals.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "resource/pak.h"
#include "support/gif_builder.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

// Each test runs in its own scratch directory. pack_path is the relative name test.pak, so a test
// that needs a pack writes that file into its working directory.
struct ImageTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override { std::snprintf(pack_path, sizeof pack_path, "%s", "test.pak"); }
    // Closing comes before the count because a test may end with its image still open, as the path
    // length test does. Any handle still in use after that is a real leak.
    void TearDown() override {
        image_close();
        EXPECT_EQ(pak_handles_in_use(), 0) << "a file handle was left open";
    }
};

// A one-colour GIF of the given size, so files can be told apart by size or
// colour.
std::string solid_gif(int width, int height, uint8_t colour) {
    // The cast comes before the multiplication so that the pixel count is computed in size_t and
    // not in int.
    return make_simple_gif(width, height,
                           std::vector<uint8_t>(static_cast<size_t>(width) * height, colour), 256);
}

// Every GIF within a case has its own width, so the width in the opened header tells which
// candidate was chosen. With pic (32 wide) in the pack and pic.gif (28 wide) on disk the answer is
// 32: both places are tried for the exact name before ".gif" is appended.
TEST_F(ImageTest, NamesResolveToTheExactFileOrTheOneWithGifAppended) {
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> disk; // files in the working directory
        std::vector<PackEntry> pack;
        const char *path;
        int expected_width; // 0: no image opens
    };
    const std::string not_gif = "BM this is some other picture format";
    const Case cases[] = {
        {"exact name", {{"logo", solid_gif(8, 2, 1)}}, {}, "logo", 8},
        {"bare name missing, .gif found", {{"logo.gif", solid_gif(12, 2, 1)}}, {}, "logo", 12},
        {"exact name preferred",
         {{"logo", solid_gif(8, 2, 1)}, {"logo.gif", solid_gif(12, 2, 1)}},
         {},
         "logo",
         8},
        {"exact name not a GIF",
         {{"logo", not_gif}, {"logo.gif", solid_gif(12, 2, 1)}},
         {},
         "logo",
         12},
        {"exact name too short for a header",
         {{"logo", "GIF89a"}, {"logo.gif", solid_gif(12, 2, 1)}},
         {},
         "logo",
         12},
        {"neither is a GIF", {{"logo", not_gif}, {"logo.gif", not_gif}}, {}, "logo", 0},
        {"nothing there", {}, {}, "logo", 0},
        {"path already ends in .gif", {{"logo.gif", solid_gif(16, 2, 1)}}, {}, "logo.gif", 16},
        {"from the pack with .gif",
         {},
         {{"data/sprites/font.gif", solid_gif(20, 2, 1)}},
         "data/sprites/font",
         20},
        {"pack names ignore case",
         {},
         {{"DATA/SPRITES/FONT", solid_gif(24, 2, 1)}},
         "data/sprites/font",
         24},
        {"exact name in the pack before .gif on disk",
         {{"pic.gif", solid_gif(28, 2, 1)}},
         {{"pic", solid_gif(32, 2, 1)}},
         "pic",
         32},
        {"non-GIF pack entry passed over",
         {},
         {{"pic", not_gif}, {"pic.gif", solid_gif(36, 2, 1)}},
         "pic",
         36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case keeps the files of one case from being found by the
        // next, since many of them share the names logo and pic.
        ScratchDir inner;
        for (const auto &[name, bytes] : c.disk)
            write_file(name, bytes);
        std::vector<PackEntry> pack = c.pack;
        // The pack is written even when the case lists no entries, so the disk cases run against
        // an existing pack that lacks the name.
        write_pack("test.pak", pack);
        bool opened = image_open(c.path);
        EXPECT_EQ(opened, c.expected_width != 0);
        if (opened) {
            EXPECT_EQ(open_image.header.width, c.expected_width);
        }
        // The close also runs after an open that failed, and both outcomes must end with no handle
        // in use.
        image_close();
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
}

// The limit applies to the path as the caller gives it. Both files are written to disk, so the
// refusal of the 124 character name comes from its length and not from a missing file.
TEST_F(ImageTest, PathsOf124CharactersOrMoreNeverLoad) {
    std::string fits(123, 'a'), too_long(124, 'b');
    write_file(fits, solid_gif(8, 2, 1));
    write_file(too_long, solid_gif(8, 2, 1));
    Bitmap *b = load_bitmap(fits.c_str());
    EXPECT_NE(b, nullptr);
    bitmap_free(b);
    EXPECT_EQ(load_bitmap(too_long.c_str()), nullptr);
    EXPECT_FALSE(image_open(too_long.c_str()));
    // The name with ".gif" appended may pass 124 characters.
    write_file(fits + ".gif", solid_gif(12, 2, 1));
    // With the exact name gone, the open has to fall back to the appended name of 123 + 4 = 127
    // characters. Width 12 instead of 8 confirms it.
    std::remove(fits.c_str());
    ASSERT_TRUE(image_open(fits.c_str()));
    EXPECT_EQ(open_image.header.width, 12);
}

TEST_F(ImageTest, BitmapSidesAreCappedAt4096) {
    struct Case {
        int width, height, expected_width, expected_height;
    };
    const Case cases[] = {
        {5000, 100, 4096, 100}, {100, 4097, 100, 4096}, {4096, 3, 4096, 3}, {3, 1, 3, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The source rows are c.width bytes apart, while the rows of the bitmap are packed at its
        // capped width. For 5000x100, row 1 starts at byte 5000 here and at byte 4096 in the
        // bitmap, so the comparison below needs two strides.
        std::vector<uint8_t> pixels = gif_test_pixels(c.width, c.height, 256, c.width);
        write_file("big.gif", make_simple_gif(c.width, c.height, pixels, 256));
        Bitmap *b = load_bitmap("big");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, c.expected_width);
        EXPECT_EQ(b->height, c.expected_height);
        // The top-left part of the picture is kept.
        bool same = true;
        for (int y = 0; y < c.expected_height && same; ++y)
            same = std::memcmp(b->pixels + static_cast<size_t>(y) * c.expected_width,
                               pixels.data() + static_cast<size_t>(y) * c.width,
                               c.expected_width) == 0;
        EXPECT_TRUE(same);
        bitmap_free(b);
    }
}

// A width of 321 becomes 320, so each row loses its last pixel. The rows must still start at the
// right place: row 1 is at byte 320 of the screen but at byte 321 of the source.
TEST_F(ImageTest, ScreenWidthIsRoundedDownToAMultipleOfFour) {
    std::vector<uint8_t> pixels = gif_test_pixels(321, 240, 256, 5);
    write_file("wide.gif", make_simple_gif(321, 240, pixels, 256));
    Palette palette{};
    Screen *s = load_screen("wide", &palette);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 320);
    EXPECT_EQ(s->height, 240);
    for (int y = 0; y < 240; ++y)
        ASSERT_EQ(std::memcmp(s->pixels + y * 320, pixels.data() + y * 321, 320), 0) << "row " << y;
    screen_free(s);
}

TEST_F(ImageTest, LogicalSizesThatCannotBeAllocatedAreRefused) {
    // Header only: the loaders must refuse before decoding anything.
    struct Case {
        int width, height;
        bool screen_loads, bitmap_loads;
    };
    // The two loaders differ in how they treat the size. A width of 3 rounds down to 0 for a
    // screen but stays 3 for a bitmap, and a side of 0 is refused by both.
    const Case cases[] = {
        {65535, 65535, false, true}, // the bitmap is capped to 4096 x 4096 and blank
        {0, 10, false, false},
        {10, 0, false, false},
        {3, 10, false, true}, // nothing left of a screen's width after rounding
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        write_file("huge.gif", RawGif().header(c.width, c.height).trailer().bytes);
        Screen *s = load_screen("huge", nullptr);
        EXPECT_EQ(s != nullptr, c.screen_loads);
        // For the refused sizes the pointer is null here, so this test relies on both free
        // functions accepting null.
        screen_free(s);
        Bitmap *b = load_bitmap("huge");
        EXPECT_EQ(b != nullptr, c.bitmap_loads);
        if (b) {
            // The result is gathered into one flag so that a bad bitmap gives one failure, not up
            // to 16,777,216 of them.
            bool blank = true;
            for (int64_t i = 0; i < int64_t{b->width} * b->height; ++i)
                blank &= b->pixels[i] == 0;
            EXPECT_TRUE(blank);
        }
        bitmap_free(b);
    }
}

TEST_F(ImageTest, UncoveredPixelsAreZero) {
    // A 4x4 block in the middle of a 16x8 picture whose colours are never 0.
    RawGif gif;
    // The block covers columns 6 to 9 and rows 2 to 5, and its 16 pixels all have index 9.
    // Anything else in the picture can only hold what the loader put there before decoding.
    gif.header(16, 8)
        .descriptor(6, 2, 4, 4)
        .image_data(8, lzw_encode(std::vector<uint8_t>(16, 9), 8));
    write_file("part.gif", gif.trailer().bytes);
    Screen *s = load_screen("part", nullptr);
    Bitmap *b = load_bitmap("part");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // Width 16 is already a multiple of four, so the screen keeps every column and the
            // same index y * 16 + x serves both buffers.
            uint8_t expected = (x >= 6 && x < 10 && y >= 2 && y < 6) ? 9 : 0;
            EXPECT_EQ(s->pixels[y * 16 + x], expected) << x << "," << y;
            EXPECT_EQ(b->pixels[y * 16 + x], expected) << x << "," << y;
        }
    screen_free(s);
    bitmap_free(b);
}

TEST_F(ImageTest, FailedLoadsCloseTheirFiles) {
    // Each failed load closes its file: nine failures in a row still leave
    // a handle for the next load.
    write_file("bad.gif",
               RawGif().header(8, 8, 1).colours(4).descriptor(0, 0, 8, 8).byte(2).byte(0).bytes);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(load_bitmap("bad"), nullptr);
    write_file("good.gif", solid_gif(8, 8, 3));
    Bitmap *b = load_bitmap("good");
    ASSERT_NE(b, nullptr);
    // Index 63 is 7 * 8 + 7, the last pixel of the picture, so this also shows that decoding
    // reached the end.
    EXPECT_EQ(b->pixels[63], 3);
    bitmap_free(b);
}

} // namespace
