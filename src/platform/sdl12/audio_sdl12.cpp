// The SDL 1.2 audio output: SDL's single audio device. Opened without a
// place for what was obtained, so SDL converts the output to whatever the
// hardware plays and the callback fills the format it asked for.
#include <SDL/SDL.h>
#include <cstring>

#include "platform/audio.h"

static bool device_open = false;

// The device belongs to SDL's audio: after an SDL shutdown that did not come
// through audio_close it is gone.
static bool current_device() {
    if (device_open && !SDL_WasInit(SDL_INIT_AUDIO)) device_open = false;
    return device_open;
}

bool audio_open(const AudioOutputParams &wanted, AudioCallback callback, void *userdata,
                AudioOutputParams *obtained) {
    if (current_device() || !callback) return false;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return false;

    SDL_AudioSpec desired;
    std::memset(&desired, 0, sizeof desired);
    desired.freq = wanted.rate;
    desired.format = wanted.format == AUDIO_SAMPLES_U8 ? AUDIO_U8 : AUDIO_S16SYS;
    desired.channels = static_cast<Uint8>(wanted.channels);
    desired.samples = static_cast<Uint16>(wanted.buffer_frames);
    desired.callback = callback;
    desired.userdata = userdata;
    if (SDL_OpenAudio(&desired, nullptr) < 0) return false;
    device_open = true;
    if (obtained) *obtained = wanted;
    return true;
}

bool audio_is_open() {
    return current_device();
}

void audio_start() {
    if (current_device()) SDL_PauseAudio(0);
}

void audio_pause() {
    if (current_device()) SDL_PauseAudio(1);
}

void audio_lock() {
    if (current_device()) SDL_LockAudio();
}

void audio_unlock() {
    if (current_device()) SDL_UnlockAudio();
}

void audio_close() {
    if (current_device()) SDL_CloseAudio();
    device_open = false;
}
