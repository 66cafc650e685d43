// What the world reads of the running level (holes, end, wall, width,
// direction, mirror) through one set of accessors, and the screen shake the
// world's impacts raise. Read by the world's physics, behaviours and entity
// drawing; the scene drawing decays the shake and sets shake_offset.
#pragma once
#include <cstdint>

#include "content/level.h" // current_level, scroll_position

bool level_is_loaded();
int32_t level_hole_count(); // 0..20
int32_t level_hole(int32_t index);
bool level_has_endhole();
bool level_is_blocked();
int32_t level_width();
bool level_scrolls_left();
bool level_has_mirror();

// Screen shake: 0..4 pixels; impacts raise it to max(current, min(amount, 4)).
extern int32_t shake_level;
extern uint32_t shake_decay_tick; // tick of its next decay
extern int32_t shake_offset;      // vertical offset of entities, set by the scene drawing
void raise_shake(int32_t amount);
// The world's part of releasing a level: shake and its timer back to 0.
// Part of release_level (world/level_run.h).
void reset_level_view();
