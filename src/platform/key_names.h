// The names of the keyboard key codes (0..322) as the controls setup shows
// them: the texts the classic key numbering has always had ("return",
// "left shift", "[+]", "world 5", ...). Used by the input layers that do not
// get these texts from their SDL.
#pragma once
#include <cstdint>

constexpr int32_t KEYBOARD_KEY_CODES = 323;

// The name of a keyboard key code; nullptr for codes without one (and for
// anything outside 0..322).
const char *keyboard_key_name(int32_t code);
