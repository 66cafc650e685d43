// Player select: before a game's first level each player who joins picks a
// hero, shown standing, with Left and Right, and confirms it. Resets both
// PlayerSlots and the credits for the new game. Used by the game loop.
#pragma once
#include <cstdint>

constexpr int32_t START_CREDITS = 4;

// start_p1 / start_p2: non-zero makes that player join at once. 1 when every
// player who joined is ready, 0 when the screen was left with Esc.
int32_t player_select(uint32_t start_p1, uint32_t start_p2);
