// The sound system and its channel mixer: the channel table, the audio
// output (44100 Hz, 16-bit stereo through the audio device's callback) and
// the device volume. Start-up, the frame update, the menus and every effect
// use it.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int32_t MAX_CHANNELS = 64;
constexpr int32_t MIN_CHANNELS = 2;
constexpr int32_t OUTPUT_RATE = 44100;
constexpr int32_t OUTPUT_BUFFER_FRAMES = 512;
constexpr int32_t MIX_BUFFER_SIZE = 65536; // accumulator entries
constexpr int32_t MIX_BIAS = 0x20000;      // a silent accumulator entry
constexpr int32_t MAX_SAMPLE_VOLUME = 64;
constexpr int32_t DEVICE_VOLUME_STEPS = 15;

// Every field is read by the audio callback. The main thread changes a
// channel only under the audio lock while the output is open, so the
// callback never sees a half-written channel.
struct SoundChannel {
    std::atomic<int32_t> state; // 0 free, 1 playing
    std::atomic<int32_t> sample;
    std::atomic<uint32_t> priority;   // larger is more important
    std::atomic<int32_t> left_volume; // 0..64
    std::atomic<int32_t> right_volume;
    std::atomic<uint32_t> position; // 20.12 fixed point sample index
    std::atomic<uint32_t> step;     // 20.12 advance per output frame
};

struct SoundSystem {
    bool initialised;
    bool output_open;
    int32_t channel_count;
    int32_t output_rate;
    int32_t *accumulator;                // MIX_BUFFER_SIZE entries
    std::atomic<uint64_t> frames_output; // stereo frames since the output opened
};

extern SoundChannel sound_channels[MAX_CHANNELS];
extern SoundSystem sound_system;

// 1, or 0 when memory is short (the system then stays uninitialised).
int32_t sound_init(int32_t channel_count);
// The output always runs at 44100 Hz, 16-bit, stereo; the settings' bits and
// rate are accepted for the callers' sake and not used. 1 on success.
int32_t sound_start(int32_t sample_bits = 16, int32_t sample_rate = OUTPUT_RATE);
void sound_stop();
void sound_exit();

// Channel used, or -1. Speed 0 means 100; a negative speed plays at 1.
int32_t play_sample(int32_t id, uint32_t priority, int32_t left_volume, int32_t right_volume,
                    int32_t speed);
void stop_channel(int32_t channel);

// The audio device's callback; tests call it directly on their own buffers.
void audio_callback(void *userdata, uint8_t *buffer, int byte_length);

// Milliseconds of output since the previous call, -1 when the output is closed.
int32_t audio_elapsed_ms();

// Volume step 0..15 to the device's PCM level.
void set_device_volume(int32_t step);

// The audio lock around main-thread changes the callback must not see half
// done (only taken while the output is open).
void sound_lock();
void sound_unlock();
