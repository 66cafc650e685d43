#include "world/movement.h"

#include <cmath>

#include "content/model.h"
#include "core/clock.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_view.h"
#include "world/player.h"
#include "world/world_common.h"

void toss(Entity *entity, float speed) {
    entity->toss_speed = speed;
    entity->toss_time = tick_count + 1;
    entity->altitude += 0.5f;
}

bool on_ground(const Entity *entity) {
    return std::fabs(static_cast<double>(entity->altitude) - static_cast<double>(entity->base)) <
           0.1;
}

int32_t terrain_at(int32_t x, int32_t z) {
    if (!level_is_loaded()) return TERRAIN_FLOOR;
    // The floor's right end is a slanted edge 232 pixels inside the width at
    // the bottom of the band. Summed in 64 bits: both come from content.
    if (level_has_endhole() &&
        static_cast<int64_t>(x) > static_cast<int64_t>(z) + level_width() - 232) {
        return TERRAIN_END;
    }
    if (z < 195) return TERRAIN_FLOOR;
    float slant = static_cast<float>((z - 195) / 4);
    int32_t count = level_hole_count();
    for (int32_t i = 0; i < count; ++i) {
        float h = static_cast<float>(level_hole(i));
        float fx = static_cast<float>(x);
        if (fx + slant >= h + 11.0f &&
            fx - 2.0f * static_cast<float>(z) + 390.0f <= h + 200.0f) {
            return TERRAIN_HOLE;
        }
    }
    return TERRAIN_FLOOR;
}

bool touching(const Entity *entity, float x, float z) {
    if (!(std::fabs(entity->x - x) < 30.0f && std::fabs(entity->z - z) < 12.0f)) return false;
    const Animation *animation = entity->animation;
    return animation && animation->bbox_on[entity->frame] != 0;
}

// First live entity of the mask, other than `self`, touching (x, z).
static Entity *first_touching(const Entity *self, int32_t mask, float x, float z) {
    for (Entity &record : entity_pool) {
        Entity *other = &record;
        if (!entity_live(other) || other == self || !(other->type & mask)) continue;
        if (touching(other, x, z)) return other;
    }
    return nullptr;
}

// First live character of the mask, other than `self`, touching (x, z) that
// can be seized. Thrown knives, shots and stars are of a character's type and
// fly level at their own base, but they are never grabbed: passed over, as
// if not there.
static Entity *first_grab_target(const Entity *self, int32_t mask, float x, float z) {
    for (Entity &record : entity_pool) {
        Entity *other = &record;
        if (!entity_live(other) || other == self || !(other->type & mask)) continue;
        if (other->remove_on_hit) continue;
        if (touching(other, x, z)) return other;
    }
    return nullptr;
}

// Obstacles stop the part of a move that heads into them, one axis at a
// time; `probe` is how many steps ahead the contact is tested.
static void block_by_obstacles(const Entity *self, float probe, float &dx, float &dz) {
    if (dx != 0.0f) {
        const Entity *obstacle = first_touching(self, TYPE_OBSTACLE, self->x + probe * dx, self->z);
        if (obstacle && ((dx > 0.0f && obstacle->x > self->x) || (dx < 0.0f && obstacle->x < self->x))) {
            dx = 0.0f;
        }
    }
    if (dz != 0.0f) {
        const Entity *obstacle = first_touching(self, TYPE_OBSTACLE, self->x, self->z + probe * dz);
        if (obstacle && ((dz > 0.0f && obstacle->z > self->z) || (dz < 0.0f && obstacle->z < self->z))) {
            dz = 0.0f;
        }
    }
}

// A blocked level's wall runs slanted: one pixel further right for every
// pixel of depth downwards.
static void limit_to_wall(Entity *self) {
    if (!level_is_blocked()) return;
    float limit = static_cast<float>(level_width()) - 30.0f - (BAND_BOTTOM - self->z);
    if (self->x > limit) self->x = limit;
}

bool player_move(Entity *self, float dx, float dz) {
    if (self->health <= 0 || self->base < 0.0f) {
        self->x += dx;
        self->z += dz;
        return false;
    }
    block_by_obstacles(self, 3.0f, dx, dz);
    if (on_ground(self) && !self->jumping) {
        Entity *candidate =
            first_grab_target(self, TYPE_PLAYER | TYPE_ENEMY, self->x + dx, self->z + dz);
        // A beaten foe on its way down is no grab: held, it would stand up
        // again with no health and never be removed (a boss so held never
        // ends its level).
        if (candidate && candidate->health > 0 && on_ground(candidate) && candidate->no_grab == 0) {
            player_grab(self, candidate);
            return true;
        }
    }
    self->x += dx;
    self->z += dz;
    if (self->z < BAND_TOP) self->z = BAND_TOP;
    if (self->z > BAND_BOTTOM) self->z = BAND_BOTTOM;
    float left = scroll_position + 10.0f;
    float right = scroll_position + 310.0f;
    if (self->x < left) self->x = left;
    if (self->x > right) self->x = right;
    limit_to_wall(self);
    return false;
}

bool enemy_move(Entity *self, float dx, float dz) {
    if (on_ground(self) && !self->projectile) {
        float half_speed = self->model->speed / 2.0f;
        if (self->z_speed == 0.0f && self->z < BAND_TOP) self->z_speed = half_speed;
        if (self->z_speed == 0.0f && self->z > BAND_BOTTOM) self->z_speed = -half_speed;
        if (self->x_speed != 0.0f || self->z_speed != 0.0f) {
            // Edge avoidance: stop five steps short of a hole or the end.
            if (terrain_at(float_to_int(self->x + 5.0f * dx), float_to_int(self->z)) != 0) dx = 0.0f;
            if (terrain_at(float_to_int(self->x), float_to_int(self->z + 5.0f * dz)) != 0) dz = 0.0f;
        }
        block_by_obstacles(self, 2.0f, dx, dz);
    }
    self->x += dx;
    self->z += dz;
    if (self->health > 0) {
        Entity *player = first_grab_target(self, TYPE_PLAYER, self->x + dx, self->z + dz);
        if (player && on_ground(player) && on_ground(self)) {
            bool in_front = self->direction ? player->x > self->x : player->x < self->x;
            if (in_front && has_animation(self, ANIM_THROW)) {
                enemy_throw_player(self, player);
                return true;
            }
            if (in_front && has_animation(self, ANIM_GRAB)) {
                enemy_grab_player(self, player);
                return true;
            }
        }
    }
    limit_to_wall(self);
    return false;
}
