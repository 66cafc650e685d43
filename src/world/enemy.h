// Enemy behaviour: the think functions of enemies (facing the nearest
// player, attacks in range, the upper, leaps, random walking, pain, falls,
// lying down, getting up, being held, grabbing and throwing players), the
// biker and its flying bike, and the passers-by. Used by movement, combat,
// the players' grabs and level spawning.
#pragma once

struct Entity;
struct Animation;

void enemy_enter();
void enemy_main();
void enemy_attack_choice();
void enemy_attacking();
void enemy_jump_attack();
void enemy_retreat();
void enemy_pain();
void enemy_knocked_down();
void enemy_down();
void enemy_rise();
void enemy_held();
void enemy_grab_end();
void enemy_throw_end();
// The removal of a dead enemy's body after it has lain blinking.
void enemy_remove_body();
void biker_ride();
void bike_flying();
void walker();

// The enemy `self` throws / grabs `player` (started by enemy_move).
void enemy_throw_player(Entity *self, Entity *player);
void enemy_grab_player(Entity *self, Entity *player);
// Whether `target` lies within the x range of the animation for `self`.
bool in_range(const Entity *self, const Animation *animation, const Entity *target);
