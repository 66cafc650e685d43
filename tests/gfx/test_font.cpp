// Fonts: glyphs cut from a 16 x 16 grid image, their advances and hot spots,
// and font_print queuing one glyph per character.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/globals.h"
#include "gfx/font.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "resource/pak.h"
#include "support/gif_builder.h"
#include "support/test_support.h"

namespace {

struct FontTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        std::snprintf(pack_path, sizeof pack_path, "%s", "no-such.pak");
        clear_sprite_queue();
    }
    void TearDown() override {
        for (int n = 0; n < FONT_COUNT; ++n)
            font_free(n);
        clear_sprite_queue();
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
    // Glyph boxes of a 256x256 font image (16x16 cells).
    void write_font(const char *name, const std::vector<FontGlyphBox> &glyphs, int cell = 16,
                    int extra_width = 0) {
        write_file(name, make_font_gif(cell, cell, glyphs, extra_width));
    }
};

// Draws one glyph at (x, y) on a blank 64x64 screen; the opaque pixels' bounds.
struct Bounds {
    int left = 1000, top = 1000, right = -1, bottom = -1;
};
Bounds drawn_bounds(const Sprite *glyph, int x, int y) {
    Screen *s = screen_alloc(64, 64);
    screen_clear(s);
    draw_sprite(x, y, glyph, s);
    Bounds b;
    for (int py = 0; py < 64; ++py)
        for (int px = 0; px < 64; ++px)
            if (s->pixels[py * 64 + px]) {
                b.left = std::min(b.left, px);
                b.top = std::min(b.top, py);
                b.right = std::max(b.right, px);
                b.bottom = std::max(b.bottom, py);
            }
    screen_free(s);
    return b;
}

TEST_F(FontTest, CellsBecomeGlyphsWithAdvancesAndTheTrimOffsetAsHotSpot) {
    write_font("font.gif", {{'A', 3, 2, 5, 9, 7}, {'W', 0, 0, 16, 16, 4}, {'i', 7, 4, 1, 10, 9}});
    ASSERT_EQ(font_load(0, "font"), 1);
    const Font &f = fonts[0];
    EXPECT_TRUE(f.loaded);

    struct Case {
        int code, advance, width, height;
    };
    // advance = glyph width + 16 / 10; empty cells 16 / 3; "i" has 1 + 1 = 2.
    const Case cases[] = {{'A', 6, 5, 9}, {'W', 17, 16, 16}, {'i', 2, 1, 10},
                          {' ', 5, 0, 0}, {0, 5, 0, 0},      {255, 5, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_NE(f.glyphs[c.code], nullptr);
        EXPECT_EQ(f.advance[c.code], c.advance);
        EXPECT_EQ(f.glyphs[c.code]->width, c.width);
        EXPECT_EQ(f.glyphs[c.code]->height, c.height);
    }
    // Drawn at the pen position, a glyph keeps its place inside the cell.
    Bounds a = drawn_bounds(f.glyphs['A'], 20, 30);
    EXPECT_EQ(a.left, 23);
    EXPECT_EQ(a.top, 32);
    EXPECT_EQ(a.right, 27);
    EXPECT_EQ(a.bottom, 40);
    Bounds i = drawn_bounds(f.glyphs['i'], 0, 0);
    EXPECT_EQ(i.left, 7);
    EXPECT_EQ(i.top, 4);
}

TEST_F(FontTest, CellSizeIsTheImageSizeOverSixteen) {
    // 8x4 cells; the image is 130 wide, rounded down to 128 like any screen,
    // and 64 high. Code 0x21 is cell column 1, row 2.
    std::vector<uint8_t> pixels(130 * 64, 0);
    pixels[(2 * 4 + 1) * 130 + (1 * 8 + 2)] = 5;
    write_file("odd.gif", make_simple_gif(130, 64, pixels, 256));
    ASSERT_EQ(font_load(3, "odd"), 1);
    const Sprite *glyph = fonts[3].glyphs[0x21];
    EXPECT_EQ(glyph->width, 1);
    EXPECT_EQ(glyph->height, 1);
    EXPECT_EQ(fonts[3].advance[0x21], 2); // 1 + 8 / 10 is below 2, so 8 / 3
    Bounds b = drawn_bounds(glyph, 10, 10);
    EXPECT_EQ(b.left, 12);
    EXPECT_EQ(b.top, 11);
}

TEST_F(FontTest, PrintQueuesOneGlyphPerCharacterAlongTheLine) {
    write_font("font.gif", {{'A', 3, 2, 5, 9, 7}, {'B', 0, 0, 8, 10, 8}, {'\n', 0, 0, 2, 2, 1}});
    ASSERT_EQ(font_load(0, "font"), 1);
    font_print(10, 40, 0, "A%cB%s", '\n', "A");
    ASSERT_EQ(sprite_queue_count(), 4u);
    const int expected_x[4] = {10, 16, 16 + 3, 16 + 3 + 9};
    const Sprite *expected_glyph[4] = {fonts[0].glyphs['A'], fonts[0].glyphs['\n'],
                                       fonts[0].glyphs['B'], fonts[0].glyphs['A']};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const SpriteQueueEntry *e = sprite_queue_entry(i);
        EXPECT_EQ(e->x, expected_x[i]);
        EXPECT_EQ(e->y, 40); // a newline is just another glyph
        EXPECT_EQ(e->z, 0xFFFFFFFFu);
        EXPECT_EQ(e->sprite, expected_glyph[i]);
        EXPECT_EQ(e->method, SPRITE_PLAIN);
    }
}

TEST_F(FontTest, FontNumbersAreTakenModuloFour) {
    write_font("one.gif", {{'x', 0, 0, 3, 3, 1}});
    write_font("two.gif", {{'x', 0, 0, 9, 3, 1}});
    ASSERT_EQ(font_load(5, "one"), 1);  // font 1
    ASSERT_EQ(font_load(-2, "two"), 1); // font 2
    EXPECT_TRUE(fonts[1].loaded);
    EXPECT_TRUE(fonts[2].loaded);
    const struct {
        int number;
        const Sprite *glyph;
    } cases[] = {{1, fonts[1].glyphs['x']}, {5, fonts[1].glyphs['x']}, {-3, fonts[1].glyphs['x']},
                 {2, fonts[2].glyphs['x']}, {6, fonts[2].glyphs['x']}, {-2, fonts[2].glyphs['x']}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        clear_sprite_queue();
        font_print(0, 0, c.number, "x");
        ASSERT_EQ(sprite_queue_count(), 1u);
        EXPECT_EQ(sprite_queue_entry(0)->sprite, c.glyph);
    }
    clear_sprite_queue();
    font_print(0, 0, 4, "x"); // font 0 is not loaded
    font_print(0, 0, 7, "x"); // nor font 3
    EXPECT_EQ(sprite_queue_count(), 0u);
}

TEST_F(FontTest, TextIsCutAt1023Characters) {
    // A hand-made font: only 'Z' has a glyph, so the queue shows whether the
    // character at a given position survived formatting.
    Font &f = fonts[1];
    Bitmap *box = bitmap_alloc(2, 2);
    std::memset(box->pixels, 1, 4);
    f.glyphs['Z'] = sprite_create(box, 0, 0);
    bitmap_free(box);
    for (int c = 0; c < 256; ++c)
        f.advance[c] = 1;
    f.loaded = true;

    for (size_t before : {size_t{1022}, size_t{1023}, size_t{3000}}) {
        SCOPED_TRACE(before);
        clear_sprite_queue();
        std::string text(before, 'a');
        font_print(0, 0, 1, "%sZ", text.c_str());
        if (before < 1023) {
            ASSERT_EQ(sprite_queue_count(), 1u);
            EXPECT_EQ(sprite_queue_entry(0)->x, static_cast<int>(before));
        } else {
            EXPECT_EQ(sprite_queue_count(), 0u);
        }
    }
}

TEST_F(FontTest, FailedLoadsLeaveTheFontUnloaded) {
    write_font("good.gif", {{'A', 0, 0, 4, 4, 3}});
    write_file("tiny.gif",
               make_simple_gif(12, 12, std::vector<uint8_t>(144, 1), 2)); // cells of 0x0
    write_file("broken.gif",
               make_simple_gif(256, 256, std::vector<uint8_t>(65536, 1), 2).substr(0, 200));
    for (const char *path : {"missing", "tiny", "broken"}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(font_load(2, "good"), 1);
        EXPECT_EQ(font_load(2, path), 0);
        EXPECT_FALSE(fonts[2].loaded);
        for (const Sprite *g : fonts[2].glyphs)
            ASSERT_EQ(g, nullptr);
        clear_sprite_queue();
        font_print(0, 0, 2, "AAA");
        EXPECT_EQ(sprite_queue_count(), 0u);
    }
}

TEST_F(FontTest, FreeReleasesEveryGlyph) {
    write_font("good.gif", {{'A', 0, 0, 4, 4, 3}});
    ASSERT_EQ(font_load(0, "good"), 1);
    ASSERT_EQ(font_load(0, "good"), 1); // reloading releases the first set (LeakSanitizer checks)
    font_free(0);
    EXPECT_FALSE(fonts[0].loaded);
    for (const Sprite *g : fonts[0].glyphs)
        ASSERT_EQ(g, nullptr);
    font_free(0); // twice is harmless
}

} // namespace
