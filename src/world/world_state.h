// The world's state between two ticks as one named set of pieces: the entity
// pool, the player slots (their control masks included), the level's run and
// progress, the scroll, shake, neon step, attack counter, the random seed and
// tick_count. Saves and restores it whole, hashes it and names what differs.
// For whoever needs the world again as it was (tests, replays, network play).
#pragma once
#include <cstddef>
#include <cstdint>

// Room for every piece on any build; world_state.cpp checks that they fit.
constexpr size_t WORLD_STATE_BYTES = 48 * 1024;

// A byte copy of every piece, each at a fixed place. Entities and player
// slots hold pointers to models, animations, remap tables, think hooks and
// to records of the pool: they stay valid as long as the level stays
// loaded, so a snapshot may only be restored within the level (the same
// loaded content, in the same process) it was taken in.
struct WorldSnapshot {
    alignas(8) uint8_t bytes[WORLD_STATE_BYTES];
};

// Not in it: the frame loop's clock (frame_clock and the millisecond source:
// they decide how many ticks a frame runs, never what a tick does) and the
// front end's own records (the demo's last held bits, the status display's
// menu). Whoever replays frames after a restore puts those back itself.
// tools/check_world_state.py keeps the table and the world's variables in step.

// One piece: its name (the global's own) and where it lies in a snapshot.
struct WorldStatePiece {
    const char *name;
    size_t offset;
    size_t size;
};

int32_t world_state_piece_count();
// Pieces in table order; an index out of range gives {nullptr, 0, 0}.
WorldStatePiece world_state_piece(int32_t index);
// The index of the piece of that name, or -1.
int32_t world_state_find_piece(const char *name);

void world_state_save(WorldSnapshot *out);
void world_state_restore(const WorldSnapshot &in);

// FNV-1a 64 over every piece, field by field: struct padding never counts
// (it is not zero after every copy), numbers go in as little-endian values,
// and pointers as what they name: a model by its place among the loaded
// models, an animation by its id in the entity's model, a remap by its
// number, an entity by its pool slot, a hook by its place in the table of
// the world's hooks (any other function counts as one "unknown" value). Two
// programs on two machines with the same content and the same state get the
// same hash. Unlike the statistics line's hash it covers removed records too.
uint64_t world_state_hash();
uint64_t world_state_hash_of(const WorldSnapshot &snapshot);
// The same hash over one piece of a snapshot; 0 for an index out of range.
uint64_t world_state_piece_hash(const WorldSnapshot &snapshot, int32_t index);

// False when the two are equal field by field. Otherwise true, with the
// first field that differs written to `out` (always terminated when size >
// 0): "entity_pool[3].x", "player_slots[1].score", "level_run.level_timer",
// "random_seed". Pointers compare by address: both snapshots must come from
// the same process.
bool world_state_difference(const WorldSnapshot &a, const WorldSnapshot &b, char *out, size_t size);
