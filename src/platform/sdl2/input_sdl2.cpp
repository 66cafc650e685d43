// The SDL 2 side of input: the joysticks it opens and its event queue,
// drained into the device-free logic of input.cpp. SDL 2 numbers its keys
// its own way; they are mapped here to the engine's key codes (the classic
// numbering that settings.sav stores), so a settings file keeps its keys
// whichever SDL the game runs on, and the controls setup shows the same names.
//
// Joysticks: the same buttons, first two axes and first hat as ever, through
// SDL's joystick layer.
#include <SDL.h>

#include "platform/input.h"
#include "platform/input_events.h"
#include "platform/key_names.h"
#include "platform/video.h"

namespace {

SDL_Joystick *joysticks[MAX_JOYSTICKS];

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

// Events carry a joystick's instance number; the engine counts slots 0
// and 1. An event of no opened joystick keeps its number.
int joystick_slot(SDL_JoystickID which) {
    for (int i = 0; i < MAX_JOYSTICKS; ++i)
        if (joysticks[i] && SDL_JoystickInstanceID(joysticks[i]) == which) return i;
    return which;
}

} // namespace

void input_init() {
    input_release();
    for (int i = 0; i < MAX_JOYSTICKS; ++i) {
        if (SDL_WasInit(SDL_INIT_JOYSTICK) && i < SDL_NumJoysticks())
            joysticks[i] = SDL_JoystickOpen(i);
    }
    bool ready = false, handheld = false;
    for (SDL_Joystick *joystick : joysticks) {
        if (!joystick) continue;
        ready = true;
        if (is_handheld_joystick_name(SDL_JoystickName(joystick))) handheld = true;
    }
    if (ready) SDL_JoystickEventState(SDL_ENABLE);
    input_forget_devices(ready);
    input_choose_source(handheld);
}

void input_release() {
    for (SDL_Joystick *&joystick : joysticks) {
        if (joystick && SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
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
            input_joystick_button(joystick_slot(event.jbutton.which), event.jbutton.button, true);
            break;
        case SDL_JOYBUTTONUP:
            input_joystick_button(joystick_slot(event.jbutton.which), event.jbutton.button, false);
            break;
        case SDL_JOYAXISMOTION:
            input_joystick_axis(joystick_slot(event.jaxis.which), event.jaxis.axis,
                                event.jaxis.value);
            break;
        case SDL_JOYHATMOTION:
            input_joystick_hat(joystick_slot(event.jhat.which), event.jhat.hat, event.jhat.value);
            break;
        case SDL_QUIT: input_quit();
        default: break;
        }
    }
    input_end_poll(states, count);
}

const char *control_key_name(int32_t code) {
    if (const char *name = joystick_key_name(code)) return name;
    const char *name = keyboard_key_name(code);
    return name ? name : UNKNOWN_KEY_NAME;
}
