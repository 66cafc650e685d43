// Band fills from a repeating texture for the water of a level: the sine
// wave table with the rippling row copy, and the receding perspective fill.
// Used by the level loader (wave table) and the level scene (drawing).
#pragma once
#include <cstdint>

struct Screen;
struct Bitmap;

extern int32_t wave_table[256];

// Entry i = integer part of a * (sin(i * 3.1415926 / 128) + 1) + 0.5: 0 to 2a
// over one sine period. Amplitudes beyond +-1000000 (or not a number) are
// held at that limit (0 for not a number).
void make_wave_table(float amplitude);

// Fills the rectangle with texture rows shifted sideways by the wave table;
// each row moves the phase on by `phase_step`. Colour 0 is copied too.
void draw_wave(Screen *screen, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t x_offset, int32_t y_offset, const Bitmap *texture, int32_t phase,
               int32_t phase_step);
// Fills the rectangle with texture rows scaled about the band's middle, more
// the further down (depth sets how fast); x_offset is 8.8 fixed point.
void draw_perspective(Screen *screen, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t x_offset, int32_t depth, const Bitmap *texture);
