/*
 * Keeps entities in a fixed table and advances them tick by tick. Spawning claims a free record
 * and removal frees it, clearing the links and player slots that point to it, since entities refer
 * to each other by plain pointers. world_tick then runs its passes in a fixed order: removal of
 * strays, gravity, thinking, animation, attacks and shown health. Thinking and animation are
 * scheduled by exact tick numbers, so a time set in the past is not caught up. queue_entities
 * afterwards turns the resulting state into sprites, reflections and shadows.
 */
#include "world/entity.h"

#include <cmath>
#include <cstring>

#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "gfx/colour_tables.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/level_view.h"
#include "world/movement.h"
#include "world/player_slot.h"
#include "world/world_common.h"

// Records never move, so a pointer stays usable as an address, but a freed slot can be handed to a
// new entity.
Entity entity_pool[MAX_ENTITIES] = {};

void entity_pool_init() {
    // The table is a fixed one: there is nothing to make.
}

void entity_pool_release() {
    for (Entity &entity : entity_pool) {
        // Whatever still points at a record must not outlive its entity.
        for (PlayerSlot &slot : player_slots) {
            if (slot.entity == &entity) slot.entity = nullptr;
            if (slot.opponent == &entity) slot.opponent = nullptr;
        }
        // All zero bytes also means exists is 0, which marks the record as free.
        std::memset(static_cast<void *>(&entity), 0, sizeof(Entity));
    }
}

// Returns null for a missing name, an unknown model or a full table, so callers must check the
// result.
Entity *spawn_entity(float x, float z, float altitude, const char *model_name) {
    Model *model = model_name ? find_model(model_name) : nullptr;
    if (!model) return nullptr;
    Entity *entity = nullptr;
    for (Entity &slot : entity_pool) {
        if (!slot.exists) {
            entity = &slot;
            break;
        }
    }
    if (!entity) return nullptr;
    // Removal leaves old values in the record, so it is wiped before reuse; otherwise the think
    // function or hooks of the former owner would carry over.
    std::memset(static_cast<void *>(entity), 0, sizeof(Entity));
    entity->exists = 1;
    entity->health = model->health;
    entity->max_health = model->health;
    entity->x = x;
    entity->z = z;
    entity->altitude = altitude;
    // The first think can come on the next tick, and the caller sets the think function after this
    // returns.
    entity->think_time = tick_count + 1;
    entity->model = model;
    // Needs the model to be set already, as animations are looked up through it.
    set_animation(entity, ANIM_IDLE);
    entity->type = model->type;
    std::strncpy(entity->name, model->name, ENTITY_NAME_LENGTH);
    // strncpy writes no terminator when the name fills the whole length, so it is added by hand.
    entity->name[ENTITY_NAME_LENGTH] = '\0';
    return entity;
}

// Frees the record without wiping it, so code holding the pointer can still see that it is no
// longer live. Calling it again on a free record does no harm to the table, which
// remove_all_entities relies on.
void remove_entity(Entity *entity) {
    if (!entity) return;
    unlink_entity(entity);
    entity->health = 0;
    for (PlayerSlot &slot : player_slots) {
        if (slot.entity == entity) slot.entity = nullptr;
        if (slot.opponent == entity) slot.opponent = nullptr;
    }
    entity->exists = 0;
}

void remove_self(Entity *self) { remove_entity(self); }

void remove_all_entities() {
    for (Entity &entity : entity_pool) remove_entity(&entity);
    // Think and frame times are compared with this counter, so it can go back to zero only once no
    // entity is left waiting for a later tick.
    tick_count = 0;
}

Entity *find_entity(int32_t type_mask) {
    for (Entity &entity : entity_pool) {
        if (entity.exists && (entity.type & type_mask)) return &entity;
    }
    return nullptr;
}

int32_t count_entities(int32_t type_mask) {
    int32_t count = 0;
    for (const Entity &entity : entity_pool) {
        if (entity.exists && (entity.type & type_mask)) ++count;
    }
    return count;
}

void unlink_entity(Entity *entity) {
    if (!entity) return;
    // A link is mutual, so the partner's end is cleared first, while it can still be reached.
    if (entity->link) entity->link->link = nullptr;
    entity->link = nullptr;
}

void link_entities(Entity *a, Entity *b) {
    if (!a || !b) return;
    // Former partners are released before the new pair is made; else a third entity would go on
    // pointing at one that no longer points back.
    if (a->link) unlink_entity(a->link);
    unlink_entity(a);
    if (b->link) unlink_entity(b->link);
    a->link = b;
    b->link = a;
}

void set_entity_remap(Entity *entity, int32_t map) {
    if (!entity) return;
    // Map numbers start at 1, so map 1 is entry 0 of the model's tables. Anything outside the
    // range returns the entity to its own colours.
    if (map >= 1 && map <= MAX_REMAPS && entity->model) {
        entity->remap = entity->model->remaps[map - 1];
    } else {
        entity->remap = nullptr;
    }
}

void change_model(Entity *entity, const char *model_name) {
    // The lines below use the pointers unchecked and rely on fatal_error not returning.
    if (!entity) fatal_error("FATAL: tried to change model of invalid object");
    Model *model = model_name ? find_model(model_name) : nullptr;
    if (!model) fatal_error("Model not found: '%s'", model_name ? model_name : "");
    entity->model = model;
    set_animation(entity, ANIM_IDLE);
    // The old table came from the former model, so it is dropped with it.
    entity->remap = nullptr;
}

// Returns null only when neither slot has an entity. With one player that one is the answer,
// wherever it stands.
Entity *nearest_player(const Entity *self) {
    Entity *p1 = player_slots[0].entity;
    Entity *p2 = player_slots[1].entity;
    if (!p1) return p2;
    if (!p2) return p1;
    float dx1 = self->x - p1->x, dz1 = self->z - p1->z;
    float dx2 = self->x - p2->x, dz2 = self->z - p2->z;
    // Facing beats distance when the players stand on opposite sides. With self at 100 facing
    // right, a player at 300 is chosen over one at 90.
    if ((dx1 < 0 && dx2 > 0) || (dx1 > 0 && dx2 < 0)) {
        // One on each side: the one in front.
        if (self->direction) return dx1 < 0 ? p1 : p2;
        return dx1 > 0 ? p1 : p2;
    }
    // Otherwise the sum of the x and z distances decides, and a tie goes to the second player.
    return std::fabs(dx1) + std::fabs(dz1) < std::fabs(dx2) + std::fabs(dz2) ? p1 : p2;
}

// Gravity and the ground for one entity (world tick pass 2).
static void gravity_step(Entity *entity) {
    // An upward toss speed counts as in the air, or a toss from the ground would never start. The
    // 0.1 margin absorbs rounding in the altitude.
    bool in_air = entity->toss_speed > 0.0f ||
                  std::fabs(static_cast<double>(entity->altitude) -
                            static_cast<double>(entity->base)) >= 0.1;
    bool moved = false;
    if (in_air && entity->toss_time <= tick_count) {
        // Height changes before the speed does, once every two ticks. A toss of 4.0 adds 4.0, 3.9
        // and so on down to 0.1, a peak of about 82 after 40 steps or 80 ticks. The fall stops
        // speeding up at about -6.
        entity->altitude += entity->toss_speed;
        if (entity->toss_speed > -6.0f) {
            entity->toss_speed = static_cast<float>(static_cast<double>(entity->toss_speed) - 0.1);
        }
        if (entity->altitude <= entity->base) entity->altitude = entity->base;
        moved = true;
    }
    if (entity->altitude < FALLEN_OUT) {
        // The hook gets to handle the death, with the entity as its own attacker; an entity
        // without a hook is just removed.
        if (entity->take_damage) {
            entity->take_damage(entity, entity, 10000, 0, 0);
        } else {
            remove_entity(entity);
        }
        return;
    }
    if (moved) entity->toss_time = tick_count + 2;
    // Only entities standing at base 0 are tested for holes. Lowering the base makes them count as
    // in the air, so the fall starts with the next gravity step.
    if (entity->base == 0.0f && on_ground(entity)) {
        int32_t terrain = terrain_at(float_to_int(entity->x), float_to_int(entity->z));
        if (terrain == TERRAIN_FLOOR) return;
        entity->base = HOLE_BASE;
        unlink_entity(entity);
        if (terrain == TERRAIN_END) {
            // Same place on the screen, but behind the floor panels.
            entity->altitude -= entity->z - 154.0f;
            entity->z = 154.0f;
        }
    }
}

void world_tick() {
    bool level = level_is_loaded();
    if (level) {
        for (Entity &record : entity_pool) {
            Entity *entity = &record;
            if (!entity_live(entity)) continue;
            if (entity->x < scroll_position - 1000.0f || entity->altitude < -500.0f) {
                remove_entity(entity);
            }
        }
        for (Entity &record : entity_pool) {
            Entity *entity = &record;
            if (!entity_live(entity)) continue;
            gravity_step(entity);
        }
    }
    for (Entity &record : entity_pool) {
        Entity *entity = &record;
        if (!entity_live(entity)) continue;
        if (entity->think_time == tick_count && entity->think) {
            // The next think is set before the call so that the function can replace it, as
            // biker_ride does with 1 tick and enemy_down with 400.
            entity->think_time += 2;
            entity->think(entity);
        }
    }
    for (Entity &record : entity_pool) {
        Entity *entity = &record;
        if (!entity_live(entity)) continue;
        if (entity->frame_time == tick_count) advance_animation(entity);
    }
    // Each entity attacks every second tick: even slots on even ticks.
    for (int32_t i = static_cast<int32_t>(tick_count % 2u); i < MAX_ENTITIES; i += 2) {
        Entity *entity = &entity_pool[i];
        if (!entity_live(entity)) continue;
        const Animation *animation = entity->animation;
        bool damaging = animation && animation->attack_damage[entity->frame] != 0;
        if ((entity->attacking || entity->projectile) && damaging) {
            do_attack(entity);
        } else {
            // Outside damaging frames the identifier is dropped, so the next attack starts afresh.
            entity->attack_id = 0;
        }
    }
    for (Entity &record : entity_pool) {
        Entity *entity = &record;
        if (!entity_live(entity)) continue;
        // Moves one point per tick towards the real health, so a loss of 20 takes 20 ticks to
        // show. The second test cannot undo the first, which stops at equality.
        if (entity->shown_health < entity->health) entity->shown_health += 1;
        if (entity->shown_health > entity->health) entity->shown_health -= 1;
    }
}

void queue_entities() {
    bool level = level_is_loaded();
    for (Entity &record : entity_pool) {
        Entity *entity = &record;
        if (!entity_live(entity)) continue;
        // Hidden for 10 ticks out of every 20, along with the reflection and shadow.
        if (entity->blinking && tick_count % 20u < 10u) continue;
        int32_t screen_x = float_to_int(entity->x - scroll_position);
        int32_t screen_y =
            float_to_int(entity->z - entity->altitude + static_cast<float>(shake_offset));
        uint32_t depth = static_cast<uint32_t>(float_to_int(entity->z));
        if (entity->sprite >= 0 && static_cast<uint32_t>(entity->sprite) < sprite_count) {
            const Sprite *sprite = entity->direction ? sprite_table[entity->sprite]
                                                     : flipped_sprite_table[entity->sprite];
            // A colour remap takes precedence over translucency, as a sprite is queued with one
            // table only.
            if (entity->remap) {
                queue_sprite(screen_x, screen_y, depth, sprite, SPRITE_REMAP, entity->remap);
            } else if (entity->translucent) {
                queue_sprite(screen_x, screen_y, depth, sprite, SPRITE_BLEND, screen_table);
            } else {
                queue_sprite(screen_x, screen_y, depth, sprite, SPRITE_PLAIN, nullptr);
            }
            if (level && level_has_mirror()) {
                // Reflects z but not height, so a jump rises in the mirror too. At z 200 and
                // altitude 30 the sprite is on row 170, its reflection on row 80 with depth 100.
                int32_t mirror_y = float_to_int(310.0f - entity->z - entity->altitude +
                                                static_cast<float>(shake_offset));
                uint32_t mirror_depth = static_cast<uint32_t>(float_to_int(300.0f - entity->z));
                if (entity->remap) {
                    queue_sprite(screen_x, mirror_y, mirror_depth, sprite, SPRITE_REMAP,
                                 entity->remap);
                } else {
                    queue_sprite(screen_x, mirror_y, mirror_depth, sprite, SPRITE_PLAIN, nullptr);
                }
            }
        }
        int32_t shadow = entity->model ? entity->model->shadow : 0;
        if (shadow < 1 || shadow > 6 || entity->altitude < 0.0f) continue;
        if (level && terrain_at(float_to_int(entity->x), float_to_int(entity->z)) != 0) continue;
        int32_t shadow_sprite = shadow_sprites[shadow];
        if (shadow_sprite < 0 || static_cast<uint32_t>(shadow_sprite) >= sprite_count) continue;
        // Altitude is left out, so the shadow stays on the floor under a jumping entity.
        int32_t shadow_y = float_to_int(entity->z + static_cast<float>(shake_offset));
        queue_sprite(screen_x, shadow_y, 157, sprite_table[shadow_sprite], SPRITE_BLEND,
                     multiply_table);
    }
}
