// The palette arithmetic of the fade to black: the display values of each of
// its steps for the settings' gamma and brightness, and the step installed on
// the game palette. The fade's loop (presenting, the music, a demo's time) is
// the front end's fade_out (front/frame.h).
#pragma once
#include <cstdint>

constexpr int32_t FADE_STEPS = 64; // level 64 is the full picture, 0 black

// Display values of one fade step at `level` (64 down to 1 and below) for
// the settings' gamma and brightness: the red channel's gamma and the
// brightness of all three channels.
int32_t fade_red_gamma(int32_t level, int32_t gamma);
int32_t fade_brightness(int32_t level, int32_t brightness);

// Installs the step at `level` of the game palette for that gamma and
// brightness on the display.
void apply_fade_step(int32_t level, int32_t gamma, int32_t brightness);
