// The creation of a player's character for the running level: at its start
// or when a player joins, through the level's spawn entries, with the health
// carried over from the previous level. Used by the game loop and the status display.
#pragma once
#include <cstdint>

// Creates player n's (0 or 1) entity from the slot's hero; nothing without a
// hero. Fatal when the entity cannot be created.
void spawn_player(int32_t n);
