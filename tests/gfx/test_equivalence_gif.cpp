// The GIF decoder's fast paths against giflib and against the file position
// that reading one sub-block at a time leaves: the benchmark's pictures
// decode to giflib's pixels, and after an image the file stands right after
// the sub-block that held the end code, whatever the reader took ahead.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/gif.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "resource/pak.h"
#include "support/gif_builder.h"
#include "support/pixel_builder.h"
#include "support/test_support.h"
#include "support/workload_builder.h"

namespace {

TEST(GifEquivalence, ScenePicturesDecodeToGiflibsPixels) {
    ScratchDir dir;
    struct Case {
        const char *name;
        int32_t width, height;
        bool panel, interlaced, as_bitmap;
    } cases[] = {
        {"scene.gif", 320, 240, false, false, false},
        {"panel.gif", 2048, 256, true, false, true},
        {"interlaced.gif", 320, 240, false, true, false},
        {"tall.gif", 40, 1003, true, true, true},
        // The screen is 320 wide: the last column is dropped, rows end early.
        {"wide.gif", 321, 20, false, false, false},
        // Wider than a bitmap may be: the left 4096 columns.
        {"huge.gif", 4100, 3, true, false, true},
    };
    for (const Case &c : cases) {
        std::string bytes = scene_gif(c.width, c.height, c.panel, c.interlaced, 7);
        write_file(c.name, bytes);
        ReferenceImage want = reference_decode(bytes);
        ASSERT_TRUE(want.ok) << c.name;
        std::vector<uint8_t> got;
        int32_t got_width = 0, got_height = 0;
        Palette palette{};
        if (c.as_bitmap) {
            Bitmap *bitmap = load_bitmap(c.name);
            ASSERT_NE(bitmap, nullptr) << c.name;
            got_width = bitmap->width;
            got_height = bitmap->height;
            got.assign(bitmap->pixels, bitmap->pixels + size_t(got_width) * size_t(got_height));
            bitmap_free(bitmap);
        } else {
            Screen *screen = load_screen(c.name, &palette);
            ASSERT_NE(screen, nullptr) << c.name;
            got_width = screen->width;
            got_height = screen->height;
            got.assign(screen->pixels, screen->pixels + size_t(got_width) * size_t(got_height));
            screen_free(screen);
            EXPECT_EQ(std::vector<uint8_t>(palette.rgb, palette.rgb + 768), want.palette) << c.name;
        }
        std::vector<uint8_t> expect;
        for (int32_t y = 0; y < got_height; ++y)
            expect.insert(expect.end(), want.pixels.begin() + y * want.width,
                          want.pixels.begin() + y * want.width + got_width);
        EXPECT_TRUE(got == expect) << c.name;
        EXPECT_EQ(pak_handles_in_use(), 0) << c.name;
    }
}

// One image's data as sub-blocks of `block_size`, with `junk` bytes after the
// end code inside the last data sub-block, followed by `after`.
struct DataCase {
    const char *what;
    int block_size;
    std::string junk;
    std::string after;
};

TEST(GifEquivalence, TheFileStandsAfterTheSubBlockOfTheEndCode) {
    ScratchDir dir;
    const int32_t width = 61, height = 37;
    std::vector<uint8_t> pixels = gif_test_pixels(width, height, 16, 5);
    std::string codes = lzw_encode(pixels, 4);
    const DataCase cases[] = {
        {"one-byte sub-blocks", 1, "", std::string(1, '\0')},
        {"seven-byte sub-blocks", 7, "", std::string(1, '\0')},
        {"full sub-blocks", 255, "", std::string(1, '\0')},
        {"bytes after the end code", 100, "XYZ", std::string(1, '\0')},
        {"more sub-blocks after the end code", 255, "Q", std::string("\x03" "abc" "\x00", 5)},
        {"the file ends after the end code", 64, "", ""},
    };
    for (const DataCase &c : cases) {
        std::string data = codes + c.junk;
        RawGif raw;
        raw.header(width, height, 3).colours(16).descriptor(0, 0, width, height);
        size_t image_start = raw.bytes.size();
        raw.image_data(4, data, c.block_size, false);
        size_t data_end = raw.bytes.size();
        raw.raw(c.after);
        write_file("data.gif", raw.bytes);

        int handle = pak_open("data.gif", "none.pak");
        ASSERT_GE(handle, 0);
        ASSERT_EQ(pak_seek(handle, int(image_start) + 1, 0), int(image_start) + 1);
        static GifLzw lzw;
        std::vector<uint8_t> out(size_t(width) * size_t(height), 0);
        GifPlacement place{out.data(), width, height, 0, 0, width, height, false, -1};
        EXPECT_TRUE(gif_decode_image(&lzw, handle, 4, place)) << c.what;
        EXPECT_EQ(out, pixels) << c.what;
        // Read one sub-block at a time, the decoder would stand right after
        // the last data sub-block, with the junk left in its buffer.
        EXPECT_EQ(pak_seek(handle, 0, 1), int(data_end)) << c.what;
        int32_t last_block = int32_t(data.size() % size_t(c.block_size));
        if (last_block == 0) last_block = c.block_size;
        EXPECT_EQ(lzw.block_length, last_block) << c.what;
        EXPECT_EQ(lzw.block_length - lzw.block_position, int32_t(c.junk.size())) << c.what;
        pak_close(handle);
    }
}

TEST(GifEquivalence, DataEndingBeforeTheEndCodeFailsWhereTheDataEnds) {
    ScratchDir dir;
    const int32_t width = 30, height = 30;
    std::vector<uint8_t> pixels = gif_test_pixels(width, height, 4, 9);
    std::string codes = lzw_encode(pixels, 2);
    std::string cut = codes.substr(0, codes.size() / 2);
    struct Case {
        const char *what;
        bool terminate; // a zero-length sub-block after the cut data
        std::string after;
    } cases[] = {
        {"a zero-length sub-block", true, ";"},
        {"the end of the file", false, ""},
    };
    for (const Case &c : cases) {
        RawGif raw;
        raw.header(width, height, 1).colours(4).descriptor(0, 0, width, height);
        size_t image_start = raw.bytes.size();
        raw.image_data(2, cut, 50, c.terminate);
        size_t data_end = raw.bytes.size();
        raw.raw(c.after);
        write_file("cut.gif", raw.bytes);
        int handle = pak_open("cut.gif", "none.pak");
        ASSERT_GE(handle, 0);
        pak_seek(handle, int(image_start) + 1, 0);
        static GifLzw lzw;
        std::vector<uint8_t> out(size_t(width) * size_t(height), 0);
        GifPlacement place{out.data(), width, height, 0, 0, width, height, false, -1};
        EXPECT_FALSE(gif_decode_image(&lzw, handle, 2, place)) << c.what;
        // The pixels decoded before the data ran out are written.
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, pixels.begin())) << c.what;
        EXPECT_EQ(pak_seek(handle, 0, 1), int(data_end)) << c.what;
        pak_close(handle);
    }
}

} // namespace
