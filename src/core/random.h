// The game's pseudo-random generator. It is never reseeded, so every run
// draws the same sequence and a recorded game replays identically.
#pragma once
#include <cstdint>

constexpr uint32_t RANDOM_START_SEED = 1234567890u;

extern uint32_t random_seed;

uint32_t random_next();
