// Hostile GIF files against both image readers: the still-image loaders and
// the animation reader. Each row is one known fault of such decoders made
// into a small file; each ends in a clean failure or in the partial picture
// the readers document, with no file left open and (under the sanitizers)
// no memory touched outside the destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "gfx/anim_gif.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "resource/pak.h"
#include "support/gif_builder.h"
#include "support/test_support.h"

namespace {

// What the still loaders make of a file.
enum class Still {
    FAILS, // load_bitmap and load_screen give null
    LOADS, // both load, with the expected pixels
};

struct GifCase {
    const char *label;
    std::string bytes;
    Still still;
    int width, height;           // expected logical size when it loads
    std::vector<uint8_t> pixels; // expected bitmap pixels when it loads
    // Expected pixels of the animation's 320x240 screen in its top-left
    // corner, rows of anim_width, after the file has played; empty: the
    // screen stays 0. With anim_prefix the reader stops partway: the corner
    // holds the expected pixels in raster order up to some point, then 0.
    std::vector<uint8_t> anim_pixels = {};
    int anim_width = 0;
    bool anim_prefix = false;
};

std::string with_min_code_size(int min_code_size) {
    RawGif gif;
    gif.header(8, 4, 1).colours(4).descriptor(0, 0, 8, 4);
    // Whatever the data, a code size outside 2..8 must not be used.
    gif.image_data(min_code_size, std::string(12, '\xAA'));
    return gif.trailer().bytes;
}

// The canvas a block of `w` x `h` pixels at (left, top) leaves on a
// `cw` x `ch` canvas cleared to 0.
std::vector<uint8_t> placed(const std::vector<uint8_t> &block, int w, int h, int left, int top,
                            int cw, int ch) {
    std::vector<uint8_t> canvas(size_t(cw) * size_t(ch), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (left + x < cw && top + y < ch)
                canvas[size_t(top + y) * size_t(cw) + size_t(left + x)] = block[size_t(y * w + x)];
    return canvas;
}

std::vector<GifCase> gif_cases() {
    std::vector<GifCase> cases;
    for (int size : {0, 1, 9, 12, 200})
        cases.push_back(
            {"code size outside 2..8", with_min_code_size(size), Still::FAILS, 0, 0, {}, {}});

    { // Code 7 while the next free code is 6.
        RawGif gif;
        gif.header(4, 1, 1).colours(4).descriptor(0, 0, 4, 1);
        gif.image_data(2, lzw_pack_codes({4, 3, 7, 2, 5}, 2));
        cases.push_back({"code beyond the next free code",
                         gif.trailer().bytes,
                         Still::FAILS,
                         0,
                         0,
                         {},
                         {3},
                         1}); // the animation keeps what came before the bad code
    }
    { // The next free code itself with no previous string to extend.
        RawGif gif;
        gif.header(4, 1, 1).colours(4).descriptor(0, 0, 4, 1);
        gif.image_data(2, lzw_pack_codes({4, 6, 5}, 2));
        cases.push_back({"next free code first", gif.trailer().bytes, Still::FAILS, 0, 0, {}, {}});
    }
    { // 12-bit codes with the table full and no clear code: the table
        // stops growing and decoding goes on with the codes it has.
        std::vector<uint8_t> pixels = gif_test_pixels(128, 96, 4, 11);
        RawGif gif;
        gif.header(128, 96, 1).colours(4).descriptor(0, 0, 128, 96);
        gif.image_data(2, lzw_encode(pixels, 2, false));
        cases.push_back({"full table without a clear code", gif.trailer().bytes, Still::LOADS, 128,
                         96, pixels, pixels, 128});
    }
    { // Logical screen of width 0 (and one of height 0).
        std::vector<uint8_t> pixels = gif_test_pixels(4, 2, 4);
        RawGif wide0, high0;
        wide0.header(0, 2, 1)
            .colours(4)
            .descriptor(0, 0, 4, 2)
            .image_data(2, lzw_encode(pixels, 2));
        high0.header(4, 0, 1)
            .colours(4)
            .descriptor(0, 0, 4, 2)
            .image_data(2, lzw_encode(pixels, 2));
        // The animation reader places blocks whatever the logical size says.
        cases.push_back({"zero width", wide0.trailer().bytes, Still::FAILS, 0, 0, {}, pixels, 4});
        cases.push_back({"zero height", high0.trailer().bytes, Still::FAILS, 0, 0, {}, pixels, 4});
    }
    { // An image block of zero width: no pixel to place, the rest decodes.
        RawGif gif;
        gif.header(8, 2, 1).colours(4).descriptor(0, 0, 0, 2);
        gif.image_data(2, lzw_pack_codes({4, 1, 2, 3, 5}, 2));
        cases.push_back({"zero-width image block",
                         gif.trailer().bytes,
                         Still::LOADS,
                         8,
                         2,
                         std::vector<uint8_t>(16, 0),
                         {}});
    }
    { // A block reaching past the logical screen on both sides, one far
        // outside it, and one at the largest 16-bit position.
        std::vector<uint8_t> pixels = gif_test_pixels(9, 7, 4, 5);
        RawGif gif;
        gif.header(12, 8, 1).colours(4);
        gif.descriptor(6, 5, 9, 7).image_data(2, lzw_encode(pixels, 2));
        gif.descriptor(400, 300, 9, 7).image_data(2, lzw_encode(pixels, 2));
        gif.descriptor(65535, 65535, 9, 7).image_data(2, lzw_encode(pixels, 2));
        cases.push_back({"image rectangle outside the logical screen", gif.trailer().bytes,
                         Still::LOADS, 12, 8, placed(pixels, 9, 7, 6, 5, 12, 8),
                         placed(pixels, 9, 7, 6, 5, 15, 12), 15});
    }
    { // A global table announced as 256 colours with 10 of them present.
        RawGif gif;
        gif.header(8, 8, 7).colours(10);
        cases.push_back(
            {"global colour table longer than the file", gif.bytes, Still::FAILS, 0, 0, {}, {}});
        // The same with a local table.
        std::vector<uint8_t> pixels = gif_test_pixels(4, 4, 4);
        RawGif local;
        local.header(4, 4, -1).descriptor(0, 0, 4, 4, 0x87).colours(20);
        cases.push_back(
            {"local colour table longer than the file", local.bytes, Still::FAILS, 0, 0, {}, {}});
    }
    { // Data sub-blocks cut off: the length byte promises more than follows,
        // and a stream that ends without its end code or its terminator.
        // A sub-block is read whole before its codes are used: the picture
        // is large enough that several blocks decode before the cut one.
        std::vector<uint8_t> pixels = gif_test_pixels(64, 64, 256, 2);
        std::string data = lzw_encode(pixels, 8);
        RawGif cut;
        cut.header(64, 64, 7).colours(256).descriptor(0, 0, 64, 64);
        cut.image_data(8, data, 100, false);
        std::string bytes = cut.bytes.substr(0, cut.bytes.size() - 40);
        cases.push_back({"sub-block cut short", bytes, Still::FAILS, 0, 0, {}, pixels, 64, true});
        RawGif unended;
        unended.header(64, 64, 7).colours(256).descriptor(0, 0, 64, 64);
        unended.image_data(8, data.substr(0, data.size() / 2), 255, true);
        cases.push_back({"data ends before the end code",
                         unended.trailer().bytes,
                         Still::FAILS,
                         0,
                         0,
                         {},
                         pixels,
                         64,
                         true});
    }
    { // A descriptor cut in the middle.
        RawGif gif;
        gif.header(8, 8, 0).colours(2).byte(',').u16(0).u16(0);
        cases.push_back({"descriptor cut short", gif.bytes, Still::FAILS, 0, 0, {}, {}});
    }
    return cases;
}

struct HostileGif : ::testing::Test {
    ScratchDir dir;
    void SetUp() override { std::snprintf(pack_path, sizeof pack_path, "%s", "none.pak"); }
};

TEST_F(HostileGif, StillLoadersFailCleanlyOrKeepTheDocumentedPicture) {
    for (const GifCase &c : gif_cases()) {
        SCOPED_TRACE(c.label);
        write_file("pic.gif", c.bytes);
        Bitmap *bitmap = load_bitmap("pic");
        Palette palette{};
        Screen *screen = load_screen("pic", &palette);
        EXPECT_EQ(pak_handles_in_use(), 0);
        if (c.still == Still::FAILS) {
            EXPECT_EQ(bitmap, nullptr);
            EXPECT_EQ(screen, nullptr);
        } else {
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->width, c.width);
            EXPECT_EQ(bitmap->height, c.height);
            EXPECT_EQ(std::vector<uint8_t>(bitmap->pixels,
                                           bitmap->pixels + size_t(c.width) * size_t(c.height)),
                      c.pixels);
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->width, c.width & ~3);
            EXPECT_EQ(screen->height, c.height);
        }
        bitmap_free(bitmap);
        screen_free(screen);
    }
}

TEST_F(HostileGif, AnimationReaderEndsEveryFileAndDrawsOnlyInsideTheScreen) {
    Screen *screen = screen_alloc(320, 240);
    ASSERT_NE(screen, nullptr);
    for (const GifCase &c : gif_cases()) {
        SCOPED_TRACE(c.label);
        write_file("anim.gif", c.bytes);
        screen_clear(screen);
        Palette palette{};
        anim_reader.transparent = -1;
        if (anim_open("anim.gif", &palette)) {
            int calls = 0;
            while (anim_next_frame(screen, nullptr, 0, 0) != ANIM_ENDED)
                ASSERT_LE(++calls, int(c.bytes.size())) << "the reader stopped making progress";
        }
        EXPECT_EQ(anim_reader.handle, -1);
        EXPECT_EQ(pak_handles_in_use(), 0);

        // The expected corner, and nothing drawn anywhere else.
        std::vector<uint8_t> expected(size_t(320) * 240, 0);
        const int rows = c.anim_width ? int(c.anim_pixels.size()) / c.anim_width : 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < c.anim_width; ++x)
                expected[size_t(y) * 320 + size_t(x)] = c.anim_pixels[size_t(y * c.anim_width + x)];
        if (c.anim_prefix) {
            // Raster order inside the corner: equal up to some pixel, 0 after it.
            size_t differs = c.anim_pixels.size();
            for (size_t i = 0; i < c.anim_pixels.size(); ++i) {
                size_t at = (i / size_t(c.anim_width)) * 320 + i % size_t(c.anim_width);
                if (screen->pixels[at] != c.anim_pixels[i]) {
                    differs = i;
                    break;
                }
            }
            EXPECT_GT(differs, 0u) << "nothing was decoded before the damage ";
            EXPECT_LT(differs, c.anim_pixels.size()) << "the damaged frame decoded whole";
            for (size_t i = differs; i < c.anim_pixels.size(); ++i)
                expected[(i / size_t(c.anim_width)) * 320 + i % size_t(c.anim_width)] = 0;
        }
        EXPECT_EQ(std::vector<uint8_t>(screen->pixels, screen->pixels + 320 * 240), expected);
    }
    screen_free(screen);
}

} // namespace
