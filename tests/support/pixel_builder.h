// Small pixel fixtures for the graphics tests: bitmaps and screens from rows
// of text (one character per pixel), palettes made to order, and a screen
// area read back as text so a failing comparison shows the picture.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gfx/screen.h"

struct BitmapDeleter {
    void operator()(Bitmap *bitmap) const { bitmap_free(bitmap); }
};
struct ScreenDeleter {
    void operator()(Screen *screen) const { screen_free(screen); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;
using ScreenPtr = std::unique_ptr<Screen, ScreenDeleter>;

// Pixel characters: '.' is 0, '1'-'9' and 'a'-'z' are 1-9 and 10-35, '#' is 255.
uint8_t pixel_from_char(char c);
char char_from_pixel(uint8_t value); // '?' for values without a character

// Rows of equal length; throws std::invalid_argument otherwise.
BitmapPtr make_bitmap(std::initializer_list<std::string> rows);
BitmapPtr make_bitmap(const std::vector<std::string> &rows);
// A width x height bitmap whose pixel (x, y) is pattern(x, y).
BitmapPtr make_bitmap_from(int32_t width, int32_t height, uint8_t (*pattern)(int32_t, int32_t));
// A screen filled with `fill`.
ScreenPtr make_screen(int32_t width, int32_t height, uint8_t fill = 0);
ScreenPtr make_screen(std::initializer_list<std::string> rows);
// The area as rows of pixel characters.
std::vector<std::string> screen_rows(const Screen *screen, int32_t x, int32_t y, int32_t width,
                                     int32_t height);
std::vector<std::string> screen_rows(const Screen *screen);
std::vector<std::string> bitmap_rows(const Bitmap *bitmap);

// Palettes: pseudo-random entries from a seed; a grey ramp; one colour
// everywhere; or the given entries with the rest black.
Palette random_palette(uint32_t seed);
Palette grey_palette();
Palette flat_palette(uint8_t red, uint8_t green, uint8_t blue);
Palette palette_of(std::initializer_list<std::vector<uint8_t>> entries);
