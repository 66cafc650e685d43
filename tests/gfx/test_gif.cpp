// The GIF decoder against giflib as the reference, over files in many
// shapes, and its behaviour on damaged and hostile files.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/globals.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "resource/pak.h"
#include "support/gif_builder.h"
#include "support/test_support.h"

namespace {

// Fixture for the decoder tests. pack_path names a pack that is not there, so the pictures the
// tests write as loose files are what gets loaded. The handle count is checked after each test,
// which covers the paths where a load gives up half way as well as the ones that succeed.
struct GifTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override { std::snprintf(pack_path, sizeof pack_path, "%s", "no-such.pak"); }
    void TearDown() override {
        EXPECT_EQ(pak_handles_in_use(), 0) << "a file handle was left open";
    }

    // Goes through a real file, because the loader takes a path. Each call overwrites the same
    // pic.gif, so a test can load many pictures in turn. The result is null when the load fails;
    // otherwise the caller must release it with screen_free.
    Screen *screen_of(const std::string &bytes, Palette *palette = nullptr) {
        write_file("pic.gif", bytes);
        return load_screen("pic.gif", palette);
    }
    // Same route as screen_of but through load_bitmap, which takes no palette and, as the tests
    // below show, keeps the exact width. The caller releases the result with bitmap_free.
    Bitmap *bitmap_of(const std::string &bytes) {
        write_file("pic.gif", bytes);
        return load_bitmap("pic.gif");
    }
};

// The top-left w x h corner of the reference picture.
std::vector<uint8_t> crop(const ReferenceImage &ref, int w, int h) {
    // w and h must not exceed the reference's own size, as nothing here checks them. Rows are
    // found with ref.width as the stride, not w: cropping 130 columns to 128 starts row 1 at index
    // 130 and so skips the two dropped pixels.
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(ref.pixels[static_cast<size_t>(y) * ref.width + x]);
    return out;
}

// Copies width x height bytes in one run, relying on rows that follow each other without padding.
// The copy stays valid after the screen is freed.
std::vector<uint8_t> pixels_of(const Screen *s) {
    return std::vector<uint8_t>(s->pixels, s->pixels + static_cast<size_t>(s->width) * s->height);
}
std::vector<uint8_t> pixels_of(const Bitmap *b) {
    return std::vector<uint8_t>(b->pixels, b->pixels + static_cast<size_t>(b->width) * b->height);
}

// Loads `bytes` both ways and compares with giflib's reading of the same file.
void expect_like_reference(GifTest &t, const std::string &bytes, const char *what) {
    SCOPED_TRACE(what);
    Palette start;
    // Both decoders start from the same filler palette, so entries the file does not define must
    // come out unchanged on both sides. With zeros, a loader that cleared the unused entries could
    // go unnoticed.
    std::memset(start.rgb, 0x5A, sizeof start.rgb);
    ReferenceImage ref = reference_decode(bytes, std::vector<uint8_t>(start.rgb, start.rgb + 768));
    // A failed ASSERT in this helper leaves the helper, not the test that called it, so a loop
    // over shapes goes on with the next one.
    ASSERT_TRUE(ref.ok) << "giflib cannot read the fixture";

    Palette palette = start;
    Screen *screen = t.screen_of(bytes, &palette);
    // Screen widths are rounded down to a multiple of 4, so 1, 2 and 3 become 0 and the load is
    // expected to fail. The 1x1 and 3x7 shapes take this branch.
    if (ref.width < 4) {
        EXPECT_EQ(screen, nullptr) << "a screen narrower than 4 pixels has no width left";
    } else {
        ASSERT_NE(screen, nullptr);
        // Clearing the two low bits gives 130 -> 128, 17 -> 16 and 7 -> 4. The height is not
        // rounded, and the surplus columns are cut from the right, which is why crop starts at the
        // top-left corner.
        EXPECT_EQ(screen->width, ref.width & ~3);
        EXPECT_EQ(screen->height, ref.height);
        EXPECT_EQ(pixels_of(screen), crop(ref, screen->width, screen->height));
        EXPECT_EQ(std::vector<uint8_t>(palette.rgb, palette.rgb + 768), ref.palette);
        screen_free(screen);
    }

    Bitmap *bitmap = t.bitmap_of(bytes);
    ASSERT_NE(bitmap, nullptr);
    // Bitmaps are not rounded but capped at 4096 in both directions. No picture passed to this
    // helper reaches the cap, so here the crop is the whole reference.
    int w = std::min(ref.width, 4096), h = std::min(ref.height, 4096);
    EXPECT_EQ(bitmap->width, w);
    EXPECT_EQ(bitmap->height, h);
    EXPECT_EQ(pixels_of(bitmap), crop(ref, w, h));
    bitmap_free(bitmap);
}

struct Shape {
    int width, height, colours;
    bool interlaced;
};

TEST_F(GifTest, SingleImagesDecodeLikeGiflib) {
    // Colour counts 2..256 give every minimum code size from 2 to 8.
    const Shape shapes[] = {
        {1, 1, 2, false},        {1, 1, 2, true},        {3, 7, 2, true},
        {4, 4, 4, false},        {16, 16, 16, false},    {17, 9, 8, true},
        {64, 64, 32, false},     {100, 50, 64, true},    {130, 3, 128, false},
        {5, 300, 256, true},     {320, 240, 256, false}, {320, 240, 256, true},
        {2048, 128, 256, false}, {2048, 128, 32, true},  {7, 1000, 2, false},
    };
    for (const Shape &s : shapes) {
        std::string what = std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                           std::to_string(s.colours) + (s.interlaced ? " interlaced" : "");
        // The seed comes from the size, so the plain and interlaced 320x240 cases both use 320 *
        // 31 + 240 = 10160 and differ in row order alone.
        std::vector<uint8_t> pixels =
            gif_test_pixels(s.width, s.height, s.colours, s.width * 31 + s.height);
        expect_like_reference(*this,
                              make_simple_gif(s.width, s.height, pixels, s.colours, s.interlaced),
                              what.c_str());
    }
}

TEST_F(GifTest, InterlacedFileGivesTheSamePixelsAsItsPlainTwin) {
    // The heights are chosen around the four interlace passes, which start at rows 0, 4, 2 and 1.
    // Height 1 has a row in the first pass alone, 2 leaves the middle two passes empty, 5 is the
    // first to use all four (0; 4; 2; 1, 3), and 9 the first to put two rows in the first pass (0
    // and 8).
    for (int height : {1, 2, 3, 5, 8, 9, 13, 240}) {
        SCOPED_TRACE(height);
        std::vector<uint8_t> pixels = gif_test_pixels(40, height, 256, height);
        std::string plain = make_simple_gif(40, height, pixels, 256, false);
        std::string interlaced = make_simple_gif(40, height, pixels, 256, true);
        // Guards the test itself: if the builder ignored the interlace flag, both files would be
        // equal and the comparison below would prove nothing.
        ASSERT_NE(plain, interlaced);
        Bitmap *a = bitmap_of(plain);
        Bitmap *b = bitmap_of(interlaced);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pixels_of(a), pixels);
        EXPECT_EQ(pixels_of(b), pixels);
        bitmap_free(a);
        bitmap_free(b);
    }
}

TEST_F(GifTest, SeveralBlocksWithLocalTablesAndExtensionsDecodeLikeGiflib) {
    GifFixture file;
    file.width = 64;
    file.height = 48;
    file.global_colours = gif_test_colours(16, 3);
    file.comment = "made by a paint program";
    file.loop_extension = true;
    // Covers the whole picture and has an empty local table, so it uses the 16 global colours. The
    // blocks after it are drawn on top.
    GifFixtureBlock back{0, 0, 64, 48, gif_test_pixels(64, 48, 16, 1), false, {}};
    GifFixtureBlock local{
        10, 5, 30, 20, gif_test_pixels(30, 20, 64, 2), true, gif_test_colours(64, 9)};
    local.transparent = 3;
    local.delay = 10;
    // Ends exactly at the picture's corner, 50 + 14 = 64 and 40 + 8 = 48, so an off-by-one in the
    // clipping would lose its last row or column.
    GifFixtureBlock corner{
        50, 40, 14, 8, gif_test_pixels(14, 8, 4, 4), false, gif_test_colours(4, 5)};
    GifFixtureBlock over{0,     0, 8, 8, std::vector<uint8_t>(64, 7),
                         false, {}}; // later blocks lie over earlier ones
    file.blocks = {back, local, corner, over};
    expect_like_reference(*this, make_gif(file), "four blocks");
}

TEST_F(GifTest, ExtensionBlocksBetweenImagesAreSkipped) {
    std::vector<uint8_t> pixels = gif_test_pixels(8, 8, 4, 1);
    RawGif gif;
    gif.header(8, 8, 1).colours(4);
    // 255 is the longest sub-block a one-byte length can describe.
    gif.extension(0xFE, {"comment", std::string(255, 'x'), ""}); // an empty block ends it early
    // The explicit length 4 is needed because the third byte is zero; built from the literal
    // alone, the string would stop after two bytes.
    gif.extension(0xF9, {std::string("\x01\x0a\x00\x02", 4)});
    gif.byte(0); // stray zero bytes between blocks are ignored
    gif.descriptor(0, 0, 8, 8).image_data(2, lzw_encode(pixels, 2));
    // This extension comes after the image, so skipping is tested on both sides of the picture
    // data.
    gif.extension(0x01, {"plain text"}).trailer();
    Bitmap *b = bitmap_of(gif.bytes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixels_of(b), pixels);
    bitmap_free(b);
}

TEST_F(GifTest, CodeSizesAndStreamsGiflibWouldNotWrite) {
    // Our own coder: code sizes that do not match the colour table, clear
    // codes at odd places, and a table that fills up without a clear code.
    struct Case {
        const char *what;
        int width, height, colours, min_code_size;
        // When false, the coder sends no clear code once the table is full. The decoder must then
        // stop adding entries and go on reading 12-bit codes with the table as it stands.
        bool clear_when_full;
        // Number of codes between forced clear codes; 0 in the cases that have none.
        int clear_every;
    };
    const Case cases[] = {
        {"code size 8 for two colours", 50, 20, 2, 8, true, 0},
        {"code size 3 for four colours", 50, 20, 4, 3, true, 0},
        {"code size 7, no global table needed", 33, 33, 100, 7, true, 0},
        {"clear after every code", 20, 20, 4, 2, true, 1},
        {"clear every 300 codes", 200, 100, 256, 8, true, 300},
        {"full table kept at 12 bits", 512, 512, 256, 8, false, 0},
        {"full table kept, small codes", 300, 300, 4, 2, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels = gif_test_pixels(c.width, c.height, c.colours, c.width);
        RawGif gif;
        // No colour table is written. A bitmap holds palette indexes, so its pixels can be
        // compared without any colours.
        gif.header(c.width, c.height).descriptor(0, 0, c.width, c.height);
        gif.image_data(c.min_code_size,
                       lzw_encode(pixels, c.min_code_size, c.clear_when_full, c.clear_every));
        gif.trailer();
        Bitmap *b = bitmap_of(gif.bytes);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pixels_of(b), pixels);
        bitmap_free(b);
    }
}

TEST_F(GifTest, LongestStringsTheTableCanHoldDecode) {
    // One colour throughout: every code is one pixel longer than the last,
    // up to strings of about 4090 pixels once the table is full.
    const int width = 4096, height = 2100;
    // With minimum code size 2 the first free code is 6, so codes 6 to 4095 hold strings of 2 to
    // 4091 pixels. Using each length from 1 to 4091 once takes 8,370,186 pixels; 4096 x 2100 is
    // 8,601,600, enough to fill the table and still use its longest strings. A smaller height
    // could miss them.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 1);
    RawGif gif;
    gif.header(width, height).descriptor(0, 0, width, height);
    gif.image_data(2, lzw_encode(pixels, 2, false)).trailer();
    Bitmap *b = bitmap_of(gif.bytes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixels_of(b), pixels);
    bitmap_free(b);
}

TEST_F(GifTest, TheNextFreeCodeRepeatsThePreviousStringPlusItsFirstByte) {
    // min 2: clear 4, end 5, first free code 6.
    RawGif gif;
    gif.header(6, 1).descriptor(0, 0, 6, 1);
    // Traced: 4 clears, 2 gives "2", and 6 is not in the table yet, so it stands for the previous
    // string plus its first byte, "2 2". Then 1 gives "1" and 5 ends the data. That makes four
    // pixels for a row of six: an early end code is accepted and the last two pixels stay 0.
    gif.image_data(2, lzw_pack_codes({4, 2, 6, 1, 5}, 2)).trailer();
    Bitmap *b = bitmap_of(gif.bytes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixels_of(b), (std::vector<uint8_t>{2, 2, 2, 1, 0, 0}));
    bitmap_free(b);
}

TEST_F(GifTest, GlobalTableFillsOnlyItsOwnEntries) {
    Palette palette;
    // A filler other than zero shows whether bytes past the table are written. 16 colours take 16
    // * 3 = 48 bytes, so bytes 48 to 767 must keep it.
    std::memset(palette.rgb, 0xAA, sizeof palette.rgb);
    std::vector<uint8_t> colours = gif_test_colours(16);
    Screen *s = screen_of(make_simple_gif(8, 8, gif_test_pixels(8, 8, 16), 16), &palette);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(palette.rgb, palette.rgb + 48), colours);
    for (int i = 48; i < 768; ++i)
        ASSERT_EQ(palette.rgb[i], 0xAA) << "byte " << i;
    screen_free(s);
}

// The pixels of a 16x8 destination after decoding a 4x4 or bigger block at
// the given place; uncovered pixels are 0.
TEST_F(GifTest, BlocksArePlacedAndClippedToTheDestination) {
    struct Case {
        const char *what;
        int left, top, width, height;
        bool interlaced;
        int data_pixels; // pixels in the stream, may exceed width x height
    };
    const Case cases[] = {
        {"inside", 3, 2, 4, 4, false, 16},
        {"past the right edge", 14, 1, 5, 3, false, 15},
        {"past the bottom", 2, 6, 3, 5, true, 15},
        {"far outside", 60000, 60000, 100, 100, false, 10000},
        {"zero width", 2, 2, 0, 5, false, 40},
        {"zero height", 2, 2, 5, 0, true, 40},
        {"more data than the block", 1, 1, 4, 4, false, 300},
        {"more data, interlaced", 1, 1, 4, 3, true, 300},
        {"wider than the logical screen", 0, 0, 40, 2, false, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = gif_test_pixels(c.data_pixels, 1, 255, 7);
        for (uint8_t &p : data)
            p = static_cast<uint8_t>(p | 1); // never 0: visible where written
        // Expected: image row r of the stream lands at top + r (interlaced
        // rows in pass order), clipped to 16x8.
        std::vector<uint8_t> expected(16 * 8, 0);
        // Block rows in the order the stream delivers them. For an interlaced height of 5 that is
        // 0, 4, 2, 1, 3.
        std::vector<int> rows;
        if (c.interlaced) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int r = start[p]; r < c.height; r += step[p])
                    rows.push_back(r);
        } else {
            for (int r = 0; r < c.height; ++r)
                rows.push_back(r);
        }
        // The stream position advances for clipped pixels too, since the file still holds them. In
        // "past the right edge" (left 14, width 5) the first row shows data[0] and data[1], and
        // the next row starts at data[5], not data[2].
        size_t at = 0;
        for (int r : rows)
            for (int k = 0; k < c.width; ++k, ++at) {
                // For "past the bottom" (top 6, height 5) the rows 0, 4, 2, 1, 3 land on 6, 10, 8,
                // 7, 9, so the first and fourth rows of the stream are visible. Data beyond the
                // block's own pixels is not looked at, so surplus data must leave no trace.
                int x = c.left + k, y = c.top + r;
                if (at < data.size() && x < 16 && y < 8) expected[y * 16 + x] = data[at];
            }
        RawGif gif;
        gif.header(16, 8).descriptor(c.left, c.top, c.width, c.height, c.interlaced ? 0x40 : 0);
        gif.image_data(8, lzw_encode(data, 8)).trailer();
        Bitmap *b = bitmap_of(gif.bytes);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pixels_of(b), expected);
        bitmap_free(b);
    }
}

TEST_F(GifTest, DamagedFilesFailWithoutTouchingMemoryOutsideTheImage) {
    // Wraps the given image data in an otherwise valid 8x8 file with four colours, so that a
    // failure can be put down to the data or its code size.
    auto image = [](int min_code_size, const std::string &data, bool terminate = true,
                    int block = 255) {
        RawGif gif;
        gif.header(8, 8, 1).colours(4).descriptor(0, 0, 8, 8);
        gif.image_data(min_code_size, data, block, terminate);
        return gif.trailer().bytes;
    };
    std::vector<uint8_t> pixels = gif_test_pixels(8, 8, 4, 1);
    // A valid stream for code size 2. The code size cases reuse it unchanged, so the size byte
    // alone, outside 2 to 8, has to make the load fail.
    std::string good = lzw_encode(pixels, 2);
    // Each code is valid: 6 becomes "1 2" and 7 becomes "2 3", giving 1, 2, 3, 1, 2, 2, 3. The
    // missing end code is the one fault.
    std::string no_end = lzw_pack_codes({4, 1, 2, 3, 6, 7}, 2); // ends without the end code

    struct Case {
        const char *what;
        std::string bytes;
    };
    // In the three bad-code cases the first free code is 6. In 4, 1, 7 the code 7 skips past it;
    // in 4, 6 there is no previous string to extend; in 4, 1, 2, 4, 6 the second clear has dropped
    // both the previous string and the entry that 6 had.
    std::vector<Case> cases = {
        {"code size 0", image(0, good)},
        {"code size 1", image(1, good)},
        {"code size 9", image(9, good)},
        {"code size 12", image(12, good)},
        {"code size 255", image(255, good)},
        {"code beyond the next free code", image(2, lzw_pack_codes({4, 1, 7, 5}, 2))},
        {"next free code with no string before it", image(2, lzw_pack_codes({4, 6, 5}, 2))},
        {"next free code right after a clear", image(2, lzw_pack_codes({4, 1, 2, 4, 6, 5}, 2))},
        {"sub-blocks end before the end code", image(2, no_end)},
        {"data ends with the file", RawGif()
                                        .header(8, 8, 1)
                                        .colours(4)
                                        .descriptor(0, 0, 8, 8)
                                        .image_data(2, no_end, 255, false)
                                        .bytes},
        {"sub-block longer than the file", RawGif()
                                               .header(8, 8, 1)
                                               .colours(4)
                                               .descriptor(0, 0, 8, 8)
                                               .byte(2)
                                               .byte(200)
                                               .raw("abcdefghij")
                                               .bytes},
        {"global table cut short", RawGif().header(8, 8, 7).colours(10).bytes},
        {"local table cut short",
         RawGif().header(8, 8).descriptor(0, 0, 8, 8, 0x87).colours(3).bytes},
        {"descriptor cut short", RawGif().header(8, 8, 1).colours(4).byte(',').u16(0).u16(0).bytes},
        {"no code size byte", RawGif().header(8, 8, 1).colours(4).descriptor(0, 0, 8, 8).bytes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Palette palette{};
        Screen *s = screen_of(c.bytes, &palette);
        // Damage must give null, not a partly decoded picture, from both loaders.
        EXPECT_EQ(s, nullptr);
        // Runs even if the check above failed, so a wrongly returned screen is not leaked. In a
        // passing run it gets null, so screen_free and bitmap_free must both accept that.
        screen_free(s);
        Bitmap *b = bitmap_of(c.bytes);
        EXPECT_EQ(b, nullptr);
        bitmap_free(b);
        // Checked per case as well as in TearDown, so that a leaked handle is reported under the
        // case that caused it.
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
}

TEST_F(GifTest, AFileCutAnywhereBeforeItsLastDataBlockFails) {
    std::vector<uint8_t> pixels = gif_test_pixels(20, 10, 16, 5);
    std::string full = make_simple_gif(20, 10, pixels, 16);
    // giflib ends with: last data sub-block (holding the end code), the
    // zero-length terminator, the trailer. A cut right after the colour
    // table looks like a file without images: a blank picture.
    const size_t complete = full.size() - 2;
    // 6 bytes of signature and 7 of screen descriptor make 13, plus 16 colours of 3 bytes: the
    // table ends at byte 61.
    const size_t after_table = 13 + 16 * 3;
    // Starts at 0, so an empty file is tried too, and stops one byte short of the full file.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bitmap *b = bitmap_of(full.substr(0, cut));
        // Must be tested before the next branch: this cut is also below `complete`, where a
        // failure is expected.
        if (cut == after_table) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(pixels_of(b), std::vector<uint8_t>(pixels.size(), 0));
        } else if (cut < complete) {
            EXPECT_EQ(b, nullptr);
        } else {
            // Two cuts get here, one without the terminator and trailer and one without the
            // trailer alone. The end code has been read by then, so the whole picture is there.
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(pixels_of(b), pixels);
        }
        bitmap_free(b);
    }
}

TEST_F(GifTest, AnExtensionCutOffAtTheEndKeepsThePicture) {
    std::vector<uint8_t> pixels = gif_test_pixels(8, 8, 4, 1);
    RawGif gif;
    gif.header(8, 8, 1).colours(4).descriptor(0, 0, 8, 8).image_data(2, lzw_encode(pixels, 2));
    // The sub-block announces 50 bytes and 15 follow. Unlike image data that is cut short, this
    // must not fail the load, as the picture before it is complete.
    gif.byte('!').byte(0xFE).byte(50).raw("only part of it");
    Bitmap *b = bitmap_of(gif.bytes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixels_of(b), pixels);
    bitmap_free(b);
}

TEST_F(GifTest, AnyByteOtherThanABlockIntroducerEndsThePicture) {
    std::vector<uint8_t> first(16, 1), second(16, 2);
    RawGif gif;
    gif.header(4, 4, 1).colours(4).descriptor(0, 0, 4, 4).image_data(2, lzw_encode(first, 2));
    // The second image is valid and covers the whole picture with 2s, so a decoder that skipped
    // the 'x' and read on would show it. A zero byte in the same place would be ignored, as the
    // extension test above shows.
    gif.byte('x').descriptor(0, 0, 4, 4).image_data(2, lzw_encode(second, 2)).trailer();
    Bitmap *b = bitmap_of(gif.bytes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixels_of(b), first);
    bitmap_free(b);
}

TEST_F(GifTest, FileWithoutImageBlocksGivesABlankPicture) {
    Bitmap *b = bitmap_of(RawGif().header(5, 3, 0).colours(2).trailer().bytes);
    ASSERT_NE(b, nullptr);
    // The bitmap keeps the logical screen's 5x3 size, so 15 pixels are expected, all index 0.
    EXPECT_EQ(pixels_of(b), std::vector<uint8_t>(15, 0));
    bitmap_free(b);
}

} // namespace
