/*
 * Turns rows of text into bitmaps and screens, and pixels back into rows of text, with one pair of
 * character functions serving both directions. Bitmaps and screens come back in owning pointers
 * that free them, and input that cannot be used throws std::invalid_argument instead of giving a
 * null pointer. A screen made from text is first built as a bitmap, so both follow the same rules
 * for rows. The palette makers stand apart and return plain values.
 */
#include "support/pixel_builder.h"

#include <cstring>
#include <stdexcept>

uint8_t pixel_from_char(char c) {
    if (c == '.') return 0;
    if (c == '#') return 255;
    if (c >= '1' && c <= '9') return uint8_t(c - '0');
    if (c >= 'a' && c <= 'z') return uint8_t(10 + c - 'a');
    throw std::invalid_argument(std::string("no pixel value for '") + c + "'");
}

char char_from_pixel(uint8_t value) {
    if (value == 0) return '.';
    if (value == 255) return '#';
    if (value <= 9) return char('0' + value);
    if (value <= 35) return char('a' + value - 10);
    // Values 36 to 254 all end here, so two areas that differ only in such values, say 40 and 200,
    // read back as the same text.
    return '?';
}

BitmapPtr make_bitmap(const std::vector<std::string> &rows) {
    int32_t height = int32_t(rows.size());
    // With no rows there is no first row to measure, so the width is 0 as well.
    int32_t width = height ? int32_t(rows[0].size()) : 0;
    for (const std::string &row : rows)
        if (int32_t(row.size()) != width) throw std::invalid_argument("rows differ in length");
    BitmapPtr bitmap(bitmap_alloc(width, height));
    if (!bitmap) throw std::invalid_argument("empty bitmap");
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap->pixels[y * width + x] = pixel_from_char(rows[y][x]);
    return bitmap;
}

BitmapPtr make_bitmap(std::initializer_list<std::string> rows) {
    return make_bitmap(std::vector<std::string>(rows));
}

BitmapPtr make_bitmap_from(int32_t width, int32_t height, uint8_t (*pattern)(int32_t, int32_t)) {
    BitmapPtr bitmap(bitmap_alloc(width, height));
    if (!bitmap) throw std::invalid_argument("empty bitmap");
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap->pixels[y * width + x] = pattern(x, y);
    return bitmap;
}

ScreenPtr make_screen(int32_t width, int32_t height, uint8_t fill) {
    ScreenPtr screen(screen_alloc(width, height));
    if (!screen) throw std::invalid_argument("screen_alloc failed");
    std::memset(screen->pixels, fill, size_t(screen->width) * size_t(screen->height));
    return screen;
}

ScreenPtr make_screen(std::initializer_list<std::string> rows) {
    BitmapPtr bitmap = make_bitmap(rows);
    if (bitmap->width % 4) throw std::invalid_argument("screen rows must be a multiple of 4 wide");
    ScreenPtr screen = make_screen(bitmap->width, bitmap->height);
    // Copies all the rows as one block, which relies on the screen's rows being exactly as wide as
    // the bitmap's.
    std::memcpy(screen->pixels, bitmap->pixels, size_t(bitmap->width) * size_t(bitmap->height));
    return screen;
}

std::vector<std::string> screen_rows(const Screen *screen, int32_t x, int32_t y, int32_t width,
                                     int32_t height) {
    std::vector<std::string> rows;
    // x and y are the area's top left corner in the screen, and the area must lie inside it, since
    // nothing is clipped: x 2 with width 3 reads columns 2 to 4.
    for (int32_t r = y; r < y + height; ++r) {
        std::string row;
        for (int32_t c = x; c < x + width; ++c)
            row += char_from_pixel(screen->pixels[r * screen->width + c]);
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> screen_rows(const Screen *screen) {
    return screen_rows(screen, 0, 0, screen->width, screen->height);
}

std::vector<std::string> bitmap_rows(const Bitmap *bitmap) {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < bitmap->height; ++r) {
        std::string row;
        for (int32_t c = 0; c < bitmap->width; ++c)
            row += char_from_pixel(bitmap->pixels[r * bitmap->width + c]);
        rows.push_back(row);
    }
    return rows;
}

Palette random_palette(uint32_t seed) {
    Palette palette;
    // The arithmetic wraps at 32 bits, so a seed gives the same palette on each run. Seed 0 starts
    // from state 1.
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t &byte : palette.rgb) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after few steps.
        // Seed 0 gives 198 as its first byte.
        byte = uint8_t(state >> 16);
    }
    return palette;
}

Palette grey_palette() {
    Palette palette;
    for (int i = 0; i < 256; ++i)
        palette.rgb[i * 3] = palette.rgb[i * 3 + 1] = palette.rgb[i * 3 + 2] = uint8_t(i);
    return palette;
}

Palette flat_palette(uint8_t red, uint8_t green, uint8_t blue) {
    Palette palette;
    for (int i = 0; i < 256; ++i) {
        palette.rgb[i * 3] = red;
        palette.rgb[i * 3 + 1] = green;
        palette.rgb[i * 3 + 2] = blue;
    }
    return palette;
}

Palette palette_of(std::initializer_list<std::vector<uint8_t>> entries) {
    // The braces zero the palette, which is what makes the entries not given black.
    Palette palette{};
    int i = 0;
    for (const std::vector<uint8_t> &entry : entries) {
        // Tested before the copy, so a 257th entry throws instead of being written past the table.
        if (entry.size() != 3 || i >= 256)
            throw std::invalid_argument("palette entries are rgb triples");
        std::memcpy(palette.rgb + i * 3, entry.data(), 3);
        ++i;
    }
    return palette;
}
