/*
 * Cuts a font image into 256 trimmed sprites with advance widths, then prints by formatting into
 * one buffer and queueing a sprite per byte. The loaded flag goes up only after every glyph
 * exists, so printing checks that flag and no single glyph.
 */
#include "gfx/font.h"

#include <cstdarg>
#include <cstdio>

#include "gfx/image.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"

Font fonts[FONT_COUNT];

// Shared by every call: font_print is not reentrant.
static char text_buffer[FONT_BUFFER_SIZE];

// Clearing each pointer lets a later release or reload run without freeing a sprite twice.
static void release_glyphs(Font &font) {
    for (Sprite *&glyph : font.glyphs) {
        sprite_free(glyph);
        glyph = nullptr;
    }
    font.loaded = false;
}

void font_free(int32_t n) {
    release_glyphs(fonts[font_index(n)]);
}

int32_t font_load(int32_t n, const char *path) {
    Font &font = fonts[font_index(n)];
    // The old glyphs go before the image is opened, so a failed load leaves the font unloaded.
    release_glyphs(font);

    Screen *image = load_screen(path, nullptr);
    if (!image) return 0;
    // Division rounds down: a 328-pixel-wide image gives 20-pixel cells and its last 8 columns are
    // ignored.
    const int32_t cell_width = image->width / FONT_GRID;
    const int32_t cell_height = image->height / FONT_GRID;
    Bitmap *cell = bitmap_alloc(cell_width, cell_height); // null for cells of no size
    if (!cell) {
        screen_free(image);
        return 0;
    }
    for (int32_t row = 0; row < FONT_GRID; ++row) {
        for (int32_t column = 0; column < FONT_GRID; ++column) {
            const int32_t code = row * FONT_GRID + column;
            bitmap_from_screen(column * cell_width, row * cell_height, cell_width, cell_height,
                               cell, image);
            int32_t left = 0, top = 0;
            bitmap_trim(cell, &left, nullptr, &top, nullptr);
            // The trimmed-off corner becomes the hot spot, so the glyph drawn
            // at (x, y) puts the cell's top-left corner there.
            Sprite *glyph = sprite_create(cell, -left, -top);
            if (!glyph) {
                release_glyphs(font);
                bitmap_free(cell);
                screen_free(image);
                return 0;
            }
            font.glyphs[code] = glyph;
            // Read after the trim: 11 columns left of a 20-pixel cell advance 11 + 2 = 13. Cells
            // under 10 pixels get no extra gap.
            int32_t advance = cell->width + cell_width / 10;
            if (advance < 2) advance = cell_width / 3; // empty cells such as the space
            font.advance[code] = advance;
        }
    }
    font.loaded = true;
    bitmap_free(cell);
    screen_free(image);
    return 1;
}

void font_print(int32_t x, int32_t y, int32_t n, const char *format, ...) {
    const Font &font = fonts[font_index(n)];
    if (!font.loaded) return;
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer text at FONT_BUFFER_SIZE - 1 characters.
    int32_t length = std::vsnprintf(text_buffer, sizeof text_buffer, format, args);
    va_end(args);
    if (length < 0) return;
    // vsnprintf returns the uncut length, which would run the loop past the buffer.
    if (length > FONT_BUFFER_SIZE - 1) length = FONT_BUFFER_SIZE - 1;
    for (int32_t i = 0; i < length; ++i) {
        // Unsigned, so bytes from 128 up do not become negative indices.
        const uint8_t code = static_cast<uint8_t>(text_buffer[i]);
        queue_sprite(x, y, FONT_DEPTH, font.glyphs[code], SPRITE_PLAIN, nullptr);
        x += font.advance[code];
    }
}
