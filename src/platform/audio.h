// The audio output device: one at a time, opened for a rate, sample format,
// channel count and buffer size with the engine's callback, which then runs
// on the device's own thread. Started, paused, locked around the data the
// callback shares, closed. The mixer is its user; tests pause it to mix alone.
#pragma once
#include <cstdint>

// Fills `byte_length` bytes of `buffer` with interleaved output, left first.
using AudioCallback = void (*)(void *userdata, uint8_t *buffer, int byte_length);

enum AudioSampleFormat : int32_t {
    AUDIO_SAMPLES_S16 = 1, // signed 16-bit in the machine's byte order
    AUDIO_SAMPLES_U8 = 2,  // unsigned 8-bit, 128 is silence
};

struct AudioOutputParams {
    int32_t rate; // frames per second
    AudioSampleFormat format;
    int32_t channels;
    int32_t buffer_frames; // frames the callback fills per call
};

// Opens the device, paused, starting SDL's audio when it is not running yet.
// The callback always gets exactly the format asked for (SDL converts to
// whatever the hardware plays); `obtained`, when given, receives it. False,
// and nothing opened, when an output is already open or SDL refuses.
bool audio_open(const AudioOutputParams &wanted, AudioCallback callback, void *userdata,
                AudioOutputParams *obtained);
bool audio_is_open();
// The device starts or stops calling the callback (paused, it plays
// silence); nothing happens without an open output.
void audio_start();
void audio_pause();
// While locked the callback does not run; main-thread changes it must never
// see half done go between the two. Nothing happens without an open output.
void audio_lock();
void audio_unlock();
// Once this returns the callback never runs again. Nothing happens without an
// open output; a later audio_open opens the device anew.
void audio_close();
