// The two plain pictures the display works with: a Screen of 8-bit colour
// indices and the Palette of 256 colours that shows them. They are the
// platform's own types so that video output and screenshots need nothing of
// the graphics library; gfx/screen.h builds its screens and tables on them.
#pragma once
#include <cstdint>

struct Screen {
    int32_t width; // always a multiple of 4
    int32_t height;
    uint8_t *pixels; // width * height bytes, pitch = width
};

struct Palette {
    uint8_t rgb[768]; // 256 entries of red, green, blue, full range
};
