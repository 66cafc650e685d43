// The wall-clock wait of the main thread: screens that keep their own frame
// time (the scene player) sleep out the rest of a frame here. The same on
// both SDL layers.
#pragma once
#include <cstdint>

// Sleeps the calling thread for at least `milliseconds` (0 returns at once).
void platform_delay(uint32_t milliseconds);
