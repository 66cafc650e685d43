/*
 * Checks the multiply and screen lookup tables built from a palette against a slow reference, then
 * against simple properties. naive_table computes the 65536 entries pair by pair, and the first
 * test compares them with make_multiply_table and make_screen_table for each palette from
 * test_palettes. The later tests look at symmetry, black and white, a null palette and the two
 * global tables. Tables made for one test belong to a TablePtr, while those handed to the globals
 * are left to release_colour_tables.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "gfx/colour_tables.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "support/pixel_builder.h"

namespace {

struct TableDeleter {
    void operator()(BlendTable *table) const { free_blend_table(table); }
};
using TablePtr = std::unique_ptr<BlendTable, TableDeleter>;

// The reference: every pair blended and matched with a full palette_nearest
// scan, the plain rule the fast builder must reproduce byte for byte.
enum class Blend { multiply, screen };

// Pairs with j >= i are enough, each result being stored at both i, j and j, i. That works because
// both blends give the same value with a and b swapped, even after the integer division: for 100
// and 200 the screen formula gives 200 + 5500 / 255 = 221 one way and 100 + 31000 / 255 = 221 the
// other.
std::vector<uint8_t> naive_table(const Palette &p, Blend blend) {
    std::vector<uint8_t> table(65536);
    for (int i = 0; i < 256; ++i) {
        for (int j = i; j < 256; ++j) {
            int c[3];
            for (int k = 0; k < 3; ++k) {
                int a = p.rgb[i * 3 + k], b = p.rgb[j * 3 + k];
                c[k] = blend == Blend::multiply ? (a * b) / 255 : b + ((255 - b) * a) / 255;
            }
            // When several entries are equally near, the index returned here is the expected one,
            // so a builder that breaks ties differently fails the comparison.
            uint8_t n = palette_nearest(&p, c[0], c[1], c[2]);
            table[i * 256 + j] = n;
            table[j * 256 + i] = n;
        }
    }
    return table;
}

// Palettes that stress the search: random ones, ramps, duplicates, a coarse
// lattice whose blends fall half-way between entries (many exact ties), and
// palettes with only a few distinct colours.
std::vector<std::pair<std::string, Palette>> test_palettes() {
    std::vector<std::pair<std::string, Palette>> list;
    for (uint32_t seed : {1u, 2u, 99u})
        list.push_back({"random " + std::to_string(seed), random_palette(seed)});
    list.push_back({"grey", grey_palette()});
    Palette lattice;
    for (int i = 0; i < 256; ++i) {
        // Entry 100, for example, has 100 % 7 = 2, 14 % 7 = 0 and 2 % 6 = 2, hence the colour (84,
        // 0, 100).
        lattice.rgb[i * 3] = uint8_t((i % 7) * 42);
        lattice.rgb[i * 3 + 1] = uint8_t(((i / 7) % 7) * 42);
        lattice.rgb[i * 3 + 2] = uint8_t(((i / 49) % 6) * 50);
    }
    list.push_back({"lattice with repeats", lattice});
    Palette few = flat_palette(0, 0, 0);
    for (int i = 0; i < 256; i += 3)
        few.rgb[i * 3] = few.rgb[i * 3 + 1] = few.rgb[i * 3 + 2] = 255;
    // 200 is not a multiple of 3, so the loop above left this entry black; raising its green makes
    // it (0, 128, 0), the third colour.
    few.rgb[200 * 3 + 1] = 128;
    list.push_back({"three colours", few});
    list.push_back({"one colour", flat_palette(30, 60, 90)});
    Palette halves = random_palette(5);
    std::memcpy(halves.rgb + 384, halves.rgb, 384); // the upper half repeats the lower
    list.push_back({"repeated half", halves});
    Palette dark = random_palette(17);
    // Values end up in 0 to 31, so a product is at most 31 * 31 / 255 = 3.
    for (uint8_t &v : dark.rgb)
        v = uint8_t(v / 8); // everything crowded into one corner
    list.push_back({"dark corner", dark});
    return list;
}

TEST(BlendTables, FastBuildEqualsTheNaiveScanOnEveryPalette) {
    for (const auto &[name, palette] : test_palettes()) {
        SCOPED_TRACE(name);
        TablePtr multiply(make_multiply_table(&palette));
        TablePtr screen(make_screen_table(&palette));
        ASSERT_NE(multiply, nullptr);
        ASSERT_NE(screen, nullptr);
        std::vector<uint8_t> want_multiply = naive_table(palette, Blend::multiply);
        std::vector<uint8_t> want_screen = naive_table(palette, Blend::screen);
        // Differences are counted, so a broken builder gives one failure per table instead of one
        // for each wrong entry.
        int multiply_diffs = 0, screen_diffs = 0;
        for (int k = 0; k < 65536; ++k) {
            multiply_diffs += multiply->map[k] != want_multiply[k];
            screen_diffs += screen->map[k] != want_screen[k];
        }
        EXPECT_EQ(multiply_diffs, 0);
        EXPECT_EQ(screen_diffs, 0);
    }
}

TEST(BlendTables, AreSymmetric) {
    Palette palette = random_palette(3);
    TablePtr multiply(make_multiply_table(&palette));
    TablePtr screen(make_screen_table(&palette));
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(multiply->map[a * 256 + b], multiply->map[b * 256 + a]) << a << "," << b;
            ASSERT_EQ(screen->map[a * 256 + b], screen->map[b * 256 + a]) << a << "," << b;
        }
    }
}

TEST(BlendTables, BlackDarkensToBlackAndWhiteScreensToWhite) {
    Palette palette = random_palette(8);
    const int black = 17, white = 230;
    std::memset(palette.rgb + black * 3, 0, 3);
    std::memset(palette.rgb + white * 3, 255, 3);
    // The expected index is looked up, not taken as 17 or 230, since the random palette may hold
    // the same colour at another index.
    uint8_t nearest_black = palette_nearest(&palette, 0, 0, 0);
    uint8_t nearest_white = palette_nearest(&palette, 255, 255, 255);
    TablePtr multiply(make_multiply_table(&palette));
    TablePtr screen(make_screen_table(&palette));
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(multiply->map[c * 256 + black], nearest_black) << c;
        ASSERT_EQ(multiply->map[black * 256 + c], nearest_black) << c;
        ASSERT_EQ(screen->map[c * 256 + white], nearest_white) << c;
        ASSERT_EQ(screen->map[white * 256 + c], nearest_white) << c;
    }
    // Multiplying by white and screening with black leave a colour as it is.
    for (int c = 0; c < 256; ++c) {
        const uint8_t *rgb = palette.rgb + c * 3;
        // A duplicate of colour c elsewhere may win the search, so the expected index need not be
        // c itself.
        uint8_t self = palette_nearest(&palette, rgb[0], rgb[1], rgb[2]);
        ASSERT_EQ(multiply->map[c * 256 + white], self) << c;
        ASSERT_EQ(screen->map[c * 256 + black], self) << c;
    }
}

TEST(BlendTables, NullPaletteGivesNoTable) {
    EXPECT_EQ(make_multiply_table(nullptr), nullptr);
    EXPECT_EQ(make_screen_table(nullptr), nullptr);
    free_blend_table(nullptr);
}

TEST(BlendTables, ReleaseClearsBothGlobals) {
    Palette palette = grey_palette();
    multiply_table = make_multiply_table(&palette);
    screen_table = make_screen_table(&palette);
    release_colour_tables();
    EXPECT_EQ(multiply_table, nullptr);
    EXPECT_EQ(screen_table, nullptr);
    release_colour_tables(); // twice is harmless
}

} // namespace
