#include "gfx/colour_tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/palette.h"
#include "gfx/screen.h"

BlendTable *multiply_table = nullptr;
BlendTable *screen_table = nullptr;
uint8_t colour_black = 0, colour_red = 0, colour_orange = 0, colour_gold = 0, colour_white = 0;

// Nearest-colour search for a whole table at once. A table asks for 32896
// colours; scanning all 256 entries for each is slow, so the colour cube is
// split into cells and each cell keeps only the entries that can be nearest
// to some colour inside it: an entry whose smallest distance to the cell
// exceeds the largest distance to the cell of some other entry never wins
// there. The smallest (distance, index) over a cell's list is exactly
// palette_nearest's answer, ties included. Cells nest: 64 levels a side,
// filtered from the whole palette; eight of 32 inside each, filtered from
// their parent's list; eight of 16 inside those, likewise; each list is
// filtered for the bounding box of the colours that fell in its cell, which
// is tighter than the cell. The blended colours are first sorted by cell in
// that nesting order, so each list is built once and used while it is at
// hand. Entries that repeat an earlier entry's colour never win and are left
// out from the start.
namespace {

constexpr int FINE_CELLS = 4096; // 4x4x4 large cells, each 8 middle cells of 8 fine cells
constexpr int PAIRS = 256 * 257 / 2;

struct Candidates {
    int32_t count;
    int32_t red[256], green[256], blue[256];
    int32_t position[256]; // into the distinct colours, ascending
};

struct NearestFinder {
    int32_t count;                           // distinct colours
    int32_t red[256], green[256], blue[256]; // in index order
    uint8_t index[256];                      // their lowest palette index
    uint32_t colour[PAIRS];                  // blended colour of each pair, 0xRRGGBB
    uint8_t nearest[PAIRS];                  // the answer for each pair
    uint16_t cell[PAIRS];
    uint32_t by_cell[PAIRS]; // pair numbers sorted by cell
    uint32_t cell_start[FINE_CELLS + 1];
    Candidates whole, large, middle, fine;
};

NearestFinder finder; // main thread only

void finder_prepare(const Palette *palette) {
    finder.count = 0;
    for (int i = 0; i < 256; ++i) {
        const uint8_t *c = palette->rgb + i * 3;
        bool repeat = false;
        for (int k = 0; k < finder.count && !repeat; ++k)
            repeat = finder.red[k] == c[0] && finder.green[k] == c[1] && finder.blue[k] == c[2];
        if (repeat) continue;
        finder.red[finder.count] = c[0];
        finder.green[finder.count] = c[1];
        finder.blue[finder.count] = c[2];
        finder.index[finder.count] = uint8_t(i);
        ++finder.count;
    }
}

// Distances from a channel value to the nearest and the farthest value of
// lo..hi.
inline int32_t near_part(int32_t c, int32_t lo, int32_t hi) {
    return std::max(0, std::max(lo - c, c - hi));
}
inline int32_t far_part(int32_t c, int32_t lo, int32_t hi) {
    return std::max(c - lo, hi - c);
}

// The entries of `from` that can be nearest somewhere in the box from
// (r0, g0, b0) to (r1, g1, b1) inclusive, in the same order.
void filter_box(const Candidates &from, int32_t r0, int32_t g0, int32_t b0, int32_t r1, int32_t g1,
                int32_t b1, Candidates &out) {
    int32_t near[256];
    int32_t bound = 1 << 30;
    for (int32_t k = 0; k < from.count; ++k) {
        int32_t r = from.red[k], g = from.green[k], b = from.blue[k];
        bound = std::min(bound, far_part(r, r0, r1) + far_part(g, g0, g1) + far_part(b, b0, b1));
        near[k] = near_part(r, r0, r1) + near_part(g, g0, g1) + near_part(b, b0, b1);
    }
    int32_t n = 0;
    for (int32_t k = 0; k < from.count; ++k) {
        // Written in any case and kept only when it passes: no branch to
        // mispredict on a coin toss.
        out.red[n] = from.red[k];
        out.green[n] = from.green[k];
        out.blue[n] = from.blue[k];
        out.position[n] = from.position[k];
        n += near[k] <= bound;
    }
    out.count = n;
}

// Fine cell of a colour, numbered large cell (2 bits a channel), middle cell
// inside it (1 bit a channel), fine cell inside that (1 bit a channel), so
// the cells of one parent are adjacent.
inline int bits_at(int32_t r, int32_t g, int32_t b, int shift, int width) {
    int mask = (1 << width) - 1;
    return ((r >> shift) & mask) << (2 * width) | ((g >> shift) & mask) << width |
           ((b >> shift) & mask);
}
inline uint16_t cell_of(int32_t r, int32_t g, int32_t b) {
    return uint16_t(bits_at(r, g, b, 6, 2) << 6 | bits_at(r, g, b, 5, 1) << 3 |
                    bits_at(r, g, b, 4, 1));
}

template <typename Rule> void fill_table(const Palette *palette, BlendTable *table) {
    finder_prepare(palette);
    const uint8_t *p = palette->rgb;
    uint32_t counts[FINE_CELLS] = {};
    int n = 0;
    for (int i = 0; i < 256; ++i) {
        for (int j = i; j < 256; ++j, ++n) {
            // Channels stay 0..255: both blends keep inside the colour cube.
            int32_t r = Rule::blend(p[i * 3], p[j * 3]);
            int32_t g = Rule::blend(p[i * 3 + 1], p[j * 3 + 1]);
            int32_t b = Rule::blend(p[i * 3 + 2], p[j * 3 + 2]);
            finder.colour[n] = uint32_t(r << 16 | g << 8 | b);
            finder.cell[n] = cell_of(r, g, b);
            ++counts[finder.cell[n]];
        }
    }
    finder.cell_start[0] = 0;
    for (int c = 0; c < FINE_CELLS; ++c)
        finder.cell_start[c + 1] = finder.cell_start[c] + counts[c];
    uint32_t fill[FINE_CELLS];
    std::copy(finder.cell_start, finder.cell_start + FINE_CELLS, fill);
    for (int k = 0; k < PAIRS; ++k)
        finder.by_cell[fill[finder.cell[k]]++] = uint32_t(k);

    Candidates &whole = finder.whole; // the whole palette, as the first filter's input
    whole.count = finder.count;
    for (int k = 0; k < finder.count; ++k) {
        whole.red[k] = finder.red[k];
        whole.green[k] = finder.green[k];
        whole.blue[k] = finder.blue[k];
        whole.position[k] = k;
    }
    // Each list only has to serve the colours that fell in its cell: their
    // bounding box is tighter than the cell itself.
    auto filter_for = [](const Candidates &from, uint32_t first, uint32_t last, Candidates &out) {
        int32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (uint32_t q = first; q < last; ++q) {
            uint32_t colour = finder.colour[finder.by_cell[q]];
            for (int ch = 0; ch < 3; ++ch) {
                int32_t v = int32_t(colour >> (16 - 8 * ch) & 255);
                lo[ch] = std::min(lo[ch], v);
                hi[ch] = std::max(hi[ch], v);
            }
        }
        filter_box(from, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], out);
    };
    int built_large = -1, built_middle = -1;
    for (int c = 0; c < FINE_CELLS; ++c) {
        uint32_t first = finder.cell_start[c], last = finder.cell_start[c + 1];
        if (first == last) continue;
        int large = c >> 6, middle = c >> 3;
        if (large != built_large) {
            filter_for(whole, first, finder.cell_start[(large + 1) << 6], finder.large);
            built_large = large;
        }
        if (middle != built_middle) {
            filter_for(finder.large, first, finder.cell_start[(middle + 1) << 3], finder.middle);
            built_middle = middle;
        }
        filter_for(finder.middle, first, last, finder.fine);
        const Candidates &list = finder.fine;
        for (uint32_t q = first; q < last; ++q) {
            uint32_t k = finder.by_cell[q];
            int32_t r = int32_t(finder.colour[k] >> 16), g = int32_t(finder.colour[k] >> 8 & 255),
                    b = int32_t(finder.colour[k] & 255);
            // Distance and position in one key: the smallest key is the
            // nearest entry, the lowest index among equals.
            int32_t best = 1 << 30;
            for (int32_t e = 0; e < list.count; ++e) {
                int32_t d = std::abs(list.red[e] - r) + std::abs(list.green[e] - g) +
                            std::abs(list.blue[e] - b);
                best = std::min(best, d << 8 | list.position[e]);
            }
            finder.nearest[k] = finder.index[best & 255];
        }
    }
    // Pairs are numbered row by row, i <= j.
    int k = 0;
    for (int i = 0; i < 256; ++i) {
        for (int j = i; j < 256; ++j, ++k) {
            table->map[i * 256 + j] = finder.nearest[k];
            table->map[j * 256 + i] = finder.nearest[k];
        }
    }
}

struct MultiplyRule {
    static int32_t blend(int32_t a, int32_t b) { return (a * b) / 255; }
};
// b belongs to the larger index of the pair.
struct ScreenRule {
    static int32_t blend(int32_t a, int32_t b) { return b + ((255 - b) * a) / 255; }
};

template <typename Rule> BlendTable *make_table(const Palette *palette) {
    if (!palette) return nullptr;
    BlendTable *table = static_cast<BlendTable *>(std::malloc(sizeof(BlendTable)));
    if (!table) return nullptr;
#ifdef SCRAPWICK_FUZZ_TABLE_CACHE
    // The fuzz build (fuzz/fuzz.cmake) keeps the last table of each kind with
    // the palette it was built for: the level fuzzer loads backgrounds of one
    // palette for nearly every input, and building the two tables would be
    // most of each level load.
    static Palette cached_palette;
    static BlendTable cached_table;
    static bool cached = false;
    if (cached && std::memcmp(cached_palette.rgb, palette->rgb, sizeof palette->rgb) == 0) {
        std::memcpy(table->map, cached_table.map, sizeof table->map);
        return table;
    }
    fill_table<Rule>(palette, table);
    std::memcpy(cached_palette.rgb, palette->rgb, sizeof palette->rgb);
    std::memcpy(cached_table.map, table->map, sizeof table->map);
    cached = true;
#else
    fill_table<Rule>(palette, table);
#endif
    return table;
}

} // namespace

BlendTable *make_multiply_table(const Palette *palette) {
    return make_table<MultiplyRule>(palette);
}
BlendTable *make_screen_table(const Palette *palette) {
    return make_table<ScreenRule>(palette);
}

void free_blend_table(BlendTable *table) {
    std::free(table);
}

void release_colour_tables() {
    free_blend_table(multiply_table);
    multiply_table = nullptr;
    free_blend_table(screen_table);
    screen_table = nullptr;
}

void find_named_colours(const Palette *palette) {
    colour_black = palette_nearest(palette, 0, 0, 0);
    colour_red = palette_nearest(palette, 255, 0, 0);
    colour_orange = palette_nearest(palette, 255, 150, 0);
    colour_gold = palette_nearest(palette, 248, 184, 64);
    colour_white = palette_nearest(palette, 255, 255, 255);
}
