// The per-frame routine every interactive screen calls once per displayed
// frame: compose, present, read the controls, then run the logic ticks that
// real time asks for (200 a second, 100 while a won level plays out, at most
// 100 a frame).
#pragma once
#include <cstdint>

void frame_update(bool in_level, bool wait_vblank);

// Step pieces of frame_update, callable on their own by tests.
void update_debug_message();      // fixes the expiry and clears an expired text
bool debug_message_visible();     // true while debug_text is to be drawn
void update_control_masks(const uint32_t held[2], const uint32_t pressed[2]);
void apply_volume_controls();     // the volume-up and volume-down bits of any_pressed
void run_due_ticks(bool in_level, uint32_t rate);
void time_over_rule();
