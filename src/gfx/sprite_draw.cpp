/*
 * Draws sprites through a set of three function pointers, for plain, remapped and blended drawing,
 * chosen to suit the processor. Each draw call clips first and calls a drawer only if something is
 * visible. The choice is made once during static initialisation and can be changed later with
 * use_sprite_path.
 */
#include "gfx/sprite_draw.h"

#include "gfx/sprite_draw_fast.h"
#include "gfx/sprite_draw_portable.h"

namespace {

struct SpriteDrawers {
    SpriteDrawer plain, remap, blend;
};

// The paths differ mainly in plain drawing. Blending is portable on all of them, and remapping
// leaves the portable drawer only on the masked path, when the processor has byte permutes.
SpriteDrawers drawers_of(SpritePath path) {
    switch (path) {
    case SPRITE_PATH_RUN_INDEX:
        return {draw_plain_run_index, draw_remap_portable, draw_blend_portable};
    case SPRITE_PATH_MASKED_WALK:
        return {draw_plain_masked_walk, draw_remap_portable, draw_blend_portable};
    case SPRITE_PATH_MASKED:
        return {draw_plain_masked,
                processor_has_byte_permutes() ? draw_remap_permute : draw_remap_portable,
                draw_blend_portable};
    default: return {draw_plain_portable, draw_remap_portable, draw_blend_portable};
    }
}

// The portable drawers until start-up has asked the processor (before main,
// below); only tests and benchmarks change the path after that.
SpritePath path_in_use = SPRITE_PATH_PORTABLE;
SpriteDrawers drawers = {draw_plain_portable, draw_remap_portable, draw_blend_portable};

} // namespace

void draw_sprite(int32_t x, int32_t y, const Sprite *sprite, Screen *screen) {
    SpriteClip clip;
    // Plain drawing has no table, so the map argument is null.
    if (clip_sprite(x, y, sprite, screen, &clip)) drawers.plain(sprite, clip, nullptr);
}

void draw_sprite_remap(int32_t x, int32_t y, const Sprite *sprite, Screen *screen,
                       const RemapTable *table) {
    // A missing table falls back to plain drawing, so the sprite still appears in its own colours.
    if (!table) return draw_sprite(x, y, sprite, screen);
    SpriteClip clip;
    if (clip_sprite(x, y, sprite, screen, &clip)) drawers.remap(sprite, clip, table->map);
}

void draw_sprite_blend(int32_t x, int32_t y, const Sprite *sprite, Screen *screen,
                       const BlendTable *table) {
    if (!table) return draw_sprite(x, y, sprite, screen);
    SpriteClip clip;
    if (clip_sprite(x, y, sprite, screen, &clip)) drawers.blend(sprite, clip, table->map);
}

bool sprite_path_usable(SpritePath path) {
    switch (path) {
    case SPRITE_PATH_PORTABLE:
    case SPRITE_PATH_RUN_INDEX: return true;
    case SPRITE_PATH_MASKED_WALK:
    case SPRITE_PATH_MASKED: return processor_has_masked_moves();
    }
    return false;
}

bool use_sprite_path(SpritePath path) {
    // An unusable path changes nothing: the name and the drawers are replaced together or not at
    // all.
    if (!sprite_path_usable(path)) return false;
    path_in_use = path;
    drawers = drawers_of(path);
    return true;
}

SpritePath sprite_path_in_use() {
    return path_in_use;
}

SpritePath fastest_sprite_path() {
    return processor_has_masked_moves() ? SPRITE_PATH_MASKED : SPRITE_PATH_RUN_INDEX;
}

const char *sprite_path_name(SpritePath path) {
    switch (path) {
    case SPRITE_PATH_PORTABLE: return "portable";
    case SPRITE_PATH_RUN_INDEX: return "run index";
    case SPRITE_PATH_MASKED_WALK: return "masked moves, segment walk";
    case SPRITE_PATH_MASKED: return "masked moves, run index";
    }
    return "unknown";
}

namespace {
// Exists for the side effect of its initialiser, which installs the fastest path; the value is not
// read.
[[maybe_unused]] const bool fastest_chosen = use_sprite_path(fastest_sprite_path());
} // namespace
