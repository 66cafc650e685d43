// Animation playback of entities: starting an animation, the frame advance
// on the logic clock with each frame's move and sound, and the end of
// non-looping animations. Used by every behaviour and by the world tick.
#pragma once
#include <cstdint>
#include <source_location>

struct Entity;

// Starts animation `id` of the entity's model unless it is already the
// current one. Fatal for a null entity, an id above 21 or a missing slot;
// the message for a missing slot names the model file, the animation and
// `asked`, the behaviour that wanted it (the caller, filled in by default).
void set_animation(Entity *entity, int32_t id,
                   std::source_location asked = std::source_location::current());
// Starts it from its first frame even when it is the current one; leaves
// event_frame alone.
void restart_animation(Entity *entity, int32_t id,
                       std::source_location asked = std::source_location::current());
// One frame step; the world tick calls it when frame_time is due.
void advance_animation(Entity *entity);
// Frames of an animation as far as its arrays reach (0..32).
int32_t animation_frame_count(const struct Animation *animation);
