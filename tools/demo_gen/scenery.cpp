// Scenery painting helpers and the colour sets of the backgrounds.
#include "scenery.h"

#include <algorithm>
#include <cmath>

// Supplies the colour sets of the backgrounds and paints their parts into canvases of palette
// indices. The night set fills both ends of all scenery ramps, the other three sets copy it and
// override some, and scenery_palette turns a set into a palette. The scenery painters store a ramp
// and shade through sc(), which clamps the shade to 0..7, so the same picture can be shown under
// any set. They paint over what is already there, so callers work from back to front: sky, stars,
// buildings, floor. Signs go to a canvas of their own in neon indices.
SceneryColours night_colours() {
    SceneryColours c{};
    c.dark[S_SKY] = {6, 4, 22};
    c.light[S_SKY] = {88, 40, 120};
    c.dark[S_FAR] = {12, 12, 34};
    c.light[S_FAR] = {60, 62, 110};
    c.dark[S_NEAR] = {18, 16, 30};
    c.light[S_NEAR] = {110, 100, 130};
    c.dark[S_WINDOW] = {70, 50, 20};
    c.light[S_WINDOW] = {255, 236, 150};
    c.dark[S_STREET] = {20, 20, 28};
    c.light[S_STREET] = {130, 130, 150};
    c.dark[S_BRICK] = {40, 14, 18};
    c.light[S_BRICK] = {190, 90, 80};
    c.dark[S_NEONPINK] = {90, 0, 60};
    c.light[S_NEONPINK] = {255, 120, 230};
    c.dark[S_NEONCYAN] = {0, 50, 90};
    c.light[S_NEONCYAN] = {120, 255, 255};
    c.dark[S_GREEN] = {8, 30, 16};
    c.light[S_GREEN] = {90, 180, 90};
    c.dark[S_WOOD] = {40, 22, 10};
    c.light[S_WOOD] = {200, 140, 80};
    c.dark[S_METAL] = {24, 28, 36};
    c.light[S_METAL] = {190, 200, 215};
    c.dark[S_WATER] = {4, 16, 40};
    c.light[S_WATER] = {70, 140, 200};
    c.dark[S_GLOW] = {30, 20, 8};
    c.light[S_GLOW] = {160, 120, 60};
    c.dark[S_CONCRETE] = {50, 48, 56};
    c.light[S_CONCRETE] = {200, 196, 190};
    c.dark[S_GOLD] = {90, 50, 0};
    c.light[S_GOLD] = {255, 230, 120};
    c.neon_a = {80, 0, 70};
    c.neon_b = {255, 90, 220};
    return c;
}

SceneryColours dusk_colours() {
    // Starting from the night set matters because scenery_palette reads every ramp: those not
    // overridden below must still hold colours.
    SceneryColours c = night_colours();
    c.dark[S_SKY] = {60, 24, 60};
    c.light[S_SKY] = {255, 170, 90};
    c.dark[S_FAR] = {50, 30, 60};
    c.light[S_FAR] = {170, 110, 120};
    c.dark[S_NEAR] = {30, 22, 34};
    c.light[S_NEAR] = {150, 120, 120};
    c.dark[S_WATER] = {12, 22, 58};
    c.light[S_WATER] = {150, 170, 220};
    c.dark[S_WOOD] = {46, 26, 14};
    c.light[S_WOOD] = {210, 160, 100};
    c.neon_a = {0, 40, 80};
    c.neon_b = {120, 240, 255};
    return c;
}

SceneryColours steel_colours() {
    SceneryColours c = night_colours();
    c.dark[S_SKY] = {10, 20, 30};
    c.light[S_SKY] = {70, 110, 130};
    c.dark[S_FAR] = {20, 30, 36};
    c.light[S_FAR] = {90, 120, 130};
    c.dark[S_NEAR] = {26, 26, 30};
    c.light[S_NEAR] = {140, 140, 150};
    c.dark[S_METAL] = {20, 26, 30};
    c.light[S_METAL] = {170, 200, 210};
    c.neon_a = {60, 50, 0};
    c.neon_b = {255, 220, 60};
    return c;
}

SceneryColours palace_colours() {
    SceneryColours c = night_colours();
    c.dark[S_SKY] = {20, 0, 10};
    c.light[S_SKY] = {140, 30, 40};
    c.dark[S_FAR] = {30, 8, 16};
    c.light[S_FAR] = {120, 50, 60};
    c.dark[S_NEAR] = {30, 14, 20};
    c.light[S_NEAR] = {170, 120, 110};
    c.dark[S_STREET] = {30, 10, 14};
    c.light[S_STREET] = {200, 150, 130};
    c.neon_a = {90, 10, 0};
    c.neon_b = {255, 200, 60};
    return c;
}

Palette scenery_palette(const SceneryColours &c) {
    // The sprite colours come first and the scenery is added to the same palette, so figures and
    // background can share one picture.
    Palette pal = sprite_palette();
    for (int r = 0; r < SCENERY_RAMPS; r++)
        put_scenery_ramp(pal, r, c.dark[r], c.light[r]);
    put_neon(pal, c.neon_a, c.neon_b);
    return pal;
}

void paint_sky(Canvas &c, int y0, int y1, int top_shade, int bottom_shade, int ramp) {
    for (int y = y0; y < y1; y++) {
        // Runs from 0 on the first row to 1 on the last; max() avoids a division by zero when the
        // sky is one row high.
        float t = float(y - y0) / std::max(1, y1 - y0 - 1);
        // The fraction is kept until dither is added: at s = 2.5 a dither value of 0.7 gives 3.19
        // and shade 3, while 0.2 gives 2.70 and shade 2, so the bands blend.
        float s = top_shade + (bottom_shade - top_shade) * t;
        for (int x = 0; x < c.w; x++)
            c.set(x, y, sc(ramp, int(s + dither(x, y) * 0.99f)));
    }
}

void paint_stars(Canvas &c, int y1, int seed) {
    for (int y = 0; y < y1; y++)
        for (int x = 0; x < c.w; x++) {
            // Depends only on position and seed, so repainted frames keep their stars in place.
            // Other pixels are left alone, which is why the sky has to be painted first.
            float n = hash_noise(x, y, seed);
            if (n > 0.996f)
                c.set(x, y, sc(S_WINDOW, 7));
            else if (n > 0.990f)
                c.set(x, y, sc(S_SKY, 6));
        }
}

void paint_building(Canvas &c, int x, int y, int w, int h, int ramp, int seed, bool lit) {
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            // Two light columns on the left and two dark ones on the right make the wall look lit
            // from the left.
            int shade = (i < 2 ? 3 : i > w - 3 ? 1 : 2);
            c.set(x + i, y + j, sc(ramp, shade));
        }
    // Roof edge and a water tank or antenna now and then.
    for (int i = 0; i < w; i++)
        c.set(x + i, y, sc(ramp, 4));
    // The mast and its pink tip reach 10 pixels above y, so the building is taller than h
    // suggests.
    if (hash_noise(x, y, seed) > 0.6f) {
        int ax = x + w / 2;
        for (int j = 1; j < 10; j++)
            c.set(ax, y - j, sc(ramp, 3));
        c.set(ax, y - 10, sc(S_NEONPINK, 7));
    }
    if (!lit) return;
    // Windows are 3 by 4 pixels on a 6 by 7 grid, and the bounds keep them inside the wall: a
    // width of 18 gives columns at 3 and 9 only.
    for (int j = 4; j + 4 < h; j += 7)
        for (int i = 3; i + 3 < w; i += 6) {
            float n = hash_noise(x + i, y + j, seed);
            // Lit windows vary in brightness: n = 0.6 gives 5 + 1 = 6 and n = 0.8 gives 5 + 2 = 7.
            // Dark ones take the wall's own shade 0.
            int shade = n > 0.55f ? 5 + int(n * 3) % 3 : 1;
            fill_rect(c, x + i, y + j, 3, 4, n > 0.55f ? sc(S_WINDOW, shade) : sc(ramp, 0));
        }
}

void paint_skyline(Canvas &c, int base_y, int min_h, int max_h, int ramp, int seed, bool windows,
                   int period) {
    int x = -4;
    int k = 0;
    while (x < c.w) {
        // Size and gap come from the building's number k, not from its position, so a seed gives
        // the same row of houses each time. Noise of 0.5 makes a width of 33.
        int w = 18 + int(hash_noise(k, 1, seed) * 30);
        int h = min_h + int(hash_noise(k, 2, seed) * (max_h - min_h));
        // Any positive period trims the last building to the canvas edge: at x = 300 in a width of
        // 320, a 40 wide building becomes 20. The loop condition keeps the result at 1 or more.
        if (period > 0 && x + w > c.w) w = c.w - x; // tile cleanly
        paint_building(c, x, base_y - h, w, h, ramp, seed + k, windows);
        x += w + int(hash_noise(k, 3, seed) * 4);
        k++;
    }
}

void paint_floor(Canvas &c, int y0, int y1, int ramp, int tile, int offset) {
    for (int y = y0; y < y1; y++) {
        float t = float(y - y0) / std::max(1, y1 - y0);
        for (int x = 0; x < c.w; x++) {
            int shade = 2 + int(t * 3 + dither(x, y) * 0.9f);
            // Slanted paving joints that widen towards the viewer.
            int gap = tile + int(t * tile);
            // A joint lies where u is 0. The row term slants it, the offset slides it left as the
            // view pans, and gap grows from tile at the far edge to almost twice that: 24 becomes
            // 36 halfway down. The tile size must be at least 1 for the modulo.
            int u = (x + offset + int((y - y0) * 0.6f)) % gap;
            if (u == 0 || (y - y0) % (6 + int(t * 8)) == 0) shade -= 1;
            if (hash_noise(x, y, 5) > 0.97f) shade += 1;
            c.set(x, y, sc(ramp, shade));
        }
    }
    // The bright kerb comes last because the loop above has already painted these two rows.
    for (int x = 0; x < c.w; x++) {
        c.set(x, y0, sc(ramp, 6));
        c.set(x, y0 + 1, sc(ramp, 5));
    }
}

void neon_sign(Canvas &neon, int x, int y, const char *text, int scale) {
    // Each letter column steps through the neon range, so the cycling runs
    // a light along the sign.
    Canvas tmp(neon.w, neon.h, 0);
    // The text is drawn with index 1 as a mask only; the loop below replaces it by neon indices
    // and leaves the rest of the sign canvas untouched.
    letter_text(tmp, x, y, text, scale, 1, 1);
    for (int j = 0; j < neon.h; j++)
        for (int i = 0; i < neon.w; i++)
            if (tmp.get(i, j)) neon.set(i, j, uint8_t(NEON_FIRST + ((i / scale) % 8)));
    // A frame around the sign.
    int w = int(std::char_traits<char>::length(text)) * 6 * scale + 2 * scale;
    int h = 9 * scale;
    for (int i = 0; i < w; i++) {
        neon.set(x - scale + i, y - scale - 2, uint8_t(NEON_FIRST + (i / 3) % 8));
        // The bottom edge counts down where the top counts up, so cycling moves the light in
        // opposite directions on the two edges.
        neon.set(x - scale + i, y - scale + h, uint8_t(NEON_FIRST + (7 - (i / 3) % 8)));
    }
    for (int j = -2; j <= h; j++) {
        neon.set(x - scale - 1, y - scale + j, uint8_t(NEON_FIRST + (j / 3 + 8) % 8));
        neon.set(x - scale + w, y - scale + j, uint8_t(NEON_FIRST + (j / 3 + 8) % 8));
    }
}

void glow_spot(Canvas &c, float cx, float cy, float rx, float ry, int ramp) {
    for (int y = int(cy - ry); y <= int(cy + ry); y++)
        for (int x = int(cx - rx); x <= int(cx + rx); x++) {
            float dx = (x - cx) / rx, dy = (y - cy) / ry;
            float d = dx * dx + dy * dy;
            if (d >= 1) continue;
            // Shade falls from about 5 in the centre to 0 at the rim. Pixels that come out as 0
            // are skipped, so the background shows through and the glow has no hard edge.
            int shade = int((1 - d) * 5 + dither(x, y));
            if (shade > 0) c.set(x, y, sc(ramp, shade));
        }
}
