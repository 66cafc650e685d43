// The portable sprite drawer, the reference for every faster path: each row's
// segments walked and copied, cut at the screen's edges, plain, through a
// remap table or through a blend table. Used by sprite_draw and, for the
// cases they leave to it, by the fast paths (sprite_draw_fast).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gfx/screen.h"
#include "gfx/sprite.h"

// The part of a sprite that lands on a screen: its rows [first_row,
// first_row + rows), the first of them on the screen line `line`. x0 is the
// sprite's left column on the screen; a side that sticks out is cut at column
// 0 or at the screen's width.
struct SpriteClip {
    uint8_t *line; // column 0 of the screen line of first_row
    int32_t width; // the screen's, also the distance between its lines
    int32_t first_row;
    int32_t rows;
    int32_t x0;
    bool clip_left;
    bool clip_right;
};

// Where the sprite drawn with its hot spot at x, y lands; false when nothing
// of it does, or there is no sprite, screen or pixels, or the sprite is empty.
inline bool clip_sprite(int32_t x, int32_t y, const Sprite *sprite, Screen *screen,
                        SpriteClip *clip) {
    if (!sprite || !screen || !screen->pixels) return false;
    if (sprite->width < 1 || sprite->height < 1) return false;
    // 64-bit: positions from game code may sit anywhere in the int32 range.
    int64_t x0 = int64_t{x} - sprite->centre_x;
    int64_t y0 = int64_t{y} - sprite->centre_y;
    int64_t first_row = y0 < 0 ? -y0 : 0;
    if (first_row >= sprite->height || y0 >= screen->height) return false;
    int64_t top = y0 + first_row;
    int64_t rows = std::min<int64_t>(sprite->height - first_row, screen->height - top);
    if (x0 >= screen->width || x0 + sprite->width <= 0) return false;
    bool clip_left = x0<0, clip_right = x0 + sprite->width> screen->width;
    *clip = SpriteClip{screen->pixels + top * screen->width,
                       screen->width,
                       int32_t(first_row),
                       int32_t(rows),
                       int32_t(x0),
                       clip_left,
                       clip_right};
    return true;
}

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

// One drawing method on one path: `map` is the remap or blend table's map
// (unused when plain). Every drawer writes exactly the pixels the portable
// one of its method writes.
using SpriteDrawer = void (*)(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map);

void draw_plain_portable(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map);
void draw_remap_portable(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map);
void draw_blend_portable(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map);
