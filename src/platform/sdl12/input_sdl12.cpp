// The SDL 1.2 side of input: the joysticks it opens and its event queue,
// drained into the device-free logic of input.cpp. The key symbols SDL 1.2
// delivers are the engine's key codes as they are.
#include <SDL.h>

#include "platform/input.h"
#include "platform/input_events.h"
#include "platform/video.h"

#ifndef __EMSCRIPTEN__
static_assert(SDLK_LAST <= KEY_JOY_FIRST, "key symbols must stay below the joystick codes");
#endif

static SDL_Joystick *joysticks[MAX_JOYSTICKS];

#ifdef __EMSCRIPTEN__
#include "platform/key_names.h"

// The browser's SDL numbers the keys without a character the newer way (the
// key's scan code with bit 10 set) and the rest by their character: both
// turned into the engine's key codes here, so bindings and the settings file
// are the desktop's.
static int32_t engine_key_code(int32_t symbol) {
    if (symbol < (1 << 10)) return symbol < KEYBOARD_KEY_CODES ? symbol : 0;
    static const struct {
        int32_t scan_code, key;
    } keys[] = {
        {82, 273},  {81, 274},  {79, 275},  {80, 276},  {73, 277},  {74, 278},  {77, 279},
        {75, 280},  {78, 281},  {58, 282},  {59, 283},  {60, 284},  {61, 285},  {62, 286},
        {63, 287},  {64, 288},  {65, 289},  {66, 290},  {67, 291},  {68, 292},  {69, 293},
        {104, 294}, {105, 295}, {106, 296}, {83, 300},  {57, 301},  {71, 302},  {229, 303},
        {225, 304}, {228, 305}, {224, 306}, {230, 307}, {226, 308}, {231, 312}, {227, 311},
        {72, 19},   {98, 256},  {89, 257},  {90, 258},  {91, 259},  {92, 260},  {93, 261},
        {94, 262},  {95, 263},  {96, 264},  {97, 265},  {99, 266},  {84, 267},  {85, 268},
        {86, 269},  {87, 270},  {88, 271},  {103, 272}, {101, 319},
    };
    for (const auto &entry : keys)
        if (entry.scan_code == (symbol & ~(1 << 10))) return entry.key;
    return 0;
}

// Pads show themselves to a page only once a button is pressed on them:
// the ones that came since the last look are opened as they come.
static void open_new_joysticks() {
    static uint32_t polls = 0;
    if (polls++ % 25 != 0 || !SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    bool opened = false;
    for (int i = 0; i < MAX_JOYSTICKS && i < SDL_NumJoysticks(); ++i) {
        if (joysticks[i]) continue;
        joysticks[i] = SDL_JoystickOpen(i);
        if (joysticks[i]) opened = true;
    }
    if (!opened) return;
    SDL_JoystickEventState(SDL_ENABLE);
    input_set_gamepads_open(true);
}
#else
static int32_t engine_key_code(int32_t symbol) {
    return symbol;
}
#endif

void input_init() {
    input_release();
    for (int i = 0; i < MAX_JOYSTICKS; ++i) {
        if (SDL_WasInit(SDL_INIT_JOYSTICK) && i < SDL_NumJoysticks())
            joysticks[i] = SDL_JoystickOpen(i);
    }
    bool ready = false, handheld = false;
    for (int i = 0; i < MAX_JOYSTICKS; ++i) {
        if (!joysticks[i]) continue;
        ready = true;
        if (is_handheld_joystick_name(SDL_JoystickName(i))) handheld = true;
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
#ifdef __EMSCRIPTEN__
    open_new_joysticks();
#endif
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
            // Alt+Enter switches full screen; the Return of it is no control.
            if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
                toggle_fullscreen();
                break;
            }
            input_keyboard_key(engine_key_code(static_cast<int32_t>(event.key.keysym.sym)), true);
            break;
        case SDL_KEYUP:
            input_keyboard_key(engine_key_code(static_cast<int32_t>(event.key.keysym.sym)), false);
            break;
        case SDL_JOYBUTTONDOWN:
            input_joystick_button(event.jbutton.which, event.jbutton.button, true);
            break;
        case SDL_JOYBUTTONUP:
            input_joystick_button(event.jbutton.which, event.jbutton.button, false);
            break;
        case SDL_JOYAXISMOTION:
            input_joystick_axis(event.jaxis.which, event.jaxis.axis, event.jaxis.value);
            break;
        case SDL_JOYHATMOTION:
            input_joystick_hat(event.jhat.which, event.jhat.hat, event.jhat.value);
            break;
        case SDL_QUIT: input_quit();
        default: break;
        }
    }
    input_end_poll(states, count);
}

const char *control_key_name(int32_t code) {
    if (const char *name = joystick_key_name(code)) return name;
    // SDL's own name table covers only the key symbols; older SDL versions
    // read past it for anything else.
    if (code < 0 || code >= KEY_JOY_FIRST) return UNKNOWN_KEY_NAME;
#ifdef __EMSCRIPTEN__
    // The browser's SDL names its own numbering: the engine's table instead.
    const char *own = keyboard_key_name(code);
    return own ? own : UNKNOWN_KEY_NAME;
#else
    const char *name = SDL_GetKeyName(static_cast<SDLKey>(code));
    return name ? name : UNKNOWN_KEY_NAME;
#endif
}
