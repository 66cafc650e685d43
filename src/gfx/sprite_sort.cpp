#include "gfx/sprite_sort.h"

#include <cstring>
#include <utility>

#include "gfx/sprite_queue.h"

namespace {

// The sort works on depth ranks: 0 for the smallest depth of the queue, one
// more for each larger one. They order and tie exactly as the depths do, so
// the selection sort gives the same order on them, and they lie in a
// contiguous array next to the entries instead of behind pointers.
uint16_t entry_rank[MAX_QUEUED_SPRITES];
uint16_t entries_of_rank[MAX_QUEUED_SPRITES]; // not yet placed, per rank
uint16_t radix_in[MAX_QUEUED_SPRITES], radix_out[MAX_QUEUED_SPRITES];

uint32_t depth_of[MAX_QUEUED_SPRITES]; // z of each position, side by side

// Ranks of q[0..n) into entry_rank; returns the number of ranks. A radix
// sort by bytes, skipping the bytes all depths share.
uint32_t rank_depths(SpriteQueueEntry *const *q, uint32_t n) {
    uint32_t differ = 0;
    for (uint32_t i = 0; i < n; ++i) {
        depth_of[i] = q[i]->z;
        differ |= depth_of[i] ^ depth_of[0];
        radix_in[i] = uint16_t(i);
    }
    for (int shift = 0; shift < 32; shift += 8) {
        if ((differ >> shift & 255) == 0) continue; // one value: order unchanged
        uint32_t counts[257] = {};
        for (uint32_t i = 0; i < n; ++i)
            ++counts[((depth_of[i] >> shift) & 255) + 1];
        for (int b = 0; b < 256; ++b)
            counts[b + 1] += counts[b];
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t k = radix_in[i];
            radix_out[counts[(depth_of[k] >> shift) & 255]++] = k;
        }
        std::memcpy(radix_in, radix_out, n * sizeof radix_in[0]);
    }
    uint32_t ranks = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0 && depth_of[radix_in[i]] != depth_of[radix_in[i - 1]]) ++ranks;
        entry_rank[radix_in[i]] = uint16_t(ranks);
    }
    ++ranks;
    std::memset(entries_of_rank, 0, ranks * sizeof entries_of_rank[0]);
    for (uint32_t i = 0; i < n; ++i)
        ++entries_of_rank[entry_rank[i]];
    return ranks;
}

// Per rank, the positions between lo and hi that hold an entry of that rank,
// as a bit set: the first of a rank is the lowest set bit.
constexpr uint32_t RANK_WORDS = (MAX_QUEUED_SPRITES + 63) / 64;
uint64_t rank_positions[MAX_QUEUED_SPRITES][RANK_WORDS];

inline void mark(uint16_t rank, int32_t pos) {
    rank_positions[rank][pos >> 6] |= uint64_t{1} << (pos & 63);
}
inline void unmark(uint16_t rank, int32_t pos) {
    rank_positions[rank][pos >> 6] &= ~(uint64_t{1} << (pos & 63));
}

// Lowest position of `rank` at or after `lo`; one exists.
inline int32_t first_of_rank(uint16_t rank, int32_t lo) {
    const uint64_t *bits = rank_positions[rank];
    uint32_t word = uint32_t(lo) >> 6;
    while (bits[word] == 0)
        ++word;
    return int32_t(word * 64 + uint32_t(__builtin_ctzll(bits[word])));
}

// Swaps the entries at a and b, in the order and in the bit sets.
inline void swap_entries(SpriteQueueEntry **q, int32_t a, int32_t b) {
    if (a == b) return;
    uint16_t rank_a = entry_rank[a], rank_b = entry_rank[b];
    unmark(rank_a, a);
    unmark(rank_b, b);
    mark(rank_a, b);
    mark(rank_b, a);
    std::swap(q[a], q[b]);
    std::swap(entry_rank[a], entry_rank[b]);
}

} // namespace

// A pass's minimum is the first entry of the smallest depth left, unless the
// last entry has that depth (it is the starting candidate and only a strictly
// smaller one replaces it); the maximum is the first entry of the largest
// depth (the first entry is its starting candidate, so it keeps it when it
// has that depth). The smallest and largest depths left only move inwards, so
// they are found from counts, and the first entry of a depth from its bit set.
void sort_by_depth(SpriteQueueEntry **q, uint32_t count) {
    if (count < 2) return;
    uint32_t ranks = rank_depths(q, count);
    std::memset(rank_positions, 0, ranks * sizeof rank_positions[0]);
    for (uint32_t i = 0; i < count; ++i)
        mark(entry_rank[i], int32_t(i));
    uint16_t low_rank = 0, high_rank = uint16_t(ranks - 1);
    int32_t lo = 0, hi = int32_t(count) - 1;
    while (lo < hi) {
        while (entries_of_rank[low_rank] == 0)
            ++low_rank;
        while (entries_of_rank[high_rank] == 0)
            --high_rank;
        if (low_rank == high_rank) break; // everything left has the same depth
        int32_t min_pos = entry_rank[hi] == low_rank ? hi : first_of_rank(low_rank, lo);
        int32_t max_pos = first_of_rank(high_rank, lo);
        swap_entries(q, lo, min_pos);
        if (max_pos == lo) max_pos = min_pos;
        unmark(entry_rank[lo], lo); // placed
        swap_entries(q, hi, max_pos);
        unmark(entry_rank[hi], hi); // placed
        --entries_of_rank[low_rank];
        --entries_of_rank[high_rank];
        ++lo;
        --hi;
    }
}
