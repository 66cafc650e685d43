// Per-frame and level-run state that every layer reads: the control masks of
// both players together, and the flags and countdown of the running level.
// Written by the frame update, the world and the front end.
#pragma once
#include <cstdint>

extern uint32_t any_held;    // union of both players' held controls this frame
extern uint32_t any_pressed; // union of both players' newly pressed controls

extern bool game_paused;    // pause menu shown: no ticks run
extern bool level_complete; // level won: ticks run at half rate
extern bool level_ended;    // the level loop stops
extern bool time_over;      // the timer ran out: "TIME OVER" shows
extern int32_t level_timer; // countdown in ticks, shown divided by 400

constexpr int32_t LEVEL_TIME = 40000;
constexpr uint32_t TICK_RATE = 200;
constexpr uint32_t SLOW_TICK_RATE = 100;
constexpr uint32_t MAX_TICKS_PER_FRAME = 100;
