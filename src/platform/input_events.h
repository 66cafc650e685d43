// What the SDL input layers (sdl12/, sdl2/) hand to the device-free input
// logic of input.cpp: each event of the queue already reduced to numbers in
// the engine's own key code numbering. Only the platform's input files use it.
#pragma once
#include <cstdint>

#include "platform/controls.h"

constexpr int MAX_JOYSTICKS = 2; // joysticks 0 and 1 are opened, no more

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
void input_end_poll(ControlState *states, int count);

// The name of a joystick code 323..332, nullptr for any other code.
const char *joystick_key_name(int32_t code);
