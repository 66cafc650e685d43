// Video output through SDL's dummy driver: the surface is real memory, so
// what present_screen, clear_display and set_palette leave there can be read.
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "core/globals.h"
#include "gfx/screen.h"
#include "platform/device.h"
#include "platform/video.h"
#include "support/pixel_builder.h"

namespace {

#ifndef SCRAPWICK_SDL2
// The SDL 1.2 display: an 8-bit surface that holds the frame as it is.
struct VideoTest : ::testing::Test {
    // SDL starts once for the whole suite, so the display and its palette carry over from test to
    // test; each test sets the mode it needs.
    static void SetUpTestSuite() { ASSERT_TRUE(sdl_start()) << SDL_GetError(); }
    static void TearDownTestSuite() { sdl_stop(); }
    // The pacing switch outlives a test, so TearDown turns it on again for whatever runs next.
    void SetUp() override { set_frame_pacing(false); }
    void TearDown() override {
        // Freed here and not in the test body, because a failed ASSERT leaves the body early.
        // Setting the globals to null keeps the next TearDown from freeing the same screens twice.
        screen_free(main_screen);
        main_screen = nullptr;
        screen_free(output_screen);
        output_screen = nullptr;
        set_frame_pacing(true);
    }
    // The display surface's pixel at (x, y).
    static uint8_t shown(int x, int y) {
        // Fetched anew on each call, since a mode change may replace the surface. Rows are pitch
        // bytes apart, which can be more than the width.
        SDL_Surface *surface = SDL_GetVideoSurface();
        return static_cast<uint8_t *>(surface->pixels)[y * surface->pitch + x];
    }
};

// Yields 1 to 250, never 0, so a copied pixel can't be mistaken for a cleared one. For example (1,
// 1) gives 11, and (84, 0) wraps to 3.
uint8_t pattern(int32_t x, int32_t y) {
    return uint8_t(1 + (x * 3 + y * 7) % 250);
}

TEST_F(VideoTest, ModeOfZeroSizeIsRefusedAndTheCurrentOneKept) {
    ASSERT_TRUE(set_video_mode(320, 240));
    EXPECT_EQ(display_width(), 320);
    EXPECT_EQ(display_height(), 240);
    EXPECT_EQ(SDL_GetVideoSurface()->format->BitsPerPixel, 8);
    // One zero or negative side is enough for refusal, and the 320x240 mode must still be in force
    // afterwards.
    EXPECT_FALSE(set_video_mode(0, 0));
    EXPECT_FALSE(set_video_mode(0, 240));
    EXPECT_FALSE(set_video_mode(320, 0));
    EXPECT_FALSE(set_video_mode(-320, 240));
    EXPECT_EQ(display_width(), 320);
    EXPECT_EQ(display_height(), 240);
    ASSERT_TRUE(set_video_mode(640, 480));
    EXPECT_EQ(display_width(), 640);
}

TEST_F(VideoTest, ASmallScreenFillsOnlyTheTopLeftOfALargerDisplay) {
    ASSERT_TRUE(set_video_mode(640, 480));
    clear_display();
    BitmapPtr source = make_bitmap_from(320, 240, pattern);
    ScreenPtr screen = make_screen(320, 240);
    std::memcpy(screen->pixels, source->pixels, 320 * 240);
    // The counter runs on across tests, so only its change is compared.
    uint32_t before = frames_presented();
    ASSERT_TRUE(present_screen(screen.get()));
    EXPECT_EQ(frames_presented(), before + 1);
    // The steps land exactly on x = 320 and y = 240, the first column and row outside the screen,
    // which must still be 0 from clear_display.
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 5)
            ASSERT_EQ(shown(x, y), (x < 320 && y < 240) ? pattern(x, y) : 0) << x << "," << y;
}

// Source and display rows differ in length here, so the copy has to step 400 bytes in one and the
// display's pitch in the other. Stepping 320 in the source would show 211 at (0, 1) instead of 8.
TEST_F(VideoTest, ALargeScreenShowsItsTopLeftPart) {
    ASSERT_TRUE(set_video_mode(320, 240));
    BitmapPtr source = make_bitmap_from(400, 300, pattern);
    ScreenPtr screen = make_screen(400, 300);
    std::memcpy(screen->pixels, source->pixels, 400 * 300);
    ASSERT_TRUE(present_screen(screen.get()));
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(shown(x, y), pattern(x, y)) << x << "," << y;
}

TEST_F(VideoTest, OutputScreenReceivesAPixelDoubledCopyOfTheMainScreen) {
    ASSERT_TRUE(set_video_mode(640, 480));
    main_screen = screen_alloc(320, 240);
    output_screen = screen_alloc(640, 480);
    // The second frame adds 1 to every pixel, at most 251, so an output left over from the first
    // frame fails.
    for (int frame = 0; frame < 2; ++frame) {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                main_screen->pixels[y * 320 + x] = uint8_t(pattern(x, y) + frame);
        present_main_screen();
        // A step of 3 meets both even and odd positions, and so both halves of a doubled pixel: 3
        // / 2 reads source pixel 1, 6 / 2 reads 3.
        for (int y = 0; y < 480; y += 3)
            for (int x = 0; x < 640; x += 3)
                ASSERT_EQ(shown(x, y), uint8_t(pattern(x / 2, y / 2) + frame))
                    << x << "," << y << " frame " << frame;
    }
}

TEST_F(VideoTest, PresentingNothingOrWithoutADisplayDoesNothing) {
    ASSERT_TRUE(set_video_mode(320, 240));
    uint32_t before = frames_presented();
    EXPECT_FALSE(present_screen(nullptr));
    Screen empty{0, 0, nullptr};
    // A screen without area counts as nothing to show: the call returns false and the frame
    // counter stays put.
    EXPECT_FALSE(present_screen(&empty));
    EXPECT_EQ(frames_presented(), before);
}

TEST_F(VideoTest, ClearDisplayZeroesThePixelsWithoutPresenting) {
    ASSERT_TRUE(set_video_mode(320, 240));
    // The display first holds a nonzero value, so the zeros read later can only come from
    // clear_display.
    ScreenPtr screen = make_screen(320, 240, 77);
    ASSERT_TRUE(present_screen(screen.get()));
    uint32_t before = frames_presented();
    clear_display();
    EXPECT_EQ(frames_presented(), before);
    for (int y = 0; y < 240; y += 4)
        for (int x = 0; x < 320; x += 4)
            ASSERT_EQ(shown(x, y), 0);
}

TEST_F(VideoTest, PaletteGoesToTheDisplayAndSurvivesAModeChange) {
    ASSERT_TRUE(set_video_mode(320, 240));
    Palette palette = random_palette(21);
    set_palette(&palette);
    EXPECT_EQ(std::memcmp(display_palette()->rgb, palette.rgb, 768), 0);
    // Looks up the surface on every call because the mode changes between checks. A failed ASSERT
    // in here leaves only the lambda, not the test.
    auto check_surface = [&](const Palette &want) {
        SDL_Palette *installed = SDL_GetVideoSurface()->format->palette;
        ASSERT_NE(installed, nullptr);
        ASSERT_GE(installed->ncolors, 256);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(installed->colors[i].r, want.rgb[i * 3]) << i;
            ASSERT_EQ(installed->colors[i].g, want.rgb[i * 3 + 1]) << i;
            ASSERT_EQ(installed->colors[i].b, want.rgb[i * 3 + 2]) << i;
        }
    };
    check_surface(palette);
    // A new mode gets the colours last set, without another call.
    ASSERT_TRUE(set_video_mode(640, 480));
    check_surface(palette);
    set_palette(nullptr); // ignored
    check_surface(palette);
}

TEST(VideoStart, AsksForPlainPresentationUnlessTheEnvironmentChose) {
    // Copied into a string before the environment is changed, as the pointer from getenv may not
    // stay valid after setenv or unsetenv. It is put back at the end.
    std::string before_driver =
        std::getenv("SDL_RENDER_DRIVER") ? std::getenv("SDL_RENDER_DRIVER") : "";
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    // With a driver already chosen, sdl_start must leave it alone and fill in only the variable
    // that is unset. The second start, with the driver unset too, gets "software".
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
    ASSERT_TRUE(sdl_start()) << SDL_GetError();
    sdl_stop();
    EXPECT_STREQ(std::getenv("SDL_FRAMEBUFFER_ACCELERATION"), "0");
    EXPECT_STREQ(std::getenv("SDL_RENDER_DRIVER"), "opengl");
    unsetenv("SDL_RENDER_DRIVER");
    ASSERT_TRUE(sdl_start()) << SDL_GetError();
    sdl_stop();
    EXPECT_STREQ(std::getenv("SDL_RENDER_DRIVER"), "software");
    if (before_driver.empty())
        unsetenv("SDL_RENDER_DRIVER");
    else
        setenv("SDL_RENDER_DRIVER", before_driver.c_str(), 1);
}

#endif

// Each call returns the wait until the frame's due time and moves that time on by 1000 / 60 ms. It
// counts from the due time and not from now, so rounding waits up to whole milliseconds doesn't
// add up.
TEST(FramePacer, ReleasesFramesOnASixtiethOfASecondGrid) {
    FramePacer pacer{};
    struct Step {
        uint32_t now;
        uint32_t delay;
    } steps[] = {
        {1000, 0},                     // the first frame goes at once; the next is due at 1016.67
        {1005, 12},                    // 11.67 ms early, rounded up
        {1017, 17},                    // due at 1033.33
        {1034, 16},                    // due at 1050
        {1060, 7},                     // 10 ms late is within a frame: due 1066.67
        {1200, 0},                     // far behind: restart at 1200, next due 1216.67
        {1216, 1},  {1300, 0}, {5, 0}, // the clock went back (it wraps): restart
        {6, 16},
    };
    // One pacer runs through all steps, so their order matters. At 1300 the frame due at 1233.33
    // is far behind and the grid restarts; the restart at 5 makes 21.67 the next due time, so 6
    // waits 15.67, rounded up to 16.
    for (const Step &s : steps)
        EXPECT_EQ(frame_pacer_delay(&pacer, s.now), s.delay) << "at " << s.now;
    // A steady caller that sleeps as told sees 60 frames a second.
    FramePacer steady{};
    // The clock is only a number here, so nothing really sleeps. The time is tested before the
    // wait, so a frame entered just before 51000 and released at or after it still counts, which
    // is why 61 is allowed.
    uint32_t now = 50000, frames = 0;
    while (now < 51000) {
        now += frame_pacer_delay(&steady, now);
        ++frames;
        now += 2; // the frame's own work
    }
    EXPECT_GE(frames, 59u);
    EXPECT_LE(frames, 61u);
}

// The plain window framebuffer is asked for unless the user's environment
// already chose a presentation.
TEST(DeviceVolume, MixerWordScalesPercentagesToEightyAndClamps) {
    struct Case {
        int32_t left, right, word;
    } cases[] = {
        {100, 100, 80 << 8 | 80}, // level 15
        {93, 93, 74 << 8 | 74},   // level 14 (14 * 100 / 15)
        {0, 0, 0},
        {50, 10, 40 << 8 | 8},
        {150, -5, 80 << 8 | 0},
    };
    // The left level sits in the high byte and the right in the low one, each clamped to 0 to 100
    // and scaled by 80 / 100 with the fraction dropped: 93 gives 74.4, so 74.
    for (const Case &c : cases)
        EXPECT_EQ(mixer_volume_word(c.left, c.right), c.word) << c.left << "," << c.right;
}

TEST(DeviceVolume, TheDesktopKeepsTheVolumeAsItsMasterOutput) {
    device_open();
    EXPECT_FALSE(device_registers_mapped()); // the desktop never maps device memory
    // With no registers mapped, a read gives 0 instead of touching memory.
    EXPECT_EQ(device_register(0x1182), 0);
    mixer_write_volume(93, 93);
    EXPECT_EQ(mixer_output_percent(), 93);
    mixer_write_volume(60, 20);
    EXPECT_EQ(mixer_output_percent_left(), 60);
    EXPECT_EQ(mixer_output_percent_right(), 20);
    // The single figure is the mean of both sides: (60 + 20) / 2.
    EXPECT_EQ(mixer_output_percent(), 40);
    // Out-of-range values are clamped per side before they are kept.
    mixer_write_volume(1000, -1000);
    EXPECT_EQ(mixer_output_percent_left(), 100);
    EXPECT_EQ(mixer_output_percent_right(), 0);
    mixer_write_volume(100, 100);
    EXPECT_EQ(mixer_output_percent(), 100);
    device_close();
    device_close(); // twice is harmless
}

} // namespace
