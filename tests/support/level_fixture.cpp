/*
 * Sets up the global level, panel, background and sprite queue state that level tests run against,
 * and reads results back from the screen and the queue. The fixture resets shared state when it is
 * built and clears the queue and neon table when it goes. load() writes the files to disk before
 * the real loader reads them, and the free helpers fill the same global tables directly.
 */
#include "support/level_fixture.h"

#include <stdexcept>

#include "content/level.h"
#include "content/panels.h"
#include "core/clock.h"
#include "core/globals.h"
#include "gfx/background.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_run.h"
#include "world/level_scene.h"
#include "world/player_slot.h"

namespace {

// Maps each colour to itself, so the neon table changes no pixel values.
void identity_neon() {
    for (int i = 0; i < 256; ++i)
        neon_table[i] = static_cast<uint8_t>(i);
    neon_phase = 0;
}

} // namespace

LevelFixture::LevelFixture() {
    release_level();
    identity_neon();
    clear_sprite_queue();
}

LevelFixture::~LevelFixture() {
    clear_sprite_queue();
    identity_neon();
}

const Level &LevelFixture::load(const std::vector<std::string> &lines, const LevelImages &images) {
    add_level(files_, RUN_LEVEL_FILE, lines, images);
    // Goes to the current directory, where load_level finds the file by its relative name; it must
    // happen before the load.
    files_.write_files(".");
    // As a level run starts, but with the entities the test has placed kept.
    release_level();
    load_level(RUN_LEVEL_FILE);
    level_run.level_timer = LEVEL_TIME;
    return *current_level;
}

// The tick count moves after each step, so the first step sees the old value.
void LevelFixture::progress(int ticks) {
    for (int i = 0; i < ticks; ++i) {
        level_progress();
        tick_count += 1;
    }
}

Entity *LevelFixture::standing_player(const std::string &model, float x, float z, int index) {
    Entity *e = world.spawn(model, x, z);
    if (!e) throw std::runtime_error("fixture player did not spawn: " + model);
    e->player_index = index;
    player_slots[index].entity = e;
    // Lives a test has already set are kept.
    if (player_slots[index].lives == 0) player_slots[index].lives = 3;
    return e;
}

std::vector<std::string> panel_lines(int count, const std::string &letters) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back("panel data/panels/p" + std::to_string(i));
    lines.push_back("order " + letters);
    return lines;
}

Sprite *solid_sprite(int32_t width, int32_t height, uint8_t colour) {
    Bitmap *bitmap = bitmap_alloc(width, height);
    if (!bitmap) throw std::runtime_error("fixture bitmap");
    for (int32_t i = 0; i < width * height; ++i)
        bitmap->pixels[i] = colour;
    Sprite *sprite = sprite_create(bitmap, 0, 0);
    bitmap_free(bitmap);
    if (!sprite) throw std::runtime_error("fixture sprite");
    return sprite;
}

// The count only grows, so panels may be put in any order; skipped indices keep what they held.
void put_panel(int32_t index, Sprite *normal, Sprite *neon, Sprite *screen) {
    panel_table.layers[index][PANEL_LAYER_NORMAL] = normal;
    panel_table.layers[index][PANEL_LAYER_NEON] = neon;
    panel_table.layers[index][PANEL_LAYER_SCREEN] = screen;
    if (panel_table.count < index + 1) panel_table.count = index + 1;
}

void put_front_panel(Sprite *sprite) {
    front_panel_table.sprites[front_panel_table.count++] = sprite;
}

// Every pixel in rows 10 and 11 tells its column, and columns 10 and 11 tell the row, split into
// low and high byte. Column 300 holds 44 in row 10 and 1 in row 11. The row tests come first, so
// rows 10 and 11 carry no row number of their own.
Screen *install_marked_background(int32_t width, int32_t height) {
    Screen *screen = screen_alloc(width, height);
    if (!screen) throw std::runtime_error("fixture background");
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t value = 77;
            if (y == 10)
                value = x & 255;
            else if (y == 11)
                value = x >> 8;
            else if (x == 10)
                value = y & 255;
            else if (x == 11)
                value = y >> 8;
            screen->pixels[y * width + x] = static_cast<uint8_t>(value);
        }
    }
    // The previous background is released and the global takes over the new one; the returned
    // pointer is for looking only.
    screen_free(background_screen);
    background_screen = screen;
    return screen;
}

// Finds which background column is shown at `screen_x`. It reads screen rows 10 and 11, so the
// background must be drawn without a vertical shift.
int32_t shown_column(int32_t screen_x) {
    const uint8_t *p = main_screen->pixels;
    return p[10 * main_screen->width + screen_x] + 256 * p[11 * main_screen->width + screen_x];
}

// The counterpart for rows, which needs columns 10 and 11 unshifted.
int32_t shown_row(int32_t screen_y) {
    const uint8_t *p = main_screen->pixels + screen_y * main_screen->width;
    return p[10] + 256 * p[11];
}

// Entries are copied in queue order, so the result outlives a clearing of the queue.
std::vector<SpriteQueueEntry> queued_at_depth(uint32_t depth) {
    std::vector<SpriteQueueEntry> out;
    for (uint32_t i = 0; i < sprite_queue_count(); ++i) {
        const SpriteQueueEntry *entry = sprite_queue_entry(i);
        if (entry->z == depth) out.push_back(*entry);
    }
    return out;
}
