// Input devices and control mapping: the opened joysticks, the once-a-frame
// drain of SDL's event queue into the players' ControlStates, key bindings and
// key names. Used by start-up and shutdown, the frame update, option screens.
#pragma once
#include <cstdint>

#include "platform/controls.h"

// Both players' states, in player order; the frame update polls these.
extern ControlState control_states[2];

// The handheld's joystick button numbers as its SDL delivers them.
constexpr int HANDHELD_UP = 0;
constexpr int HANDHELD_UP_LEFT = 1;
constexpr int HANDHELD_LEFT = 2;
constexpr int HANDHELD_DOWN_LEFT = 3;
constexpr int HANDHELD_DOWN = 4;
constexpr int HANDHELD_DOWN_RIGHT = 5;
constexpr int HANDHELD_RIGHT = 6;
constexpr int HANDHELD_UP_RIGHT = 7;
constexpr int HANDHELD_START = 8;
constexpr int HANDHELD_SELECT = 9;
constexpr int HANDHELD_L = 10;
constexpr int HANDHELD_R = 11;
constexpr int HANDHELD_A = 12;
constexpr int HANDHELD_B = 13;
constexpr int HANDHELD_X = 14;
constexpr int HANDHELD_Y = 15;
constexpr int HANDHELD_VOLUME_UP = 16;
constexpr int HANDHELD_VOLUME_DOWN = 17;
constexpr int HANDHELD_STICK_CLICK = 18;

// An axis nearer the centre than this reads as centred.
constexpr int32_t JOYSTICK_DEAD_ZONE = 8000;

// Where player input comes from. On the handheld every joystick button feeds
// player 1 through the fixed button table and player 2 stays idle; elsewhere
// both players are fed through the key codes bound in their ControlState.
//
// Game controllers (the SDL 2 build): the first pad gives the joystick
// codes (south JOY_FIRE_1, east JOY_FIRE_2, west JOY_FIRE_3, Start
// JOY_FIRE_4, d-pad and left stick JOY_UP..JOY_RIGHT, north JOY_FIRE_5, the
// shoulders JOY_FIRE_6 and 7, the stick clicks JOY_FIRE_8 and 9), so with
// the default keys it plays player 2. Every further pad plays player 1 in
// the same layout (south attack, east jump, west special, Start start), ORed
// into player 1's controls whatever player 1's keys are. Back on any pad is
// the Escape key. Pads may come and go while the game runs: a pad's inputs
// are released when it goes, and it comes back to its place (and player).
enum InputSource { INPUT_KEY_CODES, INPUT_HANDHELD_BUTTONS };

// Opens the joysticks and pads there are (after SDL is initialised; on SDL 2
// this starts SDL's game controller subsystem and reads the pad mappings)
// and picks the input source: the handheld's buttons on a handheld build or
// when an opened joystick is the handheld's own, the bound key codes
// otherwise.
void input_init();
// Closes the joysticks and pads and forgets every key and button that was
// down.
void input_release();
// True while at least one joystick or pad is open.
bool gamepad_ready();

InputSource input_source();
void set_input_source(InputSource source); // also forgets what was down

// True for the SDL joystick name of the handheld's built-in controls.
bool is_handheld_joystick_name(const char *name);
// The control bits of a mask of handheld buttons (bit n = button n down).
uint32_t handheld_button_controls(uint32_t buttons);

// Stores code at the index of the lowest set bit of `bit` (31 when none of
// bits 0 to 30 is set) and clears held and pressed.
void bind_control(ControlState *state, uint32_t bit, int32_t code);
// Both players: Esc on Escape, the rest from their nine key codes in Settings.
void bind_controls_from_settings();

// Drains SDL's event queue and sets held and pressed of states[0..count-1].
// A quit request (closing the window) ends the process at once with status
// 0, settings not saved.
void poll_input(ControlState *states, int count);

// Runs at the end of every poll_input, after the states are set: recorded
// demos and tests supply or adjust the controls there. nullptr: none.
using PollHook = void (*)(ControlState *states, int count);
void set_poll_hook(PollHook hook);

// Whether a keyboard key (a key symbol below KEY_JOY_FIRST) was down at the
// last poll, bound to a control or not: the engine's own keys (box view).
bool keyboard_key_down(int32_t code);

// The newest key or joystick input pressed during the last poll, then 0.
// Only presses of the latest poll count, so a key that confirmed a menu
// item is never taken as the key to capture on the next frame.
int32_t take_last_key();

// Display name of a key code; never fails, whatever the number.
const char *control_key_name(int32_t code);

// What a quit request runs; the default exits the process with status 0.
// Tests install one that throws. nullptr restores the default.
using QuitHandler = void (*)();
void set_quit_handler(QuitHandler handler);
