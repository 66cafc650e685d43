// Scaling the 8-bit frame for the display in one pass: the -res stretch into
// 8-bit pixels, where the picture sits in a window, and the conversion into
// 32-bit window pixels through a table of 256 colours. Device-free; both SDL
// displays and the gfx stretch use it.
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

// Writes `screen` stretched to width x height 8-bit pixels (`pitch` bytes a
// row), nearest neighbour with truncated 16.16 steps (the -res rule); only
// the rows and columns below clip_w and clip_h are written. Each source row
// is scaled once; the rows it covers after the first are copies of it.
void stretch_picture(const Screen *screen, uint8_t *pixels, int32_t pitch, int32_t width,
                     int32_t height, int32_t clip_w, int32_t clip_h);

// Writes `screen` scaled to `area` into 32-bit pixels (`pitch` bytes a row)
// through `colours`: nearest neighbour with truncated 16.16 steps (the same
// pixels as the frame's -res stretch). Each source row is converted once,
// into a working line kept between frames (made again when the sizes
// change), and copied to every window row it covers.
// With `changed` (one flag per source row), only the window rows of source
// rows flagged non-zero are written.
void convert_picture(const Screen *screen, const uint32_t colours[256], uint8_t *pixels,
                     int32_t pitch, PictureArea area, const uint8_t *changed = nullptr);

// Fills the window outside `area` with `colour`.
void fill_outside(uint8_t *pixels, int32_t pitch, int32_t window_w, int32_t window_h,
                  PictureArea area, uint32_t colour);
