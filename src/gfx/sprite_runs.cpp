/*
 * Builds a sprite's run index in two passes over its segments and cuts row ranges out of it.
 * Measuring counts the runs per class; writing then lays the classes end to end in the caller's
 * array, so it needs the counts measured from the same, unchanged sprite. Rows are walked top
 * down, which leaves each class sorted by row.
 */
#include "gfx/sprite_runs.h"

#include <algorithm>

#include "gfx/sprite.h"

namespace {

// One pass over the segments: counts runs per class (runs == null) or
// also writes them into the arrays already laid out.
void walk_runs(const Sprite *sprite, SpriteRun *const *runs, uint32_t *counts) {
    const uint8_t *base = reinterpret_cast<const uint8_t *>(sprite);
    for (int32_t k = 0; k < RUN_CLASSES; ++k)
        counts[k] = 0;
    for (int32_t r = 0; r < sprite->height; ++r) {
        const int32_t *segment = sprite_row(sprite, r);
        int32_t pos = 0;
        for (;;) {
            // Skips count from the end of the previous run: skip 3, count 10, skip 2 puts runs at
            // columns 3 and 15.
            pos += segment[0];
            int32_t count = segment[1];
            if (count == 0) break;
            int32_t k = sprite_run_class(count);
            if (runs) {
                const uint8_t *pixels = reinterpret_cast<const uint8_t *>(segment + 2);
                // The running count doubles as the next free slot of its class.
                runs[k][counts[k]] = SpriteRun{uint16_t(r), uint16_t(pos), uint16_t(count), 0,
                                               uint32_t(pixels - base)};
            }
            ++counts[k];
            pos += count;
            segment = sprite_next_segment(segment, count);
        }
    }
}

} // namespace

int64_t sprite_runs_measure(const Sprite *sprite, uint32_t counts[RUN_CLASSES]) {
    if (!sprite || sprite->width < 1 || sprite->height < 1) return -1;
    // Row, column and length are stored in 16 bits.
    if (sprite->width > 65535 || sprite->height > 65535) return -1;
    walk_runs(sprite, nullptr, counts);
    int64_t total = 0;
    for (int32_t k = 0; k < RUN_CLASSES; ++k)
        total += counts[k];
    return total > MAX_INDEXED_RUNS ? -1 : total;
}

void sprite_runs_write(const Sprite *sprite, const uint32_t counts[RUN_CLASSES], SpriteRun *runs,
                       SpriteRunIndex *index) {
    SpriteRun *class_runs[RUN_CLASSES];
    SpriteRun *at = runs;
    for (int32_t k = 0; k < RUN_CLASSES; ++k) {
        class_runs[k] = at;
        index->runs[k] = at;
        at += counts[k];
    }
    walk_runs(sprite, class_runs, index->count);
    index->height = sprite->height;
}

RunSpan sprite_runs_cut(const SpriteRunIndex *index, int32_t k, int32_t first_row, int32_t rows) {
    const SpriteRun *begin = index->runs[k], *end = begin + index->count[k];
    auto before = [](const SpriteRun &run, int32_t row) { return run.row < row; };
    // Binary search relies on ascending rows: with runs in rows 2, 2, 5, 9, first_row 3 and rows 4
    // keep only row 5.
    const SpriteRun *from = std::lower_bound(begin, end, first_row, before);
    return {from, std::lower_bound(from, end, first_row + rows, before)};
}
