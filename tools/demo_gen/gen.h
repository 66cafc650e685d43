// The demo content generator: shared pixel canvas, palette plan and the
// writers for GIF, WAV and PNG. Every picture, sound and tune of the demo
// game is drawn or synthesised by the modules of tools/demo_gen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// ---- palette plan -------------------------------------------------------
// 0 transparent (black), 1 outline, then 25 five-shade ramps for sprites
// (2..126), 127 white. Entries 128..255 belong to backgrounds and panels,
// 128..135 being the neon range the level scene cycles.
constexpr int OUTLINE = 1;
constexpr int WHITE = 127;
constexpr int NEON_FIRST = 128;
constexpr int SCENERY_FIRST = 136;

enum SpriteRamp {
    R_GREY,
    R_SKIN_LIGHT,
    R_SKIN_TAN,
    R_SKIN_DARK,
    R_HAIR_BLACK,
    R_HAIR_BLOND,
    R_HAIR_RED,
    R_RED,
    R_BLUE,
    R_GREEN,
    R_GOLD,
    R_PURPLE,
    R_ORANGE,
    R_LEATHER,
    R_DENIM,
    R_CLOTH_WHITE,
    R_TEAL,
    R_PINK,
    R_STEEL,
    R_OLIVE,
    R_CRIMSON,
    R_CYAN,
    R_FIRE,
    R_WOOD,
    R_LIME,
    SPRITE_RAMPS
};
constexpr int ramp_index(int ramp, int shade) {
    return 2 + ramp * 5 + shade;
} // shade 0 dark..4 light

struct Rgb {
    uint8_t r, g, b;
};
using Palette = std::vector<Rgb>; // always 256 entries

Palette sprite_palette(); // entries 0..127 filled, the rest black
void put_scenery_ramp(Palette &pal, int ramp, Rgb dark, Rgb light); // 15 ramps of 8 at 136..255
constexpr int scenery_index(int ramp, int shade) {
    return SCENERY_FIRST + ramp * 8 + shade;
} // shade 0..7
void put_neon(Palette &pal, Rgb a, Rgb b); // 128..135: a ramp from a to b and back

// ---- canvas -------------------------------------------------------------
struct Canvas {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Canvas() = default;
    Canvas(int w_, int h_, uint8_t fill = 0) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
    uint8_t get(int x, int y) const {
        return (x >= 0 && y >= 0 && x < w && y < h) ? px[size_t(y) * w + x] : 0;
    }
    void set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
    }
};

void fill_rect(Canvas &c, int x, int y, int w, int h, uint8_t colour);
void fill_ellipse(Canvas &c, float cx, float cy, float rx, float ry, uint8_t colour);
void draw_line(Canvas &c, int x0, int y0, int x1, int y1, uint8_t colour);
void fill_polygon(Canvas &c, const float *xy, int points, uint8_t colour);
void blit(Canvas &dst, const Canvas &src, int x, int y, bool transparent_zero = true);
void outline_shape(Canvas &c, uint8_t outline); // rings every opaque region with outline pixels
// Ordered-dither threshold for pixel (x, y), 0..1.
float dither(int x, int y);
// Deterministic noise 0..1 from integer coordinates and a seed.
float hash_noise(int x, int y, int seed);

// ---- writers ------------------------------------------------------------
struct GifFrame {
    Canvas image;
    int delay_cs = 10;    // hundredths of a second
    int transparent = -1; // colour index or -1
    bool interlaced = false;
    int left = 0, top = 0; // placement on the logical screen
};
void write_gif(const std::string &path, const Canvas &image, const Palette &pal);
void write_animated_gif(const std::string &path, int width, int height,
                        const std::vector<GifFrame> &frames, const Palette &pal);
void write_wav16(const std::string &path, const std::vector<int16_t> &samples, int rate);
void write_png(const std::string &path, const Canvas &image, const Palette &pal);
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes);

// ---- output -------------------------------------------------------------
// All generated files go below this directory (created on demand).
extern std::string out_root;
std::string out_path(const std::string &relative); // creates parent directories
void gen_fail(const char *format, ...);            // prints and exits 1

// ---- the parts of the game ---------------------------------------------
void generate_palette_file();
void generate_fonts();
void generate_standard_sprites();
void generate_menu_backgrounds();
void generate_characters(); // heroes, enemies, boss, passer-by; adds to the contact sheet
void generate_objects();    // projectiles, effects, items, obstacles
void generate_levels_art(); // backgrounds, panels, front panels, water
void generate_scenes_art(); // animated GIFs of the scenes
void generate_sounds();
void generate_music();

// Draws item pictures for the scenes: 0 food, 1 money, 2 clock, 3 heart,
// 4 crate, 5 barrel, standing on (x, y).
void draw_item_picture(Canvas &c, int which, float x, float y);

// Letters text into a picture with the font's glyphs at a pixel scale.
void letter_text(Canvas &c, int x, int y, const char *text, int scale, uint8_t face, uint8_t shade);
// The width of such lettering in pixels, from its first lit column to its last
// possible one (no gap after the last letter).
int letter_width(const char *text, int scale);

// Contact sheet: every model frame is registered here and laid out at the end.
void sheet_add(const std::string &model, const Canvas &frame);
// only: one model's frames alone; scale: pixel zoom.
void sheet_write(const std::string &path, const std::string &only = "", int scale = 1);
