#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "gfx/effects.h"
#include "gfx/screen.h"
#include "support/pixel_builder.h"

namespace {

using Rows = std::vector<std::string>;

struct EffectsTest : ::testing::Test {
    void SetUp() override { std::memset(wave_table, 0, sizeof wave_table); }
};

TEST_F(EffectsTest, WaveTableFollowsOneSinePeriod) {
    make_wave_table(2.0f);
    struct Case {
        int index, value;
    } cases[] = {
        {0, 2},   {64, 4}, {128, 2}, {192, 0}, {32, 3}, // 2 * (0.7071 + 1) + 0.5 = 3.91
        {96, 3},                                        // symmetric about 64
        {160, 1},                                       // 2 * (1 - 0.7071) + 0.5 = 1.09
        {255, 2},                                       // 2 * (1 - 0.0245) + 0.5 = 2.45
    };
    for (const Case &c : cases)
        EXPECT_EQ(wave_table[c.index], c.value) << "entry " << c.index;
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(wave_table[i] >= 0 && wave_table[i] <= 4) << i;

    make_wave_table(10.5f);
    EXPECT_EQ(wave_table[0], 11);  // 10.5 + 0.5
    EXPECT_EQ(wave_table[64], 21); // 21 + 0.5 -> 21
    EXPECT_EQ(wave_table[192], 0); // 10.5 * (1 - 1) + 0.5
}

TEST_F(EffectsTest, WaveTableSurvivesAmplitudesNoLevelShouldHave) {
    make_wave_table(std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(wave_table[i], 0);
    make_wave_table(std::numeric_limits<float>::infinity());
    EXPECT_EQ(wave_table[64], 2000000);
    make_wave_table(-3.0f);
    EXPECT_EQ(wave_table[64], -5); // -6 + 0.5, integer part
}

// A texture whose pixel (x, y) is 1 + x + 10 * y, so any pixel tells where it came from.
uint8_t coordinate_pixel(int32_t x, int32_t y) {
    return uint8_t(1 + x + 10 * y);
}

TEST_F(EffectsTest, FlatWaveReproducesTheTextureTiledFromItsCorner) {
    BitmapPtr texture = make_bitmap_from(5, 3, coordinate_pixel);
    ScreenPtr screen = make_screen(16, 8, 255);
    draw_wave(screen.get(), 2, 1, 12, 7, 0, 0, texture.get(), 0, 3);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            uint8_t want =
                (x >= 2 && x < 14 && y >= 1) ? coordinate_pixel((x - 2) % 5, (y - 1) % 3) : 255;
            ASSERT_EQ(screen->pixels[y * 16 + x], want) << x << "," << y;
        }
    }
}

TEST_F(EffectsTest, WavePhaseWrapsAndOffsetsShiftTheRows) {
    for (int i = 0; i < 256; ++i)
        wave_table[i] = i; // the shift shows which entry a row used
    BitmapPtr texture = make_bitmap_from(7, 4, coordinate_pixel);
    ScreenPtr screen = make_screen(8, 3);
    // Phase 250, step 5: rows use entries 250, 255 and 4 (260 reduced to 4).
    draw_wave(screen.get(), 0, 0, 8, 3, 1, 2, texture.get(), 250, 5);
    const int entries[] = {250, 255, 4};
    for (int32_t k = 0; k < 3; ++k) {
        int32_t shift = (entries[k] + 1) % 7;
        int32_t row = (2 + k) % 4;
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(screen->pixels[k * 8 + x], coordinate_pixel((shift + x) % 7, row))
                << "row " << k << " col " << x;
    }
}

TEST_F(EffectsTest, WaveWithNegativeValuesStaysInsideTheTexture) {
    // Negative amplitudes, offsets and phases wrap into the texture instead
    // of reading before it.
    make_wave_table(-40.0f);
    BitmapPtr texture = make_bitmap_from(5, 3, coordinate_pixel);
    ScreenPtr screen = make_screen(12, 4);
    draw_wave(screen.get(), 0, 0, 12, 4, -7, -8, texture.get(), -300, -77);
    for (int32_t k = 0; k < 4; ++k) {
        int32_t row = ((-8 + k) % 3 + 3) % 3;
        uint8_t first = screen->pixels[k * 12];
        int32_t shift = first - 1 - 10 * row;
        ASSERT_TRUE(shift >= 0 && shift < 5) << "row " << k;
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(screen->pixels[k * 12 + x], coordinate_pixel((shift + x) % 5, row));
    }
    // The first row's shift: entry (-300 mod 256) = 212, (wave + -7) mod 5.
    int32_t want = ((wave_table[212] - 7) % 5 + 5) % 5;
    EXPECT_EQ(screen->pixels[0], coordinate_pixel(want, 1));
}

TEST_F(EffectsTest, BandsAreClippedWithoutMovingTheTexture) {
    BitmapPtr texture = make_bitmap_from(5, 3, coordinate_pixel);
    ScreenPtr screen = make_screen(8, 4, 255);
    draw_wave(screen.get(), -3, -1, 6, 3, 0, 0, texture.get(), 0, 0);
    // Columns 0..2 and rows 0..1 are filled, starting at texture (0, 0).
    EXPECT_EQ(screen->pixels[0], coordinate_pixel(0, 0));
    EXPECT_EQ(screen->pixels[2], coordinate_pixel(2, 0));
    EXPECT_EQ(screen->pixels[3], 255);
    EXPECT_EQ(screen->pixels[8], coordinate_pixel(0, 1));
    EXPECT_EQ(screen->pixels[16], 255);

    // Bands of no height, off the screen, or with an empty texture draw nothing.
    ScreenPtr untouched = make_screen(8, 4, 255);
    draw_wave(untouched.get(), 0, 0, 8, 0, 0, 0, texture.get(), 0, 0);
    draw_wave(untouched.get(), 0, 0, 8, -5, 0, 0, texture.get(), 0, 0);
    draw_wave(untouched.get(), 8, 0, 8, 4, 0, 0, texture.get(), 0, 0);
    draw_wave(untouched.get(), 0, 4, 8, 4, 0, 0, texture.get(), 0, 0);
    draw_wave(untouched.get(), -8, 0, 8, 4, 0, 0, texture.get(), 0, 0);
    draw_wave(untouched.get(), 0, 0, 8, 4, 0, 0, nullptr, 0, 0);
    draw_perspective(untouched.get(), 0, 0, 8, 0, 0, 10, texture.get());
    draw_perspective(untouched.get(), 0, 0, 8, 4, 0, -1, texture.get());
    draw_perspective(untouched.get(), 0, -4, 8, 4, 0, 10, texture.get());
    draw_perspective(untouched.get(), 0, 0, 8, 4, 0, 10, nullptr);
    EXPECT_EQ(screen_rows(untouched.get()), (Rows(4, "########")));
}

uint8_t column_pixel(int32_t x, int32_t y) {
    return uint8_t((x + 3 * y) % 250 + 1);
}

TEST_F(EffectsTest, PerspectiveRowsScaleAboutTheMiddle) {
    BitmapPtr texture = make_bitmap_from(320, 16, column_pixel);
    ScreenPtr screen = make_screen(320, 12);
    draw_perspective(screen.get(), 0, 0, 320, 12, 0, 10, texture.get());
    // Row 0: step 256, position 320 * 256 - 256 * 160: column 160 under the
    // left edge, one texture pixel per screen pixel, wrapping to column 0.
    for (int32_t x = 0; x < 320; ++x)
        ASSERT_EQ(screen->pixels[x], column_pixel((160 + x) % 320, 0)) << x;
    // Row 11: a = 11 * 320 / 11 = 320, step = 81920 / 640 = 128, so each
    // texture pixel shows twice, starting at column 320 - 80 = 240.
    const uint8_t *row11 = screen->pixels + 11 * 320;
    for (int32_t x = 0; x < 320; ++x)
        ASSERT_EQ(row11[x], column_pixel((240 + x / 2) % 320, 11)) << x;
    // The x offset (8.8) moves the texture under the middle.
    ScreenPtr moved = make_screen(320, 1);
    draw_perspective(moved.get(), 0, 0, 320, 1, 5 * 256, 10, texture.get());
    EXPECT_EQ(moved->pixels[0], column_pixel(165, 0));
    EXPECT_EQ(moved->pixels[160], column_pixel(5, 0)); // 325 wraps to 5
}

TEST_F(EffectsTest, PerspectiveWrapsKeepTheFractionOfThePosition) {
    // Reducing the column at the texture's edge keeps the position's fraction,
    // so the columns are those of the position never reduced at all, taken
    // modulo the width. Odd widths and steps put fractions at the wraps, and
    // bands wider than the texture start from a wrapped-around position.
    for (int32_t tw : {3, 7, 100}) {
        BitmapPtr texture = make_bitmap_from(tw, 5, column_pixel);
        for (int32_t depth : {0, 3, 10}) {
            for (int32_t offset : {0, 300}) {
                ScreenPtr screen = make_screen(64, 6);
                draw_perspective(screen.get(), 0, 0, 64, 6, offset, depth, texture.get());
                for (int32_t k = 0; k < 6; ++k) {
                    int64_t a = int64_t{k} * tw / (depth + 1);
                    int64_t step = int64_t{tw} * 256 / (tw + a);
                    // The start is an unsigned 32-bit position: a band wider than
                    // the texture starts below 0 and wraps around 2^32.
                    uint64_t p = uint32_t(offset + int64_t{tw} * 256 - step * 32);
                    for (int32_t x = 0; x < 64; ++x, p += step)
                        ASSERT_EQ(screen->pixels[k * 64 + x],
                                  column_pixel(int32_t((p >> 8) % tw), k % 5))
                            << "width " << tw << " depth " << depth << " offset " << offset
                            << " row " << k << " x " << x;
                }
            }
        }
    }
}

TEST_F(EffectsTest, PerspectiveColumnAtTheTextureWidthWrapsToZero) {
    BitmapPtr texture = make_bitmap_from(4, 1, coordinate_pixel);
    ScreenPtr screen = make_screen(8, 1);
    // Step 256, p starts at 4 * 256 - 256 * 4 = 0: columns 0, 1, 2, 3, then
    // column 4 wraps to 0.
    draw_perspective(screen.get(), 0, 0, 8, 1, 0, 0, texture.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"12341234"}));
    // A texture row count below the band height repeats the rows.
    BitmapPtr two_rows = make_bitmap({"12", "34"});
    ScreenPtr tall = make_screen(4, 3);
    draw_perspective(tall.get(), 0, 0, 4, 3, 0, 1000, two_rows.get());
    EXPECT_EQ(screen_rows(tall.get()), (Rows{"1212", "3434", "1212"}));
}

} // namespace
