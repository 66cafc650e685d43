/*
 * Checks the clipped sprite drawing functions against pictures worked out independently. The first
 * test draws one shape at many placements with each of three methods, draws the same bitmap pixel
 * by pixel onto a second screen with an identical background, and compares the two screens byte
 * for byte. The later tests use small bitmaps and spell out the expected rows as text, covering a
 * sprite wider than the screen, one mostly off the top left, and null arguments.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "support/pixel_builder.h"

namespace {

using Rows = std::vector<std::string>;

struct SpriteFree {
    void operator()(Sprite *sprite) const { sprite_free(sprite); }
};
using SpritePtr = std::unique_ptr<Sprite, SpriteFree>;

enum class Method { plain, remap, blend };

// Straight from the bitmap: every opaque pixel that lands on the screen,
// nothing else. The run-length drawing must give the same picture.
void reference_draw(const Bitmap *bitmap, int32_t x0, int32_t y0, Screen *screen, Method method,
                    const RemapTable *remap, const BlendTable *blend) {
    for (int32_t r = 0; r < bitmap->height; ++r) {
        for (int32_t c = 0; c < bitmap->width; ++c) {
            uint8_t p = bitmap->pixels[r * bitmap->width + c];
            // Widened before adding, so no 32-bit position can overflow and wrap back onto the
            // screen.
            int64_t sx = int64_t{x0} + c, sy = int64_t{y0} + r;
            if (!p || sx < 0 || sy < 0 || sx >= screen->width || sy >= screen->height) continue;
            uint8_t &out = screen->pixels[sy * screen->width + sx];
            // Blending reads the background through `out` before overwriting it; the sprite colour
            // picks the table row, the background the column.
            out = method == Method::plain   ? p
                  : method == Method::remap ? remap->map[p]
                                            : blend->map[p * 256 + out];
        }
    }
}

// Runs crossing every edge: a gap mid-row, a fully transparent row, a run at
// each end of a row, single pixels and long runs.
const Rows SHAPE = {
    "12.345", //
    "......", //
    "6....7", //
    ".89ab.", //
    "cdefgh", //
};

// A background that differs per pixel, so blending shows what was below.
void fill_background(Screen *screen) {
    // Values run from 100 to 136. On a screen 16 wide the pixel below differs by 16 modulo 37, so
    // a shift by one row shows as well as a shift by one column.
    for (int32_t i = 0; i < screen->width * screen->height; ++i)
        screen->pixels[i] = uint8_t(100 + i % 37);
}

// The position is that of the bitmap's top-left corner, not of the hot spot.
struct Placement {
    const char *what;
    int32_t x0, y0;
};

// The shape is 6 x 5 and the screen 16 x 10. At x 13 columns 0 to 2 remain visible; at y -5 the
// last row falls on -1, so nothing does.
const Placement PLACEMENTS[] = {
    {"inside", 5, 3},
    {"top-left at -5,-5", -5, -5},
    {"left edge", -2, 1},
    {"right edge", 13, 2},
    {"bottom edge", 4, 8},
    {"top edge", 4, -3},
    {"bottom-right corner", 14, 9},
    {"touching the right edge from inside", 10, 0},
    {"starting at the screen width", 16, 0},
    {"ending at column 0", -6, 0},
    {"below the screen", 0, 10},
    {"above the screen", 0, -5},
    {"far away", -2000000000, 2000000000},
};

struct DrawCase {
    Method method;
    const char *name;
};

TEST(DrawSprite, EveryClippingCaseMatchesTheBitmap) {
    BitmapPtr bitmap = make_bitmap(SHAPE);
    std::unique_ptr<RemapTable> remap(new RemapTable);
    // No colour maps to itself, so a remap that was skipped would show.
    for (int i = 0; i < 256; ++i)
        remap->map[i] = uint8_t(255 - i);
    std::unique_ptr<BlendTable> blend(new BlendTable);
    // The unequal factors reveal swapped indices: 1 over 100 gives 703, stored as 191, while 100
    // over 1 would give 51.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            blend->map[a * 256 + b] = uint8_t(a * 3 + b * 7);
    // The hot spot moves the sprite: drawing at (x, y) puts the corner at
    // (x - 2, y - 1).
    SpritePtr sprite(sprite_create(bitmap.get(), 2, 1));
    const DrawCase methods[] = {
        {Method::plain, "plain"}, {Method::remap, "remap"}, {Method::blend, "blend"}};
    for (const DrawCase &m : methods) {
        for (const Placement &p : PLACEMENTS) {
            SCOPED_TRACE(testing::Message() << m.name << ", " << p.what);
            ScreenPtr got = make_screen(16, 10), want = make_screen(16, 10);
            fill_background(got.get());
            fill_background(want.get());
            // Adds the hot spot back, so the corner lands on x0, y0 as in the reference.
            int32_t x = int32_t(int64_t{p.x0} + 2), y = int32_t(int64_t{p.y0} + 1);
            if (m.method == Method::plain) draw_sprite(x, y, sprite.get(), got.get());
            if (m.method == Method::remap)
                draw_sprite_remap(x, y, sprite.get(), got.get(), remap.get());
            if (m.method == Method::blend)
                draw_sprite_blend(x, y, sprite.get(), got.get(), blend.get());
            reference_draw(bitmap.get(), p.x0, p.y0, want.get(), m.method, remap.get(),
                           blend.get());
            // All 16 * 10 bytes are compared, so a stray write elsewhere on the screen fails too.
            EXPECT_EQ(std::memcmp(got->pixels, want->pixels, 160), 0);
        }
    }
}

TEST(DrawSprite, ASpriteWiderThanTheScreenIsCutAtBothEdges) {
    BitmapPtr bitmap =
        make_bitmap({"123456789abcdefghij", "1.................j", ".2345678.9abcdefgh."});
    SpritePtr sprite(sprite_create(bitmap.get(), 0, 0));
    ScreenPtr screen = make_screen(12, 3);
    // Columns 3 to 14 stay visible; the middle row's only pixels, in columns 0 and 18, are both
    // cut.
    draw_sprite(-3, 0, sprite.get(), screen.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"456789abcdef", "............", "45678.9abcde"}));
}

TEST(DrawSprite, TheSpriteAtMinusFiveShowsOnlyItsPartOnTheScreen) {
    BitmapPtr bitmap =
        make_bitmap({"1234567", "2......", "3......", "4......", "5......", "6.....x", "7.....y"});
    SpritePtr sprite(sprite_create(bitmap.get(), 0, 0));
    ScreenPtr screen = make_screen(4, 4);
    // Only rows and columns 5 and 6 reach the screen, which leaves x and y in column 1.
    draw_sprite(-5, -5, sprite.get(), screen.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows{".x..", ".y..", "....", "...."}));
}

TEST(DrawSprite, NullTablesDrawPlainlyAndEmptyInputsDrawNothing) {
    BitmapPtr bitmap = make_bitmap({"12", "3."});
    SpritePtr sprite(sprite_create(bitmap.get(), 0, 0));
    ScreenPtr screen = make_screen(4, 2);
    draw_sprite_remap(0, 0, sprite.get(), screen.get(), nullptr);
    draw_sprite_blend(2, 0, sprite.get(), screen.get(), nullptr);
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"1212", "3.3."}));
    // Nothing is compared after these two calls: they only have to return.
    draw_sprite(0, 0, nullptr, screen.get());
    draw_sprite(0, 0, sprite.get(), nullptr);
}

} // namespace
