// The front end's frame loops. frame_update is the per-frame routine every
// interactive screen calls once per displayed frame: compose, present, read
// the controls, then run the logic ticks that real time asks for (200 a
// second, 100 while a won level plays out, at most 100 a frame). fade_out
// is the fade to black's own loop. Both feed the music and take a demo's
// time; the screens of the front end and the program flow call them.
#pragma once
#include <cstdint>

// Union over both players of the controls held and newly pressed this frame.
extern uint32_t any_held;
extern uint32_t any_pressed;

constexpr uint32_t TICK_RATE = 200;      // ticks a second
constexpr uint32_t SLOW_TICK_RATE = 100; // while a won level plays out
constexpr uint32_t MAX_TICKS_PER_FRAME = 100;

// What a frame shows and how it is presented.
using FrameFlags = uint32_t;
constexpr FrameFlags FRAME_SCREEN = 0;            // a screen: its background and the sprite queue
constexpr FrameFlags FRAME_IN_LEVEL = 1u << 0;    // the running level: scene, status, level ticks
constexpr FrameFlags FRAME_WAIT_VBLANK = 1u << 1; // presented at the vertical blank

void frame_update(FrameFlags flags);
// Whether the reload key was newly pressed at the last frame_update's poll;
// true once per press.
bool take_reload_press();

// The fade to black at the end of a level or a game: the palette and the
// music fade out together over 64 steps at 24 a second, then the screen is
// blanked and the normal palette restored. Each presented step is a frame of
// its own for a demo.
void fade_out();

// Step pieces of frame_update, callable on their own by tests.
void update_debug_message();  // fixes the expiry and clears an expired text
bool debug_message_visible(); // true while debug_text is to be drawn
void update_control_masks(const uint32_t held[2], const uint32_t pressed[2]);
void apply_volume_controls(); // the volume-up and volume-down bits of any_pressed
void apply_volume_presses(uint32_t pressed); // the same for other pressed bits
// The ticks real time asks for at `rate`, run (none while paused, at most
// MAX_TICKS_PER_FRAME); returns the ticks that were due, paused or not.
uint32_t run_due_ticks(bool in_level, uint32_t rate);
// `due` ticks of the world (and of the level run in a level) by the same
// rule; `counted` adds them to the run's tick count of the statistics.
void run_ticks(uint32_t due, bool in_level, bool counted);
// What the front end keeps between level frames that the rules of the next
// one read: the controls' union of the frame before (the status rules run
// before a frame's controls are read) and the pause menu's choice. The sync
// test and the rewind keep it beside the world state.
struct LevelFrontState {
    uint32_t any_held, any_pressed;
    int32_t pause_choice;
};
LevelFrontState level_front_state();
void set_level_front_state(const LevelFrontState &state);

// What a level frame changes of the game, without drawing or reading the
// devices, in frame_update's order: the scene's step, the status rules
// (joining, pause), the frame's controls, `due` ticks, then the won level's
// end. The sync test plays frames again with it; the run's tick count is not
// touched and the world's sounds are not started again.
void level_frame_step(const uint32_t held[2], const uint32_t pressed[2], uint32_t due);
