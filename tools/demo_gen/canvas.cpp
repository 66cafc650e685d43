// Pixel canvas primitives and the palette plan of the demo game.
#include "gen.h"

#include <algorithm>
#include <cmath>

// Draws shapes as palette indexes on a canvas and builds the palettes that give those indexes
// their colours. Rectangles are clipped by their loop bounds and written straight to the pixel
// buffer, while the other shapes go through Canvas::set. Index 0 counts as empty: outline_shape
// fills it beside drawn pixels and blit can skip it. Sprite colours come in ramps of five steps
// from dark to light, scenery ramps have eight.
void fill_rect(Canvas &c, int x, int y, int w, int h, uint8_t colour) {
    for (int j = std::max(0, y); j < std::min(c.h, y + h); j++)
        for (int i = std::max(0, x); i < std::min(c.w, x + w); i++)
            c.px[size_t(j) * c.w + i] = colour;
}

// Tests pixel centres, hence the 0.5. With cx 5 and rx 2 the middle row covers x 3 to 6, four
// pixels. Radii of zero or less return early, as they would be divided by.
void fill_ellipse(Canvas &c, float cx, float cy, float rx, float ry, uint8_t colour) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); y++)
        for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); x++) {
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) c.set(x, y, colour);
        }
}

// Bresenham's line with dy kept negative, so one error term serves all directions. Both tests may
// pass in one step, which moves diagonally: (0,0) to (3,1) sets (0,0), (1,0), (2,1) and (3,1). The
// guard ends a line after 10000 pixels.
void draw_line(Canvas &c, int x0, int y0, int x1, int y1, uint8_t colour) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (int guard = 0; guard < 10000; guard++) {
        c.set(x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Fills row by row between pairs of edge crossings, so concave outlines work and overlapping parts
// cancel out. A row keeps at most 32 crossings.
void fill_polygon(Canvas &c, const float *xy, int points, uint8_t colour) {
    float ymin = 1e9f, ymax = -1e9f;
    for (int i = 0; i < points; i++) {
        ymin = std::min(ymin, xy[2 * i + 1]);
        ymax = std::max(ymax, xy[2 * i + 1]);
    }
    for (int y = std::max(0, int(std::floor(ymin))); y <= std::min(c.h - 1, int(std::ceil(ymax)));
         y++) {
        float sy = y + 0.5f;
        float xs[32];
        int n = 0;
        for (int i = 0; i < points && n < 32; i++) {
            float x0 = xy[2 * i], y0 = xy[2 * i + 1];
            float x1 = xy[2 * ((i + 1) % points)], y1 = xy[2 * ((i + 1) % points) + 1];
            // One end of the edge counts and the other does not, so a corner shared by two edges
            // is not counted twice. Level edges fail both tests, which also keeps y1 - y0 from
            // being zero below.
            if ((y0 <= sy && y1 > sy) || (y1 <= sy && y0 > sy))
                xs[n++] = x0 + (sy - y0) * (x1 - x0) / (y1 - y0);
        }
        std::sort(xs, xs + n);
        // Crossings at 2.0 and 5.0 fill the pixels 2, 3 and 4, whose centres lie between them.
        for (int k = 0; k + 1 < n; k += 2)
            for (int x = int(std::ceil(xs[k] - 0.5f)); x <= int(std::floor(xs[k + 1] - 0.5f)); x++)
                c.set(x, y, colour);
    }
}

void blit(Canvas &dst, const Canvas &src, int x, int y, bool transparent_zero) {
    for (int j = 0; j < src.h; j++)
        for (int i = 0; i < src.w; i++) {
            uint8_t p = src.px[size_t(j) * src.w + i];
            if (p || !transparent_zero) dst.set(x + i, y + j, p);
        }
}

// Reads from a copy, because outline pixels set earlier in the scan would otherwise count as shape
// and spread. Diagonal neighbours do not count, so the line is one pixel thick with open corners.
void outline_shape(Canvas &c, uint8_t outline) {
    Canvas copy = c;
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            if (copy.get(x, y)) continue;
            if (copy.get(x - 1, y) || copy.get(x + 1, y) || copy.get(x, y - 1) ||
                copy.get(x, y + 1))
                c.set(x, y, outline);
        }
}

// Thresholds run from 0.03125 to 0.96875, so a value of 0 stays below all of them and 1 above. The
// pattern repeats every 4 pixels.
float dither(int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (bayer[y & 3][x & 3] + 0.5f) / 16.0f;
}

// The same position and seed give the same value, so generated art is repeatable. Keeping 24 bits
// lets a float hold the number exactly and the result stay below 1.
float hash_noise(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / float(0x1000000);
}

// Expects t from 0 to 1; beyond that a channel could leave the 8-bit range.
static Rgb mix(Rgb a, Rgb b, float t) {
    return {uint8_t(std::lround(a.r + (b.r - a.r) * t)),
            uint8_t(std::lround(a.g + (b.g - a.g) * t)),
            uint8_t(std::lround(a.b + (b.b - a.b) * t))};
}

Palette sprite_palette() {
    Palette pal(256, Rgb{0, 0, 0});
    pal[OUTLINE] = {22, 16, 30};
    // Each ramp: a shadow colour (slightly cool) and a highlight; three mid steps between.
    struct RampDef {
        Rgb dark, mid, light;
    };
    // The row number is the ramp number passed to ramp_index, so reordering rows recolours every
    // sprite that uses them.
    static const RampDef ramps[SPRITE_RAMPS] = {
        {{40, 40, 52}, {112, 112, 124}, {208, 208, 216}},    // grey
        {{150, 86, 70}, {232, 170, 130}, {255, 226, 196}},   // light skin
        {{112, 60, 40}, {196, 128, 84}, {244, 192, 144}},    // tan skin
        {{56, 30, 24}, {120, 72, 48}, {186, 124, 88}},       // dark skin
        {{18, 18, 34}, {44, 44, 72}, {96, 100, 140}},        // black hair
        {{130, 84, 20}, {222, 178, 64}, {255, 240, 150}},    // blond hair
        {{100, 30, 16}, {196, 80, 36}, {250, 150, 80}},      // red hair
        {{90, 12, 20}, {200, 34, 40}, {255, 120, 110}},      // red cloth
        {{16, 26, 90}, {40, 80, 200}, {130, 180, 255}},      // blue cloth
        {{14, 60, 30}, {40, 150, 60}, {150, 230, 120}},      // green cloth
        {{120, 70, 0}, {230, 170, 20}, {255, 240, 130}},     // gold
        {{50, 16, 80}, {130, 50, 180}, {210, 150, 255}},     // purple
        {{130, 40, 0}, {240, 120, 20}, {255, 200, 110}},     // orange
        {{50, 28, 18}, {110, 66, 40}, {180, 128, 86}},       // leather
        {{28, 40, 70}, {64, 92, 140}, {140, 170, 210}},      // denim
        {{110, 110, 130}, {200, 200, 210}, {250, 250, 255}}, // white cloth
        {{0, 60, 64}, {20, 150, 150}, {140, 240, 220}},      // teal
        {{110, 20, 70}, {220, 70, 150}, {255, 170, 220}},    // pink
        {{50, 58, 72}, {120, 134, 156}, {220, 230, 240}},    // steel
        {{40, 48, 20}, {96, 110, 44}, {170, 184, 100}},      // olive
        {{50, 6, 14}, {120, 16, 30}, {200, 60, 70}},         // crimson
        {{20, 70, 120}, {80, 190, 240}, {210, 250, 255}},    // cyan
        {{160, 20, 0}, {255, 140, 0}, {255, 250, 170}},      // fire
        {{70, 40, 14}, {150, 96, 44}, {220, 170, 100}},      // wood
        {{40, 90, 10}, {120, 200, 40}, {220, 255, 150}},     // lime
    };
    // The red channel of the first ramp becomes 40, 80, 112, 160 and 208.
    for (int r = 0; r < SPRITE_RAMPS; r++) {
        const RampDef &d = ramps[r];
        pal[ramp_index(r, 0)] = d.dark;
        pal[ramp_index(r, 1)] = mix(d.dark, d.mid, 0.55f);
        pal[ramp_index(r, 2)] = d.mid;
        pal[ramp_index(r, 3)] = mix(d.mid, d.light, 0.5f);
        pal[ramp_index(r, 4)] = d.light;
    }
    pal[WHITE] = {255, 255, 255};
    return pal;
}

// Dividing by 7 makes step 0 exactly the dark colour and step 7 exactly the light one.
void put_scenery_ramp(Palette &pal, int ramp, Rgb dark, Rgb light) {
    for (int s = 0; s < 8; s++)
        pal[scenery_index(ramp, s)] = mix(dark, light, s / 7.0f);
}

void put_neon(Palette &pal, Rgb a, Rgb b) {
    // The weights rise and fall again, so the first and last entries are both a and the middle two
    // are both b.
    static const float t[8] = {0.0f, 0.3f, 0.65f, 1.0f, 1.0f, 0.65f, 0.3f, 0.0f};
    for (int i = 0; i < 8; i++)
        pal[NEON_FIRST + i] = mix(a, b, t[i]);
}
