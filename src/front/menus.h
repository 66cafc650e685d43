// The title screen with its main menu and attract intro, and the screens it
// opens: options (display), sound options, input options with the controls
// setup, sound card options, and the difficulty choice before a game. Used
// by the program flow.
#pragma once
#include <cstdint>

constexpr uint32_t INTRO_IDLE_TICKS = 4000;    // idle time before the intro plays again
constexpr uint32_t CONTROL_MASK_VALUE = 0x1CE; // confirm bits plus Left and Right
constexpr int32_t CONTROL_SETUP_ITEMS = 11;    // nine keys, "OK", "Cancel"

// Runs until the user quits (menu "Quit" or Esc); the caller then ends the program.
void title_screen();
void options_menu();
void sound_options();
void input_options();
void controls_setup(int32_t player); // 0 or 1
void sound_card_options();
// The chosen set index, or -1 for "Back" or Esc.
int32_t difficulty_select();
