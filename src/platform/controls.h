// The control bits the game sees for each player, the masks built from them,
// the key codes a control can be bound to, and the per-player ControlState.
// Read by the frame update, the world and the front end; filled by input.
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

// Key codes. Below KEY_JOY_FIRST they are keyboard key symbols (SDL 1.2
// numbering); from there on they name joystick inputs.
constexpr int32_t KEY_RETURN = 13;
constexpr int32_t KEY_ESCAPE = 27;
constexpr int32_t KEY_KEYPAD_MINUS = 269;
constexpr int32_t KEY_KEYPAD_PLUS = 270;
constexpr int32_t KEY_UP = 273;
constexpr int32_t KEY_DOWN = 274;
constexpr int32_t KEY_RIGHT = 275;
constexpr int32_t KEY_LEFT = 276;
constexpr int32_t KEY_F12 = 293;
constexpr int32_t KEY_LEFT_SHIFT = 304;
constexpr int32_t KEY_LEFT_CONTROL = 306;
constexpr int32_t KEY_LEFT_ALT = 308;

constexpr int32_t KEY_JOY_FIRST = 323;
constexpr int32_t JOY_FIRE_1 = 323;
constexpr int32_t JOY_FIRE_2 = 324;
constexpr int32_t JOY_FIRE_3 = 325;
constexpr int32_t JOY_FIRE_4 = 326;
constexpr int32_t JOY_UP = 327;
constexpr int32_t JOY_DOWN = 328;
constexpr int32_t JOY_LEFT = 329;
constexpr int32_t JOY_RIGHT = 330;
constexpr int32_t JOY_FIRE_5 = 331;
constexpr int32_t JOY_FIRE_6 = 332;
// Only a game controller (SDL 2) has these: its right shoulder and its two
// stick clicks.
constexpr int32_t JOY_FIRE_7 = 333;
constexpr int32_t JOY_FIRE_8 = 334;
constexpr int32_t JOY_FIRE_9 = 335;
constexpr int32_t KEY_CODE_LIMIT = 336; // codes 0..335 can be down; anything else never is

constexpr int CONTROL_KEY_COUNT = 32;

// One player's input: the key code bound to control bit i sits at keys[i].
struct ControlState {
    int32_t keys[CONTROL_KEY_COUNT];
    uint32_t held;    // control bits down at the last poll
    uint32_t pressed; // down now and not down at the poll before
};
