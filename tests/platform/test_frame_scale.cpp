// The one-pass conversion of the 8-bit frame into 32-bit window pixels and
// where the picture sits in a window of any size.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "gfx/screen.h"
#include "platform/frame_scale.h"

namespace {

TEST(FitPicture, WholeMultiplesCentredOrTheShapeWhenAskedOrTooSmall) {
    struct Case {
        int32_t window_w, window_h;
        bool fractional;
        PictureArea want;
    } cases[] = {
        {320, 240, false, {0, 0, 320, 240}},
        {640, 480, false, {0, 0, 640, 480}},
        {1000, 700, false, {180, 110, 640, 480}}, // 3x would be 720 high
        {1920, 1080, false, {320, 60, 1280, 960}},
        {1920, 1080, true, {240, 0, 1440, 1080}},
        {700, 1000, true, {0, 237, 700, 525}},
        {639, 479, false, {159, 119, 320, 240}},
        {200, 200, false, {0, 25, 200, 150}}, // smaller than the picture: shrunk to fit
        {0, 240, false, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        PictureArea got = fit_picture(320, 240, c.window_w, c.window_h, c.fractional);
        EXPECT_EQ(got.x, c.want.x) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(got.y, c.want.y) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(got.width, c.want.width) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(got.height, c.want.height) << c.window_w << "x" << c.window_h;
    }
}

// The frame converted into an area must be exactly the -res stretch of the
// frame to that size, looked up through the colour table.
TEST(ConvertPicture, TheSamePixelsAsTheStretchAtEverySize) {
    Screen *frame = screen_alloc(320, 240);
    ASSERT_NE(frame, nullptr);
    for (int32_t i = 0; i < 320 * 240; ++i)
        frame->pixels[i] = uint8_t((i * 7 + i / 320 * 13) % 256);
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | (i * 0x010203u);
    // Whole and uneven multiples, shrinking, and widths whose columns show
    // a source pixel more than 4 and more than 8 times.
    const int32_t sizes[][2] = {{320, 240}, {640, 480},  {960, 720}, {400, 300},
                                {333, 251}, {1000, 750}, {160, 120}, {1440, 240},
                                {2720, 90}, {960, 720}}; // again: the working line made anew
    for (const auto &size : sizes) {
        int32_t w = size[0], h = size[1];
        Screen *stretched = screen_alloc(w % 4 ? w + 4 - w % 4 : w, h);
        ASSERT_NE(stretched, nullptr);
        stretched->width = w; // the stretch works on any width
        screen_stretch(stretched, frame);
        // A window with a margin on every side, the picture inside.
        int32_t window_w = w + 6, window_h = h + 4, pitch = window_w * 4 + 8;
        std::vector<uint8_t> window(size_t(pitch) * window_h, 0xAB);
        PictureArea area{3, 2, w, h};
        convert_picture(frame, colours, window.data(), pitch, area);
        fill_outside(window.data(), pitch, window_w, window_h, area, 0xFF000000u);
        size_t wrong = 0, border_wrong = 0;
        for (int32_t y = 0; y < window_h; ++y)
            for (int32_t x = 0; x < window_w; ++x) {
                uint32_t got;
                std::memcpy(&got, &window[size_t(y) * pitch + size_t(x) * 4], 4);
                bool inside = x >= 3 && x < 3 + w && y >= 2 && y < 2 + h;
                if (inside)
                    wrong += got != colours[stretched->pixels[(y - 2) * w + (x - 3)]];
                else
                    border_wrong += got != 0xFF000000u;
            }
        EXPECT_EQ(wrong, 0u) << w << "x" << h;
        EXPECT_EQ(border_wrong, 0u) << w << "x" << h;
        screen_free(stretched);
    }
    screen_free(frame);
}

// The -res rule written out pixel by pixel: display pixel (x, y) shows frame
// pixel ((x * step_x) >> 16, (y * step_y) >> 16), steps truncated to 16.16.
// The stretch writes it row by row into any pitch and stops at the clip,
// never past it.
TEST(StretchPicture, TheResRuleAtEverySizeInsideTheClipOnly) {
    Screen *frame = screen_alloc(320, 240);
    ASSERT_NE(frame, nullptr);
    for (int32_t i = 0; i < 320 * 240; ++i)
        frame->pixels[i] = uint8_t((i * 7 + i / 320 * 13) % 251);
    struct Case {
        int32_t width, height, clip_w, clip_h;
    } cases[] = {
        {320, 240, 320, 240}, {640, 480, 640, 480}, {800, 600, 800, 600},    {333, 251, 333, 251},
        {160, 120, 160, 120}, {960, 720, 500, 300}, {1000, 750, 2000, 2000},
    };
    for (const Case &c : cases) {
        int32_t cols = std::min(c.width, c.clip_w), rows = std::min(c.height, c.clip_h);
        int32_t pitch = cols + 5, buffer_rows = rows + 2;
        std::vector<uint8_t> out(size_t(pitch) * buffer_rows, 0xEE);
        stretch_picture(frame, out.data(), pitch, c.width, c.height, c.clip_w, c.clip_h);
        int64_t step_x = (int64_t{320} * 65536) / c.width;
        int64_t step_y = (int64_t{240} * 65536) / c.height;
        size_t wrong = 0, spilled = 0;
        for (int32_t y = 0; y < buffer_rows; ++y)
            for (int32_t x = 0; x < pitch; ++x) {
                uint8_t got = out[size_t(y) * pitch + x];
                if (x < cols && y < rows)
                    wrong +=
                        got != frame->pixels[((y * step_y) >> 16) * 320 + ((x * step_x) >> 16)];
                else
                    spilled += got != 0xEE;
            }
        EXPECT_EQ(wrong, 0u) << c.width << "x" << c.height;
        EXPECT_EQ(spilled, 0u) << c.width << "x" << c.height;
    }
    screen_free(frame);
}

} // namespace
