/*
 * Treats a fixed set of global variables as one state that can be copied, put back, hashed and
 * compared. The PIECES table drives all of it: each entry gives a variable's address and size and,
 * for records, a field table saying how each field is hashed. Saving and restoring copy raw bytes
 * at the offsets piece_offset computes. Hashing walks the fields and replaces pointers by numbers
 * that do not depend on addresses, while comparing walks the same fields but looks at their raw
 * bytes. Static assertions check the tables against the record layouts and the snapshot's room at
 * compile time.
 */
#include "world/world_state.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "content/level.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/random.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_run.h"
#include "world/level_scene.h"
#include "world/level_view.h"
#include "world/player.h"
#include "world/player_slot.h"
#include "world/projectile.h"

namespace {

// How a field goes into the hash. Pointers are hashed as what they name,
// never as addresses.
enum FieldKind : uint8_t {
    // The size must be a multiple of 4, since hash_field reads whole words; covers and records_fit
    // enforce it.
    FIELD_WORDS, // 32-bit integers or floats, as little-endian values
    FIELD_BYTES, // characters and bools, as they are
    FIELD_MODEL,
    FIELD_ANIMATION, // of the record's own model
    FIELD_REMAP,     // of the record's own model
    FIELD_ENTITY,
    FIELD_THINK,
    FIELD_TAKE_DAMAGE,
};

// One member of a record. The alignment is kept only so that covers can work out where the member
// has to start; hashing and comparing use the offset and size.
struct Field {
    const char *name;
    size_t offset;
    size_t size;
    size_t align;
    FieldKind kind;
};

// clang-format off
#define FIELD(type, field, kind) \
    Field{#field, offsetof(type, field), sizeof(type::field), alignof(decltype(type::field)), kind}
// clang-format on

constexpr Field ENTITY_FIELDS[] = {
    FIELD(Entity, exists, FIELD_WORDS),
    FIELD(Entity, health, FIELD_WORDS),
    FIELD(Entity, shown_health, FIELD_WORDS),
    FIELD(Entity, max_health, FIELD_WORDS),
    FIELD(Entity, type, FIELD_WORDS),
    FIELD(Entity, player_index, FIELD_WORDS),
    FIELD(Entity, name, FIELD_BYTES),
    FIELD(Entity, item_name, FIELD_BYTES),
    FIELD(Entity, item_needs_two_players, FIELD_WORDS),
    FIELD(Entity, x, FIELD_WORDS),
    FIELD(Entity, z, FIELD_WORDS),
    FIELD(Entity, altitude, FIELD_WORDS),
    FIELD(Entity, x_speed, FIELD_WORDS),
    FIELD(Entity, z_speed, FIELD_WORDS),
    FIELD(Entity, base, FIELD_WORDS),
    FIELD(Entity, toss_speed, FIELD_WORDS),
    FIELD(Entity, toss_time, FIELD_WORDS),
    FIELD(Entity, direction, FIELD_WORDS),
    FIELD(Entity, boss, FIELD_WORDS),
    FIELD(Entity, no_grab, FIELD_WORDS),
    FIELD(Entity, action_time, FIELD_WORDS),
    FIELD(Entity, combo_time, FIELD_WORDS),
    FIELD(Entity, combo_count, FIELD_WORDS),
    FIELD(Entity, tap_time, FIELD_WORDS),
    FIELD(Entity, tap_key, FIELD_WORDS),
    FIELD(Entity, tap_count, FIELD_WORDS),
    FIELD(Entity, release_time, FIELD_WORDS),
    FIELD(Entity, jumping, FIELD_WORDS),
    FIELD(Entity, attacking, FIELD_WORDS),
    FIELD(Entity, getting, FIELD_WORDS),
    FIELD(Entity, projectile, FIELD_WORDS),
    FIELD(Entity, landing_damage, FIELD_WORDS),
    FIELD(Entity, model, FIELD_MODEL),
    FIELD(Entity, animation, FIELD_ANIMATION),
    FIELD(Entity, frame, FIELD_WORDS),
    FIELD(Entity, event_frame, FIELD_WORDS),
    FIELD(Entity, frame_time, FIELD_WORDS),
    FIELD(Entity, sprite, FIELD_WORDS),
    FIELD(Entity, frame_step, FIELD_WORDS),
    FIELD(Entity, remove_at_end, FIELD_WORDS),
    FIELD(Entity, think, FIELD_THINK),
    FIELD(Entity, think_time, FIELD_WORDS),
    FIELD(Entity, take_damage, FIELD_TAKE_DAMAGE),
    FIELD(Entity, attack_id, FIELD_WORDS),
    FIELD(Entity, hit_by_id, FIELD_WORDS),
    FIELD(Entity, remove_on_hit, FIELD_WORDS),
    FIELD(Entity, invulnerable_until, FIELD_WORDS),
    FIELD(Entity, blinking, FIELD_WORDS),
    FIELD(Entity, translucent, FIELD_WORDS),
    FIELD(Entity, remap, FIELD_REMAP),
    FIELD(Entity, link, FIELD_ENTITY),
};

constexpr Field PLAYER_SLOT_FIELDS[] = {
    FIELD(PlayerSlot, model, FIELD_MODEL),   FIELD(PlayerSlot, map, FIELD_WORDS),
    FIELD(PlayerSlot, score, FIELD_WORDS),   FIELD(PlayerSlot, lives, FIELD_WORDS),
    FIELD(PlayerSlot, entity, FIELD_ENTITY), FIELD(PlayerSlot, opponent, FIELD_ENTITY),
    FIELD(PlayerSlot, held, FIELD_WORDS),    FIELD(PlayerSlot, pressed, FIELD_WORDS),
    FIELD(PlayerSlot, latched, FIELD_WORDS), FIELD(PlayerSlot, health, FIELD_WORDS),
    FIELD(PlayerSlot, joining, FIELD_WORDS),
};

constexpr Field LEVEL_RUN_FIELDS[] = {
    FIELD(LevelRun, level_timer, FIELD_WORDS), FIELD(LevelRun, level_complete, FIELD_BYTES),
    FIELD(LevelRun, level_ended, FIELD_BYTES), FIELD(LevelRun, time_over, FIELD_BYTES),
    FIELD(LevelRun, game_paused, FIELD_BYTES),
};

#undef FIELD

// Rounds up to the next multiple of `align`: 13 with 8 gives 20 / 8 * 8 = 16, and 16 stays 16.
constexpr size_t round_up(size_t value, size_t align) {
    return (value + align - 1) / align * align;
}

// Every byte of the record is a listed field or the padding before the next
// one: a field added to the record and not to its table stops the build
// (tools/check_world_state.py also compares the names).
template <size_t N> constexpr bool covers(const Field (&fields)[N], size_t size, size_t align) {
    size_t end = 0;
    for (const Field &field : fields) {
        // `end` is where the previous field stopped, so the table has to follow declaration order.
        // After a field ending at 5, one aligned to 4 must start at 8; if its offset is 12, a
        // member between them has no line and the check fails.
        if (field.offset != round_up(end, field.align)) return false;
        if (field.kind == FIELD_WORDS && field.size % 4 != 0) return false;
        end = field.offset + field.size;
    }
    // The last field plus the tail padding must give the record's size, which catches a member
    // missing at the end.
    return round_up(end, align) == size;
}
static_assert(covers(ENTITY_FIELDS, sizeof(Entity), alignof(Entity)),
              "every field of Entity needs its line in ENTITY_FIELDS");
static_assert(covers(PLAYER_SLOT_FIELDS, sizeof(PlayerSlot), alignof(PlayerSlot)),
              "every field of PlayerSlot needs its line in PLAYER_SLOT_FIELDS");
static_assert(covers(LEVEL_RUN_FIELDS, sizeof(LevelRun), alignof(LevelRun)),
              "every field of LevelRun needs its line in LEVEL_RUN_FIELDS");

// A whole variable: a table of records of `fields`, or one plain value
// (fields null) hashed as one field of `kind` under the piece's own name.
struct Piece {
    const char *name;
    void *address;
    size_t size;
    const Field *fields;
    size_t field_count;
    // Equal to `size` for a lone struct; world_state_difference relies on this to leave out the
    // index.
    size_t record_size;
    // Read only when `fields` is null; otherwise each field brings its own kind.
    FieldKind kind;
};

// clang-format off
#define RECORDS(var, fields) \
    Piece{#var, static_cast<void *>(&var), sizeof var, fields, std::size(fields), sizeof var[0], FIELD_WORDS}
// A lone struct counts as a single record of its full size, so the loops over records run once for
// it.
#define STRUCT_PIECE(var, fields) \
    Piece{#var, static_cast<void *>(&var), sizeof var, fields, std::size(fields), sizeof var, FIELD_WORDS}
// sizeof takes the whole variable, so an array goes in complete as one run of `kind`.
#define VALUE(var, kind) \
    Piece{#var, static_cast<void *>(&var), sizeof var, nullptr, 0, sizeof var, kind}
// clang-format on

// Everything the world's rules read and write between two ticks. The order
// is the snapshot's layout and the order world_state_difference reports in.
constexpr Piece PIECES[] = {
    RECORDS(entity_pool, ENTITY_FIELDS),
    RECORDS(player_slots, PLAYER_SLOT_FIELDS),
    VALUE(credits, FIELD_WORDS),
    STRUCT_PIECE(level_run, LEVEL_RUN_FIELDS),
    VALUE(scroll_position, FIELD_WORDS),
    VALUE(vertical_scroll, FIELD_WORDS),
    VALUE(scroll_reached, FIELD_WORDS),
    VALUE(spawn_index, FIELD_WORDS),
    VALUE(group_min, FIELD_WORDS),
    VALUE(group_max, FIELD_WORDS),
    VALUE(waiting, FIELD_WORDS),
    VALUE(arrow_until, FIELD_WORDS),
    VALUE(next_progress_tick, FIELD_WORDS),
    VALUE(shake_level, FIELD_WORDS),
    VALUE(shake_decay_tick, FIELD_WORDS),
    VALUE(shake_offset, FIELD_WORDS),
    VALUE(neon_phase, FIELD_WORDS),
    VALUE(next_neon_tick, FIELD_WORDS),
    // What the neon step last wrote: the frames until its next step show it.
    VALUE(neon_table, FIELD_BYTES),
    VALUE(attack_counter, FIELD_WORDS),
    VALUE(hit_x, FIELD_WORDS),
    VALUE(hit_z, FIELD_WORDS),
    VALUE(hit_altitude, FIELD_WORDS),
    VALUE(random_seed, FIELD_WORDS),
    VALUE(tick_count, FIELD_WORDS),
};

#undef RECORDS
#undef STRUCT_PIECE
#undef VALUE

constexpr int32_t PIECE_COUNT = static_cast<int32_t>(sizeof PIECES / sizeof PIECES[0]);

// Each piece starts on an 8-byte boundary of the snapshot.
constexpr size_t piece_offset(int32_t index) {
    // Recomputed from the sizes before `index`, so inserting or resizing a piece moves those after
    // it. With pieces of 12 and 4 bytes the second starts at 16 and the third at round_up(20, 8) =
    // 24.
    size_t offset = 0;
    for (int32_t i = 0; i < index; ++i)
        offset = round_up(offset + PIECES[i].size, 8);
    return offset;
}

// Called with the count itself, piece_offset gives the end of the last piece, rounded up to 8.
static_assert(piece_offset(PIECE_COUNT) <= WORLD_STATE_BYTES,
              "the world's pieces outgrow WORLD_STATE_BYTES");

constexpr bool records_fit() {
    for (const Piece &piece : PIECES) {
        // The loops over records stop at the last whole one, so a remainder would silently stay
        // out of the hash and the comparison.
        if (piece.fields && (piece.record_size == 0 || piece.size % piece.record_size != 0)) {
            return false;
        }
        if (!piece.fields && piece.kind == FIELD_WORDS && piece.size % 4 != 0) return false;
    }
    return true;
}
static_assert(records_fit(), "a piece's records do not tile it");

// The world's hooks, so that a hook hashes as its place here. Append only:
// a reordering changes every hash.
constexpr ThinkHook THINK_HOOKS[] = {
    remove_self,       player_main,       player_air,    player_pain,    player_knocked_down,
    player_rise,       player_dead,       player_held,   player_holding, player_grab_attack_end,
    player_land_end,   player_throw_end,  enemy_enter,   enemy_main,     enemy_attack_choice,
    enemy_attacking,   enemy_jump_attack, enemy_retreat, enemy_pain,     enemy_knocked_down,
    enemy_down,        enemy_rise,        enemy_held,    enemy_grab_end, enemy_throw_end,
    enemy_remove_body, biker_ride,        bike_flying,   walker,         knife_flight,
    shot_flight,       star_flight,       steam_rise,    steam_vent,     obstacle_flying,
};
// The order counts here as well: a hook hashes as its index plus one, so new entries belong at the
// end.
constexpr TakeDamageHook TAKE_DAMAGE_HOOKS[] = {player_take_damage, enemy_take_damage,
                                                biker_take_damage, obstacle_take_damage};

// Stand-ins for pointers: null, and one that names nothing known.
constexpr uint32_t NAMES_NOTHING = 0;
// All pointers that cannot be named share this number, so a change from one such pointer to
// another leaves the hash as it was; world_state_difference still sees it, because it compares the
// addresses.
constexpr uint32_t NAMES_UNKNOWN = 0xFFFFFFFFu;

// The standard 64-bit FNV parameters. Hashes can only be compared between programs that use the
// same two.
constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

void hash_byte(uint64_t &hash, uint8_t byte) {
    // XOR before the multiplication is what makes this FNV-1a; swapping the two lines would give
    // FNV-1 and other hashes. The product wraps modulo 2^64, as unsigned arithmetic does.
    hash ^= byte;
    hash *= FNV_PRIME;
}

void hash_word(uint64_t &hash, uint32_t word) {
    // Shifting takes the bytes by value, not by their place in memory: 0x01020304 goes in as 04,
    // 03, 02, 01 on any machine.
    for (int i = 0; i < 4; ++i)
        hash_byte(hash, static_cast<uint8_t>(word >> (8 * i)));
}

// Copies the bytes out instead of casting the pointer, which avoids the alignment and aliasing
// rules for typed access to a byte buffer.
template <typename T> T read_as(const uint8_t *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The place in loaded_models plus one, so that the first model gives 1 and 0 remains for null. The
// number therefore depends on the order in which the models stand there.
uint32_t model_number(const Model *model) {
    if (!model) return NAMES_NOTHING;
    for (int32_t i = 0; i < model_count && i < MAX_MODELS; ++i) {
        if (loaded_models[i] == model) return static_cast<uint32_t>(i) + 1;
    }
    return NAMES_UNKNOWN;
}

uint32_t animation_number(const Model *model, const Animation *animation) {
    if (!animation) return NAMES_NOTHING;
    if (model) {
        // If the model lists the same animation under several ids, the lowest one counts,
        // whichever id it was started by.
        for (int32_t id = 0; id < MAX_ANIMS; ++id) {
            if (model->animations[id] == animation) return static_cast<uint32_t>(id) + 1;
        }
    }
    // Not its model's own (a record made by hand): its place in the shared pool.
    for (int32_t i = 0; i < animation_count && i < MAX_ANIMATIONS; ++i) {
        // The added base sets pool places apart from ids: place 3 gives 0x10003, while id 2 of the
        // model gives 3.
        if (animation_pool[i] == animation) return 0x10000u + static_cast<uint32_t>(i);
    }
    return NAMES_UNKNOWN;
}

// Only the model's own tables can be named; there is no second search as for animations, so a
// remap from elsewhere, or one without a model, counts as unknown.
uint32_t remap_number(const Model *model, const RemapTable *remap) {
    if (!remap) return NAMES_NOTHING;
    if (model) {
        for (int32_t i = 0; i < MAX_REMAPS; ++i) {
            if (model->remaps[i] == remap) return static_cast<uint32_t>(i) + 1;
        }
    }
    return NAMES_UNKNOWN;
}

// Slot number plus one. Whether the slot is in use is not asked, so a link to a removed entity
// still hashes as its slot.
uint32_t entity_number(const Entity *entity) {
    if (!entity) return NAMES_NOTHING;
    for (int32_t i = 0; i < MAX_ENTITIES; ++i) {
        if (entity == &entity_pool[i]) return static_cast<uint32_t>(i) + 1;
    }
    return NAMES_UNKNOWN;
}

// The table's length and hook type are deduced from the argument, so one search serves both the
// think and the take_damage hooks.
template <typename Hook, size_t N> uint32_t hook_number(Hook hook, const Hook (&table)[N]) {
    if (!hook) return NAMES_NOTHING;
    for (size_t i = 0; i < N; ++i) {
        if (table[i] == hook) return static_cast<uint32_t>(i) + 1;
    }
    return NAMES_UNKNOWN;
}

// One field of a record at `record` (the record's model is read from it for
// the fields that belong to the model).
void hash_field(uint64_t &hash, const Field &field, const uint8_t *record, const Model *model) {
    // `record` may lie in a live variable or in a snapshot; both have the same layout, so the same
    // offsets hold.
    const uint8_t *at = record + field.offset;
    switch (field.kind) {
    case FIELD_WORDS:
        // Floats go in as their bit patterns: 0.0 and -0.0 compare equal in arithmetic but hash
        // differently.
        for (size_t i = 0; i + 4 <= field.size; i += 4)
            hash_word(hash, read_as<uint32_t>(at + i));
        break;
    case FIELD_BYTES:
        for (size_t i = 0; i < field.size; ++i)
            hash_byte(hash, at[i]);
        break;
    case FIELD_MODEL: hash_word(hash, model_number(read_as<const Model *>(at))); break;
    case FIELD_ANIMATION:
        hash_word(hash, animation_number(model, read_as<const Animation *>(at)));
        break;
    case FIELD_REMAP: hash_word(hash, remap_number(model, read_as<const RemapTable *>(at))); break;
    case FIELD_ENTITY: hash_word(hash, entity_number(read_as<const Entity *>(at))); break;
    case FIELD_THINK: hash_word(hash, hook_number(read_as<ThinkHook>(at), THINK_HOOKS)); break;
    case FIELD_TAKE_DAMAGE:
        hash_word(hash, hook_number(read_as<TakeDamageHook>(at), TAKE_DAMAGE_HOOKS));
        break;
    }
}

// The model field of a record, for the fields that name its animations and remaps.
const Model *record_model(const Piece &piece, const uint8_t *record) {
    // The first FIELD_MODEL entry decides; a record without one gets null. The pointer found is
    // followed later to search the model's animations and remaps, so hashing a snapshot needs its
    // models still loaded.
    for (size_t f = 0; f < piece.field_count; ++f) {
        if (piece.fields[f].kind == FIELD_MODEL) {
            return read_as<const Model *>(record + piece.fields[f].offset);
        }
    }
    return nullptr;
}

void hash_piece(uint64_t &hash, const Piece &piece, const uint8_t *data) {
    if (!piece.fields) {
        // Wraps the plain value as a field at offset 0 so that hash_field can handle it. The
        // alignment of 1 is a filler, as hash_field does not read it, and no model goes with it.
        const Field whole = {piece.name, 0, piece.size, 1, piece.kind};
        hash_field(hash, whole, data, nullptr);
        return;
    }
    for (size_t at = 0; at + piece.record_size <= piece.size; at += piece.record_size) {
        const uint8_t *record = data + at;
        // Looked up once per record, before its fields, so an animation or remap is named
        // correctly wherever the model stands in the table.
        const Model *model = record_model(piece, record);
        for (size_t f = 0; f < piece.field_count; ++f)
            hash_field(hash, piece.fields[f], record, model);
    }
}

// Lets world_state_hash read the globals directly, without taking a snapshot first.
const uint8_t *live_data(const Piece &piece) {
    return static_cast<const uint8_t *>(piece.address);
}

const uint8_t *snapshot_data(const WorldSnapshot &snapshot, int32_t index) {
    // Must use the same offsets as world_state_save, or the bytes would be read as the wrong
    // piece.
    return snapshot.bytes + piece_offset(index);
}

} // namespace

int32_t world_state_piece_count() {
    return PIECE_COUNT;
}

WorldStatePiece world_state_piece(int32_t index) {
    if (index < 0 || index >= PIECE_COUNT) return {nullptr, 0, 0};
    return {PIECES[index].name, piece_offset(index), PIECES[index].size};
}

int32_t world_state_find_piece(const char *name) {
    if (!name) return -1;
    for (int32_t i = 0; i < PIECE_COUNT; ++i) {
        if (std::strcmp(PIECES[i].name, name) == 0) return i;
    }
    return -1;
}

void world_state_save(WorldSnapshot *out) {
    if (!out) return;
    // Clears the gaps between pieces and the room after the last one, which the copies below do
    // not write. Padding inside a record is still copied as it is, so two snapshots of equal
    // states may differ in raw bytes.
    std::memset(out->bytes, 0, sizeof out->bytes);
    for (int32_t i = 0; i < PIECE_COUNT; ++i) {
        std::memcpy(out->bytes + piece_offset(i), PIECES[i].address, PIECES[i].size);
    }
}

void world_state_restore(const WorldSnapshot &in) {
    // Writes into the globals where they stand, so the pointers to pool records that come back
    // with the copy refer to slots restored by the same call. Everything in the table is
    // overwritten, the random seed and tick_count included.
    for (int32_t i = 0; i < PIECE_COUNT; ++i) {
        std::memcpy(PIECES[i].address, in.bytes + piece_offset(i), PIECES[i].size);
    }
}

uint64_t world_state_hash() {
    // Goes through the same pieces in the same order as world_state_hash_of, so right after a save
    // the two agree.
    uint64_t hash = FNV_OFFSET;
    for (const Piece &piece : PIECES)
        hash_piece(hash, piece, live_data(piece));
    return hash;
}

uint64_t world_state_hash_of(const WorldSnapshot &snapshot) {
    uint64_t hash = FNV_OFFSET;
    for (int32_t i = 0; i < PIECE_COUNT; ++i)
        hash_piece(hash, PIECES[i], snapshot_data(snapshot, i));
    return hash;
}

uint64_t world_state_piece_hash(const WorldSnapshot &snapshot, int32_t index) {
    if (index < 0 || index >= PIECE_COUNT) return 0;
    // Starts afresh from the offset, so the pieces' hashes cannot be chained into the whole
    // state's hash; they serve to find which piece differs.
    uint64_t hash = FNV_OFFSET;
    hash_piece(hash, PIECES[index], snapshot_data(snapshot, index));
    return hash;
}

bool world_state_difference(const WorldSnapshot &a, const WorldSnapshot &b, char *out,
                            size_t size) {
    // Done before any comparison, so equal snapshots leave an empty text. `out` may be null when
    // only the answer is wanted.
    if (out && size > 0) out[0] = '\0';
    for (int32_t i = 0; i < PIECE_COUNT; ++i) {
        const Piece &piece = PIECES[i];
        const uint8_t *da = snapshot_data(a, i);
        const uint8_t *db = snapshot_data(b, i);
        // A plain value, even an array, is compared in one go and reported by name alone, without
        // the element that differs.
        if (!piece.fields) {
            if (std::memcmp(da, db, piece.size) == 0) continue;
            if (out && size > 0) std::snprintf(out, size, "%s", piece.name);
            return true;
        }
        // True for an array of several records, whose report needs an index; false for a lone
        // struct, which is reported as "level_run.time_over".
        const bool table = piece.record_size != piece.size;
        for (size_t at = 0; at + piece.record_size <= piece.size; at += piece.record_size) {
            for (size_t f = 0; f < piece.field_count; ++f) {
                const Field &field = piece.fields[f];
                // Comparing single fields skips the padding between them. The bytes decide, so 0.0
                // and -0.0 count as different and a NaN equals itself when its bits match.
                if (std::memcmp(da + at + field.offset, db + at + field.offset, field.size) == 0) {
                    continue;
                }
                if (out && size > 0) {
                    if (table) {
                        // `at` is a byte offset, so dividing gives the index: with records of 80
                        // bytes, 160 names record 2.
                        std::snprintf(out, size, "%s[%zu].%s", piece.name, at / piece.record_size,
                                      field.name);
                    } else {
                        std::snprintf(out, size, "%s.%s", piece.name, field.name);
                    }
                }
                // Stops at the first difference in table order, which need not be the one that
                // arose first in the game.
                return true;
            }
        }
    }
    return false;
}
