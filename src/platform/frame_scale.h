// Putting the 8-bit frame into a window of 32-bit pixels in one pass: where
// the picture sits in the window, and the conversion through a table of 256
// colours. Device-free; the SDL 2 display uses it.
#pragma once
#include <cstdint>

struct Screen;

struct PictureArea {
    int32_t x, y, width, height; // in window pixels; width or height 0: nothing to show
};

// Where a picture_w x picture_h picture shows in a window_w x window_h
// window, centred: the largest whole multiple of its size that fits, or,
// when `fractional` is set or not even the picture's own size fits, the
// largest size of the picture's shape that fits.
PictureArea fit_picture(int32_t picture_w, int32_t picture_h, int32_t window_w, int32_t window_h,
                        bool fractional);

// Writes `screen` scaled to `area` into 32-bit pixels (`pitch` bytes a row)
// through `colours`: nearest neighbour with truncated 16.16 steps (the same
// pixels as the frame's -res stretch). Each source row is converted once;
// the window rows it covers after the first are copies of that row.
void convert_picture(const Screen *screen, const uint32_t colours[256], uint8_t *pixels,
                     int32_t pitch, PictureArea area);

// Fills the window outside `area` with `colour`.
void fill_outside(uint8_t *pixels, int32_t pitch, int32_t window_w, int32_t window_h,
                  PictureArea area, uint32_t colour);
