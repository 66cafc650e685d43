// Animation playback of entities: starting an animation, the frame advance
// on the logic clock with each frame's move and sound, and the end of
// non-looping animations. Used by every behaviour and by the world tick.
#pragma once
#include <cstdint>

struct Entity;

// Starts animation `id` of the entity's model unless it is already the
// current one. Fatal for a null entity, an id above 21 or a missing slot;
// the message for a missing slot names the model file, the animation and
// the behaviour that wanted it: the caller's function, file and line, filled
// in where it is called (compiler builtins: the web build's compiler has no
// std::source_location).
void set_animation(Entity *entity, int32_t id, const char *asked_by = __builtin_FUNCTION(),
                   const char *asked_in = __builtin_FILE(), int asked_at = __builtin_LINE());
// Starts it from its first frame even when it is the current one; leaves
// event_frame alone.
void restart_animation(Entity *entity, int32_t id, const char *asked_by = __builtin_FUNCTION(),
                       const char *asked_in = __builtin_FILE(), int asked_at = __builtin_LINE());
// One frame step; the world tick calls it when frame_time is due.
void advance_animation(Entity *entity);
// Frames of an animation as far as its arrays reach (0..32).
int32_t animation_frame_count(const struct Animation *animation);
