/*
 * Prepares and draws the scenery around the entities. The step comes first in a frame: it repairs
 * the scroll position, fixes shake_offset and turns the neon colours; the drawing then reads those
 * values without changing them. Background and water go straight into main_screen, while panels,
 * holes and front panels are queued with a depth. Layers move at different rates against the
 * scroll, half speed for the background and 1.4 times for the front panels, which gives the
 * picture its depth.
 */
#include "world/level_scene.h"

#include <cstdint>

#include "content/level.h"
#include "content/panels.h"
#include "core/clock.h"
#include "core/globals.h"
#include "gfx/background.h"
#include "gfx/colour_tables.h"
#include "gfx/effects.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "world/level_progress.h"
#include "world/level_view.h"
#include "world/world_common.h"

int32_t neon_phase = 0;
uint32_t next_neon_tick = 0;

namespace {

// One cycle every 800 ticks: 32 entries of 25 ticks.
constexpr int32_t ROCK_BOB[32] = {2, 2, 3, 4, 5, 6, 7, 7, 8, 8, 9, 9, 9, 9, 8, 8,
                                  7, 7, 6, 5, 4, 3, 2, 2, 1, 1, 0, 0, 0, 0, 1, 1};

// The level's water band ends above this row.
constexpr int32_t WATER_BOTTOM = 160;
constexpr int32_t PERSPECTIVE_DEPTH = 10;
constexpr int32_t WAVE_PHASE_STEP = 5;

// Whole part of a scroll value, held where the int64 arithmetic below stays
// exact (a level is at most a few million pixels long).
int64_t whole(double value) {
    constexpr double LIMIT = 9.0e15;
    // The negated test also catches a value that is not a number, which becomes 0; converting it,
    // or one beyond int64, would be undefined.
    if (!(value > -LIMIT)) return value != value ? 0 : -int64_t(LIMIT);
    if (value > LIMIT) return int64_t(LIMIT);
    return static_cast<int64_t>(value);
}

// Remainder that is never negative, for tile and panel positions.
int64_t wrap(int64_t value, int64_t size) {
    // C++ remainders take the sign of the value: -3 % 64 is -3, which becomes 61.
    int64_t r = value % size;
    return r < 0 ? r + size : r;
}

bool vertical(const Level *level) {
    return level->direction == DIRECTION_UP || level->direction == DIRECTION_DOWN;
}

void draw_background(const Level *level, double s, double v, uint32_t t) {
    const Screen *bg = background_screen;
    if (!bg || bg->width <= 0 || bg->height <= 0) return;
    if (!vertical(level)) {
        // Half the scroll, plus one pixel every 6 ticks in a rocking level: scroll 300 at tick 60
        // gives 150 + 10 = 160. The first tile starts that far left of the screen, so no gap
        // opens.
        int64_t b = whole((s + 0.5) * 0.5);
        if (level->rock) b += t / 6u;
        for (int64_t x = -wrap(b, bg->width); x < SCREEN_WIDTH; x += bg->width)
            screen_put(main_screen, bg, int32_t(x), 0);
        return;
    }
    int64_t b = whole((v + 0.5) * 0.5);
    // Up levels slide the tiles down the screen and down levels slide them up: with a height of
    // 200 and b = 30, the first tile starts at -170 or at -30.
    int64_t y =
        level->direction == DIRECTION_UP ? wrap(b, bg->height) - bg->height : -wrap(b, bg->height);
    for (; y < SCREEN_HEIGHT; y += bg->height)
        screen_put(main_screen, bg, 0, int32_t(y));
}

void draw_water(const Level *level, double s, uint32_t t) {
    if (!background_screen || !water_texture) return;
    int32_t top = background_screen->height;
    if (top >= WATER_BOTTOM) return; // the background leaves no room
    int32_t height = WATER_BOTTOM - top;
    int64_t drift = whole(s * 0.5);
    if (level->rock) {
        // 8.8 fixed point; past the int32 range the offset simply wraps.
        int64_t offset = (drift + int64_t(t / 6u)) * 256;
        draw_perspective(main_screen, 0, top, SCREEN_WIDTH, height,
                         static_cast<int32_t>(static_cast<uint32_t>(offset)), PERSPECTIVE_DEPTH,
                         water_texture);
    } else {
        draw_wave(main_screen, 0, top, SCREEN_WIDTH, height, static_cast<int32_t>(drift), 0,
                  water_texture, static_cast<int32_t>(t), WAVE_PHASE_STEP);
    }
}

void step_neon(uint32_t t) {
    if (t < next_neon_tick) return;
    // Rotates colours 128 to 135 among themselves: at phase 2, entry 128 maps to 130 and entry 134
    // wraps round to 128. The phase moves by 2, so the pattern repeats after four steps.
    for (int32_t i = 0; i < 8; ++i)
        neon_table[128 + i] = uint8_t(128 + (neon_phase + i) % 8);
    next_neon_tick = t + NEON_STEP_TICKS;
    // Only the phase modulo 8 shows, so it never grows without bound.
    neon_phase = (neon_phase + 2) % 8;
}

void queue_panel(int32_t index, int32_t x, int32_t y) {
    // The loader checks the order letters; a record made otherwise is held to the table.
    if (index < 0 || index >= panel_table.count || index >= MAX_PANELS) return;
    Sprite *const *layers = panel_table.layers[index];
    queue_sprite(x, y, DEPTH_PANEL, layers[PANEL_LAYER_NORMAL], SPRITE_PLAIN, nullptr);
    queue_sprite(x, y, DEPTH_PANEL_SCREEN, layers[PANEL_LAYER_SCREEN], SPRITE_BLEND, screen_table);
    queue_sprite(x, y, DEPTH_PANEL_NEON, layers[PANEL_LAYER_NEON], SPRITE_REMAP, neon_table);
}

bool has_panels() {
    return panel_table.count > 0 && panel_width > 0;
}

void draw_panels(const Level *level, double s) {
    if (!has_panels()) return;
    int64_t position = 0, x = 0;
    if (!vertical(level)) {
        // Relies on step_level_scene having held the scroll at 0 or more; a negative start could
        // give a negative index into the order. With panels 300 wide, scroll 700 starts at
        // position 2 with x = -100.
        int64_t start = whole(s);
        position = start / panel_width;
        x = -(start % panel_width);
    }
    int32_t count =
        level->numorder < 0 ? 0 : (level->numorder > MAX_ORDER ? MAX_ORDER : level->numorder);
    for (; x <= SCREEN_WIDTH && position < count; x += panel_width, ++position)
        queue_panel(level->order[position], int32_t(x), shake_offset);
}

void draw_holes(const Level *level, float s) {
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (sprite_hole < 0 || uint32_t(sprite_hole) >= sprite_count) return;
    const Sprite *hole = sprite_table[sprite_hole];
    for (int32_t i = 0; i < level_hole_count(); ++i) {
        int32_t x = float_to_int(float(level->holes[i]) - s);
        queue_sprite(x, shake_offset + HOLE_SPRITE_Y, DEPTH_HOLE, hole, SPRITE_PLAIN, nullptr);
    }
}

void draw_front_panels(const Level *level, double s) {
    int32_t count = front_panel_table.count;
    if (count <= 0 || count > MAX_FRONT_PANELS) return;
    const Sprite *first = front_panel_table.sprites[0];
    if (!first || first->width <= 0) return; // no period to step by
    int64_t w = first->width;
    int64_t f = vertical(level) ? 0 : whole(s * 1.4);
    int64_t k = f / w;
    for (int64_t x = -(f % w); x <= SCREEN_WIDTH; x += w, ++k) {
        // The front panels repeat endlessly: with 3 panels 100 wide, scroll 201 gives f = 281, so
        // sprite 2 is drawn at -81, then 0, 1 and 2 again.
        k %= count;
        queue_sprite(int32_t(x), shake_offset, DEPTH_FRONT_PANEL, front_panel_table.sprites[k],
                     SPRITE_PLAIN, nullptr);
    }
}

void decay_shake(uint32_t t) {
    if (shake_level > 0 && t >= shake_decay_tick) {
        shake_level -= 1;
        shake_decay_tick = t + SHAKE_DECAY_TICKS;
    }
}

} // namespace

int32_t rock_bob(uint32_t t) {
    // Tick 100 reads entry 4, a bob of 5.
    return ROCK_BOB[(t / 25u) % 32u];
}

void step_level_scene() {
    const Level *level = current_level;
    if (!level || !main_screen) return;
    if (scroll_position < 0.0f) scroll_position = 0.0f;
    // A scroll that is not a number would poison every position below.
    if (scroll_position != scroll_position) scroll_position = 0.0f;
    const uint32_t t = tick_count;
    // At rest the offset is -4 and a full shake of 4 brings it to 0; a rocking level lifts it by
    // up to 9 more.
    shake_offset = shake_level - 4;
    if (level->rock) shake_offset -= rock_bob(t);
    if (has_panels()) step_neon(t);
    // Comes after the offset is worked out, so the frame still shows the shake level from before
    // this decay.
    decay_shake(t);
}

void draw_level_scene() {
    const Level *level = current_level;
    if (!level || !main_screen) return;
    const float s = scroll_position;
    const uint32_t t = tick_count;
    draw_background(level, double(s), double(vertical_scroll), t);
    draw_water(level, double(s), t);
    draw_panels(level, double(s));
    draw_holes(level, s);
    draw_front_panels(level, double(s));
}

void reset_level_scene() {
    // tick_count restarts at 0 on release; an old tick kept here would freeze the neon until the
    // count reached it.
    next_neon_tick = 0;
}
