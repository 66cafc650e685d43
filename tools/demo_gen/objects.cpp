// Projectiles, effects, items and obstacles of the demo game, drawn from
// shaded primitives.
#include "animator.h"

#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

// Wraps a plain drawing function as a model's artist. The lambda copies draw because it is called
// after this function has returned. The measuring comes after the drawing, since it works on what
// is then on the canvas. gx and gy give the ground point inside the w by h canvas; the drawing
// functions place everything relative to the point they are handed.
ModelArt object_art(const std::string &name, int w, int h, int gx, int gy,
                    std::function<void(Canvas &, int variant, float gx, float gy)> draw) {
    ModelArt art;
    art.name = name;
    art.width = w;
    art.height = h;
    art.ground_x = gx;
    art.ground_y = gy;
    art.artist = [draw](Canvas &c, const FramePlan &plan, float x, float y) {
        draw(c, plan.variant, x, y);
        return measure_canvas(c);
    };
    return art;
}

// The defaults describe a harmless frame with a body, as items and standing obstacles use it.
// Projectiles and effects pass false for body, which means spelling out strike, damage and power
// before it.
FramePlan object_frame(int variant, int strike = HIT_NONE, int damage = 0, int power = 0,
                       bool body = true, int kind = 0) {
    FramePlan f;
    f.kind = kind;
    f.variant = variant;
    f.strike = strike;
    f.damage = damage;
    f.power = power;
    f.body = body;
    f.full_box = true;
    return f;
}

AnimPlan one_anim(const char *name, int delay, int loop, std::vector<FramePlan> frames) {
    AnimPlan a;
    a.name = name;
    a.delay = delay;
    a.loop = loop;
    a.frames = std::move(frames);
    return a;
}

// v turns the knife by 45 degrees a step. Its pivot lies 10 pixels below the ground point, which
// for the model's ground line of 2 is row 12, the middle of the 24-pixel canvas. Blade and grip
// meet 2 pixels behind the pivot.
void draw_knife(Canvas &c, int v, float gx, float gy) {
    // Spinning in flight: four angles.
    float a = v * PI / 4;
    float ca = std::cos(a), sa = std::sin(a);
    Capsule blade = {gx - ca * 2, gy + 10 - sa * 2, gx + ca * 9, gy + 10 + sa * 9, 2.0f,
                     0.6f,        R_STEEL};
    Capsule grip = {gx - ca * 2, gy + 10 - sa * 2, gx - ca * 8, gy + 10 - sa * 8, 1.8f,
                    1.8f,        R_LEATHER};
    draw_part(c, &grip, 1);
    draw_part(c, &blade, 1);
}

// The bolt flies 44 pixels above the ground point. The trail's right end stays at gx + 2 while its
// left end moves from gx - 18 to gx - 20 as v goes from 0 to 1. With the ground point at x 20 that
// reaches the canvas edge, so a larger v would need a wider canvas.
void draw_shot(Canvas &c, int v, float gx, float gy) {
    float y = gy - 44;
    fill_ellipse(c, gx - 8 - v, y, 10 + v, 1.5f, uint8_t(ramp_index(R_FIRE, 1)));
    draw_ball(c, gx, y, 4, 2.5f, R_FIRE);
    c.set(int(gx) + 1, int(y) - 1, WHITE);
}

// Eight vertices alternate between radius 8 and 3, giving four points; the second frame is turned
// by 22.5 degrees.
void draw_star(Canvas &c, int v, float gx, float gy) {
    float cy = gy - 8;
    float pts[16];
    for (int i = 0; i < 8; i++) {
        float a = i * PI / 4 + v * PI / 8;
        float r = i % 2 ? 3.0f : 8.0f;
        pts[2 * i] = gx + std::cos(a) * r;
        pts[2 * i + 1] = cy + std::sin(a) * r;
    }
    // Drawn on an empty layer of its own, so that a non-zero pixel means "part of the star" for
    // the shading below, and the outline follows only this shape. The outline comes last, before
    // the layer is copied over.
    Canvas layer(c.w, c.h, 0);
    fill_polygon(layer, pts, 8, uint8_t(ramp_index(R_STEEL, 3)));
    for (int y = 0; y < layer.h; y++)
        for (int x = 0; x < layer.w; x++)
            if (layer.get(x, y) && (x + y) % 3 == 0 && x > gx)
                layer.set(x, y, uint8_t(ramp_index(R_STEEL, 4)));
    fill_ellipse(layer, gx, cy, 1.6f, 1.6f, uint8_t(ramp_index(R_STEEL, 0)));
    outline_shape(layer, OUTLINE);
    blit(c, layer, 0, 0);
}

// Six points whose reach grows from 6 to 11 to 16 pixels. With the ground at row 32 the centre is
// row 16, so the third frame just fills the space up to the top edge; a fourth would be cut off.
// That third frame also uses darker colours, so the flash dies down as it spreads.
void draw_flash(Canvas &c, int v, float gx, float gy) {
    float cy = gy - 16;
    float r = 6 + v * 5;
    int ramp = R_FIRE;
    float pts[24];
    for (int i = 0; i < 12; i++) {
        float a = i * PI / 6 + v * 0.3f;
        float rr = i % 2 ? r * 0.45f : r;
        pts[2 * i] = gx + std::cos(a) * rr;
        pts[2 * i + 1] = cy + std::sin(a) * rr;
    }
    fill_polygon(c, pts, 12, uint8_t(ramp_index(ramp, v == 2 ? 1 : 3)));
    fill_ellipse(c, gx, cy, r * 0.35f, r * 0.35f, v == 2 ? uint8_t(ramp_index(ramp, 3)) : WHITE);
}

void draw_steam(Canvas &c, int v, float gx, float gy) {
    // A puff of overlapping soft balls that grows and thins; light greys, as
    // the steam is drawn brightening what is behind it.
    float r = 5 + v * 2.2f;
    // Four balls are stacked upwards, each 12% of r smaller than the one below. They sway sideways
    // with k and v, and the whole puff rises 2 pixels a frame while r grows from 5 to 13.8.
    for (int k = 0; k < 4; k++) {
        float ox = std::sin(k * 2.1f + v * 0.7f) * r * 0.7f, oy = -k * r * 0.45f - v * 2;
        float cy = gy - 22 + oy, cx = gx + ox, rr = r * (1.0f - k * 0.12f);
        for (int y = int(cy - rr); y <= int(cy + rr); y++)
            for (int x = int(cx - rr); x <= int(cx + rr); x++) {
                float dx = (x - cx) / rr, dy = (y - cy) / rr;
                float d = dx * dx + dy * dy;
                // Skips everything on or beyond the rim, as the loops cover the ball's whole
                // bounding square.
                if (d >= 1) continue;
                // Thinner towards the rim and as the puff ages.
                if (dither(x, y) > (1 - d) * 1.6f - v * 0.18f) continue;
                int shade = d < 0.3f && dy < 0 ? 3 : 2;
                // Where balls overlap, the higher palette index wins, so a later ball's darker rim
                // does not cut into an earlier ball's highlight. This needs the grey ramp's
                // indices to rise with the shade.
                if (c.get(x, y) < ramp_index(R_GREY, shade))
                    c.set(x, y, uint8_t(ramp_index(R_GREY, shade)));
            }
    }
}

// The variant is ignored. The slats are 3 pixels wide and placed every 4, so a column of the dark
// plate shows between neighbours.
void draw_vent(Canvas &c, int, float gx, float gy) {
    fill_rect(c, int(gx) - 14, int(gy) - 5, 28, 6, OUTLINE);
    for (int i = 0; i < 6; i++)
        fill_rect(c, int(gx) - 12 + i * 4, int(gy) - 4, 3, 4,
                  uint8_t(ramp_index(R_STEEL, 1 + (i % 2))));
}

void draw_food(Canvas &c, int v, float gx, float gy) {
    // A roast on a plate.
    fill_ellipse(c, gx, gy - 3, 15, 4, OUTLINE);
    // One pixel smaller each way than the dark ellipse under it, which leaves that one showing as
    // the plate's outline.
    fill_ellipse(c, gx, gy - 3, 14, 3, uint8_t(ramp_index(R_CLOTH_WHITE, 3)));
    draw_ball(c, gx - 2, gy - 10, 10, 7, R_WOOD);
    Capsule bone = {gx + 6, gy - 12, gx + 13, gy - 17, 1.8f, 1.8f, R_CLOTH_WHITE};
    draw_part(c, &bone, 1);
    draw_ball(c, gx + 14, gy - 18, 2.2f, 2.2f, R_CLOTH_WHITE);
    if (v) c.set(int(gx) - 6, int(gy) - 14, WHITE);
}

// A non-zero v adds two white pixels for the glint. They are set last so that no other part covers
// them.
void draw_money(Canvas &c, int v, float gx, float gy) {
    // A bag of coins with a tied neck.
    draw_ball(c, gx, gy - 9, 9, 8, R_GOLD);
    Capsule neck = {gx - 3, gy - 17, gx + 3, gy - 17, 2, 2, R_GOLD};
    draw_part(c, &neck, 1);
    fill_rect(c, int(gx) - 2, int(gy) - 12, 4, 6, uint8_t(ramp_index(R_GOLD, 0)));
    c.set(int(gx) - 1, int(gy) - 11, uint8_t(ramp_index(R_GOLD, 4)));
    if (v) {
        c.set(int(gx) - 5, int(gy) - 13, WHITE);
        c.set(int(gx) - 4, int(gy) - 12, WHITE);
    }
}

void draw_clock(Canvas &c, int v, float gx, float gy) {
    draw_ball(c, gx, gy - 10, 9, 9, R_CYAN);
    fill_ellipse(c, gx, gy - 10, 6, 6, uint8_t(ramp_index(R_CLOTH_WHITE, 4)));
    draw_line(c, int(gx), int(gy) - 10, int(gx), int(gy) - 15, OUTLINE);
    // Rows count downwards, so growing angles turn the hand clockwise: v 0 points right, 1 down, 2
    // left and 3 up, where it lies over the longer fixed hand.
    float a = v * PI / 2;
    draw_line(c, int(gx), int(gy) - 10, int(gx + std::cos(a) * 4), int(gy - 10 + std::sin(a) * 4),
              OUTLINE);
    fill_rect(c, int(gx) - 2, int(gy) - 21, 4, 2, uint8_t(ramp_index(R_CYAN, 1)));
}

void draw_oneup(Canvas &c, int v, float gx, float gy) {
    // A small red heart badge with a shine.
    Canvas layer(c.w, c.h, 0);
    fill_ellipse(layer, gx - 4, gy - 13, 5, 5, uint8_t(ramp_index(R_RED, 2)));
    fill_ellipse(layer, gx + 4, gy - 13, 5, 5, uint8_t(ramp_index(R_RED, 2)));
    float tri[6] = {gx - 9, gy - 12, gx + 9, gy - 12, gx, gy - 2};
    fill_polygon(layer, tri, 3, uint8_t(ramp_index(R_RED, 2)));
    // Recolours the flat heart as if lit from the upper left. At (gx - 5, gy - 15) l is -0.4 - 0.3
    // = -0.7, the brightest shade; at the lower tip (gx, gy - 2) it is 1.0, the darkest used. The
    // shine has to be drawn after this loop, which would otherwise paint over it.
    for (int y = 0; y < layer.h; y++)
        for (int x = 0; x < layer.w; x++)
            if (layer.get(x, y)) {
                float l = (x - gx) * 0.08f + (y - gy + 12) * 0.1f;
                layer.set(x, y,
                          uint8_t(ramp_index(R_RED, l < -0.4f  ? 4
                                                    : l < 0.2f ? 3
                                                    : l < 0.7f ? 2
                                                               : 1)));
            }
    fill_ellipse(layer, gx - 5, gy - 15, 1.5f, 1.5f, v ? WHITE : uint8_t(ramp_index(R_RED, 4)));
    outline_shape(layer, OUTLINE);
    blit(c, layer, 0, 0);
}

// Variant 0 is the standing crate; other values show it broken, with v turning the planks further
// from frame to frame.
void draw_crate(Canvas &c, int v, float gx, float gy) {
    if (v == 0) {
        // Tall enough (40) that a standing punch lands on its upper planks,
        // above the height of anyone lying on the ground.
        int x0 = int(gx) - 16, y0 = int(gy) - 40;
        fill_rect(c, x0 - 1, y0 - 1, 34, 42, OUTLINE);
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 32; x++) {
                int plank = y / 6;
                // Boards are 6 rows high and alternate between shades 3 and 2; the right edge is
                // one darker and the top two rows one lighter. At x 30, y 8 this gives 2 + 0 - 1 =
                // 1, and a noise speck can lower it to 0.
                int shade = 2 + ((plank % 2) ? 0 : 1) - (x > 26 ? 1 : 0) + (y < 2 ? 1 : 0);
                if (hash_noise(x, y, 7) > 0.92f) shade--;
                c.set(x0 + x, y0 + y, uint8_t(ramp_index(R_WOOD, std::clamp(shade, 0, 4))));
            }
        draw_line(c, x0, y0, x0 + 31, y0 + 39, uint8_t(ramp_index(R_WOOD, 0)));
        draw_line(c, x0 + 31, y0, x0, y0 + 39, uint8_t(ramp_index(R_WOOD, 0)));
        // Painted after the diagonal braces, so their upper ends disappear under the lid's edge.
        fill_rect(c, x0, y0, 32, 2, uint8_t(ramp_index(R_WOOD, 4)));
    } else {
        // Broken: planks flying apart.
        for (int k = 0; k < 5; k++) {
            // Five planks start 7 pixels apart, every other one 10 pixels higher. Adding v turns
            // them all by one radian between the two frames.
            float a = k * 1.3f + v;
            float px = gx - 14 + k * 7, py = gy - 14 - (k % 2) * 10;
            Capsule p = {px, py, px + std::cos(a) * 10, py + std::sin(a) * 10, 2.2f, 2.2f, R_WOOD};
            draw_part(c, &p, 1);
        }
    }
}

// The extra ramp argument lets one drawing serve several colours, so callers that need the
// four-argument form wrap it in a lambda. All non-zero variants give the same two pieces, which is
// why the fall animations have one frame.
void draw_barrel(Canvas &c, int v, float gx, float gy, int ramp) {
    if (v == 0) {
        Capsule body = {gx, gy - 30, gx, gy - 8, 12, 12, ramp};
        draw_part(c, &body, 1);
        for (int y : {int(gy) - 28, int(gy) - 10})
            fill_rect(c, int(gx) - 12, y, 25, 2, uint8_t(ramp_index(R_STEEL, 1)));
        fill_ellipse(c, gx, gy - 38, 10, 2.5f, uint8_t(ramp_index(ramp, 0)));
    } else {
        Capsule a = {gx - 10, gy - 12, gx - 2, gy - 26, 5, 4, ramp};
        Capsule b = {gx + 4, gy - 8, gx + 14, gy - 18, 5, 4, ramp};
        draw_part(c, &a, 1);
        draw_part(c, &b, 1);
    }
}

// Writes one model per object. The variant numbers given to object_frame must match what the
// paired drawing function understands, and a larger drawing needs a larger canvas and ground point
// here.
void write_objects() {
    // Projectiles: the whole drawing is the attack box. They have no body
    // box: a player walking into an enemy-type body that flies level would
    // grab it.
    write_model_frames(
        object_art("knife", 32, 24, 16, 2, draw_knife),
        {one_anim("idle", 4, 1,
                  {object_frame(0, HIT_BODY, 8, 0, false), object_frame(1, HIT_BODY, 8, 0, false),
                   object_frame(2, HIT_BODY, 8, 0, false),
                   object_frame(3, HIT_BODY, 8, 0, false)})});
    // The ground line is at row 52 of 56 so that the bolt, 44 pixels above it, lands at row 8 of
    // the canvas.
    write_model_frames(object_art("shot", 40, 56, 20, 52, draw_shot),
                       {one_anim("idle", 5, 1,
                                 {object_frame(0, HIT_BODY, 10, 1, false, 1),
                                  object_frame(1, HIT_BODY, 10, 1, false, 1)})});
    write_model_frames(object_art("star", 24, 24, 12, 20, draw_star),
                       {one_anim("idle", 3, 1,
                                 {object_frame(0, HIT_BODY, 6, 0, false),
                                  object_frame(1, HIT_BODY, 6, 0, false)})});
    // Effects without bodies.
    write_model_frames(object_art("flash", 40, 36, 20, 32, draw_flash),
                       {one_anim("idle", 3, 0,
                                 {object_frame(0, 0, 0, 0, false), object_frame(1, 0, 0, 0, false),
                                  object_frame(2, 0, 0, 0, false)})});
    std::vector<FramePlan> puff;
    // The five variants are the ages draw_steam expects: at v 4 the threshold halfway out (d 0.5)
    // has dropped from 0.8 to 0.08, so little of the rim remains.
    for (int i = 0; i < 5; i++)
        puff.push_back(object_frame(i, 0, 0, 0, false));
    write_model_frames(object_art("steam", 48, 64, 24, 62, draw_steam),
                       {one_anim("idle", 12, 0, puff)});
    write_model_frames(object_art("vent", 32, 10, 16, 8, draw_vent),
                       {one_anim("idle", 100, 1, {object_frame(0, 0, 0, 0, false)})});
    // Items glint now and then.
    auto glint = [](int delay) {
        // The plain picture holds for the given delay and the lit one for 8, so food and money
        // glint once in 88 and oneup once in 68.
        FramePlan a = object_frame(0), b = object_frame(1);
        a.delay = delay;
        b.delay = 8;
        return std::vector<FramePlan>{a, b};
    };
    write_model_frames(object_art("food", 40, 28, 20, 26, draw_food),
                       {one_anim("idle", 80, 1, glint(80))});
    write_model_frames(object_art("money", 28, 28, 14, 26, draw_money),
                       {one_anim("idle", 80, 1, glint(80))});
    // The clock has no glint pair: its four variants turn the hand, one full round in 4 * 25 =
    // 100.
    write_model_frames(
        object_art("clock", 28, 28, 14, 26, draw_clock),
        {one_anim("idle", 25, 1,
                  {object_frame(0), object_frame(1), object_frame(2), object_frame(3)})});
    write_model_frames(object_art("oneup", 28, 26, 14, 24, draw_oneup),
                       {one_anim("idle", 60, 1, glint(60))});
    // Obstacles: standing and broken.
    write_model_frames(object_art("crate", 48, 48, 24, 44, draw_crate),
                       {one_anim("idle", 100, 1, {object_frame(0)}),
                        one_anim("fall", 20, 0, {object_frame(1), object_frame(2)})});
    write_model_frames(
        object_art("barrel", 40, 48, 20, 44,
                   [](Canvas &c, int v, float x, float y) { draw_barrel(c, v, x, y, R_ORANGE); }),
        {one_anim("idle", 100, 1, {object_frame(0)}), one_anim("fall", 20, 0, {object_frame(1)})});
    write_model_frames(
        object_art("drum", 40, 48, 20, 44,
                   [](Canvas &c, int v, float x, float y) { draw_barrel(c, v, x, y, R_BLUE); }),
        {one_anim("idle", 100, 1, {object_frame(0)}), one_anim("fall", 20, 0, {object_frame(1)})});
}

} // namespace

void generate_objects() {
    write_objects();
}

// Draws an object onto a canvas of the caller's, with (x, y) as its ground point. The items use
// variant 1, which is the lit picture for food, money and heart and a downward hand for the clock;
// crate and barrel use 0, as any other value would show them broken. Numbers outside 0 to 4 give
// the barrel.
void draw_item_picture(Canvas &c, int which, float x, float y) {
    switch (which) {
    case 0: draw_food(c, 1, x, y); break;
    case 1: draw_money(c, 1, x, y); break;
    case 2: draw_clock(c, 1, x, y); break;
    case 3: draw_oneup(c, 1, x, y); break;
    case 4: draw_crate(c, 0, x, y); break;
    default: draw_barrel(c, 0, x, y, R_ORANGE); break;
    }
}
