#include "gfx/sprite_draw_portable.h"

namespace {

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

// The rest of an unclipped row from `segment`, whose skip is already added
// to `out`.
template <typename Pixels>
inline void finish_row(uint8_t *out, const int32_t *segment, Pixels pixels) {
    for (;;) {
        int32_t count = segment[1];
        if (count == 0) return;
        pixels(out, reinterpret_cast<const uint8_t *>(segment + 2), count);
        segment = sprite_next_segment(segment, count);
        out += count + segment[0];
    }
}

// Unclipped rows go two at a time: finding the next segment waits on the
// count just read, so walking two rows at once keeps two such waits in
// flight. The rows are different screen lines; nothing one writes is read
// by the other. `line` is the screen row of first_row at the sprite's left
// column.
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
            a = sprite_next_segment(a, count_a);
            b = sprite_next_segment(b, count_b);
            out_a += count_a + a[0];
            out_b += count_b + b[0];
        }
    }
    if (r < rows) {
        const int32_t *a = sprite_row(sprite, first_row + r);
        finish_row(line + a[0], a, pixels);
    }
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
            segment = sprite_next_segment(segment, count);
        }
    }
}

// One of four row loops by the sides cut, so the unclipped one copies whole
// segments without testing each pixel.
template <typename Pixels>
void draw_walking(const Sprite *sprite, const SpriteClip &c, Pixels pixels) {
    if (!c.clip_left && !c.clip_right)
        draw_rows_whole(sprite, c.first_row, c.rows, c.line + c.x0, c.width, pixels);
    else if (c.clip_left && !c.clip_right)
        draw_rows<Pixels, true, false>(sprite, c.first_row, c.rows, c.line, c.width, c.x0, c.width,
                                       pixels);
    else if (!c.clip_left && c.clip_right)
        draw_rows<Pixels, false, true>(sprite, c.first_row, c.rows, c.line, c.width, c.x0, c.width,
                                       pixels);
    else
        draw_rows<Pixels, true, true>(sprite, c.first_row, c.rows, c.line, c.width, c.x0, c.width,
                                      pixels);
}

} // namespace

void draw_plain_portable(const Sprite *sprite, const SpriteClip &clip, const uint8_t *) {
    draw_walking(sprite, clip, PlainPixels{});
}

void draw_remap_portable(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map) {
    draw_walking(sprite, clip, RemapPixels{map});
}

void draw_blend_portable(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map) {
    draw_walking(sprite, clip, BlendPixels{map});
}
