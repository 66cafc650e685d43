// Fuzz target: the level order. The input is data/levels.txt inside the
// pack; after a load every set is checked against its table limits.
#include <cstdint>
#include <cstring>

#include "content/level_order.h"
#include "fuzz_support.h"

// The table is checked even when the guarded load ended the program partway, so an abandoned load
// must also leave its counts and entries within limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    FuzzPack pack;
    pack.add("data/levels.txt", data, size);
    pack.install();

    bool loaded = fuzz_guarded([] { load_level_order(); });
    fuzz_expect_no_open_handles("load_level_order");
    // Checked first, because this count bounds the loop's indexing of the sets below.
    if (level_order.numsets < 0 || level_order.numsets > MAX_LEVEL_SETS) fuzz_fail("set count");
    // Zero sets is accepted only when the load did not return normally.
    if (loaded && level_order.numsets == 0) fuzz_fail("a level order without sets loaded");
    for (int32_t s = 0; s < level_order.numsets; ++s) {
        const LevelSet &set = level_order.sets[s];
        if (std::strlen(set.name) > size_t(SET_NAME_LENGTH)) fuzz_fail("set name");
        if (set.numentries < 0 || set.numentries > MAX_SET_ENTRIES) fuzz_fail("entry count");
        for (int32_t e = 0; e < set.numentries; ++e) {
            const LevelOrderEntry *entry = set.entries[e];
            // The null test comes first, so a missing entry fails here before its path is read.
            if (!entry || std::strlen(entry->path) > size_t(ORDER_PATH_LENGTH) ||
                (entry->next != 0 && entry->next != 1) || (entry->scene != 0 && entry->scene != 1))
                fuzz_fail("level order entry");
        }
    }
    // Released only after the checks, which still read the sets and entries.
    release_level_order();
    return 0;
}
