/*
 * Runs the in-game status display, the late joining of players and the pause menu. update_status
 * changes the state from the controls, while draw_status and draw_life_bars show it. Both sides
 * read a slot the same way: with an entity the player is in the game, with joining and a model he
 * is choosing a hero, otherwise he is absent. Bars and the timer's frame are drawn straight onto
 * main_screen, whereas icons and arrows go through the sprite queue.
 */
#include "front/status.h"

#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "gfx/colour_tables.h"
#include "gfx/font.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "platform/controls.h"
#include "sound/music.h"
#include "world/entity.h"
#include "world/knock_down.h"
#include "world/level_progress.h"
#include "world/level_run.h"
#include "world/level_view.h"
#include "world/player_slot.h"
#include "world/player_spawn.h"

// 0 is "Continue" and 1 is "End game"; opening the pause menu sets it back to 0.
int32_t pause_choice = 0;

// The settings' offset as the display uses it. A modded settings.sav may hold
// anything; far beyond the screen every position is off-screen anyway, and
// the bound keeps the sums below from overflowing.
static int32_t display_offset() {
    const int32_t h = settings.hud_offset;
    return h < -10000 ? -10000 : (h > 10000 ? 10000 : h);
}

// An index outside the tables gives null, which queue_icon takes as nothing to draw.
static const Sprite *stored_sprite(int32_t index, bool mirrored) {
    if (index < 0 || index >= static_cast<int32_t>(MAX_SPRITES)) return nullptr;
    return mirrored ? flipped_sprite_table[index] : sprite_table[index];
}

static void queue_icon(const Model *model, int32_t x, int32_t y, const RemapTable *remap) {
    if (!model) return;
    const Sprite *icon = stored_sprite(model->icon, false);
    if (icon) queue_sprite(x, y, STATUS_DEPTH, icon, SPRITE_REMAP, remap);
}

// A joined player's hero is confirmed: in it drops, and every enemy that
// can fall is knocked over so the newcomer gets a moment.
static void confirm_join(int32_t i) {
    // The slot is filled in before spawn_player is called for it. Clearing pressed also matters to
    // update_status, which looks for Start later in the same call: the slot has an entity by then,
    // and a leftover Start would open the pause menu.
    PlayerSlot &slot = player_slots[i];
    slot.joining = 0;
    slot.lives = 3;
    slot.map = i;
    slot.pressed = 0;
    slot.latched = 0;
    slot.health = slot.model ? slot.model->health : 0;
    spawn_player(i);
    knock_down_standing_enemies(SWEEP_ON_JOIN);
    level_run.level_timer = LEVEL_TIME;
}

// The timer as shown: whole 400-tick steps, 0 to 99.
static int32_t shown_timer() {
    // A timer of 39999 shows 99 and so does 40000, through the upper bound. The last 399 ticks
    // already show 0.
    int32_t t = level_run.level_timer / 400;
    if (t < 0) t = 0;
    if (t > 99) t = 99;
    return t;
}

static void draw_player_status(int32_t i, int32_t h) {
    const PlayerSlot &slot = player_slots[i];
    // Player 2's column is player 1's moved 180 pixels right: text at 21 and 201, icons at 2 and
    // 182.
    const int32_t x = 21 + 180 * i;
    const int32_t ix = 2 + 180 * i;

    if (slot.entity) {
        const Entity *e = slot.entity;
        font_print(x, h + 2, 0, "%s - %u", e->name, slot.score);
        queue_icon(e->model, ix, h + 2, e->remap);
        font_print(x + 103, h + 9, 0, "x");
        font_print(x + 110, h + 2, 3, "%i", slot.lives);
        if (const Entity *o = slot.opponent) {
            font_print(x, h + 19, 0, "%s", o->name);
            queue_icon(o->model, ix, h + 19, o->remap);
        }
        return;
    }

    if (!slot.joining || !slot.model) {
        if (credits == 0) return;
        // The two texts take turns every 400 ticks: "Press start" for ticks 0 to 399, the credit
        // count for 400 to 799.
        if ((tick_count / 400) % 2 == 0) {
            font_print(x, h + 2, 0, "Press start");
        } else {
            font_print(x, h + 2, 0, "Credit %i", credits);
        }
        return;
    }

    font_print(x, h + 2, 0, "%s", slot.model->name);
    font_print(x, h + 12, 0, "Select hero");
    queue_icon(slot.model, ix, h + 2, nullptr);
}

// An absent player spends a credit with Start, then picks a hero and
// confirms it.
static void update_player(int32_t i) {
    // Works on latched rather than pressed, and clears it after acting, so a press that has been
    // used is not handled again by the next update.
    PlayerSlot &slot = player_slots[i];
    if (slot.entity) return;

    if (!slot.joining || !slot.model) {
        if (credits == 0) return;
        if (slot.latched & CONTROL_START) {
            slot.lives = 0;
            slot.model = next_player_model(nullptr);
            credits -= 1;
            slot.joining = 1;
            slot.latched = 0;
            // The level time restarts here and once more in confirm_join, so choosing a hero does
            // not use up the time for playing.
            level_run.level_timer = LEVEL_TIME;
        }
        return;
    }

    if (slot.latched & CONTROL_MASK_CONFIRM) {
        confirm_join(i);
    } else if (slot.latched & CONTROL_LEFT) {
        slot.model = previous_player_model(slot.model);
        slot.latched = 0;
    } else if (slot.latched & CONTROL_RIGHT) {
        slot.model = next_player_model(slot.model);
        slot.latched = 0;
    }
}

// Both ways out of the menu end the pause and let the music go on. Ending the game also takes both
// players' lives, so the level does not end with anyone still in play.
static void close_pause(bool end_game) {
    if (end_game) {
        level_run.level_ended = true;
        player_slots[0].lives = 0;
        player_slots[1].lives = 0;
    }
    level_run.game_paused = false;
    music_pause(false);
}

void draw_status() {
    const int32_t h = display_offset();
    for (int32_t i = 0; i < 2; ++i)
        draw_player_status(i, h);

    font_print(151, h + 6, 3, "%02i", shown_timer());
    if (level_run.time_over) font_print(113, 110, 3, "TIME OVER");

    // Blinks by the ticks left: with 450 left the remainder is 50 and the arrow shows, with 350
    // left it is 150 and the arrow is hidden.
    if (tick_count < arrow_until && (arrow_until - tick_count) % 200 < 100) {
        if (level_scrolls_left()) {
            queue_sprite(40, 60, STATUS_DEPTH, stored_sprite(sprite_arrow, true), SPRITE_PLAIN,
                         nullptr);
        } else {
            queue_sprite(280, 60, STATUS_DEPTH, stored_sprite(sprite_arrow, false), SPRITE_PLAIN,
                         nullptr);
        }
    }

    if (!level_run.game_paused) return;
    font_print(130, 100, 3, "pause");
    font_print(130, 120, pause_choice == 0 ? 1 : 0, "Continue");
    font_print(130, 132, pause_choice == 1 ? 1 : 0, "End game");
}

void update_status() {
    // This comes before the pause test, so an absent player can still join or choose a hero while
    // the game is paused.
    for (int32_t i = 0; i < 2; ++i)
        update_player(i);

    // "TIME OVER" stays until the restarted timer shows 98.
    if (level_run.time_over && shown_timer() < 99) level_run.time_over = false;

    if (!level_run.game_paused) {
        const PlayerSlot &p1 = player_slots[0];
        const PlayerSlot &p2 = player_slots[1];
        // Start pauses only for a player with an entity, because for an absent one it spends a
        // credit. Esc pauses in either case.
        if ((p1.entity && (p1.pressed & CONTROL_START)) ||
            (p2.entity && (p2.pressed & CONTROL_START)) || (any_pressed & CONTROL_ESC)) {
            level_run.game_paused = true;
            pause_choice = 0;
        }
        // Returning here keeps the press that opened the menu from also working in it during the
        // same call.
        return;
    }

    // With two entries, Up and Down both just switch to the other one. The switch comes before the
    // confirm test, so pressing both together confirms the new entry.
    if (any_pressed & CONTROL_MASK_UP_DOWN) pause_choice ^= 1;
    if (any_pressed & CONTROL_MASK_CONFIRM) {
        close_pause(pause_choice == 1);
    } else if (any_pressed & CONTROL_ESC) {
        close_pause(false);
    }
}

// The bar is one pixel per point, up to 100. With value 30 and maximum 80, the inside is 80 wide:
// 30 gold, then 50 shaded red. With 250 of 300, the bar is full gold with 50 orange pixels over
// it. An exact multiple such as 200 leaves no remainder and looks like 100.
void draw_life_bar(int32_t x, int32_t y, int32_t value, int32_t maximum) {
    if (maximum <= 0) return;
    if (value < 0) value = 0;
    // Keeps maximum - value from going negative, as it is the width of the red part below.
    if (maximum < value) maximum = value;
    int32_t extra = 0;
    if (value > 100) {
        extra = value % 100;
        value = 100;
    }
    if (maximum > 99) maximum = 100;

    Screen *s = main_screen;
    // The black lines lie one pixel right of and below the white frame, as its shadow.
    draw_line(x + 1, y + 7, x + maximum + 2, y + 7, colour_black, s);
    draw_line(x + maximum + 2, y + 1, x + maximum + 2, y + 7, colour_black, s);
    draw_line(x, y, x + maximum + 1, y, colour_white, s);
    draw_line(x, y, x, y + 6, colour_white, s);
    draw_line(x, y + 6, x + maximum + 1, y + 6, colour_white, s);
    draw_line(x + maximum + 1, y, x + maximum + 1, y + 6, colour_white, s);
    shade_box(x + value + 1, y + 1, maximum - value, 5, colour_red, s, multiply_table);
    draw_box(x + 1, y + 1, value, 5, colour_gold, s);
    if (extra > 0) draw_box(x + 1, y + 1, extra, 5, colour_orange, s);
}

// The bars sit 8 pixels below the names that draw_player_status prints at h + 2 and h + 19. They
// follow shown_health, not health.
static void entity_bars(int32_t x, int32_t h, const PlayerSlot &slot) {
    if (!slot.entity) return;
    draw_life_bar(x, h + 10, slot.entity->shown_health, slot.entity->max_health);
    if (slot.opponent)
        draw_life_bar(x, h + 27, slot.opponent->shown_health, slot.opponent->max_health);
}

void draw_life_bars() {
    const int32_t h = display_offset();
    entity_bars(20, h, player_slots[0]);
    entity_bars(200, h, player_slots[1]);

    // The frame around the timer digits: black first, then white one pixel up and to the left, so
    // white wins where they cross.
    Screen *s = main_screen;
    draw_line(149, h + 4, 170, h + 4, colour_black, s);
    draw_line(149, h + 4, 149, h + 24, colour_black, s);
    draw_line(170, h + 4, 170, h + 24, colour_black, s);
    draw_line(149, h + 24, 170, h + 24, colour_black, s);
    draw_line(148, h + 3, 169, h + 3, colour_white, s);
    draw_line(148, h + 3, 148, h + 23, colour_white, s);
    draw_line(169, h + 3, 169, h + 23, colour_white, s);
    draw_line(148, h + 23, 169, h + 23, colour_white, s);
}
