// The fast sprite paths: plain sprites copied from their run index, with
// byte-masked moves (AVX-512BW/VL) where the processor has them, and remaps
// looked up 64 pixels at a time with byte permutes (AVX-512 VBMI). sprite_draw
// picks among them once, at start-up; each writes the portable drawer's pixels.
// They take sprites made by sprite_create (sprite_runs.h).
#pragma once
#include "gfx/sprite_draw_portable.h"

// Byte-masked moves: AVX-512BW and VL, and BMI2 for the masks.
bool processor_has_masked_moves();
// Byte permutes: AVX-512 VBMI besides the masked moves.
bool processor_has_byte_permutes();

// Plain: an unclipped sprite with a run index is copied class by class with
// plain moves; any other walks like the portable drawer.
void draw_plain_run_index(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map);
// Plain: unclipped sprites walk their segments with masked moves, clipped
// ones like the portable drawer. Only where processor_has_masked_moves().
void draw_plain_masked_walk(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map);
// Plain: a sprite with a run index, clipped or not, is copied from it with
// masked moves; one without as draw_plain_masked_walk. Only where
// processor_has_masked_moves().
void draw_plain_masked(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map);
// Remap: a sprite with a run index is looked up with byte permutes; one
// without walks like the portable drawer. Only where
// processor_has_byte_permutes().
void draw_remap_permute(const Sprite *sprite, const SpriteClip &clip, const uint8_t *map);
