// The run index of sprites made by sprite_create: every opaque run with its
// row, column, length and place in the sprite, sorted into length classes,
// so the drawer copies whole sprites without walking their segments. Built
// and dropped by the sprite module, looked up by the sprite drawer.
#pragma once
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

struct SpriteRunIndex {
    int32_t height;
    // Per class, its runs row by row (rows ascending), and how many.
    uint32_t count[RUN_CLASSES];
    const SpriteRun *runs[RUN_CLASSES];
};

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

// Builds the index of a freshly encoded sprite and records it. Sprites of a
// side over 65535 pixels, with more than MAX_INDEXED_RUNS runs, empty ones
// and a failed allocation get none, which only means they are drawn by
// walking their segments.
void sprite_runs_add(const Sprite *sprite);
// Forgets and frees the sprite's index (nothing when it has none).
void sprite_runs_drop(const Sprite *sprite);
// The sprite's index, or null.
const SpriteRunIndex *sprite_runs_find(const Sprite *sprite);
// Sprites that have an index.
uint32_t sprite_runs_count();
