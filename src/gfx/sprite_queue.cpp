/*
 * Holds the frame's drawing requests in a fixed pool and sorts pointers to them. Requests are
 * appended, sorted by depth, then sent to the drawer their method selects. Drawing leaves the
 * count alone, so the same requests are drawn again until the queue is cleared.
 */
#include "gfx/sprite_queue.h"

#include "gfx/sprite_sort.h"

namespace {

SpriteQueueEntry queue_pool[MAX_QUEUED_SPRITES];
SpriteQueueEntry *queue_order[MAX_QUEUED_SPRITES];
uint32_t queue_count = 0;

} // namespace

void queue_sprite(int32_t x, int32_t y, uint32_t z, const Sprite *sprite, int32_t method,
                  const void *table) {
    if (queue_count >= MAX_QUEUED_SPRITES || !sprite) return;
    // The first queue_count pointers cover exactly the first queue_count pool slots, even after
    // sorting, so this slot is free.
    SpriteQueueEntry *entry = &queue_pool[queue_count];
    *entry = SpriteQueueEntry{x, y, z, sprite, table ? method : SPRITE_PLAIN, table};
    queue_order[queue_count++] = entry;
}

void sort_sprite_queue() {
    sort_by_depth(queue_order, queue_count);
}

void draw_sprite_queue(Screen *screen) {
    sort_sprite_queue();
    for (uint32_t i = 0; i < queue_count; ++i) {
        const SpriteQueueEntry *e = queue_order[i];
        switch (e->method) {
        case SPRITE_REMAP:
            draw_sprite_remap(e->x, e->y, e->sprite, screen,
                              static_cast<const RemapTable *>(e->table));
            break;
        case SPRITE_BLEND:
            draw_sprite_blend(e->x, e->y, e->sprite, screen,
                              static_cast<const BlendTable *>(e->table));
            break;
        default: draw_sprite(e->x, e->y, e->sprite, screen); break;
        }
    }
}

void clear_sprite_queue() {
    // Entries stay in the pool, but later requests overwrite them, so pointers obtained earlier
    // must not be kept.
    queue_count = 0;
}

uint32_t sprite_queue_count() {
    return queue_count;
}

const SpriteQueueEntry *sprite_queue_entry(uint32_t position) {
    return position < queue_count ? queue_order[position] : nullptr;
}
