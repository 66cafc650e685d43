// Fuzz target: the font glyph cutter. The input is a font image inside the
// pack, cut into its 256 glyphs by font_load. When it loads, every glyph
// drawn at a cell's corner must give back exactly the cell's non-zero pixels
// of the image (loaded again on its own), whatever the trimming took off;
// then a text of all 255 non-zero codes is printed at positions that push it
// across each edge of the main screen, and drawn.
#include <cstdint>
#include <cstring>

#include "core/globals.h"
#include "fuzz_support.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_queue.h"

namespace {

// Each glyph drawn with its hot spot at (0, 0) of a cleared screen of the
// cell's size shows the cell as it stands in the image.
void check_glyphs(const Font &font, const Screen *image) {
    const int32_t cell_width = image->width / FONT_GRID;
    const int32_t cell_height = image->height / FONT_GRID;
    // Screens are a multiple of 4 wide; the columns beyond the cell stay 0.
    Screen *canvas = screen_alloc((cell_width + 3) & ~3, cell_height);
    if (!canvas) fuzz_fail("no canvas for a glyph");
    for (int32_t code = 0; code < FONT_GLYPHS; ++code) {
        const Sprite *glyph = font.glyphs[code];
        if (!glyph) fuzz_fail("a loaded font lacks a glyph");
        if (glyph->width > cell_width || glyph->height > cell_height)
            fuzz_fail("a glyph is larger than its cell");
        screen_clear(canvas);
        draw_sprite(0, 0, glyph, canvas);
        const int32_t left = (code % FONT_GRID) * cell_width;
        const int32_t top = (code / FONT_GRID) * cell_height;
        for (int32_t y = 0; y < cell_height; ++y) {
            for (int32_t x = 0; x < canvas->width; ++x) {
                uint8_t drawn = canvas->pixels[y * canvas->width + x];
                uint8_t want =
                    x < cell_width ? image->pixels[(top + y) * image->width + left + x] : 0;
                if (drawn != want) fuzz_fail("a glyph differs from its cell");
            }
        }
    }
    screen_free(canvas);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    FuzzPack pack;
    pack.add("data/sprites/font.gif", data, size);
    pack.install();
    fuzz_reset_content();

    const int32_t n = size ? data[0] & 3 : 0;
    const int32_t loaded = font_load(n, "data/sprites/font");
    fuzz_expect_no_open_handles("font_load");
    const Font &font = fonts[font_index(n)];
    if (loaded != (font.loaded ? 1 : 0)) fuzz_fail("font_load's result and the loaded flag differ");
    if (!loaded) {
        for (const Sprite *glyph : font.glyphs)
            if (glyph) fuzz_fail("a font that did not load kept a glyph");
        return 0;
    }

    Screen *image = load_screen("data/sprites/font", nullptr);
    if (!image) fuzz_fail("the font's image loads only once");
    check_glyphs(font, image);
    screen_free(image);

    char text[FONT_GLYPHS];
    for (int i = 1; i < FONT_GLYPHS; ++i)
        text[i - 1] = char(i);
    text[FONT_GLYPHS - 1] = '\0';
    const int32_t places[][2] = {{0, 0}, {-40, -5}, {300, 230}, {-2000, 120}, {10, -9999}};
    for (const auto &place : places) {
        clear_sprite_queue();
        font_print(place[0], place[1], n, "%s", text);
        draw_sprite_queue(main_screen);
    }
    clear_sprite_queue();
    font_free(n);
    if (font.loaded) fuzz_fail("font_free left the font loaded");
    return 0;
}
