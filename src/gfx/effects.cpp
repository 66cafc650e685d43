/*
 * Draws two kinds of textured band straight into a Screen's pixels: one whose rows sway sideways
 * and one whose rows are scaled as on a receding plane. Both clip the band first and repeat the
 * texture to fill it. The swaying band takes its shifts from wave_table, so make_wave_table has to
 * run first; until then every entry is zero and rows shift only by x_offset.
 */
#include "gfx/effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/screen.h"

int32_t wave_table[256];

// Keeps every table entry, and its sum with any int32 offset, far inside 64 bits.
static constexpr double MAX_AMPLITUDE = 1000000.0;

void make_wave_table(float amplitude) {
    double a = amplitude;
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(a)) a = 0.0;
    a = std::clamp(a, -MAX_AMPLITUDE, MAX_AMPLITUDE);
    // One full sine period, raised so it spans 0 to twice the amplitude: with 10, entry 0 is 10
    // and entry 64 is 20.
    for (int i = 0; i < 256; ++i)
        wave_table[i] = static_cast<int32_t>(a * (std::sin(i * 3.1415926 * 0.0078125) + 1.0) + 0.5);
}

// Modulo that never comes out negative, so texture positions stay inside.
static int64_t wrap(int64_t value, int64_t size) {
    int64_t r = value % size;
    return r < 0 ? r + size : r;
}

// The band clipped to the screen; texture coordinates stay where they were.
static bool clip_band(const Screen *screen, int32_t &x, int32_t &y, int32_t &width,
                      int32_t &height) {
    if (!screen || !screen->pixels) return false;
    if (x >= screen->width || y >= screen->height) return false;
    // 64 bits, as adding a negative x to an extreme width could overflow.
    int64_t w = width, h = height;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min<int64_t>(w, screen->width - x);
    h = std::min<int64_t>(h, screen->height - y);
    if (w <= 0 || h <= 0) return false;
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

static bool usable(const Bitmap *texture) {
    return texture && texture->width > 0 && texture->height > 0;
}

void draw_wave(Screen *screen, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t x_offset, int32_t y_offset, const Bitmap *texture, int32_t phase,
               int32_t phase_step) {
    if (!usable(texture) || !clip_band(screen, x, y, width, height)) return;
    int32_t tw = texture->width, th = texture->height;
    int64_t p = phase;
    for (int32_t k = 0; k < height; ++k) {
        const uint8_t *row = texture->pixels + wrap(int64_t{y_offset} + k, th) * tw;
        int64_t index = wrap(p, 256);
        int32_t shift = int32_t(wrap(int64_t{wave_table[index]} + x_offset, tw));
        // Continuing from the wrapped index keeps the phase small however many rows follow.
        p = index + phase_step;
        uint8_t *out = screen->pixels + size_t(y + k) * size_t(screen->width) + size_t(x);
        int32_t written = 0, from = shift;
        // Copies runs up to the texture's right edge, then restarts at column 0: texture width 64,
        // shift 50 and band width 100 give runs of 14, 64 and 22.
        while (written < width) {
            int32_t n = std::min(tw - from, width - written);
            std::memcpy(out + written, row + from, size_t(n));
            written += n;
            from = 0;
        }
    }
}

void draw_perspective(Screen *screen, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t x_offset, int32_t depth, const Bitmap *texture) {
    if (depth < 0 || !usable(texture) || !clip_band(screen, x, y, width, height)) return;
    int64_t tw = texture->width;
    int32_t th = texture->height;
    for (int32_t k = 0; k < height; ++k) {
        const uint8_t *row = texture->pixels + size_t(k % th) * size_t(tw);
        int64_t a = (int64_t{k} * tw) / (int64_t{depth} + 1);
        // Texture columns per pixel in 1/256ths. Row 0 gives 256, one to one; texture width 256,
        // depth 99 and row 100 give 128, so the texture appears twice as wide.
        uint32_t step = uint32_t((tw * 256) / (tw + a));
        uint32_t p = uint32_t(x_offset) + uint32_t(tw * 256) - step * uint32_t(width / 2);
        uint8_t *out = screen->pixels + size_t(y + k) * size_t(screen->width) + size_t(x);
        for (int32_t i = 0; i < width; ++i) {
            uint32_t column = p >> 8;
            if (column >= uint32_t(tw)) {
                column %= uint32_t(tw);
                // Keeps the fraction while wrapping the column, so the division is needed only
                // when the edge is passed.
                p = (p & 255) + column * 256;
            }
            out[i] = row[column];
            p += step;
        }
    }
}
