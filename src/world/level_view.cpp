/*
 * Reads the running level through current_level, answering with 0 or false when none is loaded,
 * and keeps the shake state that impacts raise.
 */
#include "world/level_view.h"

int32_t shake_level = 0;
uint32_t shake_decay_tick = 0;
int32_t shake_offset = 0;

bool level_is_loaded() { return current_level != nullptr; }

// The count comes from content, so it is clamped before level_hole uses it as its index bound.
int32_t level_hole_count() {
    if (!current_level) return 0;
    int32_t count = current_level->numholes;
    if (count < 0) return 0;
    return count > MAX_HOLES ? MAX_HOLES : count;
}

int32_t level_hole(int32_t index) {
    if (index < 0 || index >= level_hole_count()) return 0;
    return current_level->holes[index];
}

bool level_has_endhole() { return current_level && current_level->endhole; }
bool level_is_blocked() { return current_level && current_level->blocked; }
int32_t level_width() { return current_level ? current_level->width : 0; }
bool level_scrolls_left() { return current_level && current_level->direction == DIRECTION_LEFT; }
bool level_has_mirror() { return current_level && current_level->mirror; }

// A weaker impact leaves a stronger shake alone: at level 3, an amount of 2 changes nothing and 9
// gives 4.
void raise_shake(int32_t amount) {
    if (amount > 4) amount = 4;
    if (amount > shake_level) shake_level = amount;
}

void reset_level_view() {
    shake_level = 0;
    shake_decay_tick = 0;
}
