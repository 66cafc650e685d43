// Level-run state that every layer reads: the flags and countdown of the
// running level. Written by the frame update, the world and the front end.
#pragma once
#include <cstdint>

extern bool game_paused;    // pause menu shown: no ticks run
extern bool level_complete; // level won: ticks run at half rate
extern bool level_ended;    // the level loop stops
extern bool time_over;      // the timer ran out: "TIME OVER" shows
extern int32_t level_timer; // countdown in ticks, shown divided by 400

constexpr int32_t LEVEL_TIME = 40000;
