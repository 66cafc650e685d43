// Scenery painting helpers shared by the level art, the menu pictures and the
// scene animations: sky gradients, skylines, windows, street floors, neon.
#pragma once
#include "gen.h"

// The scenery ramps of every background palette (entries 136..255, 8 shades).
enum SceneryRamp {
    S_SKY,
    S_FAR,
    S_NEAR,
    S_WINDOW,
    S_STREET,
    S_BRICK,
    S_NEONPINK,
    S_NEONCYAN,
    S_GREEN,
    S_WOOD,
    S_METAL,
    S_WATER,
    S_GLOW,
    S_CONCRETE,
    S_GOLD,
    SCENERY_RAMPS
};

struct SceneryColours {
    Rgb dark[SCENERY_RAMPS];
    Rgb light[SCENERY_RAMPS];
    Rgb neon_a, neon_b;
};
SceneryColours night_colours();
SceneryColours dusk_colours();
SceneryColours steel_colours();
SceneryColours palace_colours();
Palette scenery_palette(const SceneryColours &c); // sprite ramps 0..127 and these

inline uint8_t sc(int ramp, int shade) {
    return uint8_t(scenery_index(ramp, shade < 0 ? 0 : shade > 7 ? 7 : shade));
}

void paint_sky(Canvas &c, int y0, int y1, int top_shade, int bottom_shade, int ramp = S_SKY);
void paint_stars(Canvas &c, int y1, int seed);
void paint_skyline(Canvas &c, int base_y, int min_h, int max_h, int ramp, int seed, bool windows,
                   int period);
void paint_building(Canvas &c, int x, int y, int w, int h, int ramp, int seed, bool lit);
void paint_floor(Canvas &c, int y0, int y1, int ramp, int tile, int offset);
void neon_sign(Canvas &neon, int x, int y, const char *text, int scale);
void glow_spot(Canvas &c, float cx, float cy, float rx, float ry, int ramp);

// The logo: the engine's name centred at scale 5, and "ENGINE" centred under
// it (with `engine`). The first `letters` letters are drawn in their final
// places; logo_letter_x gives the left edge of letter k.
constexpr int LOGO_SCALE = 5, LOGO_Y = 96;
void logo_lettering(Canvas &c, int letters, bool engine);
int logo_letter_x(int k);
