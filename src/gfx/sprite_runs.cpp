#include "gfx/sprite_runs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/sprite.h"

namespace {

// The sprite -> index table: open addressing with linear probing, at most
// half full. It changes only when sprites are made or freed, never while a
// frame is drawn.
struct Slot {
    const Sprite *sprite;
    SpriteRunIndex *index;
};

Slot *slots = nullptr;
uint32_t capacity = 0; // a power of two, or 0
uint32_t used = 0;

uint32_t home(const Sprite *sprite, uint32_t cap) {
    uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(sprite));
    return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (cap - 1);
}

void place(Slot *table, uint32_t cap, Slot slot) {
    uint32_t at = home(slot.sprite, cap);
    while (table[at].sprite)
        at = (at + 1) & (cap - 1);
    table[at] = slot;
}

bool grow() {
    uint32_t bigger = capacity ? capacity * 2 : 1024;
    Slot *table = static_cast<Slot *>(std::calloc(bigger, sizeof(Slot)));
    if (!table) return false;
    for (uint32_t i = 0; i < capacity; ++i)
        if (slots[i].sprite) place(table, bigger, slots[i]);
    std::free(slots);
    slots = table;
    capacity = bigger;
    return true;
}

int64_t find_slot(const Sprite *sprite) {
    if (!capacity || !sprite) return -1;
    for (uint32_t at = home(sprite, capacity);; at = (at + 1) & (capacity - 1)) {
        if (slots[at].sprite == sprite) return at;
        if (!slots[at].sprite) return -1;
    }
}

// One pass over the segments: counts runs per class (runs == null) or
// also writes them into the arrays already laid out.
void walk_runs(const Sprite *sprite, SpriteRun *const *runs, uint32_t *counts) {
    const uint8_t *base = reinterpret_cast<const uint8_t *>(sprite);
    for (int32_t k = 0; k < RUN_CLASSES; ++k)
        counts[k] = 0;
    for (int32_t r = 0; r < sprite->height; ++r) {
        const int32_t *segment = sprite_row(sprite, r);
        int32_t pos = 0;
        for (;;) {
            pos += segment[0];
            int32_t count = segment[1];
            if (count == 0) break;
            int32_t k = sprite_run_class(count);
            if (runs) {
                const uint8_t *pixels = reinterpret_cast<const uint8_t *>(segment + 2);
                runs[k][counts[k]] = SpriteRun{uint16_t(r), uint16_t(pos), uint16_t(count), 0,
                                               uint32_t(pixels - base)};
            }
            ++counts[k];
            pos += count;
            segment = sprite_next_segment(segment, count);
        }
    }
}

} // namespace

void sprite_runs_add(const Sprite *sprite) {
    if (!sprite || sprite->width < 1 || sprite->height < 1) return;
    if (sprite->width > 65535 || sprite->height > 65535) return;
    if (find_slot(sprite) >= 0) return;
    if ((used + 1) * 2 > capacity && !grow()) return;
    uint32_t counts[RUN_CLASSES];
    walk_runs(sprite, nullptr, counts);
    size_t total = 0;
    for (int32_t k = 0; k < RUN_CLASSES; ++k)
        total += counts[k];
    if (total > MAX_INDEXED_RUNS) return;
    uint8_t *block =
        static_cast<uint8_t *>(std::malloc(sizeof(SpriteRunIndex) + total * sizeof(SpriteRun)));
    if (!block) return;
    SpriteRunIndex *index = reinterpret_cast<SpriteRunIndex *>(block);
    index->height = sprite->height;
    SpriteRun *runs[RUN_CLASSES];
    SpriteRun *at = reinterpret_cast<SpriteRun *>(block + sizeof(SpriteRunIndex));
    for (int32_t k = 0; k < RUN_CLASSES; ++k) {
        runs[k] = at;
        index->runs[k] = at;
        index->count[k] = counts[k];
        at += counts[k];
    }
    walk_runs(sprite, runs, counts);
    place(slots, capacity, Slot{sprite, index});
    ++used;
}

void sprite_runs_drop(const Sprite *sprite) {
    int64_t found = find_slot(sprite);
    if (found < 0) return;
    std::free(slots[found].index);
    // Backward-shift deletion: later entries of the probe run move up into
    // the hole unless their home lies after it.
    uint32_t hole = uint32_t(found), mask = capacity - 1;
    for (uint32_t at = (hole + 1) & mask; slots[at].sprite; at = (at + 1) & mask) {
        uint32_t want = home(slots[at].sprite, capacity);
        if (((at - want) & mask) >= ((at - hole) & mask)) {
            slots[hole] = slots[at];
            hole = at;
        }
    }
    slots[hole] = Slot{nullptr, nullptr};
    if (--used == 0) {
        std::free(slots);
        slots = nullptr;
        capacity = 0;
    }
}

RunSpan sprite_runs_cut(const SpriteRunIndex *index, int32_t k, int32_t first_row, int32_t rows) {
    const SpriteRun *begin = index->runs[k], *end = begin + index->count[k];
    auto before = [](const SpriteRun &run, int32_t row) { return run.row < row; };
    const SpriteRun *from = std::lower_bound(begin, end, first_row, before);
    return {from, std::lower_bound(from, end, first_row + rows, before)};
}

const SpriteRunIndex *sprite_runs_find(const Sprite *sprite) {
    int64_t found = find_slot(sprite);
    return found < 0 ? nullptr : slots[found].index;
}

uint32_t sprite_runs_count() {
    return used;
}
