// The two players' records (hero, colour map, score, lives, entity, shown
// opponent, control masks, carried health) and the shared continue counter.
// Read and written by the frame update, the world and the front end.
#pragma once
#include <cstdint>

struct Model;
struct Entity;

struct PlayerSlot {
    Model *model;       // chosen hero, or null
    int32_t map;        // colour map of the hero
    uint32_t score;     // never above 999999999
    int32_t lives;      // 0 or less: out
    Entity *entity;     // character in the running level, or null
    Entity *opponent;   // enemy shown under the player's bar, or null
    uint32_t held;      // controls down this frame
    uint32_t pressed;   // controls newly pressed this frame
    uint32_t latched;   // pressed and still held, until a consumer clears them
    int32_t health;     // carried into the next level; 0 = spawn's own
    int32_t joining;    // picking a hero on the status display
};

extern PlayerSlot player_slots[2];
extern int32_t credits;
