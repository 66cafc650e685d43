/*
 * Draws and runs the title screen and the menus below it, each a loop that queues its text anew on
 * every pass, lets frame_update present it and poll the controls, and then acts on any_pressed. A
 * submenu is a plain call from its parent's switch, so returning leads back to the parent with its
 * cursor unmoved. The option menus edit the global settings in place, and settings_save and
 * settings_load decide what lasts. Starting a game passes the result of difficulty_select to
 * run_game.
 */
#include "front/menus.h"

#include "content/level_order.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "front/game_loop.h"
#include "front/net_play.h"
#include "front/scene_player.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/video.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "world/player_slot.h"

static constexpr const char *MENU_MUSIC = "data/music/remix.pmx";

// ---------------------------------------------------------------------------
// What every menu shares

static void menu_sound(int32_t id, int32_t speed = 100) {
    play_sample(id, 0, settings.effects_volume, settings.effects_volume, speed);
}

// Font 1 marks the row under the cursor, font 0 the others. The text goes through "%s" so that a
// percent sign in it is not read as a format.
static void item(int32_t x, int32_t y, bool chosen, const char *text) {
    font_print(x, y, chosen ? 1 : 0, "%s", text);
}

// Up and Down with wrap-around over `count` items, a beep for each.
static void move_cursor(int32_t *choice, int32_t count) {
    // The remainders below would divide by zero with no items.
    if (count <= 0) return;
    // Adding count before taking 1 off keeps the remainder from going negative: with 7 items, Up
    // from 0 gives (0 + 7 - 1) % 7 = 6, and Down from 6 gives 0.
    if (any_pressed & CONTROL_UP) {
        *choice = (*choice + count - 1) % count;
        menu_sound(sound_beep);
    }
    if (any_pressed & CONTROL_DOWN) {
        *choice = (*choice + 1) % count;
        menu_sound(sound_beep);
    }
}

// any_pressed joins both players, so either of them can confirm.
static bool confirmed() {
    return (any_pressed & CONTROL_MASK_CONFIRM) != 0;
}

// A press that changes a value: beeps and gives -1 for Left, +1 for Right,
// 0 for a confirm button. False when nothing of the mask was pressed.
static bool value_press(int32_t *delta) {
    // On false, delta is left as it was and no sound is made. When Left and Right come together,
    // Left wins.
    if (!(any_pressed & CONTROL_MASK_VALUE)) return false;
    menu_sound(sound_beep2);
    *delta = (any_pressed & CONTROL_LEFT) ? -1 : (any_pressed & CONTROL_RIGHT) ? 1 : 0;
    return true;
}

static int32_t clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

// Adds in 64 bits: a settings file may hold anything.
static int32_t step_clamped(int32_t value, int32_t delta, int32_t low, int32_t high) {
    // In 32 bits INT32_MAX + 1 would overflow; here it becomes 2147483648 and is cut to high. A
    // delta of 0 also pulls a value from outside the range back into it.
    int64_t v = int64_t{value} + delta;
    return static_cast<int32_t>(v < low ? low : (v > high ? high : v));
}

// Any value other than 0 counts as on, so a 5 from the settings file turns to 0 and from then on
// the field is 0 or 1.
static void toggle(int32_t *field) {
    *field = *field == 0 ? 1 : 0;
}

// The palette is changed at the vertical blank, so that a picture is not shown half in the old
// colours and half in the new. Gamma and brightness are the same for red, green and blue.
static void apply_display() {
    wait_vblank();
    palette_apply(&game_palette, settings.gamma, settings.gamma, settings.gamma,
                  settings.brightness, settings.brightness, settings.brightness);
}

// ---------------------------------------------------------------------------
// Title screen

void title_screen() {
    bool menu_open = false;
    bool redraw = true;
    int32_t choice = 0;
    // With 0 the first pass is already due, so the intro plays before the title is first shown.
    uint32_t intro_due = 0;
    for (;;) {
        if (tick_count >= intro_due) {
            play_scene("data/scenes/intro.txt");
            // Replaces whatever the scene left in any_pressed, so that a key pressed during the
            // intro does not open the menu or quit.
            frame_update(FRAME_SCREEN);
            redraw = true;
            menu_open = false;
            intro_due = tick_count + INTRO_IDLE_TICKS;
        }
        bool quit = (any_pressed & CONTROL_ESC) != 0;

        if (!menu_open) {
            // Blinks once a second at 200 ticks a second: shown for 100 ticks, hidden for 100.
            if (tick_count % 200 < 100) font_print(129, 160, 0, "PRESS START");
            // This press only opens the menu. The items are first read on the next pass, after
            // frame_update has renewed any_pressed, so it does not start a game as well.
            if (confirmed()) {
                menu_open = true;
                redraw = true;
            }
        } else {
            item(120, 160, choice == 0, "Start game");
            item(120, 170, choice == 1, "Options");
            item(120, 180, choice == 2, "How to play");
            item(120, 190, choice == 3, "Quit");
            // Any press while the menu is open puts the intro off again.
            if (any_pressed) intro_due = tick_count + INTRO_IDLE_TICKS;
            move_cursor(&choice, 4);
            if (confirmed()) {
                menu_sound(sound_beep2);
                switch (choice) {
                case 0: {
                    // The buttons each player confirmed with, before the
                    // difficulty screen reads any more.
                    const uint32_t p1 = player_slots[0].pressed & CONTROL_MASK_CONFIRM;
                    const uint32_t p2 = player_slots[1].pressed & CONTROL_MASK_CONFIRM;
                    // difficulty_select runs its own frames, which overwrite the slots' pressed
                    // bits; that is why p1 and p2 are copied first. On its -1 run_game returns at
                    // once, and the title comes back without the menu in either case.
                    run_game(p1, p2, difficulty_select());
                    menu_open = false;
                    redraw = true;
                    break;
                }
                case 1:
                    // The options are each machine's own: both players
                    // would step through them at once.
                    if (net_play_active()) {
                        debug_message("Options are set before a network game");
                    } else {
                        // No redraw is asked for afterwards, because the options are drawn over
                        // the menu's background and load none of their own.
                        options_menu();
                    }
                    break;
                case 2:
                    play_scene("data/scenes/howto.txt");
                    redraw = true;
                    break;
                default: quit = true; break;
                }
                // Worked out again after the call, as a game sets tick_count back to 0 on its
                // tally and game-over screens and an older due time could then lie far ahead.
                intro_due = tick_count + INTRO_IDLE_TICKS;
            }
        }

        if (redraw) {
            load_background(menu_open ? "data/bgs/titleb" : "data/bgs/title", false);
            // Music starts only when none is playing, so switching between the two title
            // backgrounds does not restart the tune.
            if (!music_get_info(nullptr, nullptr)) play_music(MENU_MUSIC, true);
            redraw = false;
        }
        frame_update(FRAME_SCREEN);
        // Tested after the frame, so the text queued in this pass is still shown and cleared
        // before the return.
        if (quit) return;
    }
}

// ---------------------------------------------------------------------------
// Options

void options_menu() {
    any_pressed = 0;
    int32_t choice = 0;
    for (;;) {
        font_print(60, 90, 2, "Options");
        item(60, 120, choice == 0, "Brightness:");
        font_print(160, 120, choice == 0 ? 1 : 0, "%i", settings.brightness);
        item(60, 130, choice == 1, "Gamma:");
        font_print(160, 130, choice == 1 ? 1 : 0, "%i", settings.gamma);
        item(60, 140, choice == 2, "Setup input devices...");
        item(60, 150, choice == 3, "Setup sound card...");
        item(60, 160, choice == 4, "Sound options...");
        item(60, 170, choice == 5, "Window offset");
        font_print(160, 170, choice == 5 ? 1 : 0, "%i   10-20 needed for some TV's",
                   settings.hud_offset);
        item(60, 210, choice == 6, "Back");
        // Presses are read only after this call has renewed them, so the confirm that opened the
        // menu is not taken for its first item.
        frame_update(FRAME_SCREEN);

        move_cursor(&choice, 7);
        bool leave = (any_pressed & CONTROL_ESC) != 0;
        int32_t delta = 0;
        if (value_press(&delta)) {
            switch (choice) {
            case 0:
                // Shown at once through apply_display, but written to the file only by a later
                // settings_save.
                settings.brightness = step_clamped(settings.brightness, delta, -256, 256);
                apply_display();
                break;
            case 1:
                settings.gamma = step_clamped(settings.gamma, delta, -256, 256);
                apply_display();
                break;
            // delta is not looked at here, so Left and Right open a submenu, or leave through
            // Back, just as a confirm does.
            case 2: input_options(); break;
            case 3: sound_card_options(); break;
            case 4: sound_options(); break;
            case 5: settings.hud_offset = step_clamped(settings.hud_offset, delta, -2, 20); break;
            default: leave = true; break;
            }
        }
        if (leave) break;
    }
    settings_save();
    any_pressed = 0;
}

void sound_options() {
    any_pressed = 0;
    int32_t choice = 0;
    for (;;) {
        font_print(60, 90, 2, "Options");
        item(60, 120, choice == 0, "Sound volume:");
        font_print(160, 120, choice == 0 ? 1 : 0, "%i", settings.device_volume);
        item(60, 130, choice == 1, "Sound effects volume:");
        font_print(160, 130, choice == 1 ? 1 : 0, "%i", settings.effects_volume);
        item(60, 140, choice == 2, "Background music:");
        item(160, 140, choice == 2, settings.music_enabled ? "Enabled" : "Disabled");
        item(60, 150, choice == 3, "Music volume:");
        font_print(160, 150, choice == 3 ? 1 : 0, "%i", settings.music_volume);
        item(60, 160, choice == 4, "Show music titles:");
        item(160, 160, choice == 4, settings.show_music_titles ? "Yes" : "No");
        item(60, 210, choice == 5, "Back");
        frame_update(FRAME_SCREEN);

        move_cursor(&choice, 6);
        bool leave = (any_pressed & CONTROL_ESC) != 0;
        int32_t delta = 0;
        if (value_press(&delta)) {
            switch (choice) {
            case 0:
                // The volume keys handled inside frame_update change this same field, so the
                // number shown follows them too.
                settings.device_volume =
                    step_clamped(settings.device_volume, delta, 0, DEVICE_VOLUME_STEPS);
                set_device_volume(settings.device_volume);
                break;
            case 1:
                // Needs no further call, since menu_sound reads the field each time it plays. The
                // beep for this press came from value_press before the change and still had the
                // old volume.
                settings.effects_volume =
                    step_clamped(settings.effects_volume, delta, 0, MUSIC_MAX_VOLUME);
                break;
            case 2:
                // A confirm gives 0 and only beeps here; Left or Right is needed to switch the
                // music.
                if (delta == 0) break;
                toggle(&settings.music_enabled);
                // Tested after the toggle, so the music follows the new state at once and does not
                // wait for the menu to close.
                if (settings.music_enabled) {
                    play_music(MENU_MUSIC, true);
                } else {
                    music_stop();
                }
                break;
            case 3:
                settings.music_volume =
                    step_clamped(settings.music_volume, delta, 0, MUSIC_MAX_VOLUME);
                music_set_volume(settings.music_volume, settings.music_volume);
                break;
            case 4: toggle(&settings.show_music_titles); break;
            default: leave = true; break;
            }
        }
        if (leave) break;
    }
    settings_save();
    any_pressed = 0;
}

void input_options() {
    any_pressed = 0;
    int32_t choice = 0;
    for (;;) {
        font_print(60, 90, 2, "Input options");
        item(60, 120, choice == 0,
             settings.gamepad_enabled ? "Gamepad enabled" : "Gamepad disabled");
        // Asked again on every pass, so the note goes away as soon as the device is ready.
        if (settings.gamepad_enabled && !gamepad_ready())
            item(160, 120, choice == 0, "* device is not ready");
        item(60, 130, choice == 1, "Setup controls P1...");
        item(60, 140, choice == 2, "Setup controls P2...");
        item(60, 210, choice == 3, "Back");
        frame_update(FRAME_SCREEN);

        move_cursor(&choice, 4);
        bool leave = (any_pressed & CONTROL_ESC) != 0;
        int32_t delta = 0;
        if (value_press(&delta)) {
            switch (choice) {
            case 0: toggle(&settings.gamepad_enabled); break;
            case 1: controls_setup(0); break;
            case 2: controls_setup(1); break;
            default:
                // Left and Right also reach this case but only beep; Back needs a confirm, or Esc
                // from any row.
                if (confirmed()) leave = true;
                break;
            }
        }
        if (leave) break;
    }
    settings_save();
    any_pressed = 0;
}

// ---------------------------------------------------------------------------
// Controls setup

static const char *const CONTROL_NAMES[9] = {"Move up",    "Move down", "Move left",
                                             "Move right", "Special",   "Attack",
                                             "Jump",       "Start",     "Screenshot"};

void controls_setup(int32_t player) {
    // The settings_load at the end replaces the record with the file's. Without this save, Cancel
    // would also drop other changes not yet written, such as the gamepad switch just set in the
    // input options.
    settings_save();
    any_pressed = 0;
    // Points into settings itself, so each new key takes its place in the record at once and
    // Cancel depends on the reload to undo it.
    int32_t *keys = player == 1 ? settings.keys_p2 : settings.keys_p1;
    int32_t choice = 0;
    bool capturing = false;
    int32_t remembered = 0;
    bool keep = false;
    for (;;) {
        font_print(60, 90, 2, "Setup controls for player %i", player == 1 ? 2 : 1);
        for (int32_t k = 0; k < 9; ++k) {
            item(60, 110 + 10 * k, choice == k, CONTROL_NAMES[k]);
            item(160, 110 + 10 * k, choice == k, control_key_name(keys[k]));
        }
        item(60, 210, choice == 9, "OK");
        item(60, 220, choice == 10, "Cancel");
        frame_update(FRAME_SCREEN);

        if (capturing) {
            if (any_pressed & CONTROL_ESC) {
                // Esc gives the row its old key back, so it cannot itself be chosen as a key here;
                // the slower sound tells this from a key that was taken.
                keys[choice] = remembered;
                menu_sound(sound_beep2, 50);
                capturing = false;
            } else if (int32_t k = take_last_key()) {
                // A key already in use changes places with the old one.
                for (int32_t j = 0; j < 9; ++j) {
                    // If Attack has key 30 and Jump 57, choosing 57 for Attack gives Jump 30. The
                    // chosen row holds 0 during the capture and k is not 0, so pressing the row's
                    // old key again matches nothing and simply restores it.
                    if (keys[j] == k) keys[j] = remembered;
                }
                keys[choice] = k;
                menu_sound(sound_beep2);
                any_pressed = 0;
                capturing = false;
            }
            // While a key is awaited the menu code below is skipped, so an arrow or confirm key
            // being assigned does not also move the cursor or start another capture.
            continue;
        }

        move_cursor(&choice, CONTROL_SETUP_ITEMS);
        if (confirmed()) {
            menu_sound(sound_beep2);
            // Rows 0 to 8 are indexes into keys; 9 and 10 are OK and Cancel and must not reach the
            // array access below.
            if (choice >= 9) {
                keep = choice == 9;
                break;
            }
            // The old key is kept for Esc and for the exchange, and the row stands at 0 until a
            // key comes.
            remembered = keys[choice];
            keys[choice] = 0;
            capturing = true;
        } else if (any_pressed & CONTROL_ESC) {
            break;
        }
    }
    // "OK" keeps the new keys; "Cancel" and Esc drop them. Either way the
    // record comes back from the file.
    if (keep) settings_save();
    settings_load();
    frame_update(FRAME_SCREEN);
    any_pressed = 0;
}

// ---------------------------------------------------------------------------
// Sound card

void sound_card_options() {
    // Writes changes still pending from the options menu, such as the brightness, because the
    // settings_load on leaving would otherwise throw them away.
    settings_save();
    any_pressed = 0;
    int32_t choice = 0;
    for (;;) {
        font_print(60, 90, 2, "Sound card options");
        font_print(60, 120, choice == 0 ? 1 : 0, "Frequency: %i", settings.sample_rate);
        font_print(60, 130, choice == 1 ? 1 : 0, "Bits: %i", settings.sample_bits);
        item(60, 150, choice == 2, "Apply");
        item(60, 160, choice == 3, "Discard");
        item(60, 210, choice == 4, "Back");
        frame_update(FRAME_SCREEN);

        move_cursor(&choice, 5);
        bool leave = (any_pressed & CONTROL_ESC) != 0;
        int32_t delta = 0;
        if (value_press(&delta)) {
            switch (choice) {
            case 0: {
                int32_t rate = settings.sample_rate;
                if (any_pressed & CONTROL_LEFT) rate /= 2;
                // Capped before doubling, so a huge rate from the file cannot overflow; the wrap
                // below then turns it into 11025.
                if (any_pressed & CONTROL_RIGHT) rate = rate > INT32_MAX / 2 ? INT32_MAX : rate * 2;
                // The rate goes round in a ring: Right from 44100 gives 88200 and wraps to 11025,
                // Left from 11025 gives 5512 and wraps to 44100. A confirm changes only a rate
                // outside that range.
                if (rate < 11025) rate = 44100;
                if (rate > 44100) rate = 11025;
                settings.sample_rate = rate;
                break;
            }
            case 1:
                // 24 is 8 + 16, so the exclusive or turns 8 into 16 and 16 into 8; any other
                // result becomes 8.
                settings.sample_bits ^= 24;
                if (settings.sample_bits != 8 && settings.sample_bits != 16)
                    settings.sample_bits = 8;
                break;
            case 2:
                if (!confirmed()) break;
                // Until this point the new rate and bits are only numbers in settings. The output
                // is stopped and started again with them, and if that fails, with 8 bits at 11025.
                sound_stop();
                if (!sound_start(settings.sample_bits, settings.sample_rate)) {
                    settings.sample_bits = 8;
                    settings.sample_rate = 11025;
                    sound_start(settings.sample_bits, settings.sample_rate);
                }
                play_music(MENU_MUSIC, true);
                // Saved after a possible fall-back, so the file holds the values last given to
                // sound_start and the reload on leaving keeps them.
                settings_save();
                break;
            case 3:
                // Goes back to what the file holds: the state on entry, or that of the last Apply.
                if (confirmed()) settings_load();
                break;
            default:
                if (confirmed()) leave = true;
                break;
            }
        }
        if (leave) break;
    }
    // What was changed and not applied is dropped.
    settings_load();
    any_pressed = 0;
}

// ---------------------------------------------------------------------------
// Difficulty

int32_t difficulty_select() {
    // Keeps the loops inside level_order.sets whatever numsets says. With no sets, Back is the
    // only row.
    const int32_t sets = clamp(level_order.numsets, 0, MAX_LEVEL_SETS);
    int32_t choice = 0;
    for (;;) {
        font_print(120, 140, 2, "Difficulty");
        for (int32_t i = 0; i < sets; ++i) {
            const LevelSet &set = level_order.sets[i];
            const int32_t font = choice == i ? 1 : 0;
            const int32_t y = 160 + 10 * i;
            // ifcomplete is the number of finished games a set asks for: with 3, it stays locked
            // at 2 and opens when run_game counts the third.
            if (set.ifcomplete <= settings.games_finished) {
                font_print(120, y, font, "%s", set.name);
            } else if (set.ifcomplete > 1) {
                font_print(120, y, font, "%s - finish game %i times to unlock", set.name,
                           set.ifcomplete);
            } else {
                font_print(120, y, font, "%s - finish game to unlock", set.name);
            }
        }
        // Back follows the last set with 5 extra pixels between: with 3 sets the rows are at 160,
        // 170 and 180, and Back is at 195.
        item(120, 165 + 10 * sets, choice == sets, "Back");
        frame_update(FRAME_SCREEN);

        move_cursor(&choice, sets + 1);
        if (confirmed()) {
            menu_sound(sound_beep2);
            // Tested before the array is read, because the index of Back is one past the last set.
            if (choice == sets) return -1;
            // A locked set can be reached with the cursor, but confirming it only beeps and the
            // screen stays.
            if (level_order.sets[choice].ifcomplete <= settings.games_finished) return choice;
        }
        if (any_pressed & CONTROL_ESC) return -1;
    }
}
