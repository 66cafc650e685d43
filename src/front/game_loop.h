// The game loop: one run through a set of the level order with its levels
// and scenes, the stage-complete tally after each stage, the game-over
// screen, and the count of finished games that unlocks further sets. Started
// by the main menu.
#pragma once
#include <cstdint>

struct LevelOrderEntry;

constexpr int32_t CLEAR_BONUS = 10000;
constexpr int32_t LIFE_BONUS = 1000;   // per life left
constexpr int32_t TALLY_STEP = 10;     // points moved per tick and player
constexpr uint32_t TALLY_LINGER = 800; // ticks the finished tally stays
constexpr uint32_t GAME_OVER_TICKS = 1600;

// start_p1 / start_p2: the confirm bits each player left the main menu with;
// set: the index chosen on the difficulty screen, or -1.
void run_game(uint32_t start_p1, uint32_t start_p2, int32_t set);
// Plays one level entry; 1 while at least one player has lives left, else 0.
int32_t play_level(const LevelOrderEntry *entry);
// The bonus screen after stage number `stage` (1, 2, ...).
void stage_complete(int32_t stage);
void game_over();
