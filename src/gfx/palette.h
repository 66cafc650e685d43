// The game palette and the display adjustments: gamma and brightness turn the
// game palette into the display palette, and the nearest-colour search. Used
// by the background loader, the option screens, the fade and the colour tables.
#pragma once
#include <cstdint>

struct Palette;

extern Palette game_palette; // palette of the running game; entry 0 is black

// The display palette for these gamma and brightness values (each clamped to
// -255..255); `in` is not changed and may be the same record as `out`.
void palette_adjust(const Palette *in, int32_t gamma_red, int32_t gamma_green, int32_t gamma_blue,
                    int32_t bright_red, int32_t bright_green, int32_t bright_blue, Palette *out);
// palette_adjust, then installs the result on the display (set_palette).
void palette_apply(const Palette *palette, int32_t gamma_red, int32_t gamma_green,
                   int32_t gamma_blue, int32_t bright_red, int32_t bright_green,
                   int32_t bright_blue);
// Index of the entry nearest to the colour by the sum of channel differences;
// ties go to the lowest index.
uint8_t palette_nearest(const Palette *palette, int32_t red, int32_t green, int32_t blue);
