// The fade to black, run to its end on SDL's dummy driver with a clock that
// moves a fixed step at every reading. The clock is read once per presented
// fade step, right after the step's palette went out, so each reading records
// what the display was showing then.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "core/clock.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "gfx/fade.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "platform/video.h"
#include "sound/music.h"
#include "support/pixel_builder.h"

namespace {

struct Reading {
    uint8_t white[3]; // display colour of entry 1, white in the game palette
    uint8_t grey[3];  // entry 2, (100, 100, 100)
    uint32_t uploads;
    int32_t music_volume;
};

uint32_t clock_ms = 0;
uint32_t clock_step = 41;
uint32_t first_jump = 0; // added once, at the first reading after the start
bool recording = false;
std::vector<Reading> readings;

uint32_t fade_clock() {
    if (recording) {
        clock_ms += first_jump;
        first_jump = 0;
        Reading r;
        std::memcpy(r.white, display_palette()->rgb + 3, 3);
        std::memcpy(r.grey, display_palette()->rgb + 6, 3);
        r.uploads = palette_uploads();
        r.music_volume = music_stream.left_volume.load();
        readings.push_back(r);
    }
    clock_ms += clock_step;
    return clock_ms;
}

struct FadeTest : ::testing::Test {
    uint32_t uploads_before = 0, frames_before = 0;
    static void SetUpTestSuite() { ASSERT_TRUE(sdl_start()) << SDL_GetError(); }
    static void TearDownTestSuite() { sdl_stop(); }
    void SetUp() override {
        ASSERT_TRUE(set_video_mode(320, 240));
        set_frame_pacing(false);
        settings_defaults(); // gamma 0, brightness 0, music volume 128
        main_screen = screen_alloc(320, 240);
        std::memset(main_screen->pixels, 9, 320 * 240);
        game_palette = random_palette(4);
        std::memset(game_palette.rgb, 0, 3);
        std::memset(game_palette.rgb + 3, 255, 3);
        std::memset(game_palette.rgb + 6, 100, 3);
        readings.clear();
        set_millisecond_clock(fade_clock);
        timer_start();
    }
    void TearDown() override {
        recording = false;
        set_millisecond_clock(nullptr);
        set_frame_pacing(true);
        screen_free(main_screen);
        main_screen = nullptr;
    }
    void run_fade(uint32_t step_ms, uint32_t jump_ms = 0) {
        clock_step = step_ms;
        first_jump = jump_ms;
        uploads_before = palette_uploads();
        frames_before = frames_presented();
        recording = true;
        fade_out();
        recording = false;
    }
    void expect_blank_end() {
        for (int i = 0; i < 320 * 240; ++i)
            ASSERT_EQ(main_screen->pixels[i], 0) << i;
        for (int y = 0; y < 240; y += 8)
            ASSERT_EQ(shown_pixel(y, y), 0) << y;
        // The normal palette is back (gamma and brightness 0: the game palette).
        EXPECT_EQ(std::memcmp(display_palette()->rgb, game_palette.rgb, 768), 0);
    }
};

// Green has gamma 0, so it shows the brightness alone: level L gives
// brightness 4L - 256 and white becomes 4L - 1.
uint8_t white_green(int level) {
    return level == 64 ? 255 : uint8_t(4 * level - 1);
}

TEST_F(FadeTest, StepsThePaletteAndMusicDownOneLevelPerTick) {
    run_fade(41); // 41 ms: one step of 1/24 s at every reading
    ASSERT_EQ(readings.size(), 64u);
    for (int k = 0; k < 64; ++k) {
        int level = 64 - k;
        SCOPED_TRACE(testing::Message() << "level " << level);
        EXPECT_EQ(readings[k].white[1], white_green(level));
        EXPECT_EQ(readings[k].white[2], white_green(level));
        EXPECT_EQ(readings[k].uploads, uploads_before + 1 + k);
        // The music follows one level behind the palette: 128 * (L - 1) / 64.
        EXPECT_EQ(readings[k].music_volume, 2 * (level - 1));
    }
    // Red's gamma runs from -g (0 here) at the start up to 252 at the last level.
    EXPECT_EQ(readings[0].white[0], 255);
    EXPECT_EQ(readings[32].white[0], 159); // L 32: t 127, red gamma 128
    EXPECT_EQ(readings[32].grey[0], 69);   // t 49: 255 - 58753 * 206 / 65025
    EXPECT_EQ(readings[32].grey[1], 49);
    EXPECT_EQ(readings[63].white[0], 6); // L 1: t 3, red gamma 252, brightness -252
    EXPECT_EQ(readings[63].white[1], 3);
    // 64 steps and the restored palette; 64 fade frames and the blank one.
    EXPECT_EQ(palette_uploads(), uploads_before + 65);
    EXPECT_EQ(frames_presented(), frames_before + 65);
    expect_blank_end();
}

TEST_F(FadeTest, StepsThatFellDueTogetherAreTakenWithoutPresenting) {
    run_fade(123); // three steps due at every reading
    ASSERT_EQ(readings.size(), 22u);
    for (int k = 0; k < 22; ++k) {
        int level = 64 - 3 * k; // presented after steps 1, 4, 7, ... 64
        EXPECT_EQ(readings[k].white[1], white_green(level)) << "reading " << k;
        EXPECT_EQ(readings[k].uploads, uploads_before + 1 + 3 * k) << "reading " << k;
    }
    EXPECT_EQ(palette_uploads(), uploads_before + 65);
    EXPECT_EQ(frames_presented(), frames_before + 23);
    expect_blank_end();
}

TEST_F(FadeTest, ASlowClockPresentsEachStepMoreThanOnce) {
    run_fade(20); // a step of 41 ms needs two or three readings
    EXPECT_GT(readings.size(), 128u);
    EXPECT_EQ(readings.back().white[1], white_green(1));
    EXPECT_EQ(palette_uploads(), uploads_before + 65);
    EXPECT_EQ(frames_presented(), frames_before + readings.size() + 1);
    expect_blank_end();
}

TEST_F(FadeTest, ALongStallEndsTheFadeInsteadOfStallingFurther) {
    run_fade(41, 10000); // ten seconds pass at the first reading
    // Every remaining step is due at once: they go out unpresented down to
    // black, then the fade ends on the next reading.
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[1].white[0], 0);
    EXPECT_EQ(readings[1].white[1], 0);
    EXPECT_EQ(readings[1].music_volume, 0);
    EXPECT_LE(palette_uploads(), uploads_before + 66);
    expect_blank_end();
}

TEST_F(FadeTest, GammaAndBrightnessSettingsShapeTheFadeAndComeBack) {
    settings.gamma = 100;
    settings.brightness = -56;
    run_fade(41);
    ASSERT_EQ(readings.size(), 64u);
    // Level 64: red gamma 256 - 356 = -100, brightness 64 * 200 / 64 - 256 = -56.
    EXPECT_EQ(fade_red_gamma(64, 100), -100);
    EXPECT_EQ(fade_brightness(64, -56), -56);
    EXPECT_EQ(fade_brightness(1, -56), -253); // 200 / 64 = 3
    Palette want;
    palette_adjust(&game_palette, -100, 100, 100, -56, -56, -56, &want);
    EXPECT_EQ(std::memcmp(readings[0].white, want.rgb + 3, 3), 0);
    // At the end the palette has the settings' own values again.
    palette_adjust(&game_palette, 100, 100, 100, -56, -56, -56, &want);
    EXPECT_EQ(std::memcmp(display_palette()->rgb, want.rgb, 768), 0);
}

} // namespace
