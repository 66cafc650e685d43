// The SDL 2 display through SDL 2's dummy driver: the window surface is real
// memory, so what present_screen leaves in the window's pixels can be read.
#ifdef SCRAPWICK_SDL2
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "gfx/screen.h"
#include "platform/pixels.h"
#include "platform/video.h"

namespace {

struct WindowTest : ::testing::Test {
    Screen *frame = nullptr;
    Palette palette{};
    void SetUp() override {
        ASSERT_TRUE(sdl_start()) << SDL_GetError();
        set_frame_pacing(false);
        frame = screen_alloc(320, 240);
        ASSERT_NE(frame, nullptr);
        for (int32_t i = 0; i < 320 * 240; ++i)
            frame->pixels[i] = uint8_t(1 + (i % 320 * 3 + i / 320 * 7) % 250);
        for (int i = 0; i < 256; ++i) {
            palette.rgb[i * 3] = uint8_t(i);
            palette.rgb[i * 3 + 1] = uint8_t(255 - i);
            palette.rgb[i * 3 + 2] = uint8_t(i * 5);
        }
        set_palette(&palette);
    }
    void TearDown() override {
        screen_free(frame);
        set_fractional_scaling(false);
        set_frame_pacing(true);
        sdl_stop();
    }
    static SDL_Window *game_window() {
        for (Uint32 id = 1; id < 64; ++id)
            if (SDL_Window *window = SDL_GetWindowFromID(id)) return window;
        return nullptr;
    }
    // The window pixel at (x, y) as red, green, blue.
    static uint32_t shown(int32_t x, int32_t y) {
        SDL_Surface *surface = SDL_GetWindowSurface(game_window());
        uint32_t pixel;
        std::memcpy(&pixel, static_cast<uint8_t *>(surface->pixels) + y * surface->pitch + x * 4,
                    4);
        Uint8 r, g, b;
        SDL_GetRGB(pixel, surface->format, &r, &g, &b);
        return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
    uint32_t colour(uint8_t index) const {
        const uint8_t *c = palette.rgb + index * 3;
        return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    // How many pixels of the w x h picture at (left, top), scaled by
    // `scale`, differ from the frame.
    size_t mismatches(int32_t left, int32_t top, int32_t scale) const {
        size_t wrong = 0;
        for (int32_t y = 0; y < 240 * scale; ++y)
            for (int32_t x = 0; x < 320 * scale; ++x)
                wrong += shown(left + x, top + y) !=
                         colour(frame->pixels[(y / scale) * 320 + x / scale]);
        return wrong;
    }
};

TEST_F(WindowTest, TheFrameFillsAWindowOfItsSize) {
    ASSERT_TRUE(set_video_mode(320, 240));
    EXPECT_EQ(display_width(), 320);
    EXPECT_EQ(display_height(), 240);
    ASSERT_TRUE(present_screen(frame));
    EXPECT_EQ(mismatches(0, 0, 1), 0u);
    EXPECT_EQ(frames_presented() > 0, true);
}

TEST_F(WindowTest, ANewPaletteShowsOnTheNextFrame) {
    ASSERT_TRUE(set_video_mode(320, 240));
    ASSERT_TRUE(present_screen(frame));
    for (int i = 0; i < 768; ++i)
        palette.rgb[i] = uint8_t(palette.rgb[i] ^ 0x5A);
    set_palette(&palette);
    ASSERT_TRUE(present_screen(frame));
    EXPECT_EQ(mismatches(0, 0, 1), 0u);
}

TEST_F(WindowTest, AResizedWindowShowsTheLargestWholeMultipleCentredOnBlack) {
    ASSERT_TRUE(set_video_mode(320, 240));
    SDL_SetWindowSize(game_window(), 1000, 700); // as the user drags it
    ASSERT_TRUE(present_screen(frame));
    EXPECT_EQ(display_width(), 320) << "the mode stays what the game asked for";
    EXPECT_EQ(mismatches(180, 110, 2), 0u);
    const int32_t black[][2] = {{0, 0}, {179, 300}, {820, 300}, {500, 109}, {500, 590}, {999, 699}};
    for (const auto &p : black)
        EXPECT_EQ(shown(p[0], p[1]), 0u) << p[0] << "," << p[1];
}

TEST_F(WindowTest, FractionalScalingFillsTheWindowInTheFramesShape) {
    set_fractional_scaling(true);
    ASSERT_TRUE(set_video_mode(320, 240));
    SDL_SetWindowSize(game_window(), 480, 400);
    ASSERT_TRUE(present_screen(frame));
    // 480x360 at (0, 20): the truncated 16.16 step of the stretch.
    int64_t step = (int64_t{320} * 65536) / 480;
    size_t wrong = 0;
    for (int32_t y = 0; y < 360; ++y)
        for (int32_t x = 0; x < 480; ++x)
            wrong += shown(x, 20 + y) !=
                     colour(frame->pixels[((y * step) >> 16) * 320 + ((x * step) >> 16)]);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(shown(240, 19), 0u);
    EXPECT_EQ(shown(240, 380), 0u);
}

// -res: the window of the asked size shows the frame stretched by the -res
// rule straight from main_screen (800x600 is no whole multiple, so a fit
// would show 640x480); once the user resizes it, the picture is fitted.
TEST_F(WindowTest, TheResStretchGoesStraightIntoTheWindowUntilItIsResized) {
    ASSERT_TRUE(set_video_mode(800, 600));
    Screen *saved_main = main_screen, *saved_output = output_screen;
    main_screen = frame;
    output_screen = screen_alloc(800, 600);
    ASSERT_NE(output_screen, nullptr);
    std::memset(output_screen->pixels, 0, 800 * 600);
    present_main_screen();
    int64_t step = (int64_t{320} * 65536) / 800;
    size_t wrong = 0, written = 0;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
            wrong +=
                shown(x, y) != colour(frame->pixels[((y * step) >> 16) * 320 + ((x * step) >> 16)]);
    for (int32_t i = 0; i < 800 * 600; ++i)
        written += output_screen->pixels[i] != 0;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(written, 0u) << "the stretch goes to the window, not through output_screen";
    SDL_SetWindowSize(game_window(), 1000, 700);
    present_main_screen();
    EXPECT_EQ(mismatches(180, 110, 2), 0u);
    EXPECT_EQ(shown(179, 300), 0u);
    main_screen = saved_main;
    screen_free(output_screen);
    output_screen = saved_output;
}

// Only changed rows are written into the window; whatever else happens in
// between (a new palette, a clear, a resize), every frame must still show
// whole and exact.
TEST_F(WindowTest, EveryFrameShowsWholeThoughOnlyChangedRowsAreWritten) {
    ASSERT_TRUE(set_video_mode(640, 480));
    auto scaled_mismatches = [&]() {
        size_t wrong = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x)
                wrong += shown(x, y) != colour(frame->pixels[(y / 2) * 320 + x / 2]);
        return wrong;
    };
    auto present = [&]() { ASSERT_TRUE(present_screen_scaled(frame, 640, 480)); };
    present();
    EXPECT_EQ(scaled_mismatches(), 0u) << "first frame";
    // A few rows change, here and there.
    for (int32_t y : {0, 1, 77, 200, 239})
        std::memset(frame->pixels + y * 320 + 10, 9, 50);
    frame->pixels[150 * 320 + 319] = 251; // a row whose last pixel alone changed
    present();
    EXPECT_EQ(scaled_mismatches(), 0u) << "after changed rows";
    present();
    EXPECT_EQ(scaled_mismatches(), 0u) << "nothing changed";
    // The same pixels in new colours.
    for (int i = 0; i < 768; ++i)
        palette.rgb[i] = uint8_t(palette.rgb[i] + 40);
    set_palette(&palette);
    present();
    EXPECT_EQ(scaled_mismatches(), 0u) << "after a new palette";
    // Cleared behind the frame's back, then the same frame again.
    clear_display();
    present();
    EXPECT_EQ(scaled_mismatches(), 0u) << "after a clear";
    // The picture moves when the window is resized.
    SDL_SetWindowSize(game_window(), 1000, 700);
    present();
    EXPECT_EQ(mismatches(180, 110, 2), 0u) << "after a resize";
    SDL_SetWindowSize(game_window(), 640, 480);
    std::memset(frame->pixels + 100 * 320, 3, 320);
    present();
    EXPECT_EQ(scaled_mismatches(), 0u) << "back at the asked size";
}

TEST_F(WindowTest, ClearingShowsColourZeroWithoutPresenting) {
    ASSERT_TRUE(set_video_mode(320, 240));
    uint32_t before = frames_presented();
    clear_display();
    EXPECT_EQ(frames_presented(), before);
    EXPECT_EQ(shown(0, 0), colour(0));
    EXPECT_EQ(shown(319, 239), colour(0));
}

TEST_F(WindowTest, NothingToPresentOrNoWindow) {
    EXPECT_FALSE(present_screen(frame)) << "no window yet";
    EXPECT_FALSE(set_video_mode(0, 0));
    EXPECT_EQ(display_width(), 0);
    ASSERT_TRUE(set_video_mode(320, 240));
    EXPECT_FALSE(present_screen(nullptr));
    EXPECT_FALSE(set_video_mode(0, 240));
    EXPECT_EQ(display_width(), 320) << "a refused mode keeps the window";
}

} // namespace
#endif
