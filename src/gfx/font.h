// The four bitmap fonts (glyph sprites cut from a 16 x 16 grid image, with
// advance widths) and font_print, which queues text above everything. Used by
// start-up and shutdown, the frame update, backgrounds and the front end.
#pragma once
#include <cstdint>

struct Sprite;

constexpr int32_t FONT_COUNT = 4;
constexpr int32_t FONT_GLYPHS = 256;
constexpr int32_t FONT_GRID = 16;          // cells per row and per column of a font image
constexpr int32_t FONT_BUFFER_SIZE = 1024; // formatted text; longer text is cut
constexpr uint32_t FONT_DEPTH = 0xFFFFFFFFu;

struct Font {
    Sprite *glyphs[FONT_GLYPHS]; // by character code; owned by the font
    int32_t advance[FONT_GLYPHS];
    bool loaded;
};

extern Font fonts[FONT_COUNT];

// Font numbers are taken modulo 4 (negative ones too).
inline int32_t font_index(int32_t n) {
    return n & (FONT_COUNT - 1);
}

// Cuts font n from the image at `path`; 1 on success, 0 on failure (the font
// is then unloaded). Glyphs the font held before are released first.
int32_t font_load(int32_t n, const char *path);
// Releases font n's glyphs and clears its loaded flag.
void font_free(int32_t n);
// Formats like printf and queues one glyph per character from (x, y) on,
// at depth 0xFFFFFFFF. Nothing happens for a font that is not loaded.
void font_print(int32_t x, int32_t y, int32_t n, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
