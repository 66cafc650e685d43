// The status display of a running level: names, scores, lives, icons and
// opponents, the level timer, "TIME OVER", the go-on arrow and the pause
// menu, then the life bars and the timer frame; and its controls: joining
// and continuing with credits, opening and answering the pause menu. Owns
// pause_choice. Called by the frame update while a level runs.
#pragma once
#include <cstdint>

constexpr uint32_t STATUS_DEPTH = 10000; // icons and the arrow lie above the level's entities

extern int32_t pause_choice; // 0 "Continue", 1 "End game"

// Texts and icons as the frame's state stands, the pause menu when it is
// open; before the sprite queue is drawn. It only draws.
void draw_status();
// The controls of the status display, once a frame right after draw_status,
// on the controls of the frame before: an absent player's Start spends a
// credit, Left and Right pick a hero and a confirm button brings it in
// (every standing enemy is knocked down and the timer refilled); Start of a
// playing player or Esc opens the pause menu, whose keys choose and close
// it; "TIME OVER" ends once the restarted timer shows 98.
void update_status();
// Life bars and the timer frame, straight onto main_screen; after the queue.
void draw_life_bars();
// One bar: a pixel per point up to 100, points above 100 shown again in orange.
void draw_life_bar(int32_t x, int32_t y, int32_t value, int32_t maximum);
