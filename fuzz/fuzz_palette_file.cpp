// Fuzz target: data/pal.act. The input is the palette file inside the pack,
// read when a background is loaded with its colour tables. Its bytes (up to
// the first 384) must stand in the game palette from byte 3 on, colour 0
// black, everything past them as the background and the palette before left
// it; both blend tables must be symmetric, and pairs picked by the input must
// hold the nearest colour to their blend, searched over the whole palette.
#include <cstdint>
#include <cstring>

#include "core/settings.h"
#include "fuzz_support.h"
#include "gfx/background.h"
#include "gfx/colour_tables.h"
#include "gfx/palette.h"
#include "gfx/screen.h"

namespace {

int32_t multiply(int32_t a, int32_t b) {
    return (a * b) / 255;
}
// b is the colour of the pair's larger index.
int32_t screen_blend(int32_t a, int32_t b) {
    return b + ((255 - b) * a) / 255;
}

void check_table(const BlendTable *table, bool screen_rule, const uint8_t *data, size_t size) {
    if (!table) fuzz_fail("a blend table was not built");
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = i + 1; j < 256; ++j)
            if (table->map[i * 256 + j] != table->map[j * 256 + i])
                fuzz_fail("a blend table is not symmetric");
    // A few pairs against the plain nearest-colour search: the pair (0, 0),
    // the pair (255, 255), and pairs taken from the input's bytes.
    const uint8_t *p = game_palette.rgb;
    for (size_t k = 0; k < 18; ++k) {
        int32_t i = k == 0 ? 0 : 255, j = i;
        if (k >= 2) {
            i = size ? data[(2 * k) % size] : int32_t(k);
            j = size ? data[(2 * k + 1) % size] : int32_t(7 * k);
            if (i > j) std::swap(i, j);
        }
        int32_t rgb[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = screen_rule ? screen_blend(p[i * 3 + c], p[j * 3 + c])
                                 : multiply(p[i * 3 + c], p[j * 3 + c]);
        if (table->map[i * 256 + j] != palette_nearest(&game_palette, rgb[0], rgb[1], rgb[2]))
            fuzz_fail("a blend table entry is not the nearest colour of its blend");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    // 64 colours of its own in the background's table.
    static const std::string background = [] {
        std::string gif = fuzz_tiny_gif(8, 6, 1);
        gif[10] = char(0x85);
        std::string table;
        for (int i = 0; i < 64; ++i) {
            table.push_back(char(i * 4));
            table.push_back(char(255 - i * 3));
            table.push_back(char((i * 37) & 0xFF));
        }
        return gif.substr(0, 13) + table + gif.substr(13 + 12);
    }();
    FuzzPack pack;
    pack.add("data/bg.gif", background);
    pack.add("data/pal.act", data, size);
    pack.install();
    fuzz_reset_content();
    settings_defaults();

    // What the palette holds before: a pattern no file writes by chance.
    for (int i = 0; i < 768; ++i)
        game_palette.rgb[i] = uint8_t(i * 7 + 3);
    uint8_t expected[768];
    std::memcpy(expected, game_palette.rgb, sizeof expected);
    std::memcpy(expected, background.data() + 13, 64 * 3);
    const size_t taken = size < size_t(GAME_PALETTE_FILE_BYTES) ? size : GAME_PALETTE_FILE_BYTES;
    if (taken) std::memcpy(expected, data, taken);
    expected[0] = expected[1] = expected[2] = 0;

    bool loaded = fuzz_guarded([] { load_background("data/bg", true); });
    fuzz_expect_no_open_handles("load_background");
    if (!loaded) fuzz_fail("a background did not load beside a palette file");
    if (std::memcmp(game_palette.rgb, expected, sizeof expected) != 0)
        fuzz_fail("the game palette is not the file's bytes over the background's colours");
    check_table(multiply_table, false, data, size);
    check_table(screen_table, true, data, size);
    release_background();
    return 0;
}
