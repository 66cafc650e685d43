// The run-length Sprite format (colour 0 transparent), its encoder with the
// trimming and mirroring of bitmaps, and the sprite store of 2000 sprites with
// their mirror images. Used by the model loader, fonts, panels and start-up.
#pragma once
#include <cstddef>
#include <cstdint>

struct Bitmap;

// One block of 32-bit words and bytes, 4-byte aligned: this header, then
// height row offsets (each the distance in bytes from the offset itself to the
// row's first segment), then the rows. A row is a run of segments (skip, count,
// count pixel bytes padded to 4) closed by a segment of count 0 whose skip
// brings the row position back to 0.
struct Sprite {
    int32_t centre_x; // hot spot, from the left column
    int32_t centre_y; // hot spot, from the top row
    int32_t width;
    int32_t height;
};

constexpr uint32_t MAX_SPRITES = 2000;
// The store's memory budgets. One sprite holds at most this many pixels once
// trimmed (1024x1024, some fourteen screens: no frame of a character comes
// near it), and all stored sprites with their mirror images take at most
// SPRITE_STORE_BUDGET bytes. Content beyond either ends with a message.
constexpr int64_t SPRITE_PIXEL_LIMIT = 1024 * 1024;
constexpr uint64_t SPRITE_STORE_BUDGET = uint64_t{512} << 20;

extern Sprite *sprite_table[MAX_SPRITES];
extern Sprite *flipped_sprite_table[MAX_SPRITES]; // mirror image of the same index
extern uint32_t sprite_count;
// Bytes the stored sprites and their mirror images take, run indexes included.
extern uint64_t sprite_store_bytes;

inline const int32_t *sprite_row_offsets(const Sprite *sprite) {
    return reinterpret_cast<const int32_t *>(sprite + 1);
}
// First segment of row `row`.
inline const int32_t *sprite_row(const Sprite *sprite, int32_t row) {
    const int32_t *entry = sprite_row_offsets(sprite) + row;
    return reinterpret_cast<const int32_t *>(reinterpret_cast<const uint8_t *>(entry) + *entry);
}

// The segment after `segment`, whose count is `count` (> 0): its two words,
// then the pixels padded to 4 bytes; kept to an add and a mask.
inline const int32_t *sprite_next_segment(const int32_t *segment, int32_t count) {
    uint32_t bytes = (uint32_t(count) + 11u) & ~3u;
    return reinterpret_cast<const int32_t *>(reinterpret_cast<const uint8_t *>(segment) + bytes);
}

// Drops fully transparent rows at the top and bottom and the transparent
// columns common to all rows at both sides, in place; reports the counts
// (each pointer may be null). An all-transparent bitmap becomes 0x0.
void bitmap_trim(Bitmap *bitmap, int32_t *left, int32_t *right, int32_t *top, int32_t *bottom);
// Mirrors every row in place.
void bitmap_flip(Bitmap *bitmap);
// Bytes of the encoding; 32 when width or height is below 1.
size_t sprite_size(const Bitmap *bitmap);
// Writes the sprite into `out`, which holds sprite_size(bitmap) bytes and is
// 4-byte aligned.
void sprite_encode(int32_t centre_x, int32_t centre_y, const Bitmap *bitmap, Sprite *out);

// A sprite of its own (font glyphs, panels, the store's): allocated and
// encoded, with its run index in the same block (sprite_runs.h); null when
// memory is short. Release it with sprite_free, never with free.
Sprite *sprite_create(const Bitmap *bitmap, int32_t centre_x, int32_t centre_y);
void sprite_free(Sprite *sprite); // null accepted

// Trims the bitmap, stores its sprite and the mirror image and returns the new
// index. The bitmap is trimmed and flipped in place but not released. Fatal
// when the store is full, memory is short, or the sprite is beyond a budget;
// `name` (may be null) is the file the messages name.
int32_t sprite_store_add(Bitmap *bitmap, int32_t centre_x, int32_t centre_y,
                         const char *name = nullptr);
// Loads the image file through the image loader and stores it as above; an
// image that cannot be loaded is fatal.
int32_t load_sprite(const char *path, int32_t centre_x, int32_t centre_y);
// Releases every stored sprite and its mirror image; the count returns to 0.
void release_sprites();
// Releases the stored sprites from index `first` on, with their share of the
// budget; the count returns to `first` (nothing happens when it is not below
// the count). The reload of the models gives their sprites back this way and
// keeps the shared ones stored before them.
void release_sprites_from(uint32_t first);
