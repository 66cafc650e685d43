// The level order: up to five sets of level and scene entries read from
// data/levels.txt at start-up. Read by the set menu and the game loop; freed
// at shutdown.
#pragma once
#include <cstdint>

constexpr int32_t MAX_LEVEL_SETS = 5;
constexpr int32_t MAX_SET_ENTRIES = 50;
constexpr int32_t SET_NAME_LENGTH = 20;
constexpr int32_t ORDER_PATH_LENGTH = 127;
constexpr const char *LEVEL_ORDER_FILE = "data/levels.txt";

struct LevelOrderEntry {
    char path[ORDER_PATH_LENGTH + 1]; // level file or scene file
    int32_t next;  // 1: the stage is complete after this entry
    int32_t scene; // 1: a scene file; 0: a level file
};

struct LevelSet {
    char name[SET_NAME_LENGTH + 1]; // shown in the set menu
    int32_t ifcomplete; // games that must have been finished; 0: always open
    int32_t numentries;
    LevelOrderEntry *entries[MAX_SET_ENTRIES]; // file order; owned here
};

struct LevelOrder {
    int32_t numsets;
    LevelSet sets[MAX_LEVEL_SETS]; // indexed by set number, in file order
};

extern LevelOrder level_order;

// Releases any previous contents and reads data/levels.txt. Every failure
// ends in fatal_error.
void load_level_order();
// Frees every entry; the counts become 0 and the names empty.
void release_level_order();
