/*
 * Exercises the 8-bit drawing routines: allocating, copying, stretching and grabbing areas, then
 * lines, boxes and shading. Small pictures are written as strings, one character per pixel with
 * '.' for colour 0; make_screen turns them into a screen and screen_rows turns the result back for
 * comparison. Tables of drawing cases use a fresh screen per case, so cases do not affect one
 * another. Larger patterns are compared by pixel index, y * width + x.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "gfx/screen.h"
#include "support/pixel_builder.h"

namespace {

using Rows = std::vector<std::string>;

// Widths go down to a multiple of 4, so 7 becomes 4, and 3 becomes 0, which is refused like a real
// zero. 65536 x 65536 is 2^32 pixels, a product that wraps to 0 in 32 bits.
TEST(ScreenAlloc, RoundsTheWidthDownAndRefusesEmptyOrHugeSizes) {
    struct Case {
        int32_t width, height;
        int32_t expect_width; // 0: null
    } cases[] = {
        {321, 240, 320}, {320, 240, 320}, {7, 1, 4}, {4, 1, 4},  {3, 240, 0},
        {0, 10, 0},      {-8, 10, 0},     {8, 0, 0}, {8, -1, 0}, {65536, 65536, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ScreenPtr screen(screen_alloc(c.width, c.height));
        if (c.expect_width == 0) {
            EXPECT_EQ(screen, nullptr);
            continue;
        }
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->width, c.expect_width);
        EXPECT_EQ(screen->height, c.height);
        // The whole area is addressable (ASan checks the last byte).
        screen_clear(screen.get());
        EXPECT_EQ(screen->pixels[size_t(screen->width) * size_t(screen->height) - 1], 0);
    }
    screen_free(nullptr);
    screen_clear(nullptr);
}

TEST(ScreenCopy, CopiesTheCommonTopLeftAreaRowByRow) {
    // 320x240 into 640x480: only the top-left 320x240 changes, row by row.
    ScreenPtr small = make_screen(320, 240);
    // Values run from 1 to 251, so they differ from the 255 that fills the big screen. Each row
    // starts 320 - 251 = 69 values further on than the one before, so a copy with the wrong row
    // stride shows up.
    for (int32_t i = 0; i < 320 * 240; ++i)
        small->pixels[i] = uint8_t(1 + (i % 251));
    ScreenPtr big = make_screen(640, 480, 255);
    screen_copy(big.get(), small.get());
    for (int32_t y = 0; y < 480; y += 7) {
        for (int32_t x = 0; x < 640; x += 3) {
            uint8_t expect = (x < 320 && y < 240) ? small->pixels[y * 320 + x] : 255;
            ASSERT_EQ(big->pixels[y * 640 + x], expect) << x << "," << y;
        }
    }
    // And back: the big one's top-left area lands in the small one whole.
    ScreenPtr other = make_screen(320, 240, 9);
    screen_copy(other.get(), big.get());
    EXPECT_EQ(std::memcmp(other->pixels, small->pixels, 320 * 240), 0);
    // Equal widths, different heights.
    ScreenPtr shorter = make_screen(320, 100, 0);
    // Here the height limits the copy: all 240 source rows would run past the 100 of the
    // destination.
    screen_copy(shorter.get(), small.get());
    EXPECT_EQ(std::memcmp(shorter->pixels, small->pixels, 320 * 100), 0);
}

TEST(ScreenPut, CopiesOpaquelyAndClipsAtEveryEdge) {
    ScreenPtr src = make_screen({"1234", "5678"});
    struct Case {
        int32_t x, y;
        Rows expect;
    } cases[] = {
        {0, 0, {"1234....", "5678....", "........"}},
        {2, 1, {"........", "..1234..", "..5678.."}},
        {5, 0, {".....123", ".....567", "........"}},
        {-4, 0, {"........", "........", "........"}}, // x = -(src width): nothing
        {-3, 0, {"4.......", "8.......", "........"}}, // x = -(src width) + 1: one column
        {0, -2, {"........", "........", "........"}},
        {0, -1, {"5678....", "........", "........"}},
        {1, 2, {"........", "........", ".1234..."}},
        {8, 0, {"........", "........", "........"}},
        {0, 3, {"........", "........", "........"}},
        {-2147483647 - 1, 0, {"........", "........", "........"}},
        {2147483647, 2147483647, {"........", "........", "........"}},
    };
    // At x = 5 the 8-wide screen has 3 columns left, so "123" remains; at x = -3 three source
    // columns fall off and the '4' lands in column 0. At x = 2147483647 a 32-bit x + width would
    // overflow, and the screen still has to stay untouched.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        ScreenPtr dest = make_screen(8, 3);
        screen_put(dest.get(), src.get(), c.x, c.y);
        EXPECT_EQ(screen_rows(dest.get()), c.expect);
    }
    // Colour 0 in the source is copied too.
    ScreenPtr holes = make_screen({"1..2"});
    // Filled with 7, so a hole treated as transparent would read "1772".
    ScreenPtr dest = make_screen(4, 1, 7);
    screen_put(dest.get(), holes.get(), 0, 0);
    EXPECT_EQ(screen_rows(dest.get()), (Rows{"1..2"}));
}

TEST(ScreenStretch, DoublesPixelsAndSamplesNearestOnTheWayDown) {
    ScreenPtr small = make_screen(320, 240);
    // Neighbours differ by 7 across and 13 down, modulo 256, so sampling one pixel off is noticed.
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            small->pixels[y * 320 + x] = uint8_t(x * 7 + y * 13);
    ScreenPtr big = make_screen(640, 480, 0);
    screen_stretch(big.get(), small.get());
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
            ASSERT_EQ(big->pixels[y * 640 + x], small->pixels[(y / 2) * 320 + x / 2])
                << x << "," << y;

    // 8x2 onto 4x1: steps of 2.0 pick columns 0, 2, 4, 6 of row 0.
    ScreenPtr wide = make_screen({"12345678", "abcdefgh"});
    ScreenPtr narrow = make_screen(4, 1, 0);
    screen_stretch(narrow.get(), wide.get());
    EXPECT_EQ(screen_rows(narrow.get()), (Rows{"1357"}));

    // 4x1 onto 12x2: xstep = 4 * 65536 / 12 = 21845 truncated, so column 3
    // still reads (3 * 21845) >> 16 = 0; every pixel is written.
    ScreenPtr source = make_screen({"1234"});
    ScreenPtr target = make_screen(12, 2, 9);
    screen_stretch(target.get(), source.get());
    // Truncation makes the runs uneven: the exact step of 21845.33 would switch at columns 3, 6
    // and 9, but 3 * 21845 = 65535 is one short of 65536, so the switches come at 4, 7 and 10.
    EXPECT_EQ(screen_rows(target.get()), (Rows{"111122233344", "111122233344"}));

    // 8 onto 12: xstep = 8 * 65536 / 12 = 43690, column k reads (k * 43690) >> 16.
    ScreenPtr eight = make_screen({"12345678"});
    ScreenPtr twelve = make_screen(12, 1, 0);
    screen_stretch(twelve.get(), eight.get());
    EXPECT_EQ(screen_rows(twelve.get()), (Rows{"112234456678"}));
}

TEST(BitmapFromScreen, ClipsToTheScreenAndEmptiesWhatIsOffIt) {
    ScreenPtr screen = make_screen({"1234", "5678", "9abc"});
    struct Case {
        int32_t x, y, w, h;
        Rows expect; // empty: 0x0
    } cases[] = {
        {1, 1, 2, 2, {"67", "ab"}},
        {-2, -1, 4, 3, {"12", "56"}},
        {2, 1, 10, 10, {"78", "bc"}},
        {4, 0, 2, 2, {}},  // right of the screen
        {0, 3, 2, 2, {}},  // below
        {-5, 0, 5, 2, {}}, // entirely left
        {0, -3, 2, 3, {}}, // entirely above
        {-100, -100, 3, 3, {}},
        {1, 1, 0, 2, {}},
    };
    // The request is cut to the screen: x = -2 with w = 4 covers columns -2 to 1, which leaves 0
    // and 1, and y = -1 with h = 3 leaves rows 0 and 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        BitmapPtr bitmap(bitmap_alloc(16, 16));
        bitmap_from_screen(c.x, c.y, c.w, c.h, bitmap.get(), screen.get());
        if (c.expect.empty()) {
            EXPECT_EQ(bitmap->width, 0);
            EXPECT_EQ(bitmap->height, 0);
        } else {
            EXPECT_EQ(bitmap_rows(bitmap.get()), c.expect);
        }
    }
}

TEST(BitmapFromScreen, NeverWritesBeyondTheBitmapItWasGiven) {
    ScreenPtr screen = make_screen(64, 64, 5);
    BitmapPtr bitmap(bitmap_alloc(2, 2)); // room for 4 pixels only
    // A request that does not fit is refused as a whole and gives 0x0, not a 2x2 corner.
    bitmap_from_screen(0, 0, 10, 10, bitmap.get(), screen.get());
    EXPECT_EQ(bitmap->width, 0);
    EXPECT_EQ(bitmap->height, 0);
    // The refused grab set the size to 0x0, yet the room for four pixels must still be usable, so
    // the capacity cannot be derived from the current width and height.
    bitmap_from_screen(0, 0, 2, 2, bitmap.get(), screen.get());
    EXPECT_EQ(bitmap_rows(bitmap.get()), (Rows{"55", "55"}));
}

TEST(BitmapAlloc, RefusesEmptyAndUnreasonableSizes) {
    EXPECT_EQ(bitmap_alloc(0, 5), nullptr);
    EXPECT_EQ(bitmap_alloc(5, 0), nullptr);
    EXPECT_EQ(bitmap_alloc(-1, -1), nullptr);
    EXPECT_EQ(bitmap_alloc(1 << 20, 1 << 20), nullptr);
    BitmapPtr bitmap(bitmap_alloc(4096, 4096));
    ASSERT_NE(bitmap, nullptr);
    bitmap->pixels[4096 * 4096 - 1] = 1;
    bitmap_free(nullptr);
}

// A line given by its two ends, in drawing order, and the whole 8x4 screen expected after it is
// drawn in colour 1.
struct LineCase {
    int32_t x1, y1, x2, y2;
    Rows expect;
};

// The coordinate along the shorter axis is rounded towards the end point, not to the nearest
// pixel: (1,0)-(2,3) has x = 1.33 in row 1 and is plotted at x = 2. This is why reversing
// (0,0)-(4,2) moves pixels: at x = 1 the exact y of 0.5 gives 1 forwards and 0 backwards.
TEST(DrawLine, PlotsTheExactPixelsWithBothEndsIncluded) {
    const LineCase cases[] = {
        // Shallow: the minor step comes when the error drops below 1.
        {0, 0, 4, 2, {"1.......", ".11.....", "...11...", "........"}},
        // The same line drawn backwards is stepped from its own first point.
        {4, 2, 0, 0, {"11......", "..11....", "....1...", "........"}},
        // Equal deltas count as steep: a clean diagonal.
        {0, 0, 3, 3, {"1.......", ".1......", "..1.....", "...1...."}},
        {1, 0, 2, 3, {".1......", "..1.....", "..1.....", "..1....."}},
        {5, 1, 5, 1, {"........", ".....1..", "........", "........"}},
        {7, 3, 0, 3, {"........", "........", "........", "11111111"}},
        // Clipped at the left and top along the unclipped slope.
        {-4, -2, 4, 2, {"1.......", ".11.....", "...11...", "........"}},
        // Clipped at the right: y is taken at x = width, then x = width - 1.
        {4, 0, 12, 4, {"....1...", ".....1..", "......11", "........"}},
        // Clipped at the bottom.
        {0, 0, 0, 10, {"1.......", "1.......", "1.......", "1......."}},
        // Rejected: both ends off the same side.
        {-5, 0, -1, 3, {"........", "........", "........", "........"}},
        {0, 4, 7, 9, {"........", "........", "........", "........"}},
        {8, 0, 9, 3, {"........", "........", "........", "........"}},
        {0, -1, 7, -9, {"........", "........", "........", "........"}},
        // Rejected after clipping: the line passes outside a corner.
        {-3, 1, 1, -3, {"........", "........", "........", "........"}},
    };
    // For (4,0)-(12,4) the clipped end is x = 8, y = 2, then x = 7, so the line stepped is
    // (4,0)-(7,2). (-3,1)-(1,-3) does not have both ends off one side, but it meets x = 0 at y =
    // -2, above the screen.
    for (const LineCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
        ScreenPtr screen = make_screen(8, 4);
        draw_line(c.x1, c.y1, c.x2, c.y2, 1, screen.get());
        EXPECT_EQ(screen_rows(screen.get()), c.expect);
    }
}

TEST(DrawLine, AHorizontalLineAcrossTheScreenFillsItsRowExactly) {
    ScreenPtr screen = make_screen(320, 240);
    draw_line(-10, 5, 330, 5, 7, screen.get());
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            ASSERT_EQ(screen->pixels[y * 320 + x], y == 5 ? 7 : 0) << x << "," << y;
}

TEST(DrawLine, ExtremeCoordinatesStayInsideTheScreen) {
    ScreenPtr screen = make_screen(320, 240);
    const int32_t big = 2147483647, small = -2147483647 - 1;
    // The coordinate differences here reach 2^32 - 1, too much for int32_t. The two diagonals have
    // no expected pixels; drawing them must merely stay within bounds.
    draw_line(small, small, big, big, 3, screen.get());
    draw_line(big, small, small, big, 3, screen.get());
    draw_line(small, 10, big, 10, 3, screen.get());
    draw_line(10, small, 10, big, 3, screen.get());
    // The two long axis lines survive clipping as full rows and columns.
    for (int32_t x = 0; x < 320; ++x)
        EXPECT_EQ(screen->pixels[10 * 320 + x], 3);
    for (int32_t y = 0; y < 240; ++y)
        EXPECT_EQ(screen->pixels[y * 320 + 10], 3);
}

TEST(DrawBox, FillsTheClippedRectangle) {
    struct Case {
        int32_t x, y, w, h;
        Rows expect;
    } cases[] = {
        {1, 1, 2, 1, {"........", ".22.....", "........"}},
        {-1, -1, 3, 3, {"22......", "22......", "........"}},
        {6, 1, 10, 10, {"........", "......22", "......22"}},
        {0, 0, 0, 3, {"........", "........", "........"}},
        {0, 0, 3, 0, {"........", "........", "........"}},
        {-3, 0, 3, 3, {"........", "........", "........"}},
        {8, 0, 3, 3, {"........", "........", "........"}},
        {0, 3, 3, 3, {"........", "........", "........"}},
        {-2147483647 - 1, 0, 2147483647, 3, {"........", "........", "........"}},
    };
    // Columns x to x + w - 1 are filled where they are on the screen, and rows likewise: -1 with
    // size 3 leaves 0 and 1. The last case has x + w = -1, so it lies wholly to the left in spite
    // of its huge width.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        ScreenPtr screen = make_screen(8, 3);
        draw_box(c.x, c.y, c.w, c.h, 2, screen.get());
        EXPECT_EQ(screen_rows(screen.get()), c.expect);
    }
}

TEST(ShadeBox, ReplacesEachPixelThroughTheColoursRowOfTheTable) {
    std::unique_ptr<BlendTable> table(new BlendTable);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            table->map[a * 256 + b] = uint8_t((a + b) % 36);
    ScreenPtr screen = make_screen({"1234", "5678"});
    // The box is cut to columns 1 to 3 of row 0, where 2, 3 and 4 become 3 + 2 = 5, 6 and 7.
    shade_box(1, 0, 10, 1, 3, screen.get(), table.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"1567", "5678"}));
    // Works on the result of the first call: the box covers column 0 of both rows, where 4 + 1 = 5
    // and 4 + 5 = 9.
    shade_box(-1, -1, 2, 3, 4, screen.get(), table.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"5567", "9678"}));
    shade_box(0, 0, 4, 2, 4, screen.get(), nullptr); // no table: nothing
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"5567", "9678"}));
}

} // namespace
