// The program-wide sample cache: 64 paths with the sample ids loaded for
// them, so a sound named by several models (or by start-up) is loaded once.
// Used by the model loader and the start-up sequence; main thread only.
#pragma once
#include <cstdint>

constexpr int32_t SOUND_CACHE_ENTRIES = 64;
constexpr int32_t SOUND_CACHE_PATH_LIMIT = 255;

struct SoundCacheEntry {
    int32_t sample_id;
    char path[SOUND_CACHE_PATH_LIMIT + 1]; // empty: entry free
};

extern SoundCacheEntry sound_cache[SOUND_CACHE_ENTRIES];

// The sample id for `path` (compared exactly, case matters), loading the
// sample at the first request; -1 when it cannot be loaded or the cache is
// full. An empty path and one longer than 255 characters cannot be kept:
// they give -1 and load nothing.
int32_t sound_cache_load(const char *path);

// Forgets every entry. The sound system calls it whenever it releases the
// samples, so no entry keeps the id of a sample that is gone.
void sound_cache_clear();
