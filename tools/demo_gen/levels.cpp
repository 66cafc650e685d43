// Level scenery: for each of the four levels a background (with the level's
// palette in entries 128..255), panels with their neon and glow layers,
// front panels and, for the harbour, the water texture.
#include "figure.h"
#include "scenery.h"

#include <cmath>

namespace {

constexpr int PANEL_W = 256;
constexpr int PANEL_H = 244; // panels are drawn 4 pixels up while the screen is still
constexpr int FLOOR_Y = 152; // first floor row of a panel

struct PanelSet {
    Canvas normal, neon, glow;
    PanelSet(int w = PANEL_W, int h = PANEL_H) : normal(w, h, 0), neon(w, h, 0), glow(w, h, 0) {}
};

// The rocking deck bobs the panels up by as much as 9 more pixels.
constexpr int ROCKING_PANEL_H = PANEL_H + 10;

void write_panel(const std::string &dir, const std::string &name, const PanelSet &p,
                 const Palette &pal, bool neon, bool glow) {
    write_gif(dir + "/" + name + ".gif", p.normal, pal);
    if (neon) write_gif(dir + "/" + name + "_neon.gif", p.neon, pal);
    if (glow) write_gif(dir + "/" + name + "_glow.gif", p.glow, pal);
}

void facade(Canvas &c, int x0, int x1, int top, int ramp, int seed) {
    for (int y = top; y < FLOOR_Y; y++)
        for (int x = x0; x < x1; x++) {
            int shade = 2 + ((y - top) % 8 == 0 ? -1 : 0) +
                        (((x - x0) + ((y - top) / 8) * 7) % 14 == 0 ? -1 : 0);
            if (hash_noise(x, y, seed) > 0.95f) shade++;
            c.set(x, y, sc(ramp, shade));
        }
    for (int x = x0; x < x1; x++) {
        c.set(x, top, sc(ramp, 5));
        c.set(x, top + 1, sc(ramp, 4));
    }
}

void window(Canvas &c, Canvas &glow, int x, int y, int w, int h, bool lit, int seed) {
    fill_rect(c, x - 1, y - 1, w + 2, h + 2, sc(S_NEAR, 0));
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            int s = lit ? 4 + int((1 - float(j) / h) * 3 + dither(i, j) * 0.8f) : 1 + (i + j) % 2;
            c.set(x + i, y + j, lit ? sc(S_WINDOW, s) : sc(S_SKY, s));
        }
    fill_rect(c, x + w / 2, y, 1, h, sc(S_NEAR, 1));
    fill_rect(c, x, y + h / 2, w, 1, sc(S_NEAR, 1));
    if (lit) glow_spot(glow, x + w / 2.0f, y + h + 10, w * 0.9f, 10, S_GLOW);
    (void)seed;
}

void door(Canvas &c, int x, int y, int w, int h) {
    fill_rect(c, x - 2, y - 2, w + 4, h + 2, sc(S_NEAR, 1));
    fill_rect(c, x, y, w, h, sc(S_WOOD, 2));
    for (int i = 3; i < w; i += 6)
        fill_rect(c, x + i, y + 2, 1, h - 4, sc(S_WOOD, 1));
    c.set(x + w - 4, y + h / 2, sc(S_GOLD, 6));
}

void street_floor(Canvas &c) {
    // Pavement strip, kerb, then the road.
    for (int y = FLOOR_Y; y < PANEL_H; y++)
        for (int x = 0; x < c.w; x++) {
            int shade;
            if (y < FLOOR_Y + 22) {
                shade = 4 + ((x + (y - FLOOR_Y) / 2) % 32 == 0 ? -2 : 0) +
                        ((y - FLOOR_Y) % 11 == 0 ? -1 : 0);
                c.set(x, y, sc(S_CONCRETE, shade + int(dither(x, y) * 0.7f) - 1));
            } else if (y < FLOOR_Y + 25) {
                c.set(x, y, sc(S_CONCRETE, y == FLOOR_Y + 22 ? 6 : 2));
            } else {
                shade = 1 + int((y - FLOOR_Y) / 40.0f + dither(x, y) * 0.8f);
                if (hash_noise(x, y, 2) > 0.93f) shade++;
                c.set(x, y, sc(S_STREET, shade));
            }
        }
    // Lane markings.
    for (int x = 20; x < c.w; x += 128)
        fill_rect(c, x, 214, 48, 3, sc(S_CONCRETE, 6));
}

void street_panels(const Palette &pal) {
    const std::string dir = "data/levels/street";
    // A: a shop with a neon sign and lit windows.
    {
        PanelSet p;
        facade(p.normal, 0, 256, 34, S_BRICK, 1);
        // A cornice along the roof and a drainpipe down the corner.
        fill_rect(p.normal, 0, 30, 256, 5, sc(S_CONCRETE, 4));
        fill_rect(p.normal, 0, 35, 256, 1, sc(S_CONCRETE, 1));
        fill_rect(p.normal, 246, 36, 4, FLOOR_Y - 36, sc(S_METAL, 2));
        fill_rect(p.normal, 247, 36, 1, FLOOR_Y - 36, sc(S_METAL, 4));
        window(p.normal, p.glow, 16, 60, 40, 30, true, 1);
        window(p.normal, p.glow, 200, 60, 40, 30, false, 2);
        fill_rect(p.normal, 70, 54, 116, 42, sc(S_NEAR, 0));
        neon_sign(p.neon, 80, 64, "DINER", 3);
        door(p.normal, 100, 108, 30, 44);
        window(p.normal, p.glow, 150, 112, 40, 30, true, 3);
        // A striped awning over the door and the shop window.
        for (int x = 94; x < 196; x++)
            for (int y = 100; y < 107; y++)
                p.normal.set(x, y, ((x - 94) / 6) % 2 ? sc(S_BRICK, 6) : sc(S_CONCRETE, 6));
        for (int x = 94; x < 196; x += 6)
            p.normal.set(x + 3, 107, sc(S_BRICK, 5));
        street_floor(p.normal);
        write_panel(dir, "panel_a", p, pal, true, true);
    }
    // B: an alley wall with a fire escape.
    {
        PanelSet p;
        facade(p.normal, 0, 120, 10, S_NEAR, 4);
        facade(p.normal, 136, 256, 30, S_BRICK, 5);
        for (int y = 10; y < FLOOR_Y; y++)
            for (int x = 120; x < 136; x++)
                p.normal.set(x, y, sc(S_SKY, 1 + (y % 3 == 0)));
        for (int k = 0; k < 3; k++) {
            int y = 40 + k * 34;
            fill_rect(p.normal, 150, y, 80, 3, sc(S_METAL, 3));
            for (int x = 150; x < 230; x += 6)
                fill_rect(p.normal, x, y - 12, 1, 12, sc(S_METAL, 2));
            draw_line(p.normal, 225, y, 195, y + 34, sc(S_METAL, 2));
        }
        window(p.normal, p.glow, 20, 40, 30, 24, true, 6);
        window(p.normal, p.glow, 70, 40, 30, 24, false, 7);
        window(p.normal, p.glow, 20, 90, 30, 24, false, 8);
        window(p.normal, p.glow, 70, 90, 30, 24, true, 9);
        street_floor(p.normal);
        write_panel(dir, "panel_b", p, pal, false, true);
    }
    // C: a bar with a flashing cocktail sign.
    {
        PanelSet p;
        facade(p.normal, 0, 256, 36, S_NEAR, 10);
        fill_rect(p.normal, 40, 60, 180, 30, sc(S_NEAR, 0));
        neon_sign(p.neon, 54, 68, "BAR 24", 3);
        for (int i = 0; i < 4; i++)
            window(p.normal, p.glow, 20 + i * 60, 104, 36, 30, i % 2 == 0, 11 + i);
        street_floor(p.normal);
        write_panel(dir, "panel_c", p, pal, true, true);
    }
    // End: the road breaks off over the canal. With "endhole" the floor ends
    // along the slanted edge x = z + 24 of the last panel.
    {
        PanelSet p;
        facade(p.normal, 0, 110, 44, S_BRICK, 14);
        window(p.normal, p.glow, 20, 70, 30, 26, true, 15);
        street_floor(p.normal);
        for (int y = FLOOR_Y; y < PANEL_H; y++)
            for (int x = y + 24; x < PANEL_W; x++) {
                int depth = x - (y + 24);
                p.normal.set(x, y,
                             depth < 2   ? sc(S_CONCRETE, 6)
                             : depth < 6 ? sc(S_CONCRETE, 1)
                                         : sc(S_SKY, (x + y) % 2));
            }
        // A barrier with a warning stripe before the drop.
        for (int x = 150; x < 240; x++)
            for (int y = 120; y < 130; y++)
                p.normal.set(x, y, ((x - y) / 6) % 2 ? sc(S_GOLD, 6) : sc(S_BRICK, 3));
        for (int x : {152, 236})
            fill_rect(p.normal, x, 130, 3, 22, sc(S_METAL, 2));
        write_panel(dir, "panel_end", p, pal, false, true);
    }
    // Front panel: a lamp post and a hydrant, far apart.
    {
        Canvas f(320, PANEL_H, 0);
        fill_rect(f, 40, 60, 5, 184, sc(S_METAL, 1));
        fill_rect(f, 41, 60, 2, 184, sc(S_METAL, 3));
        fill_rect(f, 30, 54, 26, 8, sc(S_METAL, 2));
        fill_ellipse(f, 43, 63, 9, 4, sc(S_WINDOW, 7));
        fill_rect(f, 236, 218, 14, 26, sc(S_BRICK, 4));
        fill_rect(f, 233, 214, 20, 6, sc(S_BRICK, 5));
        write_gif(dir + "/front.gif", f, pal);
    }
}

void street_background(const Palette &pal) {
    Canvas c(512, 150, 0);
    paint_sky(c, 0, 150, 0, 6);
    paint_stars(c, 90, 31);
    fill_ellipse(c, 400, 34, 14, 14, sc(S_WINDOW, 7));
    paint_skyline(c, 150, 40, 120, S_FAR, 32, true, 512);
    write_gif("data/levels/street/back.gif", c, pal);
}

void harbour_art(const Palette &pal) {
    const std::string dir = "data/levels/harbour";
    // Background: sunset sky with the far shore; the water band below it is
    // drawn by the engine from the water texture.
    {
        Canvas c(320, 100, 0);
        paint_sky(c, 0, 100, 1, 7);
        fill_ellipse(c, 160, 92, 26, 26, sc(S_GOLD, 7));
        paint_skyline(c, 100, 8, 40, S_FAR, 41, false, 320);
        // Cranes on the far shore.
        for (int k = 0; k < 3; k++) {
            int x = 30 + k * 110;
            draw_line(c, x, 99, x, 40, sc(S_FAR, 1));
            draw_line(c, x, 42, x + 40, 46, sc(S_FAR, 1));
            draw_line(c, x + 30, 46, x + 30, 62, sc(S_FAR, 2));
        }
        write_gif(dir + "/back.gif", c, pal);
    }
    // Water texture: rippling bands of sky reflections.
    {
        Canvas w(64, 60, 0);
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 64; x++) {
                float v =
                    std::sin((x + y * 0.5f) * 0.4f) * 0.5f + std::sin(x * 0.15f - y * 0.3f) * 0.5f;
                int s = 1 + int((v + 1) * 1.6f + y / 25.0f + dither(x, y) * 0.6f);
                // Glints of the low sun on the crests.
                w.set(x, y, v > 0.82f && y < 36 ? sc(S_GOLD, 6 + (x + y) % 2) : sc(S_WATER, s));
            }
        write_gif(dir + "/water.gif", w, pal);
    }
    // The deck of the ferry: railing, planks, bollards and a life ring.
    for (int k = 0; k < 2; k++) {
        PanelSet p(PANEL_W, ROCKING_PANEL_H);
        for (int y = FLOOR_Y - 4; y < ROCKING_PANEL_H; y++)
            for (int x = 0; x < PANEL_W; x++) {
                int plank = (y - FLOOR_Y + 4) / 9;
                int shade = 3 + (plank % 2) + int(dither(x, y) * 0.7f) -
                            ((x + plank * 37) % 64 == 0 ? 2 : 0);
                p.normal.set(x, y, sc(S_WOOD, shade));
            }
        for (int x = 0; x < PANEL_W; x++)
            p.normal.set(x, FLOOR_Y - 4, sc(S_WOOD, 6));
        // Railing along the water side.
        for (int x = 0; x < PANEL_W; x++) {
            p.normal.set(x, 118, sc(S_METAL, 5));
            p.normal.set(x, 119, sc(S_METAL, 3));
            p.normal.set(x, 133, sc(S_METAL, 3));
        }
        for (int x = 8; x < PANEL_W; x += 32)
            fill_rect(p.normal, x, 118, 3, FLOOR_Y - 122, sc(S_METAL, 2));
        if (k == 0) {
            fill_ellipse(p.normal, 120, 126, 10, 10, sc(S_BRICK, 6));
            fill_ellipse(p.normal, 120, 126, 5, 5, 0);
            // A lantern on the mast with its glow.
            fill_rect(p.normal, 200, 40, 3, 112, sc(S_METAL, 2));
            fill_ellipse(p.normal, 201, 38, 5, 6, sc(S_WINDOW, 7));
            glow_spot(p.glow, 201, 40, 30, 26, S_GLOW);
            // The sign stands on a board above the railing.
            fill_rect(p.normal, 14, 83, 73, 27, sc(S_NEAR, 0));
            fill_rect(p.normal, 14, 83, 73, 1, sc(S_METAL, 4));
            for (int x : {24, 74})
                fill_rect(p.normal, x, 110, 3, 8, sc(S_METAL, 2));
            neon_sign(p.neon, 20, 90, "FERRY", 2);
            write_panel(dir, "panel_a", p, pal, true, true);
        } else {
            for (int x : {40, 170}) {
                fill_rect(p.normal, x, 140, 14, 14, sc(S_METAL, 1));
                fill_rect(p.normal, x - 2, 138, 18, 4, sc(S_METAL, 3));
            }
            write_panel(dir, "panel_b", p, pal, false, false);
        }
    }
}

void shaft_art(const Palette &pal) {
    const std::string dir = "data/levels/lift";
    // Background: the shaft wall with girders, tiling vertically.
    {
        Canvas c(320, 240, 0);
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                c.set(x, y, sc(S_FAR, 1 + int(dither(x, y) + (x % 80 < 40 ? 1 : 0))));
        for (int y = 0; y < 240; y += 60) {
            fill_rect(c, 0, y, 320, 8, sc(S_METAL, 3));
            for (int x = 0; x < 320; x += 16)
                draw_line(c, x, y + 8, x + 16, y + 52, sc(S_METAL, 2));
            for (int x = 0; x < 320; x += 16)
                draw_line(c, x + 16, y + 8, x, y + 52, sc(S_METAL, 2));
        }
        // Work lights on the shaft wall; not in the middle, where they would
        // pass behind the timer's box as the shaft scrolls.
        for (int y = 20; y < 240; y += 60) {
            fill_rect(c, 100, y, 20, 10, sc(S_WINDOW, 6));
            fill_rect(c, 102, y + 2, 16, 6, sc(S_WINDOW, 7));
        }
        write_gif(dir + "/back.gif", c, pal);
    }
    // The lift platform: a grated floor, cables and a warning stripe.
    {
        PanelSet p(320);
        for (int y = FLOOR_Y - 6; y < PANEL_H; y++)
            for (int x = 0; x < 320; x++) {
                int shade = 3 + ((x / 4 + y / 4) % 2) - (y > 220 ? 1 : 0);
                p.normal.set(x, y, sc(S_METAL, shade));
            }
        for (int x = 0; x < 320; x++) {
            bool stripe = ((x + 0) / 10) % 2;
            for (int y = FLOOR_Y - 6; y < FLOOR_Y - 2; y++)
                p.normal.set(x, y, stripe ? sc(S_GOLD, 6) : sc(S_NEAR, 0));
        }
        for (int x : {20, 298}) {
            fill_rect(p.normal, x, 0, 3, FLOOR_Y - 6, sc(S_METAL, 2));
            fill_rect(p.normal, x + 1, 0, 1, FLOOR_Y - 6, sc(S_METAL, 5));
        }
        for (int x = 0; x < 320; x++) {
            p.normal.set(x, 100, sc(S_METAL, 4));
            p.normal.set(x, 101, sc(S_METAL, 2));
        }
        // Mesh walls of the cage at both sides, a control box and a lamp.
        for (int side = 0; side < 2; side++) {
            int x0 = side ? 300 : 0;
            for (int y = 30; y < FLOOR_Y - 6; y++)
                for (int x = x0; x < x0 + 20; x++)
                    if ((x + y) % 6 == 0 || (x - y + 600) % 6 == 0)
                        p.normal.set(x, y, sc(S_METAL, 2 + side));
            fill_rect(p.normal, x0, 28, 20, 3, sc(S_METAL, 5));
        }
        fill_rect(p.normal, 262, 70, 22, 30, sc(S_METAL, 1));
        fill_rect(p.normal, 264, 72, 18, 26, sc(S_METAL, 3));
        fill_rect(p.normal, 268, 76, 4, 4, sc(S_BRICK, 7));
        fill_rect(p.normal, 274, 76, 4, 4, sc(S_GREEN, 7));
        // The lamp hangs from the rail, clear of the status display: behind
        // the timer's box it would swallow the digits.
        fill_ellipse(p.normal, 90, 106, 10, 4, sc(S_WINDOW, 7));
        // The neon arrow pointing up, lit from its tip down, on a plate
        // bolted to the cage.
        fill_rect(p.normal, 128, 36, 65, 65, sc(S_METAL, 1));
        fill_rect(p.normal, 130, 38, 61, 61, sc(S_NEAR, 0));
        for (int bx : {131, 188})
            for (int by : {39, 96})
                p.normal.set(bx, by, sc(S_METAL, 5));
        float arrow[14] = {160, 40, 186, 70, 170, 70, 170, 96, 150, 96, 150, 70, 134, 70};
        Canvas shape(320, PANEL_H, 0);
        fill_polygon(shape, arrow, 7, 1);
        for (int y = 0; y < PANEL_H; y++)
            for (int x = 0; x < 320; x++)
                if (shape.get(x, y) &&
                    (!shape.get(x - 1, y) || !shape.get(x + 1, y) || !shape.get(x, y - 1) ||
                     !shape.get(x, y + 1) || !shape.get(x - 2, y) || !shape.get(x + 2, y)))
                    p.neon.set(x, y, uint8_t(NEON_FIRST + ((y - 40) / 4) % 8));
        write_panel(dir, "panel_a", p, pal, true, false);
    }
}

// The hall's back wall is a row of mirrors. The engine draws every
// fighter's reflection behind the panels, upright, with its feet at panel row
// 310 - z (row 150 for the back of the floor, row 78 for the front) and
// rising as he jumps: a reflection in a wall of glass standing at the floor's
// back edge. So the panes are the only see-through part of the wall, each
// with a glass layer over it, and the sign hangs on solid marble.
constexpr int PANE_TOP = 48, PANE_BOTTOM = 148; // rows of a pane, frame included

void mirror_pane(PanelSet &p, int x0, int x1) {
    for (int y = PANE_TOP; y < PANE_BOTTOM; y++)
        for (int x = x0; x < x1; x++) {
            bool frame = y < PANE_TOP + 2 || y >= PANE_BOTTOM - 2 || x < x0 + 2 || x >= x1 - 2;
            if (frame) {
                p.normal.set(x, y, sc(S_GOLD, y == PANE_TOP || x == x0 ? 6 : 4));
                continue;
            }
            p.normal.set(x, y, 0);
            // The glass: a faint tint everywhere and two bright streaks
            // slanting across it.
            int d = ((x - x0) + (y - PANE_TOP) / 2) % 48;
            int shade = d < 3 ? 3 : d > 10 && d < 12 ? 2 : 1;
            if (shade == 1 && dither(x, y) < 0.5f) shade = 0;
            p.glow.set(x, y, sc(S_GLOW, shade));
        }
}

void palace_art(const Palette &pal) {
    const std::string dir = "data/levels/palace";
    {
        // What the mirrors show behind the reflections: the dim depth of the
        // glass, a gradient by row only, so the slower background scroll
        // cannot be seen in it.
        Canvas c(320, 150, 0);
        for (int y = 0; y < 150; y++)
            for (int x = 0; x < 320; x++)
                c.set(x, y, sc(S_FAR, int(1.2f + 2.2f * std::sin(y * 0.021f) + dither(x, y))));
        write_gif(dir + "/back.gif", c, pal);
    }
    for (int k = 0; k < 2; k++) {
        PanelSet p;
        // Marble floor, tiled.
        for (int y = FLOOR_Y; y < PANEL_H; y++)
            for (int x = 0; x < PANEL_W; x++) {
                int tile = ((x / 32) + ((y - FLOOR_Y) / 16)) % 2;
                int shade =
                    3 + tile + int(dither(x, y) * 0.8f) + (hash_noise(x, y, 8) > 0.96f ? 1 : 0);
                p.normal.set(x, y, sc(S_STREET, shade));
            }
        // The wall: dark red marble with veins, a gold frieze under the
        // ceiling and a skirting along the floor.
        for (int y = 0; y < FLOOR_Y; y++)
            for (int x = 0; x < PANEL_W; x++) {
                int vein = hash_noise(x / 3, y / 5, 17 + k) > 0.9f ? 1 : 0;
                p.normal.set(x, y, sc(S_SKY, 1 + vein + int(dither(x, y) * 0.8f)));
            }
        fill_rect(p.normal, 0, 10, PANEL_W, 6, sc(S_GOLD, 3));
        fill_rect(p.normal, 0, PANE_TOP - 8, PANEL_W, 5, sc(S_GOLD, 5));
        fill_rect(p.normal, 0, PANE_TOP - 3, PANEL_W, 1, sc(S_GOLD, 2));
        fill_rect(p.normal, 0, FLOOR_Y - 4, PANEL_W, 4, sc(S_GOLD, 4));
        // Pillars between the mirrors.
        for (int x : {0, 128}) {
            for (int y = 16; y < FLOOR_Y - 4; y++)
                for (int i = 0; i < 24; i++)
                    p.normal.set(x + i, y, sc(S_NEAR, 2 + (i > 3) + (i > 9) - (i > 18) - (i > 21)));
            fill_rect(p.normal, x, 16, 24, 6, sc(S_GOLD, 5));
            fill_rect(p.normal, x, FLOOR_Y - 10, 24, 6, sc(S_GOLD, 4));
        }
        mirror_pane(p, 152, 256);
        if (k == 0) {
            // The sign, on a board on the marble between two pillars.
            fill_rect(p.normal, 34, 62, 84, 40, sc(S_NEAR, 0));
            fill_rect(p.normal, 34, 62, 84, 1, sc(S_GOLD, 5));
            fill_rect(p.normal, 34, 101, 84, 1, sc(S_GOLD, 3));
            neon_sign(p.neon, 42, 72, "KING", 3);
            glow_spot(p.glow, 76, 118, 44, 22, S_GLOW);
            write_panel(dir, "panel_a", p, pal, true, true);
        } else {
            mirror_pane(p, 24, 128);
            write_panel(dir, "panel_b", p, pal, false, true);
        }
    }
}

} // namespace

void generate_levels_art() {
    Palette night = scenery_palette(night_colours());
    street_background(night);
    street_panels(night);
    harbour_art(scenery_palette(dusk_colours()));
    shaft_art(scenery_palette(steel_colours()));
    palace_art(scenery_palette(palace_colours()));
}
