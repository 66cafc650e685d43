// Sprite drawing (plain, through a remap table, through a blend table) and the
// per-frame sprite queue of 500 requests drawn in depth order. Game code,
// fonts and the HUD queue; the frame update draws and clears the queue.
#pragma once
#include <cstdint>

struct Screen;
struct Sprite;
struct RemapTable;
struct BlendTable;

constexpr int32_t SPRITE_PLAIN = 0;
constexpr int32_t SPRITE_REMAP = 1;
constexpr int32_t SPRITE_BLEND = 2;
constexpr uint32_t MAX_QUEUED_SPRITES = 500;
constexpr uint32_t TEXT_DEPTH = 0xFFFFFFFF; // text lies above everything

struct SpriteQueueEntry {
    int32_t x;
    int32_t y;
    uint32_t z;           // depth, drawn ascending as an unsigned number
    const Sprite *sprite; // not owned
    int32_t method;       // SPRITE_PLAIN, SPRITE_REMAP or SPRITE_BLEND
    const void *table;    // RemapTable or BlendTable by method; not owned
};

// Writes every opaque pixel that falls inside the screen, hot spot at x, y.
void draw_sprite(int32_t x, int32_t y, const Sprite *sprite, Screen *screen);
// As draw_sprite, writing table[pixel].
void draw_sprite_remap(int32_t x, int32_t y, const Sprite *sprite, Screen *screen,
                       const RemapTable *table);
// As draw_sprite, writing table[pixel * 256 + screen pixel].
void draw_sprite_blend(int32_t x, int32_t y, const Sprite *sprite, Screen *screen,
                       const BlendTable *table);

// Plain sprites are copied with byte-masked moves where the processor has
// them (asked once, at the first draw). false keeps every sprite on the
// portable row loops, so tests and benchmarks can hold the two side by side.
void allow_masked_sprite_copy(bool allowed);
bool masked_sprite_copy_in_use();
// Plain unclipped sprites that have a run index (those made by sprite_create)
// are copied run by run from it; false makes them walk their segments like
// the others, for the same side-by-side checks.
void allow_sprite_run_index(bool allowed);

// Appends a request; ignored when 500 are queued or the sprite is null. A null
// table makes the request plain.
void queue_sprite(int32_t x, int32_t y, uint32_t z, const Sprite *sprite, int32_t method,
                  const void *table);
// Sorts the queue by depth and draws every entry; the queue stays as it is.
void draw_sprite_queue(Screen *screen);
void clear_sprite_queue();

// The queue in drawing order (after draw_sprite_queue: sorted).
uint32_t sprite_queue_count();
const SpriteQueueEntry *sprite_queue_entry(uint32_t position);
// The depth sort of draw_sprite_queue on its own.
void sort_sprite_queue();
