// Drawing one sprite onto a screen, plain, through a remap table or through a
// blend table, by the fastest path the processor has, chosen once at start-up.
// Used by the sprite queue; tests and benchmarks put each path in turn beside
// the portable one.
#pragma once
#include <cstdint>

struct Screen;
struct Sprite;
struct RemapTable;
struct BlendTable;

// Writes every opaque pixel that falls inside the screen, hot spot at x, y.
// The sprite is one made by sprite_create (a block filled by sprite_encode
// alone is drawn on SPRITE_PATH_PORTABLE only).
void draw_sprite(int32_t x, int32_t y, const Sprite *sprite, Screen *screen);
// As draw_sprite, writing table[pixel]; a null table draws plainly.
void draw_sprite_remap(int32_t x, int32_t y, const Sprite *sprite, Screen *screen,
                       const RemapTable *table);
// As draw_sprite, writing table[pixel * 256 + screen pixel]; a null table
// draws plainly.
void draw_sprite_blend(int32_t x, int32_t y, const Sprite *sprite, Screen *screen,
                       const BlendTable *table);

// The ways of drawing, all giving the same pixels. Blended sprites walk on
// every path; plain and remapped ones differ as follows.
enum SpritePath : int32_t {
    SPRITE_PATH_PORTABLE,    // every row's segments walked: the reference
    SPRITE_PATH_RUN_INDEX,   // plain unclipped sprites copied from their run index
    SPRITE_PATH_MASKED_WALK, // plain unclipped sprites walked with byte-masked moves
    SPRITE_PATH_MASKED,      // plain sprites from the run index with masked moves,
                             // remapped ones with byte permutes where there are any
};
constexpr int32_t SPRITE_PATHS = 4;

// Whether this processor can take the path.
bool sprite_path_usable(SpritePath path);
// Every later draw takes the path; false, and nothing changes, when the
// processor cannot take it.
bool use_sprite_path(SpritePath path);
SpritePath sprite_path_in_use();
// The fastest path the processor can take: the one in use from start-up on.
SpritePath fastest_sprite_path();
const char *sprite_path_name(SpritePath path);
