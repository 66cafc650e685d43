// The control bits the game sees for each player, and the masks built from
// them. The bit number is also the index of the control's key code.
#pragma once
#include <cstdint>

constexpr uint32_t CONTROL_ESC = 0x001;
constexpr uint32_t CONTROL_START = 0x002;
constexpr uint32_t CONTROL_LEFT = 0x004;
constexpr uint32_t CONTROL_RIGHT = 0x008;
constexpr uint32_t CONTROL_UP = 0x010;
constexpr uint32_t CONTROL_DOWN = 0x020;
constexpr uint32_t CONTROL_ATTACK = 0x040;
constexpr uint32_t CONTROL_JUMP = 0x080;
constexpr uint32_t CONTROL_SPECIAL = 0x100;
constexpr uint32_t CONTROL_SCREENSHOT = 0x200;
constexpr uint32_t CONTROL_VOLUME_UP = 0x400;
constexpr uint32_t CONTROL_VOLUME_DOWN = 0x800;

constexpr uint32_t CONTROL_MASK_CONFIRM = 0x1C2; // any action button
constexpr uint32_t CONTROL_MASK_ANY = 0x1C3;     // any action button or Esc
constexpr uint32_t CONTROL_MASK_UP_DOWN = 0x030;
