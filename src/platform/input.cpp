#include "platform/input.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "core/settings.h"
#include "platform/input_events.h"
#include "platform/key_names.h"

ControlState control_states[2];

namespace {

constexpr int KEYBOARD_CODES = KEY_JOY_FIRST; // key symbols 0..322
static_assert(KEYBOARD_KEY_CODES == KEYBOARD_CODES, "key names cover the keyboard codes");

// The handheld's buttons 0..17; 18 (the stick click) and above map to nothing.
constexpr uint32_t HANDHELD_TABLE[] = {
    CONTROL_UP,                   // up
    CONTROL_UP | CONTROL_LEFT,    // up-left
    CONTROL_LEFT,                 // left
    CONTROL_DOWN | CONTROL_LEFT,  // down-left
    CONTROL_DOWN,                 // down
    CONTROL_DOWN | CONTROL_RIGHT, // down-right
    CONTROL_RIGHT,                // right
    CONTROL_UP | CONTROL_RIGHT,   // up-right
    CONTROL_START,                // start
    CONTROL_ESC,                  // select
    0,                            // L
    0,                            // R
    CONTROL_ATTACK,               // A
    CONTROL_SPECIAL,              // B
    CONTROL_JUMP,                 // X
    CONTROL_JUMP,                 // Y
    CONTROL_VOLUME_UP,            // volume up
    CONTROL_VOLUME_DOWN,          // volume down
};
constexpr int HANDHELD_TABLE_SIZE = sizeof HANDHELD_TABLE / sizeof HANDHELD_TABLE[0];

constexpr int JOY_CODE_COUNT = KEY_CODE_LIMIT - KEY_JOY_FIRST;
static_assert(JOY_CODE_COUNT <= 16, "a joystick's codes are bits of 16");

const char *const JOY_NAMES[JOY_CODE_COUNT] = {
    "JOY Fire 1", "JOY Fire 2", "JOY Fire 3", "JOY Fire 4", "JOY_UP",     "JOY_DOWN",   "JOY_LEFT",
    "JOY_RIGHT",  "JOY Fire 5", "JOY Fire 6", "JOY Fire 7", "JOY Fire 8", "JOY Fire 9",
};

// A joystick's or pad's inputs as bits over the joystick codes (bit = code -
// 323). Axes and the hat (a pad's d-pad is among its buttons) are kept
// apart, so centring one does not release a direction the other still
// holds. `back`: a pad's Back button, which reads as the Escape key.
struct JoystickInputs {
    uint16_t axes;
    uint16_t hat;
    uint16_t buttons;
    bool back;
};

constexpr uint16_t joy_bit(int32_t code) {
    return static_cast<uint16_t>(1u << (code - KEY_JOY_FIRST));
}

// Buttons 0..5 of any joystick; further buttons name no code.
constexpr int32_t JOY_BUTTON_CODES[] = {JOY_FIRE_1, JOY_FIRE_2, JOY_FIRE_3,
                                        JOY_FIRE_4, JOY_FIRE_5, JOY_FIRE_6};
constexpr int JOY_BUTTON_COUNT = sizeof JOY_BUTTON_CODES / sizeof JOY_BUTTON_CODES[0];

bool joystick_ready = false;
InputSource source = INPUT_KEY_CODES;

uint32_t handheld_buttons = 0; // bit n: handheld button n down
bool key_down[KEYBOARD_CODES]; // keyboard key symbols down
JoystickInputs joystick_inputs[MAX_JOYSTICKS];
JoystickInputs pad_inputs[MAX_PADS];
int32_t last_key = 0;

// What a pad other than the first gives player 1: the standard layout as
// player 2's default keys bind it to the first pad.
constexpr struct {
    int32_t code;
    uint32_t control;
} STANDARD_LAYOUT[] = {
    {JOY_UP, CONTROL_UP},       {JOY_DOWN, CONTROL_DOWN},      {JOY_LEFT, CONTROL_LEFT},
    {JOY_RIGHT, CONTROL_RIGHT}, {JOY_FIRE_3, CONTROL_SPECIAL}, {JOY_FIRE_1, CONTROL_ATTACK},
    {JOY_FIRE_2, CONTROL_JUMP}, {JOY_FIRE_4, CONTROL_START},
};

[[noreturn]] void default_quit() {
    std::fflush(stdout);
    std::exit(0);
}

QuitHandler quit_handler = default_quit;
PollHook poll_hook = nullptr;

void forget_devices() {
    handheld_buttons = 0;
    for (bool &down : key_down)
        down = false;
    for (JoystickInputs &inputs : joystick_inputs)
        inputs = JoystickInputs{};
    for (JoystickInputs &inputs : pad_inputs)
        inputs = JoystickInputs{};
    last_key = 0;
}

uint16_t joystick_codes_down(const JoystickInputs &inputs) {
    return static_cast<uint16_t>(inputs.axes | inputs.hat | inputs.buttons);
}

// Applies one change to a joystick or pad and notes a newly pressed input
// for the controls setup.
void change_inputs(JoystickInputs &inputs, uint16_t JoystickInputs::*part, uint16_t clear,
                   uint16_t set) {
    uint16_t before = joystick_codes_down(inputs);
    inputs.*part = static_cast<uint16_t>((inputs.*part & ~clear) | set);
    uint16_t fresh = static_cast<uint16_t>(joystick_codes_down(inputs) & ~before);
    if (fresh) last_key = KEY_JOY_FIRST + std::countr_zero(fresh);
}

void change_joystick(int which, uint16_t JoystickInputs::*part, uint16_t clear, uint16_t set) {
    if (which < 0 || which >= MAX_JOYSTICKS) return; // only joysticks 0 and 1 are ever opened
    change_inputs(joystick_inputs[which], part, clear, set);
}

// A stick's axis 0 (x) or 1 (y) past the dead zone: the direction code to
// set and the axis's two codes to clear. False for any other axis (second
// sticks, triggers that rest at one end), which drives nothing.
bool axis_change(int axis, int32_t value, uint16_t *clear, uint16_t *set) {
    int32_t negative, positive;
    if (axis == 0) {
        negative = JOY_LEFT;
        positive = JOY_RIGHT;
    } else if (axis == 1) {
        negative = JOY_UP;
        positive = JOY_DOWN;
    } else {
        return false;
    }
    *set = 0;
    if (value < -JOYSTICK_DEAD_ZONE) *set = joy_bit(negative);
    if (value > JOYSTICK_DEAD_ZONE) *set = joy_bit(positive);
    *clear = static_cast<uint16_t>(joy_bit(negative) | joy_bit(positive));
    return true;
}

JoystickInputs *pad(int which) {
    if (source != INPUT_KEY_CODES || which < 0 || which >= MAX_PADS) return nullptr;
    return &pad_inputs[which];
}

} // namespace

void input_joystick_axis(int which, int axis, int32_t value) {
    uint16_t clear, set;
    if (source != INPUT_KEY_CODES || !axis_change(axis, value, &clear, &set)) return;
    change_joystick(which, &JoystickInputs::axes, clear, set);
}

void input_joystick_hat(int which, int hat, uint32_t position) {
    if (source != INPUT_KEY_CODES || hat != 0) return;
    uint16_t set = 0;
    if (position & HAT_UP) set |= joy_bit(JOY_UP);
    if (position & HAT_DOWN) set |= joy_bit(JOY_DOWN);
    if (position & HAT_LEFT) set |= joy_bit(JOY_LEFT);
    if (position & HAT_RIGHT) set |= joy_bit(JOY_RIGHT);
    change_joystick(which, &JoystickInputs::hat, 0xFFFF, set);
}

void input_joystick_button(int which, int button, bool down) {
    if (source == INPUT_HANDHELD_BUTTONS) {
        // The handheld's numbering; buttons 32 and above have no bit. The
        // joystick an event comes from does not matter.
        if (button >= 0 && button < 32) {
            uint32_t bit = 1u << button;
            handheld_buttons = down ? (handheld_buttons | bit) : (handheld_buttons & ~bit);
        }
        return;
    }
    if (button < 0 || button >= JOY_BUTTON_COUNT) return;
    uint16_t bit = joy_bit(JOY_BUTTON_CODES[button]);
    change_joystick(which, &JoystickInputs::buttons, bit, down ? bit : 0);
}

void input_pad_button(int which, int32_t code, bool down) {
    JoystickInputs *inputs = pad(which);
    if (!inputs) return;
    if (code == KEY_ESCAPE) {
        if (down && !inputs->back) last_key = KEY_ESCAPE;
        inputs->back = down;
        return;
    }
    if (code < KEY_JOY_FIRST || code >= KEY_CODE_LIMIT) return;
    uint16_t bit = joy_bit(code);
    change_inputs(*inputs, &JoystickInputs::buttons, bit, down ? bit : 0);
}

void input_pad_stick(int which, int axis, int32_t value) {
    JoystickInputs *inputs = pad(which);
    uint16_t clear, set;
    if (!inputs || !axis_change(axis, value, &clear, &set)) return;
    change_inputs(*inputs, &JoystickInputs::axes, clear, set);
}

void input_pad_removed(int which) {
    if (which >= 0 && which < MAX_PADS) pad_inputs[which] = JoystickInputs{};
}

void input_joystick_removed(int which) {
    if (which >= 0 && which < MAX_JOYSTICKS) joystick_inputs[which] = JoystickInputs{};
}

void input_keyboard_key(int32_t sym, bool down) {
    if (source == INPUT_HANDHELD_BUTTONS) return;
    // Code 0 is what every unbound control holds: it must never read as down.
    if (sym <= 0 || sym >= KEYBOARD_CODES) return;
    if (down && !key_down[sym]) last_key = sym;
    key_down[sym] = down;
}

namespace {

// What the joysticks and pads hold at the end of a poll.
struct DevicesDown {
    uint16_t joystick_codes; // the joysticks' and the first pad's
    uint16_t layout_codes;   // the further pads', through the standard layout
    bool back;               // any pad's Back
};

bool code_down(int32_t code, const DevicesDown &devices) {
    if (code <= 0 || code >= KEY_CODE_LIMIT) return false;
    if (code < KEYBOARD_CODES) return key_down[code] || (code == KEY_ESCAPE && devices.back);
    return (devices.joystick_codes & joy_bit(code)) != 0;
}

uint32_t key_code_controls(const ControlState &state, const DevicesDown &devices) {
    uint32_t mask = 0;
    for (int i = 0; i < CONTROL_KEY_COUNT; ++i) {
        if (code_down(state.keys[i], devices)) mask |= 1u << i;
    }
    return mask;
}

uint32_t standard_layout_controls(uint16_t codes) {
    uint32_t mask = 0;
    for (const auto &entry : STANDARD_LAYOUT) {
        if (codes & joy_bit(entry.code)) mask |= entry.control;
    }
    return mask;
}

DevicesDown devices_down() {
    DevicesDown devices{};
    for (const JoystickInputs &inputs : joystick_inputs)
        devices.joystick_codes |= joystick_codes_down(inputs);
    devices.joystick_codes |= joystick_codes_down(pad_inputs[0]);
    for (int p = 1; p < MAX_PADS; ++p)
        devices.layout_codes |= joystick_codes_down(pad_inputs[p]);
    for (const JoystickInputs &inputs : pad_inputs)
        devices.back = devices.back || inputs.back;
    return devices;
}

void set_masks(ControlState &state, uint32_t mask) {
    state.pressed = mask & ~state.held;
    state.held = mask;
}

} // namespace

void input_forget_devices(bool gamepads_open) {
    joystick_ready = gamepads_open;
    forget_devices();
}

void input_choose_source(bool handheld_joystick) {
#if defined(SCRAPWICK_HANDHELD) && SCRAPWICK_HANDHELD
    handheld_joystick = true;
#endif
    source = handheld_joystick ? INPUT_HANDHELD_BUTTONS : INPUT_KEY_CODES;
}

void input_set_gamepads_open(bool open) {
    joystick_ready = open;
}

bool gamepad_ready() {
    return joystick_ready;
}

InputSource input_source() {
    return source;
}

void set_input_source(InputSource new_source) {
    source = new_source;
    forget_devices();
}

bool is_handheld_joystick_name(const char *name) {
    return name && strncasecmp(name, "GP2X", 4) == 0;
}

uint32_t handheld_button_controls(uint32_t buttons) {
    uint32_t controls = 0;
    for (int n = 0; n < HANDHELD_TABLE_SIZE; ++n) {
        if (buttons & (1u << n)) controls |= HANDHELD_TABLE[n];
    }
    return controls;
}

void bind_control(ControlState *state, uint32_t bit, int32_t code) {
    int index = (bit & 0x7FFFFFFFu) ? std::countr_zero(bit) : CONTROL_KEY_COUNT - 1;
    state->keys[index] = code;
    state->held = 0;
    state->pressed = 0;
}

void bind_controls_from_settings() {
    static const uint32_t ORDER[9] = {CONTROL_UP,    CONTROL_DOWN,    CONTROL_LEFT,
                                      CONTROL_RIGHT, CONTROL_SPECIAL, CONTROL_ATTACK,
                                      CONTROL_JUMP,  CONTROL_START,   CONTROL_SCREENSHOT};
    const int32_t *player_keys[2] = {settings.keys_p1, settings.keys_p2};
    for (int p = 0; p < 2; ++p) {
        ControlState *state = &control_states[p];
        bind_control(state, CONTROL_ESC, KEY_ESCAPE);
        for (int k = 0; k < 9; ++k)
            bind_control(state, ORDER[k], player_keys[p][k]);
    }
}

void input_begin_poll() {
    last_key = 0;
}

void input_quit() {
    quit_handler();
    default_quit(); // a handler that returns must not leave the game running
}

void input_end_poll(ControlState *states, int count) {
    if (!states || count <= 0) return;

    if (source == INPUT_HANDHELD_BUTTONS) {
        set_masks(states[0], handheld_button_controls(handheld_buttons));
        for (int i = 1; i < count; ++i)
            set_masks(states[i], 0);
        if (poll_hook) poll_hook(states, count);
        return;
    }
    DevicesDown devices = devices_down();
    for (int i = 0; i < count; ++i) {
        uint32_t mask = key_code_controls(states[i], devices);
        // Further pads and the device volume (on the keypad) are the first
        // player's.
        if (i == 0) {
            mask |= standard_layout_controls(devices.layout_codes);
            if (key_down[KEY_KEYPAD_PLUS]) mask |= CONTROL_VOLUME_UP;
            if (key_down[KEY_KEYPAD_MINUS]) mask |= CONTROL_VOLUME_DOWN;
        }
        set_masks(states[i], mask);
    }
    if (poll_hook) poll_hook(states, count);
}

void set_poll_hook(PollHook hook) {
    poll_hook = hook;
}

bool keyboard_key_down(int32_t code) {
    return code > 0 && code < KEYBOARD_CODES && key_down[code];
}

int32_t take_last_key() {
    int32_t key = last_key;
    last_key = 0;
    return key;
}

const char *joystick_key_name(int32_t code) {
    if (code >= KEY_JOY_FIRST && code < KEY_CODE_LIMIT) return JOY_NAMES[code - KEY_JOY_FIRST];
    return nullptr;
}

void set_quit_handler(QuitHandler handler) {
    quit_handler = handler ? handler : default_quit;
}
