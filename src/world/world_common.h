// Small helpers every behaviour module of the world shares: safe number
// conversions, the standard way game code plays an effect (and the list a
// frame's effects wait in, which the front end starts), the player slot of
// an index and the model's animation lookup.
#pragma once
#include <cstdint>

struct Entity;
struct PlayerSlot;
struct Animation;

// int(v) truncating towards zero, but clamped to the int32 range (NaN gives
// 0), so positions from modded content never overflow a conversion.
int32_t float_to_int(float value);
// a - b limited to the int32 range.
int32_t subtract_clamped(int32_t a, int64_t b);
// a + b limited to the int32 range.
int32_t add_clamped(int32_t a, int64_t b);

// Plays a sample the way game code does: priority 0, both volumes at the
// settings' effects volume. A negative id plays nothing.
void play_effect(int32_t sample_id, int32_t speed = 100);
// Starts a tune the way game code does (a boss's music).
void play_world_music(const char *path, bool loop);

// How the effects the world starts (its samples and tunes) are started: at
// once (the default: tests and tools), or kept in a list of the frame that
// the frame update starts after the frame's ticks, in order; and dropped
// while a frame is played a second time (the sync test), so that nothing
// sounds twice. The game keeps them in the list.
enum WorldEffects : int32_t { EFFECTS_AT_ONCE, EFFECTS_LISTED, EFFECTS_DROPPED };
constexpr int32_t WORLD_EFFECTS_LISTED = 64; // a frame's list; a full one is started first
void set_world_effects(WorldEffects how);
WorldEffects world_effects();
// Starts every listed effect in order and empties the list.
void start_world_effects();
int32_t world_effects_listed();

// The slot of a player index (taken modulo 2, so any value is safe).
PlayerSlot &slot_of(int32_t player_index);

// The entity's model's animation of that id, or null.
Animation *model_animation(const Entity *entity, int32_t id);
inline bool has_animation(const Entity *entity, int32_t id) {
    return model_animation(entity, id) != nullptr;
}

// 2.5 + r / 1000 with r a fresh random number 0..999: the toss of a
// knocked-down or blasted enemy. Draws one random number.
float random_knockdown_toss();
