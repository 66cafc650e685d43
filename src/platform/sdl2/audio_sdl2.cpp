// The SDL 2 audio output: one device of its own id. Nothing may change what
// was asked for, so SDL converts the callback's output to whatever the
// hardware plays, and the callback always fills the buffer it asked for.
#include <SDL.h>
#include <cstring>

#include "platform/audio.h"

static SDL_AudioDeviceID device = 0;

// The device belongs to SDL's audio: after an SDL shutdown that did not come
// through audio_close the id means nothing (and may later name another).
static SDL_AudioDeviceID current_device() {
    if (device && !SDL_WasInit(SDL_INIT_AUDIO)) device = 0;
    return device;
}

static SDL_AudioFormat sdl_format(AudioSampleFormat format) {
    return format == AUDIO_SAMPLES_U8 ? AUDIO_U8 : AUDIO_S16SYS;
}

bool audio_open(const AudioOutputParams &wanted, AudioCallback callback, void *userdata,
                AudioOutputParams *obtained) {
    if (current_device() || !callback) return false;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return false;

    SDL_AudioSpec desired;
    std::memset(&desired, 0, sizeof desired);
    desired.freq = wanted.rate;
    desired.format = sdl_format(wanted.format);
    desired.channels = static_cast<Uint8>(wanted.channels);
    desired.samples = static_cast<Uint16>(wanted.buffer_frames);
    desired.callback = callback;
    desired.userdata = userdata;
    SDL_AudioSpec got;
    std::memset(&got, 0, sizeof got);
    // No change allowed: what the callback gets is what it asked for.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &desired, &got, 0);
    if (id == 0) return false;
    device = id;
    if (obtained) {
        obtained->rate = got.freq;
        obtained->format = got.format == AUDIO_U8 ? AUDIO_SAMPLES_U8 : AUDIO_SAMPLES_S16;
        obtained->channels = got.channels;
        obtained->buffer_frames = got.samples;
    }
    return true;
}

bool audio_is_open() {
    return current_device() != 0;
}

void audio_start() {
    if (current_device()) SDL_PauseAudioDevice(device, 0);
}

void audio_pause() {
    if (current_device()) SDL_PauseAudioDevice(device, 1);
}

void audio_lock() {
    if (current_device()) SDL_LockAudioDevice(device);
}

void audio_unlock() {
    if (current_device()) SDL_UnlockAudioDevice(device);
}

void audio_close() {
    if (current_device()) SDL_CloseAudioDevice(device);
    device = 0;
}
