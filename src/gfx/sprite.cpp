/*
 * Turns bitmaps into run-length sprites and keeps numbered pairs of them, each a sprite and its
 * mirror image. A stored bitmap is trimmed in place, encoded, flipped in place and encoded again,
 * so the order of those steps decides what each encoding holds. Encoding takes two passes over the
 * pixels: one adds up the bytes needed, the other writes them into a block of that size. The two
 * tables, the count and the byte totals share one index and change together when a pair is added
 * or released from the end.
 */
#include "gfx/sprite.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/fatal.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "gfx/sprite_runs.h"

Sprite *sprite_table[MAX_SPRITES];
Sprite *flipped_sprite_table[MAX_SPRITES];
// Also the next free index: a pair is written into both tables at this position before the count
// goes up.
uint32_t sprite_count = 0;
uint64_t sprite_store_bytes = 0;
// What each stored sprite adds to sprite_store_bytes, with its mirror image.
static uint64_t stored_bytes[MAX_SPRITES];

static bool row_transparent(const uint8_t *row, int32_t width) {
    for (int32_t k = 0; k < width; ++k)
        if (row[k]) return false;
    return true;
}

// Rows go first, then columns, so the column scan covers only the rows that stay. The four counts
// let the caller move a hot spot by the same amount as the pixels.
void bitmap_trim(Bitmap *bitmap, int32_t *left_out, int32_t *right_out, int32_t *top_out,
                 int32_t *bottom_out) {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    if (bitmap && bitmap->width > 0 && bitmap->height > 0) {
        int32_t w = bitmap->width, h = bitmap->height;
        uint8_t *px = bitmap->pixels;
        while (top < h && row_transparent(px + size_t(top) * w, w))
            ++top;
        // No opaque pixel at all: top goes back to 0, so all four counts are 0 and the caller's
        // hot spot is not shifted.
        if (top == h) {
            bitmap->width = 0;
            bitmap->height = 0;
            top = 0;
        } else {
            h -= top;
            std::memmove(px, px + size_t(top) * w, size_t(h) * w);
            // Needs no lower bound: the search for top stopped at a row with an opaque pixel, so
            // this loop meets one too.
            while (row_transparent(px + size_t(h - 1 - bottom) * w, w))
                ++bottom;
            h -= bottom;
            // Starting at the full width lets the first opaque row lower both margins. A
            // transparent row between opaque ones yields w for both and so changes neither.
            left = w;
            right = w;
            for (int32_t r = 0; r < h; ++r) {
                const uint8_t *row = px + size_t(r) * w;
                int32_t lead = 0, trail = 0;
                while (lead < w && !row[lead])
                    ++lead;
                while (trail < w && !row[w - 1 - trail])
                    ++trail;
                left = std::min(left, lead);
                right = std::min(right, trail);
            }
            int32_t nw = w - left - right; // at least 1: every row left has an opaque pixel
            // Closes the gaps so that the pitch equals the new width. Going upwards is safe
            // because a row never lands on a later row's unread pixels: with w = 10, left = 2 and
            // right = 3, nw is 5 and row 1 moves from byte 12 to byte 5.
            if (nw != w)
                for (int32_t r = 0; r < h; ++r)
                    std::memmove(px + size_t(r) * nw, px + size_t(r) * w + left, size_t(nw));
            bitmap->width = nw;
            bitmap->height = h;
        }
    }
    if (left_out) *left_out = left;
    if (right_out) *right_out = right;
    if (top_out) *top_out = top;
    if (bottom_out) *bottom_out = bottom;
}

void bitmap_flip(Bitmap *bitmap) {
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return;
    for (int32_t r = 0; r < bitmap->height; ++r) {
        uint8_t *row = bitmap->pixels + size_t(r) * bitmap->width;
        std::reverse(row, row + bitmap->width);
    }
}

static constexpr size_t EMPTY_SPRITE_SIZE = 32;

// Rounds up to a multiple of 4, so 5 becomes 8 and 8 stays 8; this keeps the words after the
// pixels aligned.
static size_t pad4(size_t n) {
    return (n + 3) & ~size_t{3};
}

// Must count exactly what sprite_encode writes, since the block is allocated from this result. A
// row 0 0 7 7 7 0 takes 20 bytes: 8 for the run's two words, 4 for its padded pixels and 8 for the
// end segment.
size_t sprite_size(const Bitmap *bitmap) {
    if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return EMPTY_SPRITE_SIZE;
    int32_t w = bitmap->width;
    size_t size = 16 + 4 * size_t(bitmap->height);
    for (int32_t r = 0; r < bitmap->height; ++r) {
        const uint8_t *row = bitmap->pixels + size_t(r) * w;
        size += 8; // end segment
        for (int32_t x = 0; x < w;) {
            while (x < w && !row[x])
                ++x;
            if (x == w) break;
            int32_t start = x;
            while (x < w && row[x])
                ++x;
            size += 8 + pad4(size_t(x - start));
        }
    }
    return size;
}

static uint8_t *put_word(uint8_t *at, int32_t value) {
    std::memcpy(at, &value, 4);
    return at + 4;
}

void sprite_encode(int32_t centre_x, int32_t centre_y, const Bitmap *bitmap, Sprite *out) {
    uint8_t *base = reinterpret_cast<uint8_t *>(out);
    // The empty form is all zeros, so the hot spot passed in is dropped and a height of 0
    // announces no rows.
    if (!bitmap || bitmap->width < 1 || bitmap->height < 1) {
        std::memset(base, 0, EMPTY_SPRITE_SIZE);
        return;
    }
    int32_t w = bitmap->width, h = bitmap->height;
    out->centre_x = centre_x;
    out->centre_y = centre_y;
    out->width = w;
    out->height = h;
    uint8_t *offsets = base + sizeof(Sprite);
    uint8_t *at = offsets + 4 * size_t(h);
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t *row = bitmap->pixels + size_t(r) * w;
        // The distance counts from the entry itself, not from the start of the sprite: with three
        // rows, row 0 stores 12.
        put_word(offsets + 4 * size_t(r), int32_t(at - (offsets + 4 * size_t(r))));
        int32_t x = 0;
        for (;;) {
            int32_t zeros = 0;
            while (x + zeros < w && !row[x + zeros])
                ++zeros;
            // Only transparent pixels remain, and they are not stored. In the row 0 0 7 7 7 0 the
            // run ends at x = 5, so the closing skip is -5; a wholly transparent row closes with
            // 0.
            if (x + zeros == w) {
                at = put_word(put_word(at, -x), 0); // back to the row start
                break;
            }
            x += zeros;
            int32_t count = 0;
            while (x + count < w && row[x + count])
                ++count;
            at = put_word(put_word(at, zeros), count);
            std::memcpy(at, row + x, size_t(count));
            std::memset(at + count, 0, pad4(size_t(count)) - size_t(count));
            at += pad4(size_t(count));
            x += count;
            // The run reached the right edge, so the row is closed here at once and gets a single
            // end segment, as sprite_size counted.
            if (x == w) {
                at = put_word(put_word(at, -w), 0);
                break;
            }
        }
    }
}

// The block is the run index, the encoding, then the index's runs: the
// sprite and its index are made, found and freed together. `bytes` gets the
// block's size.
static Sprite *create_block(const Bitmap *bitmap, int32_t centre_x, int32_t centre_y,
                            size_t *bytes) {
    constexpr size_t HEAD = sizeof(SpriteRunIndex);
    size_t size = sprite_size(bitmap);
    uint8_t *block = static_cast<uint8_t *>(std::malloc(HEAD + size));
    if (!block) return nullptr;
    *bytes = HEAD + size;
    new (block) SpriteRunIndex{}; // none until it is written
    Sprite *sprite = reinterpret_cast<Sprite *>(block + HEAD);
    sprite_encode(centre_x, centre_y, bitmap, sprite);
    uint32_t counts[RUN_CLASSES];
    int64_t runs = sprite_runs_measure(sprite, counts);
    // A negative result leaves the sprite with the blank index written above.
    if (runs < 0) return sprite;
    // Without the memory for the runs the sprite keeps no index, which only
    // means it is drawn by walking its segments.
    size_t with_runs = HEAD + size + size_t(runs) * sizeof(SpriteRun);
    uint8_t *bigger = static_cast<uint8_t *>(std::realloc(block, with_runs));
    // A failed realloc leaves the old block valid, so the sprite pointer and the size already
    // reported still hold.
    if (!bigger) return sprite;
    *bytes = with_runs;
    // The block may have moved, so the sprite's address is worked out again before the runs are
    // written.
    sprite = reinterpret_cast<Sprite *>(bigger + HEAD);
    sprite_runs_write(sprite, counts, reinterpret_cast<SpriteRun *>(bigger + HEAD + size),
                      reinterpret_cast<SpriteRunIndex *>(bigger));
    return sprite;
}

Sprite *sprite_create(const Bitmap *bitmap, int32_t centre_x, int32_t centre_y) {
    size_t bytes = 0;
    return create_block(bitmap, centre_x, centre_y, &bytes);
}

void sprite_free(Sprite *sprite) {
    // The allocation starts at the run index in front of the sprite, so the pointer is stepped
    // back to it first.
    if (sprite) std::free(reinterpret_cast<uint8_t *>(sprite) - sizeof(SpriteRunIndex));
}

// Hot spots come from modders' scripts: the offsets are worked out in 64 bits
// and held at the 32-bit limits instead of overflowing.
static int32_t saturate_offset(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// Stores the sprite and its mirror image. `loaded` (may be null) is a bitmap
// of the caller's that a refusal releases before it ends the program.
static int32_t store_sprite(Bitmap *bitmap, int32_t centre_x, int32_t centre_y, const char *name,
                            Bitmap *loaded) {
    if (sprite_count >= MAX_SPRITES) fatal_error("Too many sprites (max. %u)", MAX_SPRITES);
    int32_t left, right, top, bottom;
    bitmap_trim(bitmap, &left, &right, &top, &bottom);
    int32_t width = bitmap ? bitmap->width : 0;
    int32_t height = bitmap ? bitmap->height : 0;
    char label[160] = "A sprite";
    if (name) std::snprintf(label, sizeof label, "Sprite '%s'", name);
    // Multiplied in 64 bits, as the product of two 32-bit sides could overflow.
    if (int64_t{width} * height > SPRITE_PIXEL_LIMIT) {
        bitmap_free(loaded);
        fatal_error("%s is too large: %ix%i pixels once trimmed, at most %lld in one sprite\n",
                    label, width, height, static_cast<long long>(SPRITE_PIXEL_LIMIT));
    }
    // Shared by both images, because mirroring leaves the rows where they are.
    int32_t hot_y = saturate_offset(int64_t{centre_y} - top);
    size_t bytes = 0, mirror_bytes = 0;
    Sprite *sprite = create_block(bitmap, saturate_offset(int64_t{centre_x} - left), hot_y, &bytes);
    if (!sprite) {
        bitmap_free(loaded);
        fatal_error("Out of memory!");
    }
    // Flipped only after the first encoding is made. With left = 2, width = 5 and centre_x = 3,
    // the sprite's hot spot is column 1 and the mirror's is 2 + 5 - 3 - 1 = 3, the same pixel seen
    // from the other side.
    bitmap_flip(bitmap);
    // The mirror image keeps its hot spot on the same pixel.
    Sprite *mirror =
        create_block(bitmap, saturate_offset(int64_t{left} + width - int64_t{centre_x} - 1), hot_y,
                     &mirror_bytes);
    if (!mirror) {
        sprite_free(sprite);
        bitmap_free(loaded);
        fatal_error("Out of memory!");
    }
    // Compared with the budget before any table or total changes, using the real block sizes, run
    // indexes included.
    uint64_t total = sprite_store_bytes + bytes + mirror_bytes;
    if (total > SPRITE_STORE_BUDGET) {
        sprite_free(sprite);
        sprite_free(mirror);
        bitmap_free(loaded);
        fatal_error("%s does not fit: the sprites would take %llu bytes, more than their "
                    "%llu MB\n",
                    label, static_cast<unsigned long long>(total),
                    static_cast<unsigned long long>(SPRITE_STORE_BUDGET >> 20));
    }
    sprite_store_bytes = total;
    stored_bytes[sprite_count] = bytes + mirror_bytes;
    sprite_table[sprite_count] = sprite;
    flipped_sprite_table[sprite_count] = mirror;
    return int32_t(sprite_count++);
}

int32_t sprite_store_add(Bitmap *bitmap, int32_t centre_x, int32_t centre_y, const char *name) {
    return store_sprite(bitmap, centre_x, centre_y, name, nullptr);
}

int32_t load_sprite(const char *path, int32_t centre_x, int32_t centre_y) {
    // Tested before loading, so the same test in store_sprite cannot end the program while the
    // loaded bitmap is held.
    if (sprite_count >= MAX_SPRITES) fatal_error("Too many sprites (max. %u)", MAX_SPRITES);
    Bitmap *bitmap = load_bitmap(path);
    if (!bitmap)
        fatal_error("Unable to load file '%s' (may be out of memory) (%s)", path, image_failure());
    int32_t index = store_sprite(bitmap, centre_x, centre_y, path, bitmap);
    bitmap_free(bitmap);
    return index;
}

void release_sprites() { release_sprites_from(0); }

void release_sprites_from(uint32_t first) {
    for (uint32_t i = first; i < sprite_count; ++i) {
        sprite_free(sprite_table[i]);
        sprite_free(flipped_sprite_table[i]);
        sprite_table[i] = nullptr;
        flipped_sprite_table[i] = nullptr;
        sprite_store_bytes -= stored_bytes[i];
        stored_bytes[i] = 0;
    }
    // The count may only go down: with 10 sprites stored and first = 15 it stays 10.
    if (first < sprite_count) sprite_count = first;
    if (first == 0) sprite_store_bytes = 0;
}
