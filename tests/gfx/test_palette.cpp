#include <cstring>
#include <gtest/gtest.h>

#include "gfx/colour_tables.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "platform/video.h"
#include "support/pixel_builder.h"

namespace {

// One channel value through palette_adjust with the same gamma and
// brightness on every channel.
uint8_t adjusted(uint8_t value, int32_t gamma, int32_t brightness) {
    Palette in = flat_palette(value, value, value), out;
    palette_adjust(&in, gamma, gamma, gamma, brightness, brightness, brightness, &out);
    return out.rgb[0];
}

TEST(PaletteAdjust, NeutralSettingsGiveExactlyTheInput) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        Palette in = random_palette(seed), out;
        palette_adjust(&in, 0, 0, 0, 0, 0, 0, &out);
        EXPECT_EQ(std::memcmp(in.rgb, out.rgb, 768), 0);
    }
}

TEST(PaletteAdjust, FullBrightnessIsWhiteAndFullDarknessBlack) {
    Palette in = random_palette(7), out;
    palette_adjust(&in, 0, 0, 0, 255, 255, 255, &out);
    for (uint8_t v : out.rgb)
        ASSERT_EQ(v, 255);
    palette_adjust(&in, 0, 0, 0, -255, -255, -255, &out);
    for (uint8_t v : out.rgb)
        ASSERT_EQ(v, 0);
    // Beyond the range the values are held at +-255.
    palette_adjust(&in, 0, 0, 0, 100000, 300, 256, &out);
    for (uint8_t v : out.rgb)
        ASSERT_EQ(v, 255);
    palette_adjust(&in, 0, 0, 0, -2147483647 - 1, -256, -1000, &out);
    for (uint8_t v : out.rgb)
        ASSERT_EQ(v, 0);
}

TEST(PaletteAdjust, MatchesHandComputedGammaAndBrightness) {
    struct Case {
        uint8_t value;
        int32_t gamma, brightness;
        uint8_t expect;
    } cases[] = {
        // g 255: 255 - (65025 - 25500) * 155 / 65025 = 255 - 94
        {100, 255, 0, 161},
        // g -255: (-255 * 155 + 65025) * 100 / 65025 = 2550000 / 65025
        {100, -255, 0, 39},
        // g 128: 255 - (65025 - 8192) * 191 / 65025 = 255 - 166
        {64, 128, 0, 89},
        // b 100: t = 100 + 155 * 50 / 255 = 130
        {50, 0, 100, 130},
        // b -100: t = 155 * 200 / 255 = 121
        {200, 0, -100, 121},
        // b -128: t = 127 * 100 / 255 = 49 (49.8, rounded down)
        {100, 0, -128, 49},
        // both: t = 121, then 255 - (65025 - 30855) * 134 / 65025 = 255 - 70
        {200, 255, -100, 185},
        // gamma beyond the range acts as 255 and -255
        {100, 1000, 0, 161},
        {100, -1000, 0, 39},
        {0, 255, 0, 0},
        {255, -255, 0, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.value) << " g " << c.gamma << " b " << c.brightness);
        EXPECT_EQ(adjusted(c.value, c.gamma, c.brightness), c.expect);
    }
}

TEST(PaletteAdjust, EachChannelUsesItsOwnValues) {
    Palette in = flat_palette(100, 100, 100), out;
    palette_adjust(&in, 255, 0, -255, 0, -255, 0, &out);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(out.rgb[i * 3], 161);
        EXPECT_EQ(out.rgb[i * 3 + 1], 0);
        EXPECT_EQ(out.rgb[i * 3 + 2], 39);
    }
    // Adjusting in place gives the same result.
    Palette same = in;
    palette_adjust(&same, 255, 0, -255, 0, -255, 0, &same);
    EXPECT_EQ(std::memcmp(same.rgb, out.rgb, 768), 0);
}

TEST(PaletteApply, HandsTheAdjustedPaletteToTheDisplayAndKeepsTheInput) {
    Palette in = random_palette(11), before = in, expect;
    palette_adjust(&in, 40, -20, 0, 10, 0, -30, &expect);
    uint32_t uploads = palette_uploads();
    palette_apply(&in, 40, -20, 0, 10, 0, -30);
    EXPECT_EQ(palette_uploads(), uploads + 1);
    EXPECT_EQ(std::memcmp(display_palette()->rgb, expect.rgb, 768), 0);
    EXPECT_EQ(std::memcmp(in.rgb, before.rgb, 768), 0);
}

TEST(PaletteNearest, SumsChannelDifferencesAndPrefersTheLowestIndex) {
    // Entries 3 and 7 both match exactly: 3 wins.
    Palette exact = palette_of({{9, 9, 9},
                                {1, 2, 3},
                                {200, 0, 0},
                                {10, 20, 30},
                                {0, 0, 0},
                                {50, 50, 50},
                                {11, 20, 30},
                                {10, 20, 30}});
    EXPECT_EQ(palette_nearest(&exact, 10, 20, 30), 3);

    // Sum of differences, not the largest difference: (16,10,10) is 6 away,
    // (13,13,12) is 8 away although no channel differs by more than 3.
    Palette metric = flat_palette(255, 255, 255);
    metric.rgb[5 * 3 + 0] = 13, metric.rgb[5 * 3 + 1] = 13, metric.rgb[5 * 3 + 2] = 12;
    metric.rgb[9 * 3 + 0] = 16, metric.rgb[9 * 3 + 1] = 10, metric.rgb[9 * 3 + 2] = 10;
    EXPECT_EQ(palette_nearest(&metric, 10, 10, 10), 9);

    // A tie between different colours at the same distance: the lower index.
    Palette tie = flat_palette(255, 255, 255);
    tie.rgb[20 * 3 + 0] = 12, tie.rgb[20 * 3 + 1] = 10, tie.rgb[20 * 3 + 2] = 10;
    tie.rgb[8 * 3 + 0] = 10, tie.rgb[8 * 3 + 1] = 8, tie.rgb[8 * 3 + 2] = 10;
    EXPECT_EQ(palette_nearest(&tie, 10, 10, 10), 8);

    // All entries alike: entry 0. Far outside the cube: still an entry.
    Palette flat = flat_palette(1, 2, 3);
    EXPECT_EQ(palette_nearest(&flat, 1, 2, 3), 0);
    EXPECT_EQ(palette_nearest(&flat, 2147483647, -2147483647 - 1, 2147483647), 0);
    Palette grey = grey_palette();
    EXPECT_EQ(palette_nearest(&grey, 1000, 1000, 1000), 255);
    EXPECT_EQ(palette_nearest(&grey, -5, -5, -5), 0);
}

TEST(NamedColours, AreTheNearestEntriesOfThePalette) {
    Palette palette = flat_palette(128, 128, 128);
    auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
        palette.rgb[i * 3] = r, palette.rgb[i * 3 + 1] = g, palette.rgb[i * 3 + 2] = b;
    };
    set(4, 10, 0, 0);      // nearest to black
    set(40, 250, 5, 0);    // red
    set(41, 250, 140, 10); // orange
    set(42, 240, 180, 60); // gold
    set(43, 255, 255, 250);
    set(44, 255, 255, 250); // a later copy of white loses
    find_named_colours(&palette);
    EXPECT_EQ(colour_black, 4);
    EXPECT_EQ(colour_red, 40);
    EXPECT_EQ(colour_orange, 41);
    EXPECT_EQ(colour_gold, 42);
    EXPECT_EQ(colour_white, 43);
}

// Each named colour is the entry nearest to its own exact colour: with that
// colour at a late index and, before it, every colour one step away on one
// channel, only the exact one is nearest; a target off by a step or more in
// any channel would pick one of the neighbours.
TEST(NamedColours, AreFoundForTheirExactColours) {
    struct Case {
        const char *name;
        const uint8_t *found;
        int r, g, b;
    } cases[] = {
        {"black", &colour_black, 0, 0, 0},       {"red", &colour_red, 255, 0, 0},
        {"orange", &colour_orange, 255, 150, 0}, {"gold", &colour_gold, 248, 184, 64},
        {"white", &colour_white, 255, 255, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Palette palette = flat_palette(128, 128, 128);
        int next = 10;
        const int exact[3] = {c.r, c.g, c.b};
        for (int channel = 0; channel < 3; ++channel)
            for (int step : {-1, 1}) {
                int value = exact[channel] + step;
                if (value < 0 || value > 255) continue;
                for (int k = 0; k < 3; ++k)
                    palette.rgb[next * 3 + k] = uint8_t(k == channel ? value : exact[k]);
                ++next;
            }
        for (int k = 0; k < 3; ++k)
            palette.rgb[200 * 3 + k] = uint8_t(exact[k]);
        find_named_colours(&palette);
        EXPECT_EQ(*c.found, 200);
    }
}

} // namespace
