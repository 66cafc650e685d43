// The run index of sprites made by sprite_create: every opaque run with its
// row, column, length and place in the sprite, sorted into length classes,
// kept in the sprite's own block. Built by the sprite module, read by the
// fast sprite drawers (sprite_draw_fast).
#pragma once
#include <cstddef>
#include <cstdint>

struct Sprite;

struct SpriteRun {
    uint16_t row;
    uint16_t x;
    uint16_t count;
    uint16_t unused;
    uint32_t offset; // bytes from the sprite's start to the run's pixels
};

// Length classes: 1 to 3 pixels, 4 to 7, 8 to 15, 16 to 32, 33 to 64,
// longer. Within a class one fixed pair of overlapping moves copies any run.
constexpr int32_t RUN_CLASSES = 6;

// The block sprite_create allocates is this index, then the encoding (the
// Sprite), then the runs. A height of 0 means the sprite has no index.
struct alignas(16) SpriteRunIndex {
    int32_t height;
    // Per class, its runs row by row (rows ascending), and how many.
    uint32_t count[RUN_CLASSES];
    const SpriteRun *runs[RUN_CLASSES];
};

// The index of a sprite made by sprite_create, or null when it has none.
// Only for sprites made by sprite_create: a block filled by sprite_encode
// alone has nothing in front of it.
inline const SpriteRunIndex *sprite_run_index(const Sprite *sprite) {
    const SpriteRunIndex *index = reinterpret_cast<const SpriteRunIndex *>(
        reinterpret_cast<const uint8_t *>(sprite) - sizeof(SpriteRunIndex));
    return index->height > 0 ? index : nullptr;
}

struct RunSpan {
    const SpriteRun *begin, *end;
};

// The runs of class k in rows [first_row, first_row + rows) (a range inside
// the sprite): all of them unless rows are cut off, else found by row.
RunSpan sprite_runs_cut(const SpriteRunIndex *index, int32_t k, int32_t first_row, int32_t rows);
inline RunSpan sprite_runs_in_rows(const SpriteRunIndex *index, int32_t k, int32_t first_row,
                                   int32_t rows) {
    if (first_row == 0 && rows == index->height)
        return {index->runs[k], index->runs[k] + index->count[k]};
    return sprite_runs_cut(index, k, first_row, rows);
}

inline int32_t sprite_run_class(int32_t count) {
    return count < 4 ? 0 : count < 8 ? 1 : count < 16 ? 2 : count <= 32 ? 3 : count <= 64 ? 4 : 5;
}

// A sprite of more runs than this (a noise picture near the 4096-pixel
// limit) would need an index as large as itself; it walks instead.
constexpr uint32_t MAX_INDEXED_RUNS = 1u << 20;

// Counts the runs of a freshly encoded sprite per class into counts and
// returns how many there are in all, or -1 when the sprite takes no index:
// an empty one, one of a side over 65535 pixels, one of more than
// MAX_INDEXED_RUNS runs. Such sprites are drawn by walking their segments.
int64_t sprite_runs_measure(const Sprite *sprite, uint32_t counts[RUN_CLASSES]);
// Fills the index in front of the sprite, its runs written to `runs`, which
// has room for the runs counted by sprite_runs_measure.
void sprite_runs_write(const Sprite *sprite, const uint32_t counts[RUN_CLASSES], SpriteRun *runs,
                       SpriteRunIndex *index);
