#include "gfx/colour_tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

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
// there. Scanning a cell's short list in index order with a strict
// comparison gives exactly palette_nearest's answer, ties included. Cells are
// built on first use: coarse ones (32 levels a side) from the whole palette,
// fine ones (16 a side) from their coarse cell's list. Entries that repeat an
// earlier entry's colour can never win and are left out from the start.
namespace {

constexpr int COARSE_SHIFT = 5, COARSE_SIDE = 8, COARSE_CELLS = COARSE_SIDE * COARSE_SIDE * COARSE_SIDE;
constexpr int FINE_SHIFT = 4, FINE_SIDE = 16, FINE_CELLS = FINE_SIDE * FINE_SIDE * FINE_SIDE;

struct NearestFinder {
    int count;              // distinct colours
    int32_t colour[256][3]; // distinct colours, in index order
    uint8_t index[256];     // their lowest palette index
    int32_t coarse_start[COARSE_CELLS], coarse_count[COARSE_CELLS]; // count -1: not built
    int32_t fine_start[FINE_CELLS], fine_count[FINE_CELLS];
    int32_t coarse_used, fine_used;
    uint8_t coarse_pool[COARSE_CELLS * 256]; // each cell lists at most all entries
    uint8_t fine_pool[FINE_CELLS * 256];
};

NearestFinder finder; // main thread only, rebuilt for every table

void finder_reset(const Palette *palette) {
    finder.count = 0;
    for (int i = 0; i < 256; ++i) {
        const uint8_t *c = palette->rgb + i * 3;
        bool repeat = false;
        for (int k = 0; k < finder.count && !repeat; ++k)
            repeat = finder.colour[k][0] == c[0] && finder.colour[k][1] == c[1] &&
                     finder.colour[k][2] == c[2];
        if (repeat) continue;
        finder.colour[finder.count][0] = c[0];
        finder.colour[finder.count][1] = c[1];
        finder.colour[finder.count][2] = c[2];
        finder.index[finder.count] = uint8_t(i);
        ++finder.count;
    }
    std::fill(std::begin(finder.coarse_count), std::end(finder.coarse_count), -1);
    std::fill(std::begin(finder.fine_count), std::end(finder.fine_count), -1);
    finder.coarse_used = 0;
    finder.fine_used = 0;
}

// Distances from an entry to the nearest and the farthest colour of the box
// lo..hi (inclusive) on every channel.
inline int32_t min_distance(const int32_t *c, const int32_t *lo, const int32_t *hi) {
    int32_t d = 0;
    for (int k = 0; k < 3; ++k) d += c[k] < lo[k] ? lo[k] - c[k] : (c[k] > hi[k] ? c[k] - hi[k] : 0);
    return d;
}

inline int32_t max_distance(const int32_t *c, const int32_t *lo, const int32_t *hi) {
    int32_t d = 0;
    for (int k = 0; k < 3; ++k) d += std::max(std::abs(c[k] - lo[k]), std::abs(c[k] - hi[k]));
    return d;
}

// Writes to out the entries of `from` (positions into the distinct colours,
// in index order) that can be nearest somewhere in the box; returns how many.
int32_t cell_candidates(const uint8_t *from, int32_t from_count, const int32_t *lo, const int32_t *hi,
                        uint8_t *out) {
    int32_t bound = 1 << 30;
    for (int32_t k = 0; k < from_count; ++k)
        bound = std::min(bound, max_distance(finder.colour[from[k]], lo, hi));
    int32_t n = 0;
    for (int32_t k = 0; k < from_count; ++k)
        if (min_distance(finder.colour[from[k]], lo, hi) <= bound) out[n++] = from[k];
    return n;
}

const uint8_t *coarse_list(int32_t r, int32_t g, int32_t b, int32_t *count) {
    int cell = ((r >> COARSE_SHIFT) * COARSE_SIDE + (g >> COARSE_SHIFT)) * COARSE_SIDE + (b >> COARSE_SHIFT);
    if (finder.coarse_count[cell] < 0) {
        uint8_t all[256];
        for (int k = 0; k < finder.count; ++k) all[k] = uint8_t(k);
        const int32_t lo[3] = {r & ~31, g & ~31, b & ~31};
        const int32_t hi[3] = {lo[0] + 31, lo[1] + 31, lo[2] + 31};
        finder.coarse_start[cell] = finder.coarse_used;
        finder.coarse_count[cell] =
            cell_candidates(all, finder.count, lo, hi, finder.coarse_pool + finder.coarse_used);
        finder.coarse_used += finder.coarse_count[cell];
    }
    *count = finder.coarse_count[cell];
    return finder.coarse_pool + finder.coarse_start[cell];
}

const uint8_t *fine_list(int32_t r, int32_t g, int32_t b, int32_t *count) {
    int cell = ((r >> FINE_SHIFT) * FINE_SIDE + (g >> FINE_SHIFT)) * FINE_SIDE + (b >> FINE_SHIFT);
    if (finder.fine_count[cell] < 0) {
        int32_t parent_count;
        const uint8_t *parent = coarse_list(r, g, b, &parent_count);
        const int32_t lo[3] = {r & ~15, g & ~15, b & ~15};
        const int32_t hi[3] = {lo[0] + 15, lo[1] + 15, lo[2] + 15};
        finder.fine_start[cell] = finder.fine_used;
        finder.fine_count[cell] =
            cell_candidates(parent, parent_count, lo, hi, finder.fine_pool + finder.fine_used);
        finder.fine_used += finder.fine_count[cell];
    }
    *count = finder.fine_count[cell];
    return finder.fine_pool + finder.fine_start[cell];
}

// Channels are 0..255 here: both blends stay inside the colour cube.
uint8_t finder_nearest(int32_t r, int32_t g, int32_t b) {
    int32_t count;
    const uint8_t *list = fine_list(r, g, b, &count);
    int32_t best = 1000000;
    int best_pos = list[0];
    for (int32_t k = 0; k < count; ++k) {
        const int32_t *c = finder.colour[list[k]];
        int32_t d = std::abs(c[0] - r) + std::abs(c[1] - g) + std::abs(c[2] - b);
        if (d < best) {
            best = d;
            best_pos = list[k];
        }
    }
    return finder.index[best_pos];
}

using BlendRule = int32_t (*)(int32_t low_index_value, int32_t high_index_value);

int32_t multiply_rule(int32_t a, int32_t b) { return (a * b) / 255; }
// b belongs to the larger index of the pair.
int32_t screen_rule(int32_t a, int32_t b) { return b + ((255 - b) * a) / 255; }

BlendTable *make_table(const Palette *palette, BlendRule rule) {
    if (!palette) return nullptr;
    BlendTable *table = static_cast<BlendTable *>(std::malloc(sizeof(BlendTable)));
    if (!table) return nullptr;
    finder_reset(palette);
    const uint8_t *p = palette->rgb;
    for (int i = 0; i < 256; ++i) {
        for (int j = i; j < 256; ++j) {
            uint8_t nearest = finder_nearest(rule(p[i * 3], p[j * 3]), rule(p[i * 3 + 1], p[j * 3 + 1]),
                                             rule(p[i * 3 + 2], p[j * 3 + 2]));
            table->map[i * 256 + j] = nearest;
            table->map[j * 256 + i] = nearest;
        }
    }
    return table;
}

} // namespace

BlendTable *make_multiply_table(const Palette *palette) { return make_table(palette, multiply_rule); }
BlendTable *make_screen_table(const Palette *palette) { return make_table(palette, screen_rule); }

void free_blend_table(BlendTable *table) { std::free(table); }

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
