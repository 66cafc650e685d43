// Level progress: the scroll following the players, spawn entries in file order
// within group limits and waits, the win rule, entities made from entries and the
// reset of the progress state. Used by the level run, player spawn, status display.
#pragma once
#include <cstdint>

struct Entity;
struct SpawnEntry;

// scroll_position itself lives with the level record (content/level.h).
extern float vertical_scroll;       // distance covered by an up or down level
extern int32_t scroll_reached;      // progress compared with the entries' `at`
extern int32_t spawn_index;         // next entry to process
extern int32_t group_min;           // entries go on only below this many enemies
extern int32_t group_max;           // processing pauses at this many enemies
extern int32_t waiting;             // a wait entry holds the screen
extern uint32_t arrow_until;        // the go-on arrow shows until this tick
extern uint32_t next_progress_tick; // the step acts every second tick

constexpr int32_t GROUP_UNLIMITED = 100;
constexpr uint32_t ARROW_TICKS = 600;

// One step of the running level; the level run's tick calls it after
// world_tick on every tick of a level. Does nothing without a loaded level.
void level_progress();

// Creates the entry's entity with the start its model's type asks for; null
// when the model is not loaded or the pool is full.
Entity *spawn_from_entry(const SpawnEntry *entry);

// The progress state back to its start, scroll_position included; part of
// release_level (world/level_run.h).
void reset_level_progress();
