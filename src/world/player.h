// The players' characters: the state machine of think functions that turns
// a player's controls into walking, jumps, the attack combination, the
// charged and dash attacks, the special, pick-ups, grabs, grab attacks and
// throws, escapes, knock-downs, getting up and dying, plus the loss of a
// life. Used by the world's movement and combat and by level spawning.
#pragma once
#include <cstdint>

struct Entity;

// The player states, set as think hooks.
void player_main(Entity *self);
void player_air(Entity *self);
void player_pain(Entity *self);
void player_knocked_down(Entity *self);
void player_rise(Entity *self);
void player_dead(Entity *self);
void player_held(Entity *self);
void player_holding(Entity *self);
void player_grab_attack_end(Entity *self);
void player_land_end(Entity *self);
void player_throw_end(Entity *self);

// Places a grabber one pixel nearer the viewer and 36 pixels from its victim
// and turns it towards the victim (every grab and enemy throw).
void grab_placement(Entity *grabber, Entity *victim);
// `grabber`, a player, takes hold of `victim` (started by player_move).
void player_grab(Entity *grabber, Entity *victim);
// Takes a life from `self` (a player) and brings it back or removes it.
void lose_life(Entity *self);
// Starts a jump of `self`; factor 2 doubles its horizontal speed.
void player_start_jump(Entity *self, int32_t factor);
