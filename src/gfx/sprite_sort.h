// The depth order of the sprite queue: ascending unsigned depth by a
// double-ended selection sort, whose order of equal depths is part of how a
// frame looks, worked out through depth ranks and bit sets. Used by the queue.
#pragma once
#include <cstdint>

struct SpriteQueueEntry;

// Sorts order[0..count) (count at most MAX_QUEUED_SPRITES) in place, exactly
// as this selection sort would: while lo < hi, the minimum starts as the entry
// at hi and the maximum as the one at lo; the first strictly smaller and the
// first strictly larger depth from lo to hi replace them; equal ones end the
// sort; the minimum is swapped to lo (a maximum that was at lo follows it),
// then the maximum to hi; lo and hi move inwards.
void sort_by_depth(SpriteQueueEntry **order, uint32_t count);
