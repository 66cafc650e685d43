// Short-lived and passive entities: the knives, shots and stars enemies
// throw, steam vents and their puffs, and broken obstacles flying off. Each
// is found by a fixed model name; a missing model creates nothing. Used by
// enemy behaviour, combat and level spawning.
#pragma once
#include <cstdint>

struct Entity;

Entity *spawn_knife(float x, float z, int32_t direction);
Entity *spawn_shot(float x, float z, int32_t direction);
// The three stars of a leap, at (x, z, altitude) with forward speeds 1, 2, 3.
void spawn_stars(float x, float z, float altitude, int32_t direction);
Entity *spawn_steam(float x, float z, float altitude);

void knife_flight(Entity *self);
void shot_flight(Entity *self);
void star_flight(Entity *self);
void steam_rise(Entity *self);
void steam_vent(Entity *self);
void obstacle_flying(Entity *self);
