#include "gfx/sprite_queue.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_runs.h"
#include "gfx/sprite_sort.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define SPRITE_MASKED_COPY 1
#include <immintrin.h>
#endif

namespace {

// Fixed-size copies compile to single moves; the overlapping pairs below
// copy any length of run without a call and without touching a byte past it.
template <size_t N> inline void move_bytes(uint8_t *out, const uint8_t *in) {
    std::memcpy(out, in, N);
}

// A run of n >= 1 opaque pixels, copied as they are. Most runs of body
// sprites are 8 to 32 pixels: four 8-byte moves at offsets clamped into the
// run cover all of those lengths without a branch on the length.
inline void copy_run(uint8_t *out, const uint8_t *in, int32_t n) {
    if (n >= 8) {
        if (n <= 32) {
            int32_t last = n - 8;
            int32_t second = std::min(8, last), third = std::min(16, last);
            move_bytes<8>(out, in);
            move_bytes<8>(out + second, in + second);
            move_bytes<8>(out + third, in + third);
            move_bytes<8>(out + last, in + last);
            return;
        }
        for (int32_t k = 0; k + 16 < n; k += 16)
            move_bytes<16>(out + k, in + k);
        move_bytes<16>(out + n - 16, in + n - 16);
    } else if (n >= 4) {
        move_bytes<4>(out, in);
        move_bytes<4>(out + n - 4, in + n - 4);
    } else {
        out[0] = in[0];
        out[n >> 1] = in[n >> 1];
        out[n - 1] = in[n - 1];
    }
}

// How one run of opaque sprite pixels lands on the screen.
struct PlainPixels {
    void operator()(uint8_t *out, const uint8_t *in, int32_t n) const { copy_run(out, in, n); }
};

// The table pixels go four at a time: one load of the run, one store to the
// screen, the lookups in between.
struct RemapPixels {
    const uint8_t *map;
    void operator()(uint8_t *out, const uint8_t *in, int32_t n) const {
        int32_t k = 0;
        for (; k + 4 <= n; k += 4) {
            uint8_t quad[4] = {map[in[k]], map[in[k + 1]], map[in[k + 2]], map[in[k + 3]]};
            move_bytes<4>(out + k, quad);
        }
        for (; k < n; ++k)
            out[k] = map[in[k]];
    }
};

struct BlendPixels {
    const uint8_t *map;
    void operator()(uint8_t *out, const uint8_t *in, int32_t n) const {
        int32_t k = 0;
        for (; k + 4 <= n; k += 4) {
            uint8_t quad[4] = {map[size_t(in[k]) * 256 + out[k]],
                               map[size_t(in[k + 1]) * 256 + out[k + 1]],
                               map[size_t(in[k + 2]) * 256 + out[k + 2]],
                               map[size_t(in[k + 3]) * 256 + out[k + 3]]};
            move_bytes<4>(out + k, quad);
        }
        for (; k < n; ++k)
            out[k] = map[size_t(in[k]) * 256 + out[k]];
    }
};

// Finding the next segment is the step every segment waits on.
inline const int32_t *next_segment(const int32_t *segment, int32_t count) {
    return sprite_next_segment(segment, count);
}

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

// The columns [start, end) of a run starting at screen column `column` that
// lie inside [0, screen_width); false when none do.
inline bool visible_columns(int32_t column, int32_t count, int32_t screen_width, int32_t *start, int32_t *end) {
    *start = std::max(column, 0);
    *end = std::min(column + count, screen_width);
    return *start < *end;
}

// The rest of an unclipped row from `segment`, whose skip is already added
// to `out`.
template <typename Pixels>
inline void finish_row(uint8_t *out, const int32_t *segment, Pixels pixels) {
    for (;;) {
        int32_t count = segment[1];
        if (count == 0) return;
        pixels(out, reinterpret_cast<const uint8_t *>(segment + 2), count);
        segment = next_segment(segment, count);
        out += count + segment[0];
    }
}

// Unclipped rows go two at a time: finding the next segment waits on the
// count just read, so walking two rows at once keeps two such waits in
// flight. The rows are different screen lines; nothing one writes is read
// by the other.
template <typename Pixels>
void draw_rows_whole(const Sprite *sprite, int32_t first_row, int32_t rows, uint8_t *line,
                     int32_t line_pitch, Pixels pixels) {
    int32_t r = 0;
    for (; r + 1 < rows; r += 2, line += 2 * line_pitch) {
        const int32_t *a = sprite_row(sprite, first_row + r);
        const int32_t *b = sprite_row(sprite, first_row + r + 1);
        uint8_t *out_a = line + a[0], *out_b = line + line_pitch + b[0];
        for (;;) {
            int32_t count_a = a[1], count_b = b[1];
            if (count_a == 0 || count_b == 0) {
                finish_row(out_a, a, pixels);
                finish_row(out_b, b, pixels);
                break;
            }
            pixels(out_a, reinterpret_cast<const uint8_t *>(a + 2), count_a);
            pixels(out_b, reinterpret_cast<const uint8_t *>(b + 2), count_b);
            a = next_segment(a, count_a);
            b = next_segment(b, count_b);
            out_a += count_a + a[0];
            out_b += count_b + b[0];
        }
    }
    if (r < rows) {
        const int32_t *a = sprite_row(sprite, first_row + r);
        finish_row(line + a[0], a, pixels);
    }
}

#if SPRITE_MASKED_COPY
// Processors with byte-masked moves (checked once, at the first draw) copy a
// run of up to 64 pixels with one masked load and store: no choice by length
// to mispredict. Bytes outside the mask are neither read nor written. Longer
// runs (wide panels) first move whole 64-byte blocks.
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
        segment = next_segment(segment, count);
        out += count + segment[0];
    }
}

// draw_rows_whole with plain pixels and masked moves; sprites up to 64
// pixels wide (NARROW) skip the test for longer runs.
template <bool NARROW>
MASKED_TARGET void draw_rows_masked(const Sprite *sprite, int32_t first_row, int32_t rows, uint8_t *line,
                                    int32_t line_pitch) {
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
            a = next_segment(a, count_a);
            b = next_segment(b, count_b);
            out_a += count_a + a[0];
            out_b += count_b + b[0];
        }
    }
    if (r < rows) {
        const int32_t *a = sprite_row(sprite, first_row + r);
        masked_finish_row<NARROW>(line + a[0], a);
    }
}

// Unclipped columns through the sprite's run index: each length class is one
// flat loop over its runs, with no segment to walk and no choice by length;
// runs never overlap, so the order they land in does not matter. Runs of up
// to 32 pixels are one masked move, runs of 33 to 64 move 32 bytes unmasked
// and the rest masked.
MASKED_TARGET void draw_indexed_masked(const Sprite *sprite, const SpriteRunIndex *index, int32_t first_row,
                                       int32_t rows, uint8_t *line, int32_t line_pitch) {
    RunTarget target = run_target(sprite, first_row, line, line_pitch);
    for (int32_t k = 0; k < 4; ++k) {
        RunSpan span = sprite_runs_in_rows(index, k, first_row, rows);
        for (const SpriteRun *run = span.begin; run < span.end; ++run) {
            __mmask32 mask = _bzhi_u32(~0u, run->count);
            _mm256_mask_storeu_epi8(target.at(run, run->x), mask, _mm256_maskz_loadu_epi8(mask, target.pixels(run)));
        }
    }
    RunSpan span = sprite_runs_in_rows(index, 4, first_row, rows);
    for (const SpriteRun *run = span.begin; run < span.end; ++run) {
        uint8_t *out = target.at(run, run->x);
        const uint8_t *in = target.pixels(run);
        __mmask32 mask = _bzhi_u32(~0u, run->count - 32u);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in)));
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
                                               int32_t first_row, int32_t rows, uint8_t *line, int32_t line_pitch,
                                               int32_t x0, int32_t screen_width) {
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
LOOKUP_TARGET void draw_indexed_remap(const Sprite *sprite, const SpriteRunIndex *index, int32_t first_row,
                                      int32_t rows, uint8_t *line, int32_t line_pitch, int32_t x0,
                                      int32_t screen_width, const uint8_t *map) {
    LookupTable table;
    for (int32_t q = 0; q < 4; ++q) table.quarter[q] = _mm512_loadu_si512(map + 64 * q);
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

#endif

// -1 not asked yet, 0 no, 1 yes.
int32_t masked_copy_usable = -1;
bool masked_copy_allowed = true;
bool run_index_allowed = true;

bool have_masked_copy() {
#if SPRITE_MASKED_COPY
    if (masked_copy_usable < 0)
        masked_copy_usable = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                             __builtin_cpu_supports("bmi2");
#else
    masked_copy_usable = 0;
#endif
    return masked_copy_allowed && masked_copy_usable == 1;
}

int32_t byte_permute_usable = -1;

bool have_byte_permute() {
#if SPRITE_MASKED_COPY
    if (byte_permute_usable < 0) byte_permute_usable = __builtin_cpu_supports("avx512vbmi") ? 1 : 0;
#else
    byte_permute_usable = 0;
#endif
    return have_masked_copy() && byte_permute_usable == 1;
}

// The row loops for clipped sprites. `line` is the screen row, x0 the
// screen column of the sprite's left edge; segments are cut at the edges or
// passed over.
template <typename Pixels, bool CLIP_LEFT, bool CLIP_RIGHT>
void draw_rows(const Sprite *sprite, int32_t first_row, int32_t rows, uint8_t *line,
               int32_t line_pitch, int32_t x0, int32_t screen_width, Pixels pixels) {
    for (int32_t r = 0; r < rows; ++r, line += line_pitch) {
        const int32_t *segment = sprite_row(sprite, first_row + r);
        int32_t pos = 0;
        for (;;) {
            pos += segment[0];
            int32_t count = segment[1];
            if (count == 0) break;
            const uint8_t *in = reinterpret_cast<const uint8_t *>(segment + 2);
            int32_t start = 0, end = count;
            if (CLIP_LEFT) start = std::max(start, -x0 - pos);
            if (CLIP_RIGHT) end = std::min(end, screen_width - x0 - pos);
            if (start < end) pixels(line + (x0 + pos + start), in + start, end - start);
            pos += count;
            segment = next_segment(segment, count);
        }
    }
}

// The run index on every processor: per length class a loop whose every run
// is copied by the same pair of overlapping fixed-size moves (the bytes in
// between are written twice, with the same value), so nothing is chosen by
// length inside a loop.
template <size_t N>
inline void copy_class(const SpriteRunIndex *index, int32_t k, const RunTarget &target, int32_t first_row,
                       int32_t rows) {
    RunSpan span = sprite_runs_in_rows(index, k, first_row, rows);
    for (const SpriteRun *run = span.begin; run < span.end; ++run) {
        uint8_t *out = target.at(run, run->x);
        const uint8_t *in = target.pixels(run);
        int32_t last = run->count - int32_t(N);
        move_bytes<N>(out, in);
        move_bytes<N>(out + last, in + last);
    }
}

void draw_indexed_portable(const Sprite *sprite, const SpriteRunIndex *index, int32_t first_row, int32_t rows,
                           uint8_t *line, int32_t line_pitch) {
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

template <typename Pixels>
void draw_any(int32_t x, int32_t y, const Sprite *sprite, Screen *screen, Pixels pixels) {
    if (!sprite || !screen || !screen->pixels) return;
    if (sprite->width < 1 || sprite->height < 1) return;
    // 64-bit: positions from game code may sit anywhere in the int32 range.
    int64_t x0 = int64_t{x} - sprite->centre_x;
    int64_t y0 = int64_t{y} - sprite->centre_y;
    int64_t first_row = y0 < 0 ? -y0 : 0;
    if (first_row >= sprite->height || y0 >= screen->height) return;
    int64_t top = y0 + first_row;
    int64_t rows = std::min<int64_t>(sprite->height - first_row, screen->height - top);
    if (x0 >= screen->width || x0 + sprite->width <= 0) return;
    bool clip_left = x0 < 0;
    bool clip_right = x0 + sprite->width > screen->width;
    uint8_t *line = screen->pixels + top * screen->width;
    int32_t fr = int32_t(first_row), n = int32_t(rows), sx = int32_t(x0), w = screen->width;
#if SPRITE_MASKED_COPY
    if (std::is_same_v<Pixels, PlainPixels> && have_masked_copy()) {
        const SpriteRunIndex *index = run_index_allowed ? sprite_runs_find(sprite) : nullptr;
        if (index && !clip_left && !clip_right)
            draw_indexed_masked(sprite, index, fr, n, line + sx, w);
        else if (index)
            draw_indexed_clipped_masked(sprite, index, fr, n, line, w, sx, w);
        else if (!clip_left && !clip_right && sprite->width <= 64)
            draw_rows_masked<true>(sprite, fr, n, line + sx, w);
        else if (!clip_left && !clip_right)
            draw_rows_masked<false>(sprite, fr, n, line + sx, w);
        if (index || (!clip_left && !clip_right)) return;
        // A clipped sprite without an index (a rare case) takes the
        // portable clipped loops below.
    }
    if constexpr (std::is_same_v<Pixels, RemapPixels>) {
        if (run_index_allowed && have_byte_permute()) {
            if (const SpriteRunIndex *index = sprite_runs_find(sprite)) {
                if (clip_left || clip_right)
                    draw_indexed_remap<true>(sprite, index, fr, n, line, w, sx, w, pixels.map);
                else
                    draw_indexed_remap<false>(sprite, index, fr, n, line, w, sx, w, pixels.map);
                return;
            }
        }
    }
#endif
    if (std::is_same_v<Pixels, PlainPixels> && !clip_left && !clip_right && run_index_allowed) {
        if (const SpriteRunIndex *index = sprite_runs_find(sprite)) {
            draw_indexed_portable(sprite, index, fr, n, line + sx, w);
            return;
        }
    }
    if (!clip_left && !clip_right)
        draw_rows_whole(sprite, fr, n, line + sx, w, pixels);
    else if (clip_left && !clip_right)
        draw_rows<Pixels, true, false>(sprite, fr, n, line, w, sx, w, pixels);
    else if (!clip_left && clip_right)
        draw_rows<Pixels, false, true>(sprite, fr, n, line, w, sx, w, pixels);
    else
        draw_rows<Pixels, true, true>(sprite, fr, n, line, w, sx, w, pixels);
}

SpriteQueueEntry queue_pool[MAX_QUEUED_SPRITES];
SpriteQueueEntry *queue_order[MAX_QUEUED_SPRITES];
uint32_t queue_count = 0;

} // namespace

void allow_masked_sprite_copy(bool allowed) { masked_copy_allowed = allowed; }

void allow_sprite_run_index(bool allowed) { run_index_allowed = allowed; }

bool masked_sprite_copy_in_use() { return have_masked_copy(); }

void draw_sprite(int32_t x, int32_t y, const Sprite *sprite, Screen *screen) {
    draw_any(x, y, sprite, screen, PlainPixels{});
}

void draw_sprite_remap(int32_t x, int32_t y, const Sprite *sprite, Screen *screen,
                       const RemapTable *table) {
    if (!table) return draw_sprite(x, y, sprite, screen);
    draw_any(x, y, sprite, screen, RemapPixels{table->map});
}

void draw_sprite_blend(int32_t x, int32_t y, const Sprite *sprite, Screen *screen,
                       const BlendTable *table) {
    if (!table) return draw_sprite(x, y, sprite, screen);
    draw_any(x, y, sprite, screen, BlendPixels{table->map});
}

void queue_sprite(int32_t x, int32_t y, uint32_t z, const Sprite *sprite, int32_t method,
                  const void *table) {
    if (queue_count >= MAX_QUEUED_SPRITES || !sprite) return;
    SpriteQueueEntry *entry = &queue_pool[queue_count];
    *entry = SpriteQueueEntry{x, y, z, sprite, table ? method : SPRITE_PLAIN, table};
    queue_order[queue_count++] = entry;
}

void sort_sprite_queue() { sort_by_depth(queue_order, queue_count); }

void draw_sprite_queue(Screen *screen) {
    sort_sprite_queue();
    for (uint32_t i = 0; i < queue_count; ++i) {
        const SpriteQueueEntry *e = queue_order[i];
        switch (e->method) {
        case SPRITE_REMAP:
            draw_sprite_remap(e->x, e->y, e->sprite, screen,
                              static_cast<const RemapTable *>(e->table));
            break;
        case SPRITE_BLEND:
            draw_sprite_blend(e->x, e->y, e->sprite, screen,
                              static_cast<const BlendTable *>(e->table));
            break;
        default: draw_sprite(e->x, e->y, e->sprite, screen); break;
        }
    }
}

void clear_sprite_queue() {
    queue_count = 0;
}

uint32_t sprite_queue_count() {
    return queue_count;
}

const SpriteQueueEntry *sprite_queue_entry(uint32_t position) {
    return position < queue_count ? queue_order[position] : nullptr;
}
