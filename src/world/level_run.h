// A level's run from its start to its end: the countdown and the flags of
// the running level in one record, the level's own work on every tick with
// the time-over rule, and the release that resets the whole run. Owned by
// the world; the frame update ticks it, the game loop starts and ends it,
// the status display and the world's rules read and set its fields.
#pragma once
#include <cstdint>

struct LevelRun {
    int32_t level_timer; // countdown in ticks, shown divided by 400
    bool level_complete; // the level is won: no more spawns or hits, ticks at half rate
    bool level_ended;    // the level loop stops
    bool time_over;      // the timer ran out: "TIME OVER" shows
    bool game_paused;    // the pause menu is shown: no ticks run
};

extern LevelRun level_run;

constexpr int32_t LEVEL_TIME = 40000;

// Every entity removed, the previous level released (tick_count back to 0,
// every flag cleared) and the level file at `path` loaded with the full
// timer. Every failure of the load ends in fatal_error.
void start_level_run(const char *path);
// The level's work after world_tick on every tick of the running level:
// level progress, then the timer counts down, and the time-over rule once it
// has run out.
void level_run_tick();
// The timer ran out: player 1 without a character ends the level; each
// player's character is dealt 1000 damage by itself; the time-over sound; the
// timer starts again and "TIME OVER" shows.
void time_over_rule();
// Every entity removed and the level released.
void end_level_run();

// Frees the loaded level (unload_level) and resets the whole run: level
// progress, the screen shake, the scene's timers, every flag and tick_count.
// The timer is left for the next start. Safe when nothing is loaded; also
// shutdown's release.
void release_level();
// Called at the end of every release_level; null: none. The game itself
// needs nothing of it: tests watch the shutdown's order through it.
using LevelReleaseHook = void (*)();
void set_level_release_hook(LevelReleaseHook hook);

// The whole world back to the state the program starts in: the entity pool
// readied and emptied, both player slots and the credits cleared, the level
// released, the timer full, the shake, the attack counter and the random
// generator at their start, tick_count 0. For tests and fuzzers that drive
// the world in pieces.
void reset_world();
