// The blend tables of the palettes the benchmark builds them from (laid out
// like a level's: character ramps below 128, scenery gradients above) equal
// the naive build that scans every entry for every blended colour.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/colour_tables.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "support/workload_builder.h"

namespace {

void naive_table(const Palette &p, bool multiply, uint8_t *map) {
    for (int i = 0; i < 256; ++i)
        for (int j = i; j < 256; ++j) {
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                int a = p.rgb[i * 3 + ch], b = p.rgb[j * 3 + ch];
                c[ch] = multiply ? (a * b) / 255 : b + ((255 - b) * a) / 255;
            }
            map[i * 256 + j] = map[j * 256 + i] = palette_nearest(&p, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
        }
}

TEST(TableEquivalence, LevelPalettesGiveTheNaiveTables) {
    std::vector<uint8_t> want(65536);
    for (uint32_t seed : {1u, 2u, 3u}) {
        Palette palette = level_palette(seed);
        for (bool multiply : {true, false}) {
            naive_table(palette, multiply, want.data());
            BlendTable *table = multiply ? make_multiply_table(&palette) : make_screen_table(&palette);
            ASSERT_NE(table, nullptr);
            int differences = 0;
            for (int k = 0; k < 65536; ++k) differences += table->map[k] != want[size_t(k)];
            EXPECT_EQ(differences, 0) << (multiply ? "multiply" : "screen") << " table, seed " << seed;
            free_blend_table(table);
        }
    }
}

} // namespace
