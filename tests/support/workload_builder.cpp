/*
 * Makes repeatable graphics input from a seed: sprite shapes with placements and colour tables,
 * and whole scenes as GIF files. build_sprite_workload fills a workload, queue_workload feeds it
 * to the sprite queue, and workload_draw_order sorts that queue and tells the resulting order.
 * draw_workload_by_pixels takes such an order and draws the same frame one pixel at a time,
 * without the queue. Colours follow one layout throughout: 0 is transparent, 1 to 127 are for
 * characters and 128 to 255 for scenery. Because random draws come from one running sequence,
 * adding or moving a draw changes everything drawn after it.
 */
#include "support/workload_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/globals.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "support/gif_builder.h"

namespace {

// A linear congruential generator; the unsigned arithmetic wraps at 2^32 by design. The low bits
// of such a state repeat with short periods, so next() drops eight of them and yields 24 bits.
// range() needs lo <= hi: with hi = lo - 1 it would divide by zero.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // lo..hi inclusive
    int32_t range(int32_t lo, int32_t hi) { return lo + int32_t(next() % uint32_t(hi - lo + 1)); }
};

// Drops writes outside the bitmap, so the fill functions may run over its edges without clipping
// of their own.
struct Canvas {
    Bitmap *bitmap;
    void put(int32_t x, int32_t y, uint8_t value) {
        if (x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return;
        bitmap->pixels[y * bitmap->width + x] = value;
    }
};

// Character colours: eight hues of fifteen shades (1..127, never 0).
uint8_t body_colour(int32_t hue, int32_t shade) {
    shade = std::clamp(shade, 1, 15);
    return uint8_t((hue & 7) * 16 + shade);
}

// Tests pixel centres, hence the 0.5. `d` is 0 at the centre and 1 on the rim, so the shade falls
// from 14 to 6, one brighter on odd rows: d = 0.5 gives 10 or 11. The loop bounds are a pixel
// wider than the radii, since the casts truncate.
void fill_ellipse(Canvas &c, double cx, double cy, double rx, double ry, int32_t hue) {
    for (int32_t y = int32_t(cy - ry) - 1; y <= int32_t(cy + ry) + 1; ++y)
        for (int32_t x = int32_t(cx - rx) - 1; x <= int32_t(cx + rx) + 1; ++x) {
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            double d = dx * dx + dy * dy;
            if (d <= 1.0) c.put(x, y, body_colour(hue, 14 - int32_t(d * 8) + (y & 1)));
        }
}

// A limb: every pixel within `radius` of the segment from a to b.
void fill_capsule(Canvas &c, double ax, double ay, double bx, double by, double radius, int32_t hue) {
    double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
    int32_t x_lo = int32_t(std::min(ax, bx) - radius) - 1, x_hi = int32_t(std::max(ax, bx) + radius) + 1;
    int32_t y_lo = int32_t(std::min(ay, by) - radius) - 1, y_hi = int32_t(std::max(ay, by) + radius) + 1;
    for (int32_t y = y_lo; y <= y_hi; ++y)
        for (int32_t x = x_lo; x <= x_hi; ++x) {
            double px = x + 0.5 - ax, py = y + 0.5 - ay;
            // Position of the nearest point along the segment, clamped to its ends, which makes
            // them round. A segment of length zero becomes a disc around a.
            double t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0, 1.0) : 0.0;
            double dx = px - t * vx, dy = py - t * vy;
            double d = std::sqrt(dx * dx + dy * dy);
            if (d <= radius) c.put(x, y, body_colour(hue, 13 - int32_t(d * 6 / radius) + ((x + y) % 3)));
        }
}

// Torso: rows from `top` to `bottom`, half width going linearly from
// `top_half` to `bottom_half` around `cx`.
void fill_torso(Canvas &c, double cx, int32_t top, int32_t bottom, double top_half, double bottom_half,
                int32_t hue) {
    for (int32_t y = top; y <= bottom; ++y) {
        // A torso of a single row has no slope, and the test avoids dividing by zero. Halfway
        // down, half widths of 20 and 16 give 18.
        double t = bottom > top ? double(y - top) / (bottom - top) : 0;
        double half = top_half + (bottom_half - top_half) * t;
        for (int32_t x = int32_t(cx - half); x < int32_t(cx + half); ++x)
            c.put(x, y, body_colour(hue, 8 + ((x * 7 + y * 3) >> 2) % 7));
    }
}

// Draws one standing figure, back to front: later parts overwrite earlier ones, so the order of
// the calls decides what covers what. Sizes are fractions of the random width and height, which
// keeps the proportions over the whole range.
BitmapPtr body_shape(Lcg &rng) {
    int32_t w = rng.range(58, 70), h = rng.range(90, 102);
    BitmapPtr bitmap(bitmap_alloc(w, h));
    // Pixels that no part covers must be 0, the transparent value.
    std::memset(bitmap->pixels, 0, size_t(w) * size_t(h));
    Canvas c{bitmap.get()};
    double cx = w / 2.0 + rng.range(-3, 3);
    int32_t skin = rng.range(0, 7), cloth = rng.range(0, 7), legs = rng.range(0, 7);
    double head_r = rng.range(8, 10);
    double shoulder_y = head_r * 2 + 4, hip_y = h * 0.56;
    double top_half = w * 0.34, bottom_half = w * 0.27;
    // Legs first so the torso covers their tops.
    double spread = rng.range(0, 8);
    fill_capsule(c, cx - w * 0.12, hip_y, cx - w * 0.22 - spread, h - 5.5, 8.5, legs);
    fill_capsule(c, cx + w * 0.12, hip_y, cx + w * 0.22 + spread, h - 5.5, 8.5, legs);
    // Feet reach the bottom row.
    fill_capsule(c, cx - w * 0.22 - spread - 4, h - 3.5, cx - w * 0.22 - spread + 3, h - 3.5, 3.5, skin);
    fill_capsule(c, cx + w * 0.22 + spread - 3, h - 3.5, cx + w * 0.22 + spread + 4, h - 3.5, 3.5, skin);
    fill_torso(c, cx, int32_t(shoulder_y), int32_t(hip_y) + 4, top_half, bottom_half, cloth);
    // Arms hang away from the body, leaving gaps beside the torso.
    double hand_drop = rng.range(0, 14);
    fill_capsule(c, cx - top_half + 3, shoulder_y + 4, 4.5, hip_y - 6 + hand_drop, 6.0, cloth);
    fill_capsule(c, cx + top_half - 3, shoulder_y + 4, w - 4.5, hip_y - 6 - hand_drop / 2, 6.0, cloth);
    fill_ellipse(c, 4.5, hip_y - 6 + hand_drop, 4.0, 4.0, skin);
    fill_ellipse(c, w - 4.5, hip_y - 6 - hand_drop / 2, 4.0, 4.0, skin);
    fill_capsule(c, cx, head_r * 2, cx, shoulder_y + 2, 4.0, skin); // neck
    fill_ellipse(c, cx, head_r + 0.5, head_r, head_r + 0.5, skin);
    // A strap across the chest gives a second run on some rows.
    for (int32_t y = int32_t(shoulder_y) + 8; y < int32_t(shoulder_y) + 11; ++y)
        for (int32_t x = int32_t(cx - 3); x < int32_t(cx + 3); ++x) c.put(x, y, 0);
    return bitmap;
}

} // namespace

// The sprites are raw pointers owned by the workload; the shapes release themselves.
SpriteWorkload::~SpriteWorkload() {
    for (Sprite *sprite : sprites) sprite_free(sprite);
}

// Expects an empty workload, because placements number the shapes from 0 while shapes and sprites
// are appended. A shape and its sprite share one index. shape_count must be at least 1 when count
// is not 0, or the range for picking a shape is empty.
void build_sprite_workload(SpriteWorkload &workload, int32_t count, int32_t shape_count, uint32_t seed) {
    Lcg rng{seed * 2654435761u + 7u};
    size_t transparent = 0, total = 0;
    for (int32_t i = 0; i < shape_count; ++i) {
        BitmapPtr shape = body_shape(rng);
        for (int32_t k = 0; k < shape->width * shape->height; ++k) transparent += shape->pixels[k] == 0;
        total += size_t(shape->width) * size_t(shape->height);
        workload.sprites.push_back(sprite_create(shape.get(), 0, 0));
        workload.shapes.push_back(std::move(shape));
    }
    workload.transparent_share = total ? double(transparent) / double(total) : 0;

    int32_t clipped = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t shape = rng.range(0, shape_count - 1);
        int32_t w = workload.shapes[size_t(shape)]->width, h = workload.shapes[size_t(shape)]->height;
        // Braces evaluate from left to right, so these draws keep a fixed order; as function
        // arguments they could come in another order with another compiler. Here the shape still
        // lies wholly on the screen.
        SpritePlacement p{shape, rng.range(0, SCREEN_WIDTH - w), rng.range(0, SCREEN_HEIGHT - h),
                          uint32_t(rng.range(160, 232))};
        // One placement in five is moved over an edge: with count 10 these are 2 and 7, and
        // clipped_share becomes 0.2.
        if (i % 5 == 2) {
            // Across one edge, or a corner; now and then almost gone.
            switch (rng.range(0, 5)) {
            // At least one column stays visible: a width of 60 gives -59 to -1, and -59 leaves
            // just the last column. The other cases keep the same margin of one row or column.
            case 0: p.x0 = rng.range(-w + 1, -1); break;
            case 1: p.x0 = rng.range(SCREEN_WIDTH - w + 1, SCREEN_WIDTH - 1); break;
            case 2: p.y0 = rng.range(-h + 1, -1); break;
            case 3: p.y0 = rng.range(SCREEN_HEIGHT - h + 1, SCREEN_HEIGHT - 1); break;
            case 4:
                p.x0 = rng.range(-w + 1, -1);
                p.y0 = rng.range(SCREEN_HEIGHT - h + 1, SCREEN_HEIGHT - 1);
                break;
            default:
                p.x0 = rng.range(SCREEN_WIDTH - w + 1, SCREEN_WIDTH - 1);
                p.y0 = rng.range(-h + 1, -1);
                break;
            }
        }
        if (p.x0 < 0 || p.y0 < 0 || p.x0 + w > SCREEN_WIDTH || p.y0 + h > SCREEN_HEIGHT) ++clipped;
        workload.frame.push_back(p);
    }
    workload.clipped_share = count ? double(clipped) / count : 0;

    // Transparent stays 0 and no other colour becomes 0. As 37 and 255 have no common factor, the
    // colours 1 to 255 are merely shuffled: 7 gives 270 % 255 = 15, so 16.
    for (int32_t i = 0; i < 256; ++i) workload.remap.map[i] = uint8_t(i ? 1 + (i * 37 + 11) % 255 : 0);
    for (uint32_t s = 0; s < 256; ++s)
        for (uint32_t d = 0; d < 256; ++d)
            workload.blend.map[s * 256 + d] = uint8_t((s * 131u + d * 7u + ((s * d) >> 5)) & 255u);
    workload.background = make_screen(SCREEN_WIDTH, SCREEN_HEIGHT);
    // Stays within 128 to 255, apart from the character colours.
    for (int32_t i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        workload.background->pixels[i] = uint8_t(128 + (i * 7 + i / SCREEN_WIDTH * 3) % 128);
}

// Draws the placements in the sequence `order` gives, which holds indexes into workload.frame. The
// screen must not be larger than the background, whose pixels are copied by the screen's size.
void draw_workload_by_pixels(const SpriteWorkload &workload, const std::vector<int32_t> &order,
                             int32_t method, Screen *screen) {
    std::memcpy(screen->pixels, workload.background->pixels, size_t(screen->width) * size_t(screen->height));
    for (int32_t index : order) {
        const SpritePlacement &p = workload.frame[size_t(index)];
        const Bitmap *shape = workload.shapes[size_t(p.shape)].get();
        for (int32_t r = 0; r < shape->height; ++r) {
            int32_t y = p.y0 + r;
            if (y < 0 || y >= screen->height) continue;
            for (int32_t c = 0; c < shape->width; ++c) {
                int32_t x = p.x0 + c;
                uint8_t pixel = shape->pixels[r * shape->width + c];
                if (!pixel || x < 0 || x >= screen->width) continue;
                uint8_t &out = screen->pixels[y * screen->width + x];
                // Method 1 replaces the colour through the remap table and 2 mixes it with what is
                // already on the screen; other values copy it. With blending, the result depends
                // on the drawing order where sprites overlap.
                if (method == 1)
                    out = workload.remap.map[pixel];
                else if (method == 2)
                    out = workload.blend.map[size_t(pixel) * 256 + out];
                else
                    out = pixel;
            }
        }
    }
}

// Clearing first makes the i-th queued entry the i-th placement of the frame, which
// workload_draw_order relies on. Sprites and tables are handed over as pointers into the workload.
void queue_workload(SpriteWorkload &workload, int32_t method) {
    clear_sprite_queue();
    const void *table = method == SPRITE_REMAP ? static_cast<const void *>(&workload.remap)
                        : method == SPRITE_BLEND ? static_cast<const void *>(&workload.blend)
                                                 : nullptr;
    for (const SpritePlacement &p : workload.frame)
        queue_sprite(p.x0, p.y0, p.z, workload.sprites[size_t(p.shape)], method, table);
}

std::vector<int32_t> workload_draw_order() {
    // Entries live in one pool in queueing order: before sorting, entry i is
    // the i-th queued.
    uint32_t count = sprite_queue_count();
    // Taken before sorting, while entry 0 is still the start of the pool. Hence this function must
    // run once after queueing, on a queue not yet sorted, and it leaves the queue sorted.
    const SpriteQueueEntry *first = sprite_queue_entry(0);
    sort_sprite_queue();
    std::vector<int32_t> order;
    // The distance from the start of the pool is the queueing index: if the third queued is drawn
    // first, the result begins with 2. An empty queue gives an empty list.
    for (uint32_t i = 0; i < count; ++i) order.push_back(int32_t(sprite_queue_entry(i) - first));
    return order;
}

Palette level_palette(uint32_t seed) {
    Palette palette{};
    Lcg rng{seed * 40503u + 3u};
    static const int32_t HUES[8][3] = {{255, 200, 160}, {200, 40, 40},  {40, 90, 200},  {60, 170, 60},
                                       {230, 200, 60},  {150, 80, 190}, {120, 120, 120}, {240, 240, 240}};
    // Splits the index as body_colour composes it, hue times 16 plus shade. Entry 21 is hue 1,
    // shade 5: red is 200 * 6 / 16 = 75. Entry 0 stays black.
    for (int32_t i = 1; i < 128; ++i) {
        int32_t hue = i / 16, shade = i % 16;
        for (int32_t ch = 0; ch < 3; ++ch) palette.rgb[i * 3 + ch] = uint8_t(HUES[hue][ch] * (shade + 1) / 16);
    }
    // Scenery: four gradients of 32 entries with a little noise.
    static const int32_t FROM[4][3] = {{20, 40, 120}, {30, 70, 20}, {70, 45, 25}, {40, 40, 50}};
    static const int32_t TO[4][3] = {{170, 210, 255}, {150, 210, 90}, {210, 170, 120}, {220, 220, 235}};
    for (int32_t i = 128; i < 256; ++i) {
        int32_t band = (i - 128) / 32, t = (i - 128) % 32;
        for (int32_t ch = 0; ch < 3; ++ch) {
            // Dividing by 31 makes the last of the 32 steps reach TO exactly, before noise. The
            // noise can leave the byte range at either end, hence the clamp.
            int32_t v = FROM[band][ch] + (TO[band][ch] - FROM[band][ch]) * t / 31 + rng.range(-3, 3);
            palette.rgb[i * 3 + ch] = uint8_t(std::clamp(v, 0, 255));
        }
    }
    return palette;
}

std::vector<uint8_t> scene_pixels(int32_t width, int32_t height, bool panel, uint32_t seed) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    Lcg rng{seed * 69069u + 5u};
    // Hills and building outlines per column.
    std::vector<int32_t> hill(static_cast<size_t>(width)), roof(static_cast<size_t>(width), height);
    // 0 to 6.28, about one full turn, so a seed can start the hills anywhere in their wave.
    double phase = rng.range(0, 628) / 100.0;
    for (int32_t x = 0; x < width; ++x)
        hill[size_t(x)] = int32_t(height * 0.45 + height * 0.08 * std::sin(x * 0.013 + phase) +
                                  height * 0.03 * std::sin(x * 0.051 + phase * 2));
    for (int32_t x = 0; x < width;) {
        int32_t w = rng.range(24, 70), top = rng.range(height / 5, height / 2);
        for (int32_t k = x; k < std::min(width, x + w); ++k) roof[size_t(k)] = top;
        x += w + rng.range(0, 30);
    }
    int32_t ground = height * 3 / 4;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t v;
            // Tested from front to back: paving hides walls, walls hide hills, and the sky takes
            // what is left.
            if (y >= ground) {
                // Paving: tiles with joints, shaded by depth.
                bool joint = (y - ground) % 12 == 0 || (x + (y - ground) / 12 * 17) % 40 == 0;
                // Brightens towards the bottom. At height 200 the ground starts at 150, so row 175
                // gives 25 * 32 / 50 = 16 and colour 208, or 202 on a joint.
                v = uint8_t(192 + std::min(31, (y - ground) * 32 / std::max(1, height - ground)) - (joint ? 6 : 0));
            } else if (y >= roof[size_t(x)]) {
                // Walls with lit windows.
                bool window = (x % 12) >= 3 && (x % 12) < 8 && (y % 14) >= 4 && (y % 14) < 10;
                // Windows use 128 to 135, the dark end of the sky gradient, and walls 224 to 239.
                v = window ? uint8_t(128 + ((x / 12 + y / 14) % 8)) : uint8_t(224 + (x * 3 / 7 + y / 9) % 16);
            } else if (y >= hill[size_t(x)]) {
                // Hills, dithered between two greens.
                int32_t shade = (y - hill[size_t(x)]) / 6;
                // Two colours further every six rows: 13 rows below the ridge gives 164 or 165,
                // alternating like a chessboard.
                v = uint8_t(160 + std::min(31, shade * 2 + (((x ^ y) & 1) ? 1 : 0)));
            } else if (panel) {
                v = 0; // the sky of a panel shows the background behind it
            } else {
                // Sky in bands, with an ordered dither at each band edge.
                int32_t band = y * 32 / std::max(1, height / 2);
                int32_t frac = (y * 32 % std::max(1, height / 2)) * 4 / std::max(1, height / 2);
                // `frac` tells how far the row is into its band, in quarters, and is compared with
                // a 2 by 2 pattern. At height 200, row 4 has band 1 and frac 1, so even columns
                // take 130 and odd ones 129.
                v = uint8_t(128 + std::min(31, band + (((x & 1) + (y & 1) * 2) < frac ? 1 : 0)));
            }
            pixels[size_t(y) * size_t(width) + size_t(x)] = v;
        }
    }
    return pixels;
}

// Palette and pixels come from the same seed, and the one image block covers the whole canvas. All
// 256 colours go into the global table, 768 bytes.
std::string scene_gif(int32_t width, int32_t height, bool panel, bool interlaced, uint32_t seed) {
    Palette palette = level_palette(seed);
    GifFixture file;
    file.width = width;
    file.height = height;
    file.global_colours.assign(palette.rgb, palette.rgb + 768);
    GifFixtureBlock block;
    block.width = width;
    block.height = height;
    block.pixels = scene_pixels(width, height, panel, seed);
    block.interlaced = interlaced;
    file.blocks.push_back(std::move(block));
    return make_gif(file);
}
