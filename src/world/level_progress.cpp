/*
 * Runs a level's script and its scrolling. On every second tick the due spawn entries are worked
 * through in order: an entry sets a wait, sets the group limits or creates an entity, whose hooks
 * and first state depend on its model's type. Then the window scrolls, unless a wait still holds
 * it. Scrolling raises scroll_reached, which makes later entries due on a following step, so the
 * two halves are tied together by that counter.
 */
#include "world/level_progress.h"

#include <cstring>

#include "content/level.h"
#include "content/model.h"
#include "core/clock.h"
#include "core/random.h"
#include "sound/music.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/level_view.h"
#include "world/player.h"
#include "world/player_slot.h"
#include "world/projectile.h"
#include "world/world_common.h"

float vertical_scroll = 0.0f;
int32_t scroll_reached = 0;
int32_t spawn_index = 0;
int32_t group_min = GROUP_UNLIMITED;
int32_t group_max = GROUP_UNLIMITED;
int32_t waiting = 0;
uint32_t arrow_until = 0;
uint32_t next_progress_tick = 0;

namespace {

int32_t enemies_alive() {
    return count_entities(TYPE_ENEMY);
}

// The entries of the level that exist, whatever the record says.
int32_t entry_count(const Level *level) {
    if (level->numspawns < 0) return 0;
    return level->numspawns > MAX_SPAWNS ? MAX_SPAWNS : level->numspawns;
}

// Copies a name field of a spawn entry, which may lack its terminator.
void copy_name(char *out, const char *name) {
    // `out` needs room for MODEL_NAME_LENGTH + 1 bytes, since a name that fills its field still
    // gets a terminator.
    size_t n = strnlen(name, MODEL_NAME_LENGTH);
    std::memcpy(out, name, n);
    out[n] = '\0';
}

void process_entry(const SpawnEntry &entry) {
    if (entry.wait) {
        waiting = 1;
        arrow_until = 0;
    } else if (entry.group_min) {
        group_min = entry.group_min;
        group_max = entry.group_max;
    } else if (entry.group_max) {
        // The loader never writes this; a record made otherwise still works.
        group_min = 0;
        group_max = entry.group_max;
    } else {
        spawn_from_entry(&entry); // a failed creation is consumed all the same
    }
}

void process_entries(const Level *level) {
    int32_t count = entry_count(level);
    // Two thresholds keep groups apart: with limits 2 and 5, nothing comes while 2 enemies live;
    // once 1 is left, entries run until 5 are alive.
    if (spawn_index < count && enemies_alive() < group_min) {
        // The limits are read again on each pass, so a group entry rules the entries right after
        // it. An entry not yet due holds back those behind it, even ones with a smaller `at`.
        while (spawn_index < count && enemies_alive() < group_max &&
               level->spawns[spawn_index].at <= scroll_reached) {
            process_entry(level->spawns[spawn_index]);
            spawn_index += 1;
        }
    }
    // Checked on every step, not only when the last entry goes: a level whose
    // last entry came while enemies lived is won once they are beaten.
    if (spawn_index >= count && enemies_alive() == 0) level_run.level_complete = true;
}

// Where the players' centre wants the window's left edge; false without players.
bool player_target(float *target) {
    // Averages the live players and puts their centre in the middle of a 320-pixel window: players
    // at 300 and 400 give 350 - 160 = 190.
    float sum = 0.0f;
    int32_t players = 0;
    for (const PlayerSlot &slot : player_slots) {
        if (!entity_live(slot.entity)) continue;
        sum += slot.entity->x;
        players += 1;
    }
    if (players == 0) return false;
    *target = sum / float(players) - 160.0f;
    return true;
}

void limit_scroll(const Level *level) {
    float last = float(level->width) - 320.0f;
    // The upper limit goes first so that 0 wins in a level narrower than the window: width 300
    // gives last = -20, and the position ends at 0.
    if (scroll_position > last) scroll_position = last;
    if (scroll_position < 0.0f) scroll_position = 0.0f;
}

void scroll(const Level *level) {
    if (level->direction == DIRECTION_UP || level->direction == DIRECTION_DOWN) {
        // Up and down levels move by themselves, with or without players: half a unit per step, so
        // two steps raise scroll_reached by one.
        vertical_scroll += 0.5f;
        scroll_reached = float_to_int(vertical_scroll);
        return;
    }
    float target = 0.0f;
    if (!player_target(&target)) return;
    if (level->direction == DIRECTION_LEFT) {
        // The window follows only towards the left, at most one pixel per step, and stays put when
        // the players turn back.
        if (target < scroll_position) {
            float step = scroll_position - 1.0f;
            scroll_position = target > step ? target : step;
        }
        limit_scroll(level);
        // Progress is measured from the right end: in a level 1000 wide, position 680 counts as 0
        // and 600 as 80.
        scroll_reached = float_to_int(float(level->width) - 320.0f - scroll_position);
    } else {
        if (target > scroll_position) {
            float step = scroll_position + 1.0f;
            scroll_position = target < step ? target : step;
        }
        limit_scroll(level);
        scroll_reached = float_to_int(scroll_position);
    }
}

bool scrolls_vertically() {
    return current_level &&
           (current_level->direction == DIRECTION_UP || current_level->direction == DIRECTION_DOWN);
}

void start_passer_by(Entity *e, const SpawnEntry &entry) {
    if (!has_animation(e, ANIM_WALK)) return; // scenery
    // Adds 0 to just under 3 to the model's speed (999 / 333.33334 is about 2.997).
    double extra = double(random_next() % 1000u) / 333.33334;
    float speed = static_cast<float>(double(e->model->speed) + extra);
    e->x_speed = entry.x >= 160 ? -speed : speed;
    e->think = walker;
    set_animation(e, ANIM_WALK);
}

void start_player(Entity *e, const SpawnEntry &entry) {
    e->direction = entry.x < 160 ? 1 : 0;
    e->take_damage = player_take_damage;
    // release_level zeroes tick_count, so 0 here means the level has not begun to run and the
    // player starts standing.
    if (tick_count == 0) {
        set_animation(e, ANIM_IDLE);
        e->think = player_main;
    } else {
        // A player joining drops in from above.
        e->altitude = 300.0f;
        e->jumping = 1;
        set_animation(e, ANIM_JUMP);
        e->think = player_air;
    }
}

void start_enemy(Entity *e, const SpawnEntry &entry) {
    if (e->model->subtype == MODEL_SUBTYPE_BIKER) {
        e->take_damage = biker_take_damage;
        e->think = biker_ride;
        e->no_grab = 1;
        e->attacking = 1;
        e->direction = e->x < 0.0f ? 0 : 1;
        e->x_speed = 2.0f;
        return;
    }
    e->think = enemy_enter;
    e->take_damage = enemy_take_damage;
    e->boss = entry.boss;
    // An enemy placed inside the window drops in from above; one placed outside keeps the altitude
    // it was created with.
    bool drops = (scrolls_vertically() && e->x > -30.0f && e->x < 350.0f) ||
                 (entry.x >= 1 && entry.x <= 319);
    if (!drops) return;
    e->altitude = static_cast<float>(240.0 + double(random_next() % 1000u) / 25.0);
    if (e->health <= 0) {
        set_animation(e, ANIM_FALL);
        e->think = enemy_knocked_down;
    }
}

void start_obstacle(Entity *e, const SpawnEntry &entry) {
    copy_name(e->item_name, entry.item);
    e->item_needs_two_players = entry.item_2p;
    e->take_damage = obstacle_take_damage;
    set_entity_remap(e, entry.map);
}

} // namespace

Entity *spawn_from_entry(const SpawnEntry *entry) {
    if (!entry) return nullptr;
    char name[MODEL_NAME_LENGTH + 1];
    copy_name(name, entry->name);
    // Entry x counts from the window's left edge: with the scroll at 500, x = 340 lands at 840, 20
    // pixels past the right edge.
    int32_t x = add_clamped(float_to_int(scroll_position), entry->x);
    Entity *e = spawn_entity(float(x), float(entry->z), float(entry->a), name);
    if (!e) return nullptr;
    if (entry->alias[0]) copy_name(e->name, entry->alias);
    if (entry->health) {
        e->health = entry->health;
        e->max_health = entry->health;
    }
    set_entity_remap(e, entry->map);
    if (entry->boss && current_level && current_level->bossmusic[0]) {
        char music[LEVEL_MUSIC_LENGTH + 1];
        size_t n = strnlen(current_level->bossmusic, LEVEL_MUSIC_LENGTH);
        std::memcpy(music, current_level->bossmusic, n);
        music[n] = '\0';
        play_world_music(music, true);
    }
    // Set before the switch, because the player and biker starts choose their own direction and
    // overwrite the flip.
    e->direction = entry->flip;
    switch (e->model->type) {
    case MODEL_TYPE_NONE: start_passer_by(e, *entry); break;
    case MODEL_TYPE_PLAYER: start_player(e, *entry); break;
    case MODEL_TYPE_ENEMY: start_enemy(e, *entry); break;
    case MODEL_TYPE_OBSTACLE: start_obstacle(e, *entry); break;
    case MODEL_TYPE_STEAMER:
        e->base = e->altitude;
        e->think = steam_vent;
        break;
    default: break; // items and anything else stay as they are
    }
    return e;
}

void level_progress() {
    if (tick_count < next_progress_tick) return;
    next_progress_tick = tick_count + 2;
    const Level *level = current_level;
    if (!level || level_run.level_complete) return;

    // Runs before the wait check, so due entries keep coming while the screen is held, and their
    // enemies prolong the wait.
    process_entries(level);

    if (waiting) {
        if (enemies_alive() > 0) return; // the screen holds
        waiting = 0;
        arrow_until = tick_count + ARROW_TICKS;
        level_run.level_timer = LEVEL_TIME;
    }
    scroll(level);
}

void reset_level_progress() {
    vertical_scroll = 0.0f;
    scroll_position = 0.0f;
    scroll_reached = 0;
    spawn_index = 0;
    waiting = 0;
    arrow_until = 0;
    // release_level also puts tick_count back to 0; a tick left from the old level would stall
    // progress until the new count caught up.
    next_progress_tick = 0;
    group_min = GROUP_UNLIMITED;
    group_max = GROUP_UNLIMITED;
}
