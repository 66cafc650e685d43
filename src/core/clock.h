// The game's clocks: the logic tick counter every timer is expressed in, and
// the millisecond frame clock that turns real time into ticks. The
// millisecond source is replaceable so tests and recorded demos run on
// scripted time.
#pragma once
#include <cstdint>

extern uint32_t tick_count;  // logic ticks run; reset by the screens that own a run
extern uint32_t frame_clock; // reference time of ticks_elapsed, in milliseconds

using MillisecondClock = uint32_t (*)();

// Installs another millisecond source; nullptr restores the real clock.
void set_millisecond_clock(MillisecondClock clock);
// The current time of the installed millisecond source.
uint32_t millisecond_clock();

void timer_start();
// Whole ticks at `rate` per second since frame_clock; advances frame_clock by
// exactly that many ticks' worth of milliseconds so no time is lost.
uint32_t ticks_elapsed(uint32_t rate);
