// Physics of the world: tosses and the ground, the level's holes and end
// hole, the contact test, and the two walking operations of players and
// enemies with obstacle blocking, band and screen limits and the start of
// grabs and throws. Used by the world tick and every behaviour.
#pragma once
#include <cstdint>

struct Entity;

constexpr float BAND_TOP = 160.0f;    // walkable depth band
constexpr float BAND_BOTTOM = 232.0f;
constexpr float HOLE_BASE = -1000.0f; // ground of an entity over a hole
constexpr float FALLEN_OUT = -250.0f; // below this altitude it has left the level

constexpr int32_t TERRAIN_FLOOR = 0;
constexpr int32_t TERRAIN_HOLE = 1;
constexpr int32_t TERRAIN_END = 2; // beyond the level's end hole

// toss_speed = speed, gravity from the next tick, altitude + 0.5.
void toss(Entity *entity, float speed);
bool on_ground(const Entity *entity);
// 0 floor, 1 hole, 2 beyond the end hole; always 0 without a level.
int32_t terrain_at(int32_t x, int32_t z);
// Within 30 along x and 12 in depth of (x, z), and the entity's current
// frame has a body box.
bool touching(const Entity *entity, float x, float z);
// The two walking operations answer alike: true when the move seized
// someone. A player that grabs holds its victim where it stood, without
// moving; an enemy grabs or throws a player after its step.
bool player_move(Entity *self, float dx, float dz);
bool enemy_move(Entity *self, float dx, float dz);
