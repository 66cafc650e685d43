// The per-frame sprite queue: 500 drawing requests, drawn in depth order
// (sprite_sort) with the sprite drawer (sprite_draw). Game code, fonts and the
// HUD queue; the frame update draws and clears the queue.
#pragma once
#include <cstdint>

#include "gfx/sprite_draw.h"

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
