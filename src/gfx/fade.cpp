#include "gfx/fade.h"

#include <cstdint>

#include "gfx/palette.h"

// 64-bit products: the settings come from a file and are not range-checked;
// palette_apply clamps whatever comes out.
int32_t fade_red_gamma(int32_t level, int32_t gamma) {
    return int32_t(256 - (int64_t{level} * (int64_t{gamma} + 256)) / FADE_STEPS);
}

int32_t fade_brightness(int32_t level, int32_t brightness) {
    return int32_t((int64_t{level} * (int64_t{brightness} + 256)) / FADE_STEPS - 256);
}

void apply_fade_step(int32_t level, int32_t gamma, int32_t brightness) {
    int32_t bright = fade_brightness(level, brightness);
    palette_apply(&game_palette, fade_red_gamma(level, gamma), gamma, gamma, bright, bright,
                  bright);
}
