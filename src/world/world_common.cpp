/*
 * Conversions and lookups that turn out-of-range input into a limit, a null or a valid index. Sums
 * are formed in 64 bits and then narrowed by clamp_to_int32.
 */
#include "world/world_common.h"

#include <cmath>
#include <limits>

#include "content/model.h"
#include "core/random.h"
#include "core/settings.h"
#include "sound/mixer.h"
#include "world/entity.h"
#include "world/player_slot.h"

int32_t float_to_int(float value) {
    if (std::isnan(value)) return 0;
    // As a float the limit is 2147483648, and the next float below is 2147483520, so what passes
    // both tests fits the cast.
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

void play_effect(int32_t sample_id, int32_t speed) {
    if (sample_id < 0) return;
    play_sample(sample_id, 0, settings.effects_volume, settings.effects_volume, speed);
}

PlayerSlot &slot_of(int32_t player_index) {
    // The cast comes first: -1 becomes 4294967295 and gives slot 1, while a signed remainder would
    // index before the array.
    return player_slots[static_cast<uint32_t>(player_index) % 2u];
}

Animation *model_animation(const Entity *entity, int32_t id) {
    // As unsigned, a negative id becomes huge, so one comparison covers both ends.
    if (!entity || !entity->model || static_cast<uint32_t>(id) >= static_cast<uint32_t>(MAX_ANIMS)) {
        return nullptr;
    }
    return entity->model->animations[id];
}

float random_knockdown_toss() {
    uint32_t r = random_next() % 1000u;
    return static_cast<float>(2.5 + static_cast<double>(r) / 1000.0);
}
