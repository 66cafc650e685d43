/*
 * Spawns small entities and supplies the think hooks that fly them, raise them or make them puff
 * steam. A spawner stores the starting state in base, direction or x_speed, and the hook reads it
 * back on later calls. The flights and the vent set think_time from tick_count for their next run;
 * steam_rise and obstacle_flying leave it alone. A hook that removes its entity returns at once
 * and does not touch it again.
 */
#include "world/projectile.h"

#include "core/clock.h"
#include "core/random.h"
#include "world/entity.h"
#include "world/level_view.h"
#include "world/movement.h"

namespace {

Entity *spawn_thrown(float x, float z, float altitude, int32_t direction, const char *model,
                     ThinkHook flight) {
    Entity *entity = spawn_entity(x, z, altitude, model);
    if (!entity) return nullptr;
    entity->base = altitude;
    entity->direction = direction;
    entity->attacking = 1;
    entity->remove_on_hit = 1;
    entity->think = flight;
    return entity;
}

// Both edges count as inside: at scroll 100 with 80 and 400, x from 20 to 500 stays.
bool outside(float x, float before, float after) {
    return x < scroll_position - before || x > scroll_position + after;
}

// Knives and shots fly 2 pixels a tick in their facing until they leave
// their window around the screen.
void fly_straight(Entity *self, float before, float after) {
    if (outside(self->x, before, after)) {
        remove_entity(self);
        return;
    }
    self->x += self->direction ? 2.0f : -2.0f;
    self->think_time = tick_count + 1;
}

} // namespace

Entity *spawn_knife(float x, float z, int32_t direction) {
    return spawn_thrown(x, z, 70.0f, direction, "Knife", knife_flight);
}

Entity *spawn_shot(float x, float z, int32_t direction) {
    return spawn_thrown(x, z, 0.0f, direction, "Shot", shot_flight);
}

void spawn_stars(float x, float z, float altitude, int32_t direction) {
    for (int32_t speed = 1; speed <= 3; ++speed) {
        Entity *star = spawn_entity(x, z, altitude, "Star");
        // One failed star does not stop the others.
        if (!star) continue;
        star->base = altitude;
        star->attacking = 1;
        star->remove_on_hit = 1;
        // The facing goes into the sign, because star_flight does not look at direction.
        star->x_speed = static_cast<float>(direction ? speed : -speed);
        star->think = star_flight;
    }
}

Entity *spawn_steam(float x, float z, float altitude) {
    Entity *steam = spawn_entity(x, z, altitude, "Steam");
    if (!steam) return nullptr;
    steam->base = altitude;
    steam->translucent = 1;
    steam->think = steam_rise;
    return steam;
}

void knife_flight(Entity *self) { fly_straight(self, 80.0f, 400.0f); }
void shot_flight(Entity *self) { fly_straight(self, 180.0f, 500.0f); }

void star_flight(Entity *self) {
    // A star from altitude 70 reaches 0 after 35 steps and -2 after 36, so the 37th call removes
    // it.
    if (self->base < 0.0f || outside(self->x, 80.0f, 400.0f)) {
        remove_entity(self);
        return;
    }
    // Forwards and down in a fan until the floor.
    self->x += self->x_speed;
    self->base -= 2.0f;
    self->altitude = self->base;
    self->think_time = tick_count + 1;
}

void steam_vent(Entity *self) {
    if (outside(self->x, 80.0f, 400.0f)) {
        remove_entity(self);
        return;
    }
    spawn_steam(self->x, self->z, self->altitude);
    self->think_time = tick_count + 20 + random_next() % 32;
}

void steam_rise(Entity *self) {
    if (!self->frame_step) {
        remove_entity(self);
        return;
    }
    self->base += 1.0f;
    self->altitude = self->base;
}

void obstacle_flying(Entity *self) {
    // The obstacle must be in the air before the first call, or it vanishes at once.
    if (on_ground(self)) {
        remove_entity(self);
        return;
    }
    self->x += self->x_speed;
}
