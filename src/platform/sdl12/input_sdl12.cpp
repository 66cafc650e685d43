// The SDL 1.2 side of input: the joysticks it opens and its event queue,
// drained into the device-free logic of input.cpp. The key symbols SDL 1.2
// delivers are the engine's key codes as they are.
#include <SDL.h>

#include "platform/input.h"
#include "platform/input_events.h"
#include "platform/video.h"

static_assert(SDLK_LAST <= KEY_JOY_FIRST, "key symbols must stay below the joystick codes");

static SDL_Joystick *joysticks[MAX_JOYSTICKS];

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
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
            // Alt+Enter switches full screen; the Return of it is no control.
            if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
                toggle_fullscreen();
                break;
            }
            input_keyboard_key(static_cast<int32_t>(event.key.keysym.sym), true);
            break;
        case SDL_KEYUP:
            input_keyboard_key(static_cast<int32_t>(event.key.keysym.sym), false);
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
    const char *name = SDL_GetKeyName(static_cast<SDLKey>(code));
    return name ? name : UNKNOWN_KEY_NAME;
}
