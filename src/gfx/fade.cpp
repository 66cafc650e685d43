#include "gfx/fade.h"

#include <algorithm>
#include <cstdint>

#include "core/clock.h"
#include "core/globals.h"
#include "core/settings.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "platform/video.h"
#include "shell/demo.h"
#include "sound/music.h"

static constexpr int32_t FADE_STEPS = 64;
static constexpr uint32_t FADE_RATE = 24; // steps a second

// 64-bit products: the settings come from a file and are not range-checked;
// palette_apply clamps whatever comes out.
int32_t fade_red_gamma(int32_t level, int32_t gamma) {
    return int32_t(256 - (int64_t{level} * (int64_t{gamma} + 256)) / 64);
}

int32_t fade_brightness(int32_t level, int32_t brightness) {
    return int32_t((int64_t{level} * (int64_t{brightness} + 256)) / 64 - 256);
}

void fade_out() {
    const int32_t g = settings.gamma;
    const int32_t b = settings.brightness;
    int32_t step = 0;
    uint32_t consumed = 0;
    int32_t level = FADE_STEPS;
    for (;;) {
        wait_vblank();
        int32_t bright = fade_brightness(level, b);
        palette_apply(&game_palette, fade_red_gamma(level, g), g, g, bright, bright, bright);
        step += 1;
        level = FADE_STEPS - step;
        while (consumed < uint32_t(step)) {
            present_main_screen();
            music_update();
            // Steps past the end (level 0 and below) stay silent, never negative.
            int64_t volume = (int64_t{level} * settings.music_volume) / FADE_STEPS;
            volume = std::clamp<int64_t>(volume, 0, INT32_MAX);
            music_set_volume(int32_t(volume), int32_t(volume));
            // Each presented step is a frame: a demo records or supplies its time.
            demo_fade_frame();
            consumed += ticks_elapsed(FADE_RATE);
            // A long stall only repeats black steps past the end: cap it.
            if (consumed > uint32_t(FADE_STEPS)) consumed = FADE_STEPS;
            if (step >= FADE_STEPS) {
                music_stop();
                screen_clear(main_screen);
                present_main_screen();
                wait_vblank();
                palette_apply(&game_palette, g, g, g, b, b, b);
                return;
            }
        }
    }
}
