// What the SDL input layers (sdl12/, sdl2/) hand to the device-free input
// logic of input.cpp: each event of the queue already reduced to numbers in
// the engine's own key code numbering. Only the platform's input files use it.
#pragma once
#include <cstdint>

#include "platform/controls.h"

constexpr int MAX_JOYSTICKS = 2; // joysticks 0 and 1 are opened, no more
// Game controllers (SDL 2) have places of their own, 0..MAX_PADS-1; a pad
// beyond these is not opened.
constexpr int MAX_PADS = 8;

// A hat's position bits (SDL uses the same values in every version).
constexpr uint32_t HAT_UP = 0x01;
constexpr uint32_t HAT_RIGHT = 0x02;
constexpr uint32_t HAT_DOWN = 0x04;
constexpr uint32_t HAT_LEFT = 0x08;

constexpr const char *UNKNOWN_KEY_NAME = "unknown key";

// input_init and input_release: what was down is forgotten, the flag of
// gamepad_ready set; then the source picked (the handheld's buttons on a
// handheld build or when an opened joystick is the handheld's own).
void input_forget_devices(bool gamepads_open);
void input_choose_source(bool handheld_joystick);

// One poll: begin, the events in queue order, end (which sets the states and
// runs the poll hook). `which` is the joystick's slot 0 or 1 (others are
// ignored); `code` a keyboard key symbol in the engine's numbering.
void input_begin_poll();
void input_keyboard_key(int32_t code, bool down);
void input_joystick_button(int which, int button, bool down);
void input_joystick_axis(int which, int axis, int32_t value);
void input_joystick_hat(int which, int hat, uint32_t position);
[[noreturn]] void input_quit();

// Hot plug: whether any joystick or pad is open now (gamepad_ready), and a
// device gone, whose inputs are released at once.
void input_set_gamepads_open(bool open);
void input_joystick_removed(int which);
void input_pad_removed(int pad);

// A game controller's standard layout, reduced to the engine's codes by the
// SDL layer: `code` is the joystick code of a button (JOY_FIRE_1 south,
// JOY_FIRE_2 east, JOY_FIRE_3 west, JOY_FIRE_4 Start, JOY_UP..JOY_RIGHT the
// d-pad, ...) or KEY_ESCAPE for Back; axis 0 and 1 are the left stick's x
// and y, read with the joysticks' dead zone. Pad 0 drives the joystick codes
// (whoever has them bound: player 2 by default); every other pad drives
// player 1 through the standard layout, whatever player 1's keys are.
void input_pad_button(int pad, int32_t code, bool down);
void input_pad_stick(int pad, int axis, int32_t value);
void input_end_poll(ControlState *states, int count);

// The name of a joystick code 323..335 ("JOY Fire 1", "JOY_UP", ...),
// nullptr for any other code.
const char *joystick_key_name(int32_t code);
