/*
 * Carries a level from load to release and keeps its countdown. A start clears out the old level
 * before loading the next; each tick then advances the level's progress and takes one from the
 * timer, or applies the time-over rule at 0. Releasing resets progress, view, scene, flags and
 * tick_count together, because their stored ticks only make sense against the same clock.
 */
#include "world/level_run.h"

#include <cstring>

#include "content/level.h"
#include "content/model.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/random.h"
#include "core/settings.h"
#include "sound/mixer.h"
#include "world/combat.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_scene.h"
#include "world/level_view.h"
#include "world/player_slot.h"
#include "world/world_common.h"

LevelRun level_run = {LEVEL_TIME, false, false, false, false};

void start_level_run(const char *path) {
    remove_all_entities();
    release_level();
    load_level(path);
    // release_level leaves the timer alone, so a new start has to fill it.
    level_run.level_timer = LEVEL_TIME;
}

// The time-over damage: each player's own hook, with the player as attacker.
static void time_over_damage(Entity *player) {
    if (!player || !player->take_damage) return;
    player->take_damage(player, player, 1000, 1, ATTACK_KIND_PLAIN);
}

void time_over_rule() {
    if (!player_slots[0].entity) {
        level_run.level_ended = true;
    } else {
        time_over_damage(player_slots[0].entity);
    }
    time_over_damage(player_slots[1].entity);
    play_effect(sound_timeover);
    // Refilled at once: left at 0, the rule would strike again on the next tick.
    level_run.level_timer = LEVEL_TIME;
    level_run.time_over = true;
}

void level_run_tick() {
    // Goes first: a cleared wait refills the timer, and the countdown then starts from the new
    // value.
    level_progress();
    if (level_run.level_timer > 0) {
        level_run.level_timer -= 1;
    } else {
        time_over_rule();
    }
}

void end_level_run() {
    remove_all_entities();
    release_level();
}

static LevelReleaseHook release_hook = nullptr;

void set_level_release_hook(LevelReleaseHook hook) {
    release_hook = hook;
}

void release_level() {
    unload_level();
    reset_level_progress();
    reset_level_view();
    reset_level_scene();
    tick_count = 0;
    level_run.level_complete = false;
    level_run.level_ended = false;
    level_run.time_over = false;
    level_run.game_paused = false;
    // Runs last, so the hook finds the level unloaded and the flags cleared.
    if (release_hook) release_hook();
}

void reset_world() {
    entity_pool_init();
    remove_all_entities();
    std::memset(static_cast<void *>(player_slots), 0, sizeof player_slots);
    credits = 0;
    release_level();
    level_run.level_timer = LEVEL_TIME;
    shake_offset = 0;
    attack_counter = 1;
    random_seed = RANDOM_START_SEED;
    tick_count = 0;
}
