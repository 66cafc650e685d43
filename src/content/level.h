// The level being played: the Level record with its spawn entries, the level
// file loader and its unloading. Loaded by the game loop; read by
// the world (progress, terrain, scene drawing) and the status display.
#pragma once
#include <cstdint>

#include "content/model.h"

constexpr int32_t MAX_SPAWNS = 300;
constexpr int32_t MAX_ORDER = 1000;
constexpr int32_t MAX_HOLES = 20;
constexpr int32_t LEVEL_MUSIC_LENGTH = 255;
constexpr int32_t LEVEL_PATH_LENGTH = 255;
// Bytes a level file may have: it is read whole, and the largest level the
// tables above can describe is a small fraction of this.
constexpr int64_t LEVEL_FILE_LIMIT = 4 << 20;

// Scroll directions.
constexpr int32_t DIRECTION_RIGHT = 0;
constexpr int32_t DIRECTION_DOWN = 1;
constexpr int32_t DIRECTION_LEFT = 2;
constexpr int32_t DIRECTION_UP = 3;

// One timed step of a level: a wait (wait non-zero), a change of the group
// limits (group_min non-zero) or the spawn of the model `name`.
struct SpawnEntry {
    int32_t at; // progress in pixels before the entry is processed
    int32_t wait;
    int32_t group_min;
    int32_t group_max;
    char name[MODEL_NAME_LENGTH + 1];
    char alias[MODEL_NAME_LENGTH + 1]; // empty: the model's own name
    char item[MODEL_NAME_LENGTH + 1];  // item held by an obstacle
    int32_t item_2p;                   // 1: the item appears only with two players
    int32_t health;                    // non-zero: replaces the model's
    int32_t x;                         // from the screen's left edge at spawn time
    int32_t z;
    int32_t a;
    int32_t map;  // 1..7: the model's remap table of that number
    int32_t boss; // non-zero: starts the boss music
    int32_t flip;
};

struct Level {
    int32_t numspawns;
    SpawnEntry spawns[MAX_SPAWNS];
    int32_t numorder;
    int32_t order[MAX_ORDER]; // panel index 0..25 of each position, left to right
    int32_t numholes;
    int32_t holes[MAX_HOLES]; // positions along the playfield, in pixels
    int32_t blocked;          // a wall closes the far end
    int32_t endhole;          // the far end is a drop
    int32_t direction;        // DIRECTION_*
    int32_t width;            // panel_width * numorder
    int32_t rock;
    int32_t mirror;
    char bossmusic[LEVEL_MUSIC_LENGTH + 1]; // empty: none
    char path[LEVEL_PATH_LENGTH + 1];       // the level file as it was loaded
};

// The loaded level, or null.
extern Level *current_level;

// Left edge of the visible window in level coordinates. Kept here because
// the loader starts a left-scrolling level at its right end; the world's
// level progress moves it from then on.
extern float scroll_position;

// Unloads the previous level and loads the level file at `path`: record,
// background with palette and colour tables, panels, water, music, spawn
// entries and the models they name. Every failure ends in fatal_error.
// A level file beyond LEVEL_FILE_LIMIT ends in fatal_error before it is read.
void load_level(const char *path);

// Whether `path` names a file inside the pack's tree: relative, "/"
// separated, with no ".." part, no backslash and no drive letter. Levels
// named by a played demo or by a network game's host must be.
bool level_path_in_pack(const char *path);
// The size of the level file at `path` as load_level finds it (a file on
// disk first, then the pack), without reading it; -1 when it is not found.
int64_t level_file_size(const char *path);

// Frees the level record, panels, front panels, water texture, background
// and colour tables; scroll_position back to 0. Safe to call when nothing is
// loaded. The world's release_level (world/level_run.h) calls it and resets
// the rest of a level's run.
void unload_level();
