/*
 * Swaps the game's background picture together with the palette and blend tables that depend on
 * it, and builds colour remap tables by comparing two pictures. A load first releases the old
 * screen and tables, then fills game_palette from the image, shows a notice, and derives the
 * tables from the final palette. Remapping is separate: it touches neither the background nor
 * game_palette, and leaves its last error text in a static buffer.
 */
#include "gfx/background.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "gfx/colour_tables.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "gfx/sprite_queue.h"
#include "platform/video.h"
#include "resource/pak.h"

Screen *background_screen = nullptr;

void release_background() {
    screen_free(background_screen);
    background_screen = nullptr;
    release_colour_tables();
}

static void apply_game_palette() {
    std::memset(game_palette.rgb, 0, 3); // colour 0 is always black
    palette_apply(&game_palette, settings.gamma, settings.gamma, settings.gamma,
                  settings.brightness, settings.brightness, settings.brightness);
}

void load_background(const char *path, bool build_tables) {
    release_background();
    clear_display();

    background_screen = load_screen(path, &game_palette);
    if (!background_screen) fatal_error("Error loading file '%s' (%s)", path, image_failure());
    // Runs before the tables are built, so they see entry 0 as black.
    apply_game_palette();

    // Building the tables takes a while: say so first.
    screen_clear(main_screen);
    clear_sprite_queue();
    font_print(120, 110, 0, "Loading...");
    draw_sprite_queue(main_screen);
    present_main_screen();

    // The named colours come from the image's own palette.
    find_named_colours(&game_palette);
    // Both tables stay null on this path, since release_background cleared them above.
    if (!build_tables) return;

    // The file is optional: if it does not open, the tables use the image's own palette.
    int handle = pak_open(GAME_PALETTE_FILE, pack_path);
    if (handle >= 0) {
        // Entries 0-127; a shorter file replaces only what it holds.
        int32_t got = gif_read_bytes(handle, game_palette.rgb, GAME_PALETTE_FILE_BYTES);
        (void)got;
        pak_close(handle);
        // Needed again because the file may have overwritten entry 0 and the display still shows
        // the earlier colours.
        apply_game_palette();
    }

    multiply_table = make_multiply_table(&game_palette);
    if (!multiply_table) fatal_error("Failed to create colour conversion table! (Out of memory?)");
    screen_table = make_screen_table(&game_palette);
    if (!screen_table) fatal_error("Failed to create colour conversion table! (Out of memory?)");
}

void remap_free(RemapTable *table) {
    delete table;
}

// Why the last make_remap_slots failed.
static char remap_failure_text[640];

const char *remap_failure() {
    return remap_failure_text;
}

bool make_remap_slots(RemapTable **slots, int32_t slot_count, const char *base,
                      const char *recoloured) {
    remap_failure_text[0] = 0;
    if (!slots || !base || !recoloured) return false;
    if (strcasecmp(base, recoloured) == 0) {
        std::snprintf(remap_failure_text, sizeof remap_failure_text,
                      "the two paths name the same picture");
        return false;
    }
    // The slot is only chosen here and filled at the very end, so a failure in between leaves it
    // null.
    int32_t slot = 0;
    while (slot < slot_count && slots[slot])
        ++slot;
    if (slot >= slot_count) {
        std::snprintf(remap_failure_text, sizeof remap_failure_text,
                      "all %i colour maps of the model are made already", int(slot_count));
        return false;
    }

    RemapTable *table = new (std::nothrow) RemapTable;
    if (!table) {
        std::snprintf(remap_failure_text, sizeof remap_failure_text, "not enough memory");
        return false;
    }
    Bitmap *from = load_bitmap(base);
    // Skipped when the first picture fails, so image_failure() still describes that one.
    Bitmap *to = from ? load_bitmap(recoloured) : nullptr;
    if (!from || !to) {
        // The path is cut to 256 characters, which leaves room in the buffer for the reason.
        std::snprintf(remap_failure_text, sizeof remap_failure_text, "the picture '%.256s': %s",
                      from ? recoloured : base, image_failure());
        bitmap_free(from);
        delete table;
        return false;
    }
    // Start from identity, so colours that the base picture lacks map to themselves.
    for (int32_t i = 0; i < 256; ++i)
        table->map[i] = static_cast<uint8_t>(i);
    const int32_t width = from->width < to->width ? from->width : to->width;
    const int32_t height = from->height < to->height ? from->height : to->height;
    // Only the area common to both pictures is compared, and the last pixel wins: if colour 5
    // meets 9 and later 12, map[5] ends as 12.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            table->map[from->pixels[y * from->width + x]] = to->pixels[y * to->width + x];
    bitmap_free(from);
    bitmap_free(to);
    slots[slot] = table;
    return true;
}
