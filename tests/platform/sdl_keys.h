// Key events for the platform tests in the engine's own key codes, whichever
// SDL the build runs on: SDL 1.2 delivers those codes as its key symbols,
// SDL 2 its own key codes, which the SDL 2 layer maps back.
#pragma once
#include <SDL.h>
#include <cstdint>

#ifdef SCRAPWICK_SDL2
constexpr int EVENT_PUSHED = 1; // what SDL_PushEvent returns for a queued event
using SdlKey = SDL_Keycode;
using SdlMod = SDL_Keymod;
// SDL 2 key codes and the engine codes they must arrive as.
struct SdlKeyPair {
    SDL_Keycode sdl;
    int32_t code;
};
inline constexpr SdlKeyPair SDL2_KEYS[] = {
    {SDLK_KP_PLUS, 270},  {SDLK_KP_MINUS, 269}, {SDLK_KP_0, 256},     {SDLK_KP_9, 265},
    {SDLK_KP_ENTER, 271}, {SDLK_UP, 273},       {SDLK_DOWN, 274},     {SDLK_RIGHT, 275},
    {SDLK_LEFT, 276},     {SDLK_HOME, 278},     {SDLK_PAGEDOWN, 281}, {SDLK_F1, 282},
    {SDLK_F9, 290},       {SDLK_F12, 293},      {SDLK_F15, 296},      {SDLK_RSHIFT, 303},
    {SDLK_LSHIFT, 304},   {SDLK_RCTRL, 305},    {SDLK_LCTRL, 306},    {SDLK_RALT, 307},
    {SDLK_LALT, 308},     {SDLK_PAUSE, 19},     {SDLK_CAPSLOCK, 301}, {SDLK_PRINTSCREEN, 316},
    {SDLK_RETURN, 13},    {SDLK_ESCAPE, 27},    {SDLK_SPACE, 32},     {SDLK_a, 'a'},
    {SDLK_z, 'z'},        {SDLK_DELETE, 127},   {SDLK_BACKSPACE, 8},  {SDLK_TAB, 9},
};
inline SdlKey sdl_key(int32_t code) {
    for (const SdlKeyPair &pair : SDL2_KEYS)
        if (pair.code == code) return pair.sdl;
    return static_cast<SdlKey>(code); // the character range: the same numbers
}
#else
constexpr int EVENT_PUSHED = 0;
using SdlKey = SDLKey;
using SdlMod = SDLMod;
inline SdlKey sdl_key(int32_t code) {
    return static_cast<SdlKey>(code);
}
#endif
