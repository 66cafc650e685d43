#include "gfx/sprite_queue.h"

#include <algorithm>
#include <cstring>

#include "gfx/screen.h"
#include "gfx/sprite.h"

namespace {

// How one run of opaque sprite pixels lands on the screen.
struct PlainPixels {
    void operator()(uint8_t *out, const uint8_t *in, int32_t n) const { std::memcpy(out, in, size_t(n)); }
};

struct RemapPixels {
    const uint8_t *map;
    void operator()(uint8_t *out, const uint8_t *in, int32_t n) const {
        for (int32_t k = 0; k < n; ++k) out[k] = map[in[k]];
    }
};

struct BlendPixels {
    const uint8_t *map;
    void operator()(uint8_t *out, const uint8_t *in, int32_t n) const {
        for (int32_t k = 0; k < n; ++k) out[k] = map[size_t(in[k]) * 256 + out[k]];
    }
};

inline const int32_t *next_segment(const int32_t *segment, int32_t count) {
    return segment + 2 + (count + 3) / 4;
}

// One row loop per clipping case. `line` is the screen row, x0 the screen
// column of the sprite's left edge; without clipping every segment is copied
// whole, with clipping the segments are cut at the edges or passed over.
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
            if (start < end) pixels(line + x0 + pos + start, in + start, end - start);
            pos += count;
            segment = next_segment(segment, count);
        }
    }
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
    if (!clip_left && !clip_right)
        draw_rows<Pixels, false, false>(sprite, fr, n, line, w, sx, w, pixels);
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

// Double-ended selection sort: each pass puts the smallest remaining depth at
// the low end and the largest at the high end. The exact order of equal
// depths follows from it and is part of how a frame looks.
void sort_sprite_queue() {
    if (queue_count < 2) return;
    int32_t lo = 0, hi = int32_t(queue_count) - 1;
    SpriteQueueEntry **q = queue_order;
    while (lo < hi) {
        int32_t min_pos = hi, max_pos = lo;
        uint32_t min_z = q[hi]->z, max_z = q[lo]->z;
        for (int32_t i = lo; i <= hi; ++i) {
            if (q[i]->z < min_z) {
                min_z = q[i]->z;
                min_pos = i;
            }
            if (q[i]->z > max_z) {
                max_z = q[i]->z;
                max_pos = i;
            }
        }
        if (min_z == max_z) break; // everything left has the same depth
        std::swap(q[lo], q[min_pos]);
        if (max_pos == lo) max_pos = min_pos;
        std::swap(q[hi], q[max_pos]);
        ++lo;
        --hi;
    }
}

void draw_sprite_queue(Screen *screen) {
    sort_sprite_queue();
    for (uint32_t i = 0; i < queue_count; ++i) {
        const SpriteQueueEntry *e = queue_order[i];
        switch (e->method) {
        case SPRITE_REMAP:
            draw_sprite_remap(e->x, e->y, e->sprite, screen, static_cast<const RemapTable *>(e->table));
            break;
        case SPRITE_BLEND:
            draw_sprite_blend(e->x, e->y, e->sprite, screen, static_cast<const BlendTable *>(e->table));
            break;
        default:
            draw_sprite(e->x, e->y, e->sprite, screen);
            break;
        }
    }
}

void clear_sprite_queue() { queue_count = 0; }

uint32_t sprite_queue_count() { return queue_count; }

const SpriteQueueEntry *sprite_queue_entry(uint32_t position) {
    return position < queue_count ? queue_order[position] : nullptr;
}
