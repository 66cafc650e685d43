// Enemy behaviour: the think functions of enemies (facing the nearest
// player, attacks in range, the upper, leaps, random walking, pain, falls,
// lying down, getting up, being held, grabbing and throwing players), the
// biker and its flying bike, and the passers-by. Used by movement, combat,
// the players' grabs and level spawning.
#pragma once

struct Entity;
struct Animation;

void enemy_enter(Entity *self);
void enemy_main(Entity *self);
void enemy_attack_choice(Entity *self);
void enemy_attacking(Entity *self);
void enemy_jump_attack(Entity *self);
void enemy_retreat(Entity *self);
void enemy_pain(Entity *self);
void enemy_knocked_down(Entity *self);
void enemy_down(Entity *self);
void enemy_rise(Entity *self);
void enemy_held(Entity *self);
void enemy_grab_end(Entity *self);
void enemy_throw_end(Entity *self);
// The removal of a dead enemy's body after it has lain blinking.
void enemy_remove_body(Entity *self);
void biker_ride(Entity *self);
void bike_flying(Entity *self);
void walker(Entity *self);

// The enemy `self` throws / grabs `player` (started by enemy_move).
void enemy_throw_player(Entity *self, Entity *player);
void enemy_grab_player(Entity *self, Entity *player);
// Whether `target` lies within the x range of the animation for `self`.
bool in_range(const Entity *self, const Animation *animation, const Entity *target);
