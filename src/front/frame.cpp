#include "front/frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/clock.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/demo.h"
#include "front/net_play.h"
#include "front/reload.h"
#include "front/rewind.h"
#include "front/stats.h"
#include "front/sync_test.h"
#include "front/status.h"
#include "gfx/background.h"
#include "gfx/fade.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "gfx/sprite_queue.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/screenshot.h"
#include "platform/video.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "world/debug_boxes.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/level_scene.h"
#include "world/player_slot.h"
#include "world/world_common.h"

uint32_t any_held = 0;
uint32_t any_pressed = 0;

void update_debug_message() {
    if (debug_expiry == -1) debug_expiry = static_cast<int32_t>(tick_count + 1000u);
    if (!debug_message_visible()) debug_text[0] = '\0';
}

bool debug_message_visible() {
    return static_cast<int64_t>(tick_count) < static_cast<int64_t>(debug_expiry) &&
           debug_text[0] != '\0';
}

void update_control_masks(const uint32_t held[2], const uint32_t pressed[2]) {
    any_held = 0;
    any_pressed = 0;
    for (int i = 0; i < 2; ++i) {
        PlayerSlot &slot = player_slots[i];
        slot.latched = (slot.latched | pressed[i]) & held[i];
        slot.held = held[i];
        slot.pressed = pressed[i];
        any_held |= held[i];
        any_pressed |= pressed[i];
    }
}

void apply_volume_controls() {
    apply_volume_presses(any_pressed);
}

void apply_volume_presses(uint32_t pressed) {
    if (pressed & CONTROL_VOLUME_UP) {
        if (settings.device_volume < DEVICE_VOLUME_STEPS) settings.device_volume += 1;
        set_device_volume(settings.device_volume);
    }
    if (pressed & CONTROL_VOLUME_DOWN) {
        if (settings.device_volume > 0) settings.device_volume -= 1;
        set_device_volume(settings.device_volume);
    }
}

void run_ticks(uint32_t due, bool in_level, bool counted) {
    uint32_t target = level_run.game_paused ? tick_count : tick_count + due;
    // A slow frame runs at most 100 ticks: the game slows down instead of jumping.
    if (target - tick_count > MAX_TICKS_PER_FRAME) target = tick_count + MAX_TICKS_PER_FRAME;
    while (tick_count != target) {
        world_tick();
        if (in_level) level_run_tick();
        tick_count += 1;
        if (counted) ticks_run += 1;
    }
    // What the frame's rules started sounds now, all of it together.
    start_world_effects();
}

uint32_t run_due_ticks(bool in_level, uint32_t rate) {
    uint32_t due = ticks_elapsed(rate);
    run_ticks(due, in_level, true);
    return due;
}

LevelFrontState level_front_state() {
    return LevelFrontState{any_held, any_pressed, pause_choice};
}

void set_level_front_state(const LevelFrontState &state) {
    any_held = state.any_held;
    any_pressed = state.any_pressed;
    pause_choice = state.pause_choice;
}

// The end of a level frame: a won level ends once its last enemy is gone.
static void end_level_frame() {
    if (level_run.level_complete && count_entities(TYPE_ENEMY) == 0) level_run.level_ended = true;
}

void level_frame_step(const uint32_t held[2], const uint32_t pressed[2], uint32_t due) {
    // Played a second time: its sounds were heard the first time.
    const WorldEffects how = world_effects();
    set_world_effects(EFFECTS_DROPPED);
    step_level_scene();
    update_status();
    update_control_masks(held, pressed);
    run_ticks(due, true, false);
    end_level_frame();
    set_world_effects(how);
}

// The engine's own keys, outside the bindable controls.
static constexpr int32_t BOX_VIEW_KEY = 290; // F9

static void toggle_box_view() {
    static bool was_down = false;
    bool down = keyboard_key_down(BOX_VIEW_KEY);
    if (down && !was_down) box_view_shown = !box_view_shown;
    was_down = down;
}

// The reload key's press of the last frame; a press outside a level is
// dropped with the next frame.
static bool reload_pressed = false;

static void note_reload_key() {
    static bool was_down = false;
    bool down = keyboard_key_down(RELOAD_KEY);
    reload_pressed = down && !was_down;
    was_down = down;
}

bool take_reload_press() {
    bool pressed = reload_pressed;
    reload_pressed = false;
    return pressed;
}

// The frame just presented, as it was shown.
static void screenshot() {
    char name[32];
    // At -res the display stretched the frame on its way in: the same
    // stretch, made here for the file only.
    const Screen *shown = main_screen;
    if (output_screen && main_screen) {
        screen_stretch(output_screen, main_screen);
        shown = output_screen;
    }
    if (take_screenshot(shown, display_palette(), name, sizeof name)) {
        debug_message("Screenshot saved as %s", name);
    } else {
        debug_message("Unable to save a screenshot");
    }
}

// With SCRAPWICK_FIRST_FRAME_CLOCK in the environment, the moment the game
// loop's first frame has been presented goes to standard error as a reading
// of the monotonic clock, so start-up can be timed from outside from the
// moment the program is started (bench/window.sh takes the same clock just
// before it starts the program).
static void note_first_frame() {
    static bool noted = false;
    if (noted) return;
    noted = true;
    if (!std::getenv("SCRAPWICK_FIRST_FRAME_CLOCK")) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "first frame: %lld.%06ld s on the monotonic clock\n",
                 static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
}

void frame_update(FrameFlags flags) {
    const bool in_level = (flags & FRAME_IN_LEVEL) != 0;
    const bool checked = in_level && sync_test_active();
    if (in_level) rewind_frame_start();
    if (checked) sync_test_frame_start();
    queue_entities();
    if (!in_level) {
        if (background_screen) screen_copy(main_screen, background_screen);
        draw_sprite_queue(main_screen);
    } else {
        step_level_scene();
        draw_level_scene();
        draw_status();
        update_status();
        draw_sprite_queue(main_screen);
        draw_life_bars();
    }
    bool slow = in_level && level_run.level_complete;
    if (box_view_shown) draw_entity_boxes(main_screen);
    update_debug_message();
    if (debug_message_visible()) {
        // Drawn in a pass of its own so it lies over everything.
        clear_sprite_queue();
        font_print(0, 230, 0, "%s", debug_text);
        draw_sprite_queue(main_screen);
    }
    if (flags & FRAME_WAIT_VBLANK) wait_vblank();
    present_main_screen();
    note_first_frame();
    clear_sprite_queue();
    poll_input(control_states, 2);
    // In a network game the volume and the screenshot are this machine's
    // own: they follow its devices, not the other player.
    const uint32_t local_pressed = control_states[0].pressed | control_states[1].pressed;
    demo_after_poll(control_states, 2);
    toggle_box_view();
    note_reload_key();
    if (rewind_allowed()) rewind_note_keys();
    const uint32_t held[2] = {control_states[0].held, control_states[1].held};
    const uint32_t pressed[2] = {control_states[0].pressed, control_states[1].pressed};
    update_control_masks(held, pressed);
    const uint32_t own_pressed = net_play_active() ? local_pressed : any_pressed;
    apply_volume_presses(own_pressed);
    // A played demo's screenshot presses are its recorder's; only the
    // viewer's own count unless -demoshots asks for the recorded ones.
    const bool played = demo_mode() == DEMO_PLAYING || demo_mode() == DEMO_TIMING;
    const uint32_t shot_pressed = played && !demo_screenshots() ? local_pressed : own_pressed;
    if (shot_pressed & CONTROL_SCREENSHOT) screenshot();
    uint32_t due = run_due_ticks(in_level, slow ? SLOW_TICK_RATE : TICK_RATE);
    if (in_level) end_level_frame();
    if (checked) sync_test_frame_end(held, pressed, due);
    music_update();
}

static constexpr uint32_t FADE_RATE = 24; // fade steps a second

void fade_out() {
    const int32_t g = settings.gamma;
    const int32_t b = settings.brightness;
    int32_t step = 0;
    uint32_t consumed = 0;
    int32_t level = FADE_STEPS;
    for (;;) {
        wait_vblank();
        apply_fade_step(level, g, b);
        step += 1;
        level = FADE_STEPS - step;
        while (consumed < uint32_t(step)) {
            present_main_screen();
            music_update();
            // Steps past the end (level 0 and below) stay silent, never negative.
            int64_t volume = (int64_t{level} * settings.music_volume) / FADE_STEPS;
            volume = std::clamp<int64_t>(volume, 0, INT32_MAX);
            music_set_volume(int32_t(volume), int32_t(volume));
            // Each presented step is a frame: a demo records or supplies its time.
            demo_fade_frame();
            consumed += ticks_elapsed(FADE_RATE);
            // A long stall only repeats black steps past the end: cap it.
            if (consumed > uint32_t(FADE_STEPS)) consumed = FADE_STEPS;
            if (step >= FADE_STEPS) {
                music_stop();
                screen_clear(main_screen);
                present_main_screen();
                wait_vblank();
                palette_apply(&game_palette, g, g, g, b, b, b);
                return;
            }
        }
    }
}
