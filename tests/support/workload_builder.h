// Workloads shared by the benchmarks and the equality tests: a frame of
// body-shaped sprites at chosen positions, a per-pixel drawing of it to
// compare with, and scene-like GIF pictures (a level background, a wide
// panel, an interlaced picture) with a palette like a level's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "support/pixel_builder.h"

struct Sprite;

// One sprite of the frame: which shape, where its top-left corner lands,
// and its depth.
struct SpritePlacement {
    int32_t shape;
    int32_t x0, y0;
    uint32_t z;
};

struct SpriteWorkload {
    std::vector<BitmapPtr> shapes;       // the pictures, colour 0 transparent
    std::vector<Sprite *> sprites;       // their run-length form, hot spot 0, 0
    std::vector<SpritePlacement> frame;  // in queueing order
    double transparent_share = 0;        // of all shape pixels
    double clipped_share = 0;            // placements crossing a screen edge
    RemapTable remap;                    // a table without fixed points but 0
    BlendTable blend;                    // mixes source and screen pixels
    ScreenPtr background;                // 320 x 240, every pixel differs from its neighbours
    ~SpriteWorkload();
};

// `count` placements of `shape_count` figures about 64 x 96 pixels (head,
// torso, arms and legs with gaps between them, about 42 % transparent), a
// fifth of them crossing a screen edge, depths 160..232 with repeats.
void build_sprite_workload(SpriteWorkload &workload, int32_t count = 500, int32_t shape_count = 24,
                           uint32_t seed = 1);

// The frame as a per-pixel colour-key loop draws it: the background, then
// every placement in `order` (indices into workload.frame), method 0 plain,
// 1 through workload.remap, 2 through workload.blend.
void draw_workload_by_pixels(const SpriteWorkload &workload, const std::vector<int32_t> &order,
                             int32_t method, Screen *screen);

// Queues every placement (hot spot 0, 0 at its corner) with `method` and
// the workload's table for it.
void queue_workload(SpriteWorkload &workload, int32_t method);
// The order in which draw_sprite_queue draws the queued workload, as indices
// into workload.frame (the queue is sorted by it).
std::vector<int32_t> workload_draw_order();

// A palette laid out like a level's: entries 0..127 shaded ramps of a few
// character hues, 128..255 the sky, ground and scenery gradients of a
// background, entry 0 black.
Palette level_palette(uint32_t seed = 1);

// Scene-like pictures: skies in bands, hills, buildings with windows and
// some dithering, so the LZW strings are those of real art. A panel has
// transparent sky (colour 0).
std::vector<uint8_t> scene_pixels(int32_t width, int32_t height, bool panel, uint32_t seed = 1);
// The picture as a GIF with a 256-entry global table (level_palette).
std::string scene_gif(int32_t width, int32_t height, bool panel, bool interlaced, uint32_t seed = 1);
