/*
 * Gives the world's behaviours saturating integer arithmetic, guarded lookups and one gate through
 * which samples and tunes are started. play_effect and play_world_music each pack their request
 * into a record and hand it to take_effect, which starts, lists or drops it by the mode
 * set_world_effects last chose. Listed records wait for start_world_effects; changing the mode
 * neither starts nor clears them.
 */
#include "world/world_common.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "content/level.h"
#include "content/model.h"
#include "core/random.h"
#include "core/settings.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "world/entity.h"
#include "world/player_slot.h"

int32_t float_to_int(float value) {
    if (std::isnan(value)) return 0;
    // As a float this literal rounds up to 2147483648, so whatever passes both tests fits the
    // cast, which would be undefined for a value out of range.
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

static int32_t clamp_to_int32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t subtract_clamped(int32_t a, int64_t b) {
    // b is at most a few multiples of an int32, so the difference fits.
    return clamp_to_int32(static_cast<int64_t>(a) - b);
}

int32_t add_clamped(int32_t a, int64_t b) { return clamp_to_int32(static_cast<int64_t>(a) + b); }

namespace {

struct ListedEffect {
    int32_t sample; // -1: a tune
    int32_t speed;
    bool loop;
    char music[LEVEL_MUSIC_LENGTH + 1];
};

// The effects of the frame (not part of the world state: they are sounds
// already decided, not state the rules read).
ListedEffect listed[WORLD_EFFECTS_LISTED];
int32_t listed_count = 0;
WorldEffects effects_how = EFFECTS_AT_ONCE;

void start_effect(const ListedEffect &effect) {
    if (effect.sample >= 0) {
        play_sample(effect.sample, 0, settings.effects_volume, settings.effects_volume,
                    effect.speed);
    } else {
        play_music(effect.music, effect.loop);
    }
}

void take_effect(const ListedEffect &effect) {
    if (effects_how == EFFECTS_DROPPED) return;
    if (effects_how == EFFECTS_AT_ONCE) {
        start_effect(effect);
        return;
    }
    // Emptying a full list first keeps the order: the 65th effect starts after the 64 before it,
    // and none is lost.
    if (listed_count == WORLD_EFFECTS_LISTED) start_world_effects();
    listed[listed_count++] = effect;
}

} // namespace

void play_effect(int32_t sample_id, int32_t speed) {
    if (sample_id < 0) return;
    ListedEffect effect{sample_id, speed, false, ""};
    take_effect(effect);
}

void play_world_music(const char *path, bool loop) {
    ListedEffect effect{-1, 100, loop, ""};
    // Copies the text, so a listed tune does not depend on the caller's buffer; a path too long
    // for the field is cut but still terminated.
    std::snprintf(effect.music, sizeof effect.music, "%s", path ? path : "");
    take_effect(effect);
}

void set_world_effects(WorldEffects how) {
    effects_how = how;
}

WorldEffects world_effects() {
    return effects_how;
}

void start_world_effects() {
    // Taken out first: a tune's start may take long, and nothing it does
    // lists more.
    int32_t count = listed_count;
    listed_count = 0;
    for (int32_t i = 0; i < count; ++i)
        start_effect(listed[i]);
}

int32_t world_effects_listed() {
    return listed_count;
}

PlayerSlot &slot_of(int32_t player_index) {
    // The unsigned cast keeps a negative index in range: -1 becomes 4294967295, whose remainder is
    // 1, where a signed % would give -1.
    return player_slots[static_cast<uint32_t>(player_index) % 2u];
}

Animation *model_animation(const Entity *entity, int32_t id) {
    // Compared as unsigned, a negative id becomes a huge number and fails the same test as one
    // that is too large.
    if (!entity || !entity->model || static_cast<uint32_t>(id) >= static_cast<uint32_t>(MAX_ANIMS)) {
        return nullptr;
    }
    return entity->model->animations[id];
}

float random_knockdown_toss() {
    uint32_t r = random_next() % 1000u;
    return static_cast<float>(2.5 + static_cast<double>(r) / 1000.0);
}
