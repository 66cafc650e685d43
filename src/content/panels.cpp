/*
 * Turns picture files into trimmed sprites and appends them to the level's panel tables. Both add
 * functions clear the shared failure text, check for room, load and encode, and raise the count
 * only once everything succeeded; on refusal they return 0 with the reason left in that text.
 * Layer pictures also widen panel_width, front panels do not. release_panels returns the tables,
 * the width and the water texture to their empty state.
 */
#include "content/panels.h"

#include <cstdio>

#include "gfx/image.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "resource/script.h"

PanelTable panel_table;
FrontPanelTable front_panel_table;
int32_t panel_width = 0;
Bitmap *water_texture = nullptr;

namespace {

// Why the last panel or front panel was refused, for the level loader's message.
char failure[SCRIPT_ARG_BUFFER_SIZE + 160];

// Trims the bitmap and encodes it with its hot spot at the untrimmed top-left
// corner, so drawing at (x, y) puts the image where it was painted. Null for
// an image with no opaque pixel or when memory is short, with the reason in
// `failure` naming the picture as `what` and `path`. Frees the bitmap.
Sprite *encode_trimmed(Bitmap *bitmap, const char *what, const char *path) {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bitmap_trim(bitmap, &left, &right, &top, &bottom);
    Sprite *sprite = nullptr;
    if (bitmap->width > 0 && bitmap->height > 0) {
        // The hot spot is negative by what was trimmed: with 10 columns gone on the left and 4
        // rows on top it is (-10, -4), and the image lands 10 right of and 4 below the drawing
        // position.
        sprite = sprite_create(bitmap, -left, -top);
        if (!sprite)
            std::snprintf(failure, sizeof failure, "not enough memory for the %s '%s'", what, path);
    } else {
        std::snprintf(failure, sizeof failure,
                      "the %s '%s' is entirely transparent: it would draw nothing", what, path);
    }
    bitmap_free(bitmap);
    return sprite;
}

bool layer_absent(const char *path) {
    return path[0] == 0 || script_word_is(path, "none");
}

Sprite *load_layer(const char *path, const char *what) {
    Bitmap *bitmap = load_bitmap(path);
    if (!bitmap) {
        std::snprintf(failure, sizeof failure, "the %s '%s': %s", what, path, image_failure());
        return nullptr;
    }
    // Measured before encode_trimmed, which trims and then frees the bitmap.
    if (bitmap->width > panel_width) panel_width = bitmap->width;
    return encode_trimmed(bitmap, what, path);
}

} // namespace

const char *panel_failure() {
    return failure;
}

Sprite *load_panel_sprite(const char *path) {
    return load_layer(path, "picture");
}

int32_t add_panel(const char *normal, const char *neon, const char *screen) {
    failure[0] = 0;
    if (panel_table.count >= MAX_PANELS) {
        std::snprintf(failure, sizeof failure, "%i panels are loaded already, the most a level has",
                      int(MAX_PANELS));
        return 0;
    }
    const char *paths[PANEL_LAYERS] = {normal, neon, screen};
    const char *const names[PANEL_LAYERS] = {"picture", "neon picture", "screen picture"};
    Sprite *layers[PANEL_LAYERS] = {};
    bool any = false;
    for (int i = 0; i < PANEL_LAYERS; ++i) {
        if (layer_absent(paths[i])) continue;
        any = true;
        layers[i] = load_layer(paths[i], names[i]);
        if (!layers[i]) {
            // A panel is added whole or not at all, so layers loaded before the failing one are
            // freed. The array starts out null, so slots not reached yet still hold null here.
            for (Sprite *loaded : layers)
                sprite_free(loaded);
            return 0;
        }
    }
    // Without this check a line with every layer skipped would take up a slot and draw nothing.
    if (!any) {
        std::snprintf(failure, sizeof failure,
                      "the line names no picture: each layer is \"none\" or left out");
        return 0;
    }
    for (int i = 0; i < PANEL_LAYERS; ++i)
        panel_table.layers[panel_table.count][i] = layers[i];
    ++panel_table.count;
    return 1;
}

int32_t add_front_panel(const char *path) {
    failure[0] = 0;
    if (front_panel_table.count >= MAX_FRONT_PANELS) {
        std::snprintf(failure, sizeof failure,
                      "%i front panels are loaded already, the most a level has",
                      int(MAX_FRONT_PANELS));
        return 0;
    }
    Bitmap *bitmap = load_bitmap(path);
    if (!bitmap) {
        std::snprintf(failure, sizeof failure, "%s", image_failure());
        return 0;
    }
    Sprite *sprite = encode_trimmed(bitmap, "picture", path);
    if (!sprite) return 0;
    front_panel_table.sprites[front_panel_table.count++] = sprite;
    return 1;
}

void release_panels() {
    // Goes over every slot, not just the counted ones; clearing each pointer keeps a second call
    // from freeing a sprite twice.
    for (auto &panel : panel_table.layers)
        for (Sprite *&layer : panel) {
            sprite_free(layer);
            layer = nullptr;
        }
    panel_table.count = 0;
    for (Sprite *&sprite : front_panel_table.sprites) {
        sprite_free(sprite);
        sprite = nullptr;
    }
    front_panel_table.count = 0;
    panel_width = 0;
    bitmap_free(water_texture);
    water_texture = nullptr;
}
