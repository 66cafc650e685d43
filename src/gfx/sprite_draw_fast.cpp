#include "gfx/sprite_draw_fast.h"

#include "gfx/sprite_runs.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define SPRITE_AVX512 1
#include <immintrin.h>
#else
#define SPRITE_AVX512 0
#endif

namespace {

// Where the runs of a sprite's index land in one drawing: `line` is the
// screen row of `first_row` (the index counts rows from the sprite's top).
struct RunTarget {
    const uint8_t *base; // the sprite, which the runs' offsets count from
    uint8_t *line;
    int64_t top;
    int32_t pitch;
    uint8_t *at(const SpriteRun *run, int32_t column) const {
        return line + (int64_t{run->row} * pitch - top + column);
    }
    const uint8_t *pixels(const SpriteRun *run) const { return base + run->offset; }
};

inline RunTarget run_target(const Sprite *sprite, int32_t first_row, uint8_t *line, int32_t pitch) {
    return {reinterpret_cast<const uint8_t *>(sprite), line, int64_t{first_row} * pitch, pitch};
}

// The run index on every processor: per length class a loop whose every run
// is copied by the same pair of overlapping fixed-size moves (the bytes in
// between are written twice, with the same value), so nothing is chosen by
// length inside a loop.
template <size_t N>
inline void copy_class(const SpriteRunIndex *index, int32_t k, const RunTarget &target,
                       int32_t first_row, int32_t rows) {
    RunSpan span = sprite_runs_in_rows(index, k, first_row, rows);
    for (const SpriteRun *run = span.begin; run < span.end; ++run) {
        uint8_t *out = target.at(run, run->x);
        const uint8_t *in = target.pixels(run);
        int32_t last = run->count - int32_t(N);
        move_bytes<N>(out, in);
        move_bytes<N>(out + last, in + last);
    }
}

// `line` is the screen row of first_row at the sprite's left column.
void draw_indexed_portable(const Sprite *sprite, const SpriteRunIndex *index, int32_t first_row,
                           int32_t rows, uint8_t *line, int32_t line_pitch) {
    RunTarget target = run_target(sprite, first_row, line, line_pitch);
    RunSpan span = sprite_runs_in_rows(index, 0, first_row, rows);
    for (const SpriteRun *run = span.begin; run < span.end; ++run) {
        uint8_t *out = target.at(run, run->x);
        const uint8_t *in = target.pixels(run);
        int32_t n = run->count;
        out[0] = in[0];
        out[n >> 1] = in[n >> 1];
        out[n - 1] = in[n - 1];
    }
    copy_class<4>(index, 1, target, first_row, rows);
    copy_class<8>(index, 2, target, first_row, rows);
    copy_class<16>(index, 3, target, first_row, rows);
    copy_class<32>(index, 4, target, first_row, rows);
    span = sprite_runs_in_rows(index, 5, first_row, rows);
    for (const SpriteRun *run = span.begin; run < span.end; ++run)
        copy_run(target.at(run, run->x), target.pixels(run), run->count);
}

} // namespace

void draw_plain_run_index(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map) {
    if (!clip.clip_left && !clip.clip_right) {
        if (const SpriteRunIndex *index = sprite_run_index(sprite)) {
            draw_indexed_portable(sprite, index, clip.first_row, clip.rows, clip.line + clip.x0,
                                  clip.width);
            return;
        }
    }
    draw_plain_portable(sprite, clip, map);
}

#if SPRITE_AVX512

namespace {

// Processors with byte-masked moves copy a run of up to 64 pixels with one
// masked load and store: no choice by length to mispredict. Bytes outside
// the mask are neither read nor written. Longer runs (wide panels) first
// move whole 64-byte blocks.
#define MASKED_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,bmi2")))

// One masked move of n (1 to 64) pixels.
MASKED_TARGET inline void masked_move(uint8_t *out, const uint8_t *in, int32_t n) {
    uint64_t bits = _bzhi_u64(~uint64_t{0}, uint32_t(n));
    __mmask64 mask = bits;
    _mm512_mask_storeu_epi8(out, mask, _mm512_maskz_loadu_epi8(mask, in));
}

MASKED_TARGET inline void masked_run(uint8_t *out, const uint8_t *in, int32_t n) {
    if (n > 64) [[unlikely]] {
        do {
            _mm512_storeu_si512(out, _mm512_loadu_si512(in));
            n -= 64, out += 64, in += 64;
        } while (n > 64);
    }
    masked_move(out, in, n);
}

// NARROW: the sprite is at most 64 pixels wide, so no run is longer.
template <bool NARROW>
MASKED_TARGET inline void masked_segment(uint8_t *out, const int32_t *segment, int32_t count) {
    if (NARROW)
        masked_move(out, reinterpret_cast<const uint8_t *>(segment + 2), count);
    else
        masked_run(out, reinterpret_cast<const uint8_t *>(segment + 2), count);
}

template <bool NARROW>
MASKED_TARGET inline void masked_finish_row(uint8_t *out, const int32_t *segment) {
    for (;;) {
        int32_t count = segment[1];
        if (count == 0) return;
        masked_segment<NARROW>(out, segment, count);
        segment = sprite_next_segment(segment, count);
        out += count + segment[0];
    }
}

// The portable drawer's two-row walk of unclipped rows with masked moves;
// sprites up to 64 pixels wide (NARROW) skip the test for longer runs.
// `line` is the screen row of first_row at the sprite's left column.
template <bool NARROW>
MASKED_TARGET void draw_rows_masked(const Sprite *sprite, int32_t first_row, int32_t rows,
                                    uint8_t *line, int32_t line_pitch) {
    int32_t r = 0;
    for (; r + 1 < rows; r += 2, line += 2 * line_pitch) {
        const int32_t *a = sprite_row(sprite, first_row + r);
        const int32_t *b = sprite_row(sprite, first_row + r + 1);
        uint8_t *out_a = line + a[0], *out_b = line + line_pitch + b[0];
        for (;;) {
            int32_t count_a = a[1], count_b = b[1];
            if (count_a == 0 || count_b == 0) {
                masked_finish_row<NARROW>(out_a, a);
                masked_finish_row<NARROW>(out_b, b);
                break;
            }
            masked_segment<NARROW>(out_a, a, count_a);
            masked_segment<NARROW>(out_b, b, count_b);
            a = sprite_next_segment(a, count_a);
            b = sprite_next_segment(b, count_b);
            out_a += count_a + a[0];
            out_b += count_b + b[0];
        }
    }
    if (r < rows) {
        const int32_t *a = sprite_row(sprite, first_row + r);
        masked_finish_row<NARROW>(line + a[0], a);
    }
}

// The columns [start, end) of a run starting at screen column `column` that
// lie inside [0, screen_width); false when none do.
inline bool visible_columns(int32_t column, int32_t count, int32_t screen_width, int32_t *start,
                            int32_t *end) {
    *start = std::max(column, 0);
    *end = std::min(column + count, screen_width);
    return *start < *end;
}

// Unclipped columns through the sprite's run index: each length class is one
// flat loop over its runs, with no segment to walk and no choice by length;
// runs never overlap, so the order they land in does not matter. Runs of up
// to 32 pixels are one masked move, runs of 33 to 64 move 32 bytes unmasked
// and the rest masked. `line` is the screen row of first_row at the sprite's
// left column.
MASKED_TARGET void draw_indexed_masked(const Sprite *sprite, const SpriteRunIndex *index,
                                       int32_t first_row, int32_t rows, uint8_t *line,
                                       int32_t line_pitch) {
    RunTarget target = run_target(sprite, first_row, line, line_pitch);
    for (int32_t k = 0; k < 4; ++k) {
        RunSpan span = sprite_runs_in_rows(index, k, first_row, rows);
        for (const SpriteRun *run = span.begin; run < span.end; ++run) {
            __mmask32 mask = _bzhi_u32(~0u, run->count);
            _mm256_mask_storeu_epi8(target.at(run, run->x), mask,
                                    _mm256_maskz_loadu_epi8(mask, target.pixels(run)));
        }
    }
    RunSpan span = sprite_runs_in_rows(index, 4, first_row, rows);
    for (const SpriteRun *run = span.begin; run < span.end; ++run) {
        uint8_t *out = target.at(run, run->x);
        const uint8_t *in = target.pixels(run);
        __mmask32 mask = _bzhi_u32(~0u, run->count - 32u);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in)));
        _mm256_mask_storeu_epi8(out + 32, mask, _mm256_maskz_loadu_epi8(mask, in + 32));
    }
    span = sprite_runs_in_rows(index, 5, first_row, rows);
    for (const SpriteRun *run = span.begin; run < span.end; ++run)
        masked_run(target.at(run, run->x), target.pixels(run), run->count);
}

// Sprites cut at the left or right edge through the run index: each run is
// cut to the screen's columns [0, screen_width) or passed over. `line` is the
// screen row of `first_row`, x0 the sprite's left column on the screen.
MASKED_TARGET void draw_indexed_clipped_masked(const Sprite *sprite, const SpriteRunIndex *index,
                                               int32_t first_row, int32_t rows, uint8_t *line,
                                               int32_t line_pitch, int32_t x0,
                                               int32_t screen_width) {
    RunTarget target = run_target(sprite, first_row, line, line_pitch);
    for (int32_t k = 0; k < RUN_CLASSES; ++k) {
        RunSpan span = sprite_runs_in_rows(index, k, first_row, rows);
        for (const SpriteRun *run = span.begin; run < span.end; ++run) {
            int32_t column = x0 + run->x, start, end;
            if (!visible_columns(column, run->count, screen_width, &start, &end)) continue;
            uint8_t *out = target.at(run, start);
            const uint8_t *in = target.pixels(run) + (start - column);
            if (k < 4) {
                __mmask32 mask = _bzhi_u32(~0u, uint32_t(end - start));
                _mm256_mask_storeu_epi8(out, mask, _mm256_maskz_loadu_epi8(mask, in));
            } else {
                masked_run(out, in, end - start);
            }
        }
    }
}

// Remapping with byte permutes (AVX-512 VBMI): the 256-byte table sits in
// four registers, and 64 pixels are looked up at once, two permutes over
// the table's halves and a choice by each pixel's top bit.
#define LOOKUP_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")))

struct LookupTable {
    __m512i quarter[4];
};

LOOKUP_TARGET inline __m512i remap_64(__m512i pixels, const LookupTable &table) {
    __m512i low = _mm512_permutex2var_epi8(table.quarter[0], pixels, table.quarter[1]);
    __m512i high = _mm512_permutex2var_epi8(table.quarter[2], pixels, table.quarter[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(pixels), low, high);
}

// `line` is the screen row of `first_row`, x0 the sprite's left column on
// the screen; with CLIP, runs are cut to the columns [0, screen_width).
template <bool CLIP>
LOOKUP_TARGET void draw_indexed_remap(const Sprite *sprite, const SpriteRunIndex *index,
                                      int32_t first_row, int32_t rows, uint8_t *line,
                                      int32_t line_pitch, int32_t x0, int32_t screen_width,
                                      const uint8_t *map) {
    LookupTable table;
    for (int32_t q = 0; q < 4; ++q)
        table.quarter[q] = _mm512_loadu_si512(map + 64 * q);
    RunTarget target = run_target(sprite, first_row, line, line_pitch);
    for (int32_t k = 0; k < RUN_CLASSES; ++k) {
        RunSpan span = sprite_runs_in_rows(index, k, first_row, rows);
        for (const SpriteRun *run = span.begin; run < span.end; ++run) {
            int32_t column = x0 + run->x, start = column, end = column + int32_t(run->count);
            if (CLIP && !visible_columns(column, run->count, screen_width, &start, &end)) continue;
            uint8_t *out = target.at(run, start);
            const uint8_t *in = target.pixels(run) + (start - column);
            uint32_t n = uint32_t(end - start);
            for (; n > 64; n -= 64, out += 64, in += 64)
                _mm512_storeu_si512(out, remap_64(_mm512_loadu_si512(in), table));
            __mmask64 mask = _bzhi_u64(~uint64_t{0}, n);
            _mm512_mask_storeu_epi8(out, mask, remap_64(_mm512_maskz_loadu_epi8(mask, in), table));
        }
    }
}

} // namespace

bool processor_has_masked_moves() {
    // Before main (the drawers are chosen by a static initialiser) the
    // processor's features have to be read first.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("bmi2");
}

bool processor_has_byte_permutes() {
    return processor_has_masked_moves() && __builtin_cpu_supports("avx512vbmi");
}

void draw_plain_masked_walk(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map) {
    if (clip.clip_left || clip.clip_right) return draw_plain_portable(sprite, clip, map);
    if (sprite->width <= 64)
        draw_rows_masked<true>(sprite, clip.first_row, clip.rows, clip.line + clip.x0, clip.width);
    else
        draw_rows_masked<false>(sprite, clip.first_row, clip.rows, clip.line + clip.x0, clip.width);
}

void draw_plain_masked(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map) {
    const SpriteRunIndex *index = sprite_run_index(sprite);
    if (!index) return draw_plain_masked_walk(sprite, clip, map);
    if (!clip.clip_left && !clip.clip_right)
        draw_indexed_masked(sprite, index, clip.first_row, clip.rows, clip.line + clip.x0,
                            clip.width);
    else
        draw_indexed_clipped_masked(sprite, index, clip.first_row, clip.rows, clip.line, clip.width,
                                    clip.x0, clip.width);
}

void draw_remap_permute(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map) {
    const SpriteRunIndex *index = sprite_run_index(sprite);
    if (!index) return draw_remap_portable(sprite, clip, map);
    if (clip.clip_left || clip.clip_right)
        draw_indexed_remap<true>(sprite, index, clip.first_row, clip.rows, clip.line, clip.width,
                                 clip.x0, clip.width, map);
    else
        draw_indexed_remap<false>(sprite, index, clip.first_row, clip.rows, clip.line, clip.width,
                                  clip.x0, clip.width, map);
}

#else

// No such moves here: never chosen, and the portable drawer if they were.
bool processor_has_masked_moves() {
    return false;
}
bool processor_has_byte_permutes() {
    return false;
}

void draw_plain_masked_walk(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map) {
    draw_plain_portable(sprite, clip, map);
}
void draw_plain_masked(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map) {
    draw_plain_run_index(sprite, clip, map);
}
void draw_remap_permute(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map) {
    draw_remap_portable(sprite, clip, map);
}

#endif
