// Pixel containers of the graphics library: Screen (8-bit indexed drawing
// surface), Bitmap (image with its pixels inline) and Palette, with the
// primitive operations on them. Used by every module that draws.
#pragma once
#include <cstdint>

struct Screen {
    int32_t width;   // always a multiple of 4
    int32_t height;
    uint8_t *pixels; // width * height bytes, pitch = width
};

struct Palette {
    uint8_t rgb[768]; // 256 entries of red, green, blue, full range
};

// Width rounded down to a multiple of 4; pixels uninitialised. Null when the
// size is not positive, too large to address, or memory is short.
Screen *screen_alloc(int32_t width, int32_t height);
void screen_free(Screen *screen);  // null accepted
void screen_clear(Screen *screen); // null accepted
