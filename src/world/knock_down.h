// Knocking enemies down: one enemy at a time (a hit that knocks down, a
// blast, a death), and every standing enemy at once when a player joins or
// comes back. Used by the take-damage rules, the players' life rule and the
// status display's joining.
#pragma once
#include <cstdint>

struct Entity;

// The enemy lets go of any grab, is tossed at `toss_speed`, starts its fall
// animation from the first frame and thinks in the knocked-down state.
void knock_down_enemy(Entity *enemy, float toss_speed);

// The two sweeps over the pool that knock every standing enemy (health
// above 0, no grab partner, a fall animation) down, clearing its landing
// damage, attack and projectile marks first, with a toss of 2.5 + r / 1000
// each (r a fresh random number 0..999, drawn in pool order).
enum KnockDownSweep : int32_t {
    // A player joins from the status display: every entity with the enemy
    // bit, the toss worked out in single precision.
    SWEEP_ON_JOIN,
    // A player comes back after losing a life: entities whose type is exactly
    // the enemy type, the toss worked out in double precision like every
    // other knock-down.
    SWEEP_ON_RETURN,
};
// The two tosses differ in the last bit for some r, and recorded runs rely
// on each sweep keeping its own.
void knock_down_standing_enemies(KnockDownSweep sweep);
