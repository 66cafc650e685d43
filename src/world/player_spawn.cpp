/*
 * Turns a player slot into a temporary spawn entry, has the entity made from it, then links the
 * two and settles the starting health.
 */
#include "world/player_spawn.h"

#include <cstring>

#include "content/level.h"
#include "content/model.h"
#include "core/fatal.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_view.h"
#include "world/player_slot.h"
#include "world/world_common.h"

void spawn_player(int32_t n) {
    if (n < 0 || n > 1) return;
    PlayerSlot &slot = player_slots[n];
    if (!slot.model) return;
    SpawnEntry entry{};
    std::memcpy(entry.name, slot.model->name, sizeof entry.name);
    entry.name[MODEL_NAME_LENGTH] = '\0';
    entry.map = slot.map;
    // Player 0 starts at x 20, z 210 and player 1 at 50, 170; when the level scrolls left, x is
    // 300 or 270.
    entry.x = level_scrolls_left() ? 300 - 30 * n : 20 + 30 * n;
    entry.z = 210 - 40 * n;
    Entity *entity = spawn_from_entry(&entry);
    if (!entity) fatal_error("Fatal: unable to spawn player from '%s'", entry.name);
    slot.entity = entity;
    entity->player_index = n;
    // A slot health of 0 keeps the spawned value.
    if (slot.health) entity->health = add_clamped(slot.health, 5);
    if (entity->health > entity->model->health) entity->health = entity->model->health;
}
