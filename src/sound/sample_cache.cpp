#include "sound/sample_cache.h"

#include <cstring>

#include "sound/sample.h"

SoundCacheEntry sound_cache[SOUND_CACHE_ENTRIES];

int32_t sound_cache_load(const char *path) {
    // The empty path marks a free entry, so it can never be a key; a longer
    // path than an entry holds could only be kept cut, and then match others.
    if (!path || path[0] == '\0') return -1;
    if (strnlen(path, SOUND_CACHE_PATH_LIMIT + 1) > static_cast<size_t>(SOUND_CACHE_PATH_LIMIT))
        return -1;

    SoundCacheEntry *free_entry = nullptr;
    for (SoundCacheEntry &entry : sound_cache) {
        if (entry.path[0] == '\0') {
            if (!free_entry) free_entry = &entry;
            continue;
        }
        if (std::strcmp(entry.path, path) == 0) return entry.sample_id;
    }
    if (!free_entry) return -1;

    int32_t id = load_sample(path);
    if (id < 0) return id;
    free_entry->sample_id = id;
    std::strcpy(free_entry->path, path);
    return id;
}

void sound_cache_clear() {
    for (SoundCacheEntry &entry : sound_cache)
        entry = SoundCacheEntry{};
}
