// The SDL 2 side of input: the joysticks it opens and its event queue,
// drained into the device-free logic of input.cpp. SDL 2 numbers its keys
// its own way; they are mapped here to the engine's key codes (the classic
// numbering that settings.sav stores), so a settings file keeps its keys
// whichever SDL the game runs on, and the controls setup shows the same names.
//
// Devices: every joystick SDL can map as a game controller (its own
// database, SDL_GAMECONTROLLERCONFIG, and a gamecontrollerdb.txt beside the
// program or in the working directory) is a pad with the standard layout,
// south, east, west and Start on JOY_FIRE_1..4, the d-pad and the left stick
// on JOY_UP..JOY_RIGHT, north on JOY_FIRE_5, the shoulders on JOY_FIRE_6
// and 7, the stick clicks on JOY_FIRE_8 and 9, Back as the Escape key. Pads
// take places 0..MAX_PADS-1 in the order they come; one unplugged and
// plugged in again gets its place back unless another pad took it
// meanwhile (pads are told apart by SDL's GUID, so two of one make can swap
// places). Place 0 drives the joystick codes, every other place player 1
// (input.cpp). Joysticks SDL cannot map, and the handheld's own, keep the
// raw path of buttons 0-5, the first two axes and the first hat, in two
// places of their own. Both kinds can come and go while the game runs.
#include <SDL.h>
#include <cstdio>

#include "platform/input.h"
#include "platform/input_events.h"
#include "platform/key_names.h"
#include "platform/video.h"

namespace {

SDL_Joystick *joysticks[MAX_JOYSTICKS]; // the raw ones

struct KeyPair {
    SDL_Keycode sdl;
    int32_t code;
};

// The keys outside the character range; everything else is 0 (no key).
constexpr KeyPair NAMED_KEYS[] = {
    {SDLK_CLEAR, 12},       {SDLK_PAUSE, 19},         {SDLK_KP_0, 256},
    {SDLK_KP_1, 257},       {SDLK_KP_2, 258},         {SDLK_KP_3, 259},
    {SDLK_KP_4, 260},       {SDLK_KP_5, 261},         {SDLK_KP_6, 262},
    {SDLK_KP_7, 263},       {SDLK_KP_8, 264},         {SDLK_KP_9, 265},
    {SDLK_KP_PERIOD, 266},  {SDLK_KP_DIVIDE, 267},    {SDLK_KP_MULTIPLY, 268},
    {SDLK_KP_MINUS, 269},   {SDLK_KP_PLUS, 270},      {SDLK_KP_ENTER, 271},
    {SDLK_KP_EQUALS, 272},  {SDLK_UP, 273},           {SDLK_DOWN, 274},
    {SDLK_RIGHT, 275},      {SDLK_LEFT, 276},         {SDLK_INSERT, 277},
    {SDLK_HOME, 278},       {SDLK_END, 279},          {SDLK_PAGEUP, 280},
    {SDLK_PAGEDOWN, 281},   {SDLK_F1, 282},           {SDLK_F2, 283},
    {SDLK_F3, 284},         {SDLK_F4, 285},           {SDLK_F5, 286},
    {SDLK_F6, 287},         {SDLK_F7, 288},           {SDLK_F8, 289},
    {SDLK_F9, 290},         {SDLK_F10, 291},          {SDLK_F11, 292},
    {SDLK_F12, 293},        {SDLK_F13, 294},          {SDLK_F14, 295},
    {SDLK_F15, 296},        {SDLK_NUMLOCKCLEAR, 300}, {SDLK_CAPSLOCK, 301},
    {SDLK_SCROLLLOCK, 302}, {SDLK_RSHIFT, 303},       {SDLK_LSHIFT, 304},
    {SDLK_RCTRL, 305},      {SDLK_LCTRL, 306},        {SDLK_RALT, 307},
    {SDLK_LALT, 308},       {SDLK_LGUI, 311},         {SDLK_RGUI, 312},
    {SDLK_MODE, 313},       {SDLK_HELP, 315},         {SDLK_PRINTSCREEN, 316},
    {SDLK_SYSREQ, 317},     {SDLK_APPLICATION, 319},  {SDLK_MENU, 319},
    {SDLK_POWER, 320},      {SDLK_UNDO, 322},
};

// SDL 2's key code as the engine's. Below 256 the two numberings agree
// (characters of the keyboard's layout, Latin-1 ones included).
int32_t engine_key_code(SDL_Keycode key) {
    if (key >= 0 && key < 256) return key;
    for (const KeyPair &pair : NAMED_KEYS)
        if (pair.sdl == key) return pair.code;
    return 0;
}

struct Pad {
    SDL_GameController *controller; // nullptr: the place is free
    SDL_JoystickID instance;
    SDL_JoystickGUID guid; // of the pad that had the place last
    bool used;             // guid names a pad
};

Pad pads[MAX_PADS];
bool controllers_started = false; // input_init started SDL's game controller subsystem

// A pad's buttons as the engine's codes: the same table names the codes
// in the controls setup. Back is the Escape key; Guide and the rest are
// nothing.
constexpr struct {
    SDL_GameControllerButton button;
    int32_t code;
} PAD_BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_A, JOY_FIRE_1},
    {SDL_CONTROLLER_BUTTON_B, JOY_FIRE_2},
    {SDL_CONTROLLER_BUTTON_X, JOY_FIRE_3},
    {SDL_CONTROLLER_BUTTON_START, JOY_FIRE_4},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, JOY_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, JOY_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, JOY_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, JOY_RIGHT},
    {SDL_CONTROLLER_BUTTON_Y, JOY_FIRE_5},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, JOY_FIRE_6},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, JOY_FIRE_7},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, JOY_FIRE_8},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, JOY_FIRE_9},
    {SDL_CONTROLLER_BUTTON_BACK, KEY_ESCAPE},
};

int32_t pad_button_code(int button) {
    for (const auto &entry : PAD_BUTTONS)
        if (entry.button == button) return entry.code;
    return 0;
}

int pad_place(SDL_JoystickID instance) {
    for (int p = 0; p < MAX_PADS; ++p)
        if (pads[p].controller && pads[p].instance == instance) return p;
    return -1;
}

int joystick_place(SDL_JoystickID instance) {
    for (int i = 0; i < MAX_JOYSTICKS; ++i)
        if (joysticks[i] && SDL_JoystickInstanceID(joysticks[i]) == instance) return i;
    return -1;
}

// Raw joystick events carry the instance number; the engine counts places
// 0 and 1. The raw events of a pad are not the joystick path's (-1); an
// event of no opened device keeps its number.
int raw_joystick_slot(SDL_JoystickID which) {
    if (pad_place(which) >= 0) return -1;
    int place = joystick_place(which);
    return place >= 0 ? place : which;
}

// The place a pad comes to: the one it had, if that is free, else the first
// free one; -1 when all are taken.
int free_pad_place(SDL_JoystickGUID guid) {
    for (int p = 0; p < MAX_PADS; ++p)
        if (!pads[p].controller && pads[p].used &&
            SDL_memcmp(&pads[p].guid, &guid, sizeof guid) == 0)
            return p;
    for (int p = 0; p < MAX_PADS; ++p)
        if (!pads[p].controller) return p;
    return -1;
}

bool any_device_open() {
    for (SDL_Joystick *joystick : joysticks)
        if (joystick) return true;
    for (const Pad &pad : pads)
        if (pad.controller) return true;
    return false;
}

// Opens device `index` as a pad or as a raw joystick, unless it is open
// already (SDL announces a device both as a joystick and as a controller,
// and once more for what input_init opened itself).
void open_device(int index) {
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    if (instance < 0 || pad_place(instance) >= 0 || joystick_place(instance) >= 0) return;
    if (SDL_IsGameController(index) &&
        !is_handheld_joystick_name(SDL_JoystickNameForIndex(index))) {
        int p = free_pad_place(SDL_JoystickGetDeviceGUID(index));
        if (p < 0) return;
        SDL_GameController *controller = SDL_GameControllerOpen(index);
        if (!controller) return;
        SDL_Joystick *joystick = SDL_GameControllerGetJoystick(controller);
        pads[p] =
            Pad{controller, SDL_JoystickInstanceID(joystick), SDL_JoystickGetGUID(joystick), true};
    } else {
        for (int i = 0; i < MAX_JOYSTICKS; ++i) {
            if (joysticks[i]) continue;
            joysticks[i] = SDL_JoystickOpen(index);
            break;
        }
    }
    input_set_gamepads_open(any_device_open());
}

// A device gone: closed, and whatever it held released. Its place keeps
// the pad's GUID for its return.
void close_device(SDL_JoystickID instance) {
    int p = pad_place(instance);
    if (p >= 0) {
        SDL_GameControllerClose(pads[p].controller);
        pads[p].controller = nullptr;
        input_pad_removed(p);
    }
    int i = joystick_place(instance);
    if (i >= 0) {
        SDL_JoystickClose(joysticks[i]);
        joysticks[i] = nullptr;
        input_joystick_removed(i);
    }
    input_set_gamepads_open(any_device_open());
}

// SDL reads SDL_GAMECONTROLLERCONFIG itself; a gamecontrollerdb.txt beside
// the program and then one in the working directory add to its database
// (the later mapping of a pad wins).
void load_mapping_files() {
    constexpr const char *FILE_NAME = "gamecontrollerdb.txt";
    if (char *base = SDL_GetBasePath()) {
        char path[4096];
        if (std::snprintf(path, sizeof path, "%s%s", base, FILE_NAME) <
            static_cast<int>(sizeof path))
            SDL_GameControllerAddMappingsFromFile(path);
        SDL_free(base);
    }
    SDL_GameControllerAddMappingsFromFile(FILE_NAME);
}

void pad_button(const SDL_ControllerButtonEvent &event, bool down) {
    int p = pad_place(event.which);
    int32_t code = pad_button_code(event.button);
    if (p >= 0 && code) input_pad_button(p, code, down);
}

void pad_axis(const SDL_ControllerAxisEvent &event) {
    int p = pad_place(event.which);
    if (p < 0) return;
    if (event.axis == SDL_CONTROLLER_AXIS_LEFTX) input_pad_stick(p, 0, event.value);
    if (event.axis == SDL_CONTROLLER_AXIS_LEFTY) input_pad_stick(p, 1, event.value);
}

} // namespace

void input_init() {
    input_release();
    if (SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        controllers_started = true;
        load_mapping_files();
        SDL_JoystickEventState(SDL_ENABLE);
        SDL_GameControllerEventState(SDL_ENABLE);
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            open_device(index);
    }
    bool handheld = false;
    for (SDL_Joystick *joystick : joysticks)
        if (joystick && is_handheld_joystick_name(SDL_JoystickName(joystick))) handheld = true;
    input_forget_devices(any_device_open());
    input_choose_source(handheld);
}

void input_release() {
    // After SDL_Quit the devices are gone with SDL's own records.
    bool open = controllers_started && SDL_WasInit(SDL_INIT_GAMECONTROLLER);
    for (SDL_Joystick *&joystick : joysticks) {
        if (joystick && open) SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    for (Pad &pad : pads) {
        if (pad.controller && open) SDL_GameControllerClose(pad.controller);
        pad = Pad{};
    }
    if (open) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    controllers_started = false;
    input_forget_devices(false);
}

void poll_input(ControlState *states, int count) {
    input_begin_poll();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.repeat) break; // a key held down is one press
            // Alt+Enter switches full screen; the Return of it is no control.
            if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
                toggle_fullscreen();
                break;
            }
            input_keyboard_key(engine_key_code(event.key.keysym.sym), true);
            break;
        case SDL_KEYUP: input_keyboard_key(engine_key_code(event.key.keysym.sym), false); break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            input_joystick_button(raw_joystick_slot(event.jbutton.which), event.jbutton.button,
                                  event.type == SDL_JOYBUTTONDOWN);
            break;
        case SDL_JOYAXISMOTION:
            input_joystick_axis(raw_joystick_slot(event.jaxis.which), event.jaxis.axis,
                                event.jaxis.value);
            break;
        case SDL_JOYHATMOTION:
            input_joystick_hat(raw_joystick_slot(event.jhat.which), event.jhat.hat,
                               event.jhat.value);
            break;
        case SDL_CONTROLLERBUTTONDOWN: pad_button(event.cbutton, true); break;
        case SDL_CONTROLLERBUTTONUP: pad_button(event.cbutton, false); break;
        case SDL_CONTROLLERAXISMOTION: pad_axis(event.caxis); break;
        case SDL_JOYDEVICEADDED:
            if (controllers_started) open_device(event.jdevice.which);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (controllers_started) open_device(event.cdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED: close_device(event.jdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: close_device(event.cdevice.which); break;
        case SDL_QUIT: input_quit();
        default: break;
        }
    }
    input_end_poll(states, count);
}

// The joystick codes by the names SDL gives the pad's buttons ("a",
// "start", "dpup", ...), whatever device gave the code.
const char *control_key_name(int32_t code) {
    for (const auto &entry : PAD_BUTTONS) {
        if (entry.code != code || code < KEY_JOY_FIRST) continue; // Back is the keyboard's Escape
        if (const char *name = SDL_GameControllerGetStringForButton(entry.button)) return name;
    }
    const char *name = keyboard_key_name(code);
    return name ? name : UNKNOWN_KEY_NAME;
}
