// The status display of a running level: names, scores, lives, icons and
// opponents, joining and continuing with credits, the level timer, "TIME
// OVER", the go-on arrow and the pause menu, then the life bars and the timer
// frame. Owns pause_choice. Called by the frame update while a level runs.
#pragma once
#include <cstdint>

constexpr uint32_t STATUS_DEPTH = 10000; // icons and the arrow lie above the level's entities

extern int32_t pause_choice; // 0 "Continue", 1 "End game"

// Texts and icons, joining and the pause menu; before the sprite queue is drawn.
void draw_status();
// Life bars and the timer frame, straight onto main_screen; after the queue.
void draw_life_bars();
// One bar: a pixel per point up to 100, points above 100 shown again in orange.
void draw_life_bar(int32_t x, int32_t y, int32_t value, int32_t maximum);
