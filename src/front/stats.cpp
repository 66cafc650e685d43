/*
 * Writes run statistics as text lines to one optional file. At each frame boundary
 * stats_frame_boundary decides whether a finished level is due its line, which combines the player
 * slots, the enemy count and a hash of the live entities. stats_close adds the exit line from the
 * run counters, so it must run while those and the player slots still hold their final values.
 */
#include "front/stats.h"

#include <cstdio>
#include <cstring>

#include "content/level.h"
#include "content/model.h"
#include "core/clock.h"
#include "core/escape.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player_slot.h"

uint32_t frames_run = 0;
uint32_t ticks_run = 0;

namespace {

std::FILE *stats_file = nullptr;
// Set once the ended level has been handled, with or without a file open; cleared while a level is
// still running.
bool level_reported = false;

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

// Shifts take the low byte first whatever the machine's byte order: 0x01020304 goes in as 04, 03,
// 02, 01.
void hash_u32(uint64_t &hash, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        hash ^= (value >> (8 * i)) & 0xFFu;
        hash *= FNV_PRIME;
    }
}

// Hashes the exact bits, so even 0.0 and -0.0 give different results.
void hash_float(uint64_t &hash, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    hash_u32(hash, bits);
}

// The index in the model's table stands in for the pointer, whose value may change from run to
// run. An animation not in the table gives -1, as none does.
int32_t animation_id(const Entity *entity) {
    if (!entity->model || !entity->animation) return -1;
    for (int32_t id = 0; id < MAX_ANIMS; ++id)
        if (entity->model->animations[id] == entity->animation) return id;
    return -1;
}

int32_t player_health(const PlayerSlot &slot) {
    return entity_live(slot.entity) ? slot.entity->health : 0;
}

void write_line(const char *line) {
    if (!stats_file) return;
    std::fprintf(stats_file, "%s\n", line);
    // Flushed per line, so finished levels stay on record if the program dies later.
    std::fflush(stats_file);
}

} // namespace

bool stats_open(const char *path) {
    // A file still open gets its exit line before being replaced.
    stats_close();
    stats_file = std::fopen(path, "w");
    level_reported = false;
    return stats_file != nullptr;
}

void stats_close() {
    if (!stats_file) return;
    char line[256];
    format_exit_line(line, sizeof line);
    write_line(line);
    std::fclose(stats_file);
    stats_file = nullptr;
}

uint64_t world_hash() {
    uint64_t hash = FNV_OFFSET;
    for (int32_t slot = 0; slot < MAX_ENTITIES; ++slot) {
        const Entity *entity = &entity_pool[slot];
        if (!entity_live(entity)) continue;
        // Hashing the slot makes the same entity in another slot count as a difference.
        hash_u32(hash, static_cast<uint32_t>(slot));
        hash_float(hash, entity->x);
        hash_float(hash, entity->z);
        hash_float(hash, entity->altitude);
        hash_u32(hash, static_cast<uint32_t>(entity->health));
        hash_u32(hash, static_cast<uint32_t>(animation_id(entity)));
        hash_u32(hash, static_cast<uint32_t>(entity->frame));
    }
    return hash;
}

void format_level_line(char *out, uint32_t size, const char *path) {
    const PlayerSlot &p1 = player_slots[0];
    const PlayerSlot &p2 = player_slots[1];
    std::snprintf(out, size,
                  "level %s ticks=%u p1_score=%u p1_lives=%d p1_health=%d p2_score=%u "
                  "p2_lives=%d p2_health=%d enemies=%d world=%016llx",
                  path, tick_count, p1.score, p1.lives, player_health(p1), p2.score, p2.lives,
                  player_health(p2), count_entities(TYPE_ENEMY),
                  static_cast<unsigned long long>(world_hash()));
}

void format_exit_line(char *out, uint32_t size) {
    std::snprintf(out, size, "exit frames=%u ticks=%u p1_score=%u p2_score=%u", frames_run,
                  ticks_run, player_slots[0].score, player_slots[1].score);
}

void stats_frame_boundary(bool fade_frame) {
    if (!level_run.level_ended) {
        level_reported = false;
        return;
    }
    // A level ends through the fade that follows it; only then is its last
    // frame played out.
    if (!fade_frame || level_reported || !current_level) return;
    level_reported = true;
    if (!stats_file) return;
    // The path comes from the level order or a demo: a control byte in it
    // must not reach a terminal that shows the file.
    char path[LEVEL_PATH_LENGTH * 4 + 1];
    escape_text(current_level->path, path, sizeof path);
    char line[LEVEL_PATH_LENGTH * 4 + 256];
    format_level_line(line, sizeof line, path);
    write_line(line);
}
