// The files the engine loads by fixed name besides fonts, sounds and music:
// the sprite palette, the shadows, the arrow, the hole, and the logo, title,
// menu and player-select pictures.
#include "figure.h"
#include "scenery.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void generate_palette_file() {
    // The full 768-byte table; the engine takes the first 128 entries.
    Palette pal = sprite_palette();
    std::vector<uint8_t> bytes;
    for (const Rgb &c : pal)
        bytes.insert(bytes.end(), {c.r, c.g, c.b});
    write_bytes("data/pal.act", bytes);
}

void generate_standard_sprites() {
    Palette pal = sprite_palette();
    // Shadows: ellipses sized to their hot spots, darker in the middle.
    const int hot[6][2] = {{9, 3}, {14, 5}, {19, 6}, {24, 8}, {29, 9}, {34, 11}};
    for (int i = 0; i < 6; i++) {
        int rx = hot[i][0], ry = hot[i][1];
        Canvas c(2 * rx + 1, 2 * ry + 1, 0);
        fill_ellipse(c, rx + 0.5f, ry + 0.5f, rx + 0.5f, ry + 0.5f, uint8_t(ramp_index(R_GREY, 3)));
        fill_ellipse(c, rx + 0.5f, ry + 0.5f, rx * 0.7f, ry * 0.7f, uint8_t(ramp_index(R_GREY, 2)));
        write_gif("data/sprites/shadow" + std::to_string(i + 1) + ".gif", c, pal);
    }
    // The go-on arrow: a gold chevron with "GO".
    {
        Canvas c(40, 24, 0);
        float pts[14] = {2, 7, 22, 7, 22, 1, 37, 12, 22, 23, 22, 17, 2, 17};
        fill_polygon(c, pts, 7, uint8_t(ramp_index(R_GOLD, 3)));
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                if (c.get(x, y) && y > 12) c.set(x, y, uint8_t(ramp_index(R_GOLD, 2)));
        letter_text(c, 6, 9, "GO", 1, uint8_t(ramp_index(R_CRIMSON, 1)),
                    uint8_t(ramp_index(R_CRIMSON, 1)));
        outline_shape(c, OUTLINE);
        write_gif("data/sprites/arrow.gif", c, pal);
    }
    // The hole: drawn at the floor's depth 195 downwards; its outline is the
    // slanted band in which an entity falls: at row r it covers columns
    // 11 - r/4 to 200 + 2r.
    {
        Canvas c(292, 45, 0);
        for (int r = 0; r < 45; r++) {
            int x0 = 11 - r / 4, x1 = 200 + 2 * r;
            for (int x = x0; x <= x1; x++) {
                uint8_t col = OUTLINE;
                if (r < 3)
                    col = uint8_t(ramp_index(R_LEATHER, 1 - r / 2 < 0 ? 0 : 1 - r / 2));
                else if (x < x0 + 3)
                    col = uint8_t(ramp_index(R_GREY, 0));
                else if (r < 12 && hash_noise(x, r, 3) > 0.8f)
                    col = uint8_t(ramp_index(R_HAIR_BLACK, 1));
                c.set(x, r, col);
            }
        }
        write_gif("data/sprites/hole.gif", c, pal);
    }
}

namespace {

void title_lettering(Canvas &c, int y) {
    // Big letters with a highlight band and a dark offset shadow.
    const char *line1 = "NEON";
    const char *line2 = "KNUCKLES";
    int s1 = 6, s2 = 4;
    int x1 = (320 - letter_width(line1, s1)) / 2, x2 = (320 - letter_width(line2, s2)) / 2;
    letter_text(c, x1 + 3, y + 3, line1, s1, OUTLINE, OUTLINE);
    letter_text(c, x1, y, line1, s1, sc(S_NEONPINK, 7), sc(S_NEONPINK, 4));
    letter_text(c, x2 + 2, y + 48, line2, s2, OUTLINE, OUTLINE);
    letter_text(c, x2, y + 45, line2, s2, sc(S_GOLD, 7), sc(S_GOLD, 4));
}

Canvas city_backdrop(int seed, float moon_x = 258, float moon_y = 40) {
    Canvas c(320, 240, 0);
    paint_sky(c, 0, 170, 0, 5);
    paint_stars(c, 110, seed);
    fill_ellipse(c, moon_x, moon_y, 16, 16, sc(S_WINDOW, 7));
    fill_ellipse(c, moon_x + 6, moon_y - 4, 13, 13, sc(S_SKY, 1));
    paint_skyline(c, 175, 30, 90, S_FAR, seed + 1, true, 0);
    paint_skyline(c, 200, 20, 60, S_NEAR, seed + 2, true, 0);
    paint_floor(c, 200, 240, S_STREET, 28, 0);
    return c;
}

} // namespace

int logo_letter_x(int k) {
    return (320 - letter_width("SCRAPWICK", LOGO_SCALE)) / 2 + k * 6 * LOGO_SCALE;
}

void logo_lettering(Canvas &c, int letters, bool engine) {
    const char *word = "SCRAPWICK";
    char part[10] = {};
    std::memcpy(part, word, size_t(std::clamp(letters, 0, 9)));
    int x = logo_letter_x(0);
    letter_text(c, x + 3, LOGO_Y + 3, part, LOGO_SCALE, OUTLINE, OUTLINE);
    letter_text(c, x, LOGO_Y, part, LOGO_SCALE, sc(S_METAL, 7), sc(S_METAL, 4));
    if (!engine) return;
    const char *below = "ENGINE";
    letter_text(c, (320 - letter_width(below, 3)) / 2, LOGO_Y + 7 * LOGO_SCALE + 18, below, 3,
                sc(S_NEONCYAN, 6), sc(S_NEONCYAN, 4));
}

void generate_menu_backgrounds() {
    Palette pal = scenery_palette(night_colours());
    // Logo: the engine's name on black with a steel sheen; the logo scene
    // ends on the same picture.
    {
        Canvas c(320, 240, 0);
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                c.set(x, y,
                      sc(S_SKY, int(2.0f * (1 - std::fabs(y - 120) / 120.0f) + dither(x, y))));
        logo_lettering(c, 9, true);
        write_gif("data/bgs/logo.gif", c, pal);
    }
    // Title: the city at night with the game's name; the engine prints
    // "PRESS START" at y 160.
    {
        Canvas c = city_backdrop(11);
        title_lettering(c, 30);
        write_gif("data/bgs/title.gif", c, pal);
    }
    // Menu: the name small at the top and a dark plate under every menu and
    // option screen (their texts run from x 60 to about 300, y 90 to 220).
    {
        Canvas c = city_backdrop(11, 286, 60);
        const char *name = "NEON KNUCKLES";
        int x = (320 - letter_width(name, 3)) / 2;
        letter_text(c, x + 2, 14 + 2, name, 3, OUTLINE, OUTLINE);
        letter_text(c, x, 14, name, 3, sc(S_NEONPINK, 7), sc(S_GOLD, 6));
        for (int y = 82; y < 234; y++)
            for (int x0 = 46; x0 < 306; x0++) {
                bool edge = y == 82 || y == 233 || x0 == 46 || x0 == 305;
                if (edge)
                    c.set(x0, y, sc(S_NEONCYAN, 5));
                else if (y == 83 || x0 == 47)
                    c.set(x0, y, sc(S_NEONCYAN, 2));
                else
                    c.set(x0, y, sc(S_SKY, dither(x0, y) < 0.25f ? 1 : 0));
            }
        write_gif("data/bgs/titleb.gif", c, pal);
    }
    // Player select: two spotlit platforms at the heroes' places.
    {
        Canvas c(320, 240, 0);
        paint_sky(c, 0, 240, 0, 3);
        paint_skyline(c, 190, 40, 120, S_FAR, 23, true, 0);
        for (int y = 190; y < 240; y++)
            for (int x = 0; x < 320; x++)
                c.set(x, y, sc(S_STREET, 1 + int(dither(x, y) + (y - 190) / 25.0f)));
        const int spots[2] = {83, 238};
        for (int px : spots) {
            // A soft cone of light: solid in its core, thinning to a screen-door
            // pattern at its edges.
            for (int y = 40; y < 232; y++) {
                float half = 10 + (y - 40) * 0.2f;
                for (int x = int(px - half); x <= int(px + half); x++) {
                    float edge = std::fabs(x - px) / half;
                    float density = 0.75f - edge * 0.6f;
                    if (dither(x, y) < density)
                        c.set(x, y, sc(S_GLOW, 2 + int((1 - edge) * 2.5f) + (y - 40) / 96));
                }
            }
            fill_ellipse(c, px, 229, 40, 8, sc(S_METAL, 2));
            fill_ellipse(c, px, 228, 36, 6, sc(S_METAL, 4));
            fill_ellipse(c, px, 228, 24, 4, sc(S_METAL, 5));
        }
        const char *heading = "CHOOSE YOUR FIGHTER";
        int x = (320 - letter_width(heading, 2)) / 2;
        letter_text(c, x + 2, 14 + 2, heading, 2, OUTLINE, OUTLINE);
        letter_text(c, x, 14, heading, 2, sc(S_GOLD, 7), sc(S_GOLD, 5));
        write_gif("data/bgs/select.gif", c, pal);
    }
}
