// The fade to black at the end of a level or a game: the palette and the
// music fade out together over 64 steps at 24 a second, then the screen is
// blanked and the normal palette restored. Used by the game flow.
#pragma once
#include <cstdint>

void fade_out();

// Display values of one fade step at `level` (64 down to 1 and below) for
// the settings' gamma and brightness: the red channel's gamma and the
// brightness of all three channels.
int32_t fade_red_gamma(int32_t level, int32_t gamma);
int32_t fade_brightness(int32_t level, int32_t brightness);
