// Fighting: the attack of one entity against the body boxes of those it may
// hurt, the box and clash tests, hit flashes and sounds, scoring with extra
// lives, and the four take-damage hooks (player, enemy, biker, obstacle).
// Used by the world tick, the behaviours and the level run's time-over rule.
#pragma once
#include <cstdint>

struct Entity;

constexpr uint32_t SCORE_CAP = 999999999u;
constexpr uint32_t EXTRA_LIFE_STEP = 50000u;
constexpr uint32_t INVULNERABLE_TICKS = 40;

// The last attack identifier handed out; increased before each use, never 0.
extern int32_t attack_counter;
// Where the last successful box test met: the hit flash goes here.
extern float hit_x, hit_z, hit_altitude;

// The attack of `attacker` in the current tick (world tick pass 5).
void do_attack(Entity *attacker);
// Attack box of the attacker against the body box / attack box of the target.
bool hit_test(Entity *attacker, Entity *target);
bool clash_test(Entity *attacker, Entity *target);
// Points for player (index taken modulo 2), capped, with a life for each
// multiple of 50000 passed strictly.
void add_score(int32_t player, int64_t points);

// The take-damage hooks: `self` is the victim, hurt by `attacker`.
void player_take_damage(Entity *self, Entity *attacker, int32_t damage, int32_t knockdown,
                        int32_t kind);
void enemy_take_damage(Entity *self, Entity *attacker, int32_t damage, int32_t knockdown,
                       int32_t kind);
void biker_take_damage(Entity *self, Entity *attacker, int32_t damage, int32_t knockdown,
                       int32_t kind);
void obstacle_take_damage(Entity *self, Entity *attacker, int32_t damage, int32_t knockdown,
                          int32_t kind);
