// Reads back the PNG files the engine writes (screenshots): size, colour
// type, palette and the pixel indices, through libpng's own reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t colour_type = -1; // PNG_COLOR_TYPE_*
    int32_t bit_depth = 0;
    std::vector<uint8_t> palette; // 3 bytes per entry
    std::vector<uint8_t> pixels;  // one index per pixel, rows top to bottom
    uint8_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// False when the file is missing or not a paletted 8-bit PNG libpng can read.
bool read_indexed_png(const std::string &path, PngImage *image);
