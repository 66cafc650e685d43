/*
 * Turns the playing sounds and the music stream into the 16-bit stereo blocks the audio device
 * asks for. The main thread sets up a channel in play_sample; audio_callback then advances it and
 * frees it at the sample's end, so the channel table and sound_system are shared with the
 * callback. sound_init has to come first, since it provides the accumulator and the channel count;
 * sound_start then opens the output, and sound_exit undoes both. The output is closed before the
 * accumulator or the samples are released.
 */
#include "sound/mixer.h"

#include <cstring>
#include <new>

#include "platform/audio.h"
#include "platform/device.h"
#include "sound/music.h"
#include "sound/sample.h"

SoundChannel sound_channels[MAX_CHANNELS];
SoundSystem sound_system = {false, false, 0, OUTPUT_RATE, nullptr, {0}};

void sound_lock() {
    if (sound_system.output_open) audio_lock();
}

void sound_unlock() {
    if (sound_system.output_open) audio_unlock();
}

// Only state decides whether a channel is free. The sample, volumes and priority may keep old
// values, because play_sample writes them all before it sets state to 1 again.
static void free_channel(SoundChannel &channel) {
    channel.state.store(0, std::memory_order_relaxed);
    channel.position.store(0, std::memory_order_relaxed);
}

static void free_all_channels() {
    sound_lock();
    for (SoundChannel &channel : sound_channels) {
        free_channel(channel);
        channel.sample.store(0, std::memory_order_relaxed);
        channel.priority.store(0, std::memory_order_relaxed);
        channel.left_volume.store(0, std::memory_order_relaxed);
        channel.right_volume.store(0, std::memory_order_relaxed);
        channel.step.store(0, std::memory_order_relaxed);
    }
    sound_unlock();
}

// Music and channels first, then the device: once audio_close returns the
// callback no longer runs, so its memory may go.
static void close_output() {
    if (!sound_system.output_open) return;
    // music_stop and free_all_channels take the audio lock only while output_open is true, so the
    // flag is cleared last.
    music_stop();
    free_all_channels();
    audio_close();
    sound_system.output_open = false;
}

int32_t sound_init(int32_t channel_count) {
    if (channel_count < MIN_CHANNELS) channel_count = MIN_CHANNELS;
    if (channel_count > MAX_CHANNELS) channel_count = MAX_CHANNELS;
    // The callback mixes into the accumulator and reads sample data, so the output closes before
    // either is released. Sounds are therefore loaded after this call, as start_sound does.
    close_output();
    delete[] sound_system.accumulator;
    sound_system.accumulator = nullptr;
    release_samples();
    sound_system.initialised = false;

    sound_system.accumulator = new (std::nothrow) int32_t[MIX_BUFFER_SIZE];
    if (!sound_system.accumulator) return 0;
    // close_output returns early when no output was open, so the channels are reset here too.
    free_all_channels();
    sound_system.channel_count = channel_count;
    sound_system.output_rate = OUTPUT_RATE;
    sound_system.initialised = true;
    return 1;
}

int32_t sound_start(int32_t sample_bits, int32_t sample_rate) {
    (void)sample_bits;
    (void)sample_rate;
    if (!sound_system.initialised) return 0;
    close_output();
    free_all_channels();

    // The device converts to whatever the hardware plays: the mix is always
    // 44100 Hz 16-bit stereo.
    const AudioOutputParams output = {OUTPUT_RATE, AUDIO_SAMPLES_S16, 2, OUTPUT_BUFFER_FRAMES};
    if (!audio_open(output, audio_callback, nullptr, nullptr)) return 0;
    // The count restarts for audio_elapsed_ms, and output_open is set before audio_start so that
    // sound_lock already takes the lock once the callback is running.
    sound_system.frames_output.store(0);
    sound_system.output_open = true;
    audio_start();
    return 1;
}

void sound_stop() {
    close_output();
}

// Works after a failed sound_init or none at all: close_output then returns at once and deleting a
// null accumulator does nothing. shutdown_program relies on this when sound is disabled.
void sound_exit() {
    sound_stop();
    delete[] sound_system.accumulator;
    sound_system.accumulator = nullptr;
    release_samples();
    sound_system.initialised = false;
    sound_system.channel_count = 0;
}

// Computed in 64 bits: a modder's sample rate can be anything up to 2^32.
// The step is kept at least 1 so that every sound reaches its end.
static uint32_t channel_step(uint32_t frequency, int32_t speed) {
    uint64_t scaled = (static_cast<uint64_t>(speed) * 4096u) / 100u;
    // The result is a 20.12 advance per output frame. A 22050 Hz sample at speed 100 gives 22050 *
    // 4096 / 44100 = 2048, half a sample per frame; at speed 200 it gives 4096, one whole sample.
    uint64_t step = (static_cast<uint64_t>(frequency) * scaled) / OUTPUT_RATE;
    if (step < 1) step = 1;
    if (step > UINT32_MAX) step = UINT32_MAX;
    return static_cast<uint32_t>(step);
}

static int32_t clamp_volume(int32_t volume) {
    if (volume < 0) return 0;
    if (volume > MAX_SAMPLE_VOLUME) return MAX_SAMPLE_VOLUME;
    return volume;
}

// Takes a free channel if there is one, else the one with the lowest priority, and returns its
// number. A sample that is not loaded, such as id -1, is refused before the lock is taken.
int32_t play_sample(int32_t id, uint32_t priority, int32_t left_volume, int32_t right_volume,
                    int32_t speed) {
    if (speed == 0) speed = 100;
    // A hit harder than the speed formula allows still plays, as slowly as it can.
    if (speed < 0) speed = 1;
    if (!sound_system.initialised || id < 0 || id >= MAX_SAMPLES) return -1;
    const SoundSample &sample = sound_samples[id];
    if (!sample.data || sample.length == 0) return -1;

    int32_t count = sound_system.channel_count;
    sound_lock();
    int32_t chosen = -1;
    for (int32_t c = count - 1; c >= 0; --c) {
        if (sound_channels[c].state.load(std::memory_order_relaxed) == 0) {
            chosen = c;
            break;
        }
    }
    // All channels are busy. The strict comparison picks the lowest-numbered channel among equals,
    // and a new sound of equal priority replaces it: with priorities 5, 3, 3 a sound of priority 3
    // takes channel 1, while one of priority 2 is dropped.
    if (chosen < 0) {
        chosen = 0;
        uint32_t lowest = sound_channels[0].priority.load(std::memory_order_relaxed);
        for (int32_t c = 1; c < count; ++c) {
            uint32_t p = sound_channels[c].priority.load(std::memory_order_relaxed);
            if (p < lowest) {
                lowest = p;
                chosen = c;
            }
        }
        if (priority < lowest) {
            sound_unlock();
            return -1;
        }
    }

    SoundChannel &channel = sound_channels[chosen];
    channel.state.store(0, std::memory_order_relaxed);
    channel.sample.store(id, std::memory_order_relaxed);
    // Each channel starts 4 samples further in than the one before: channel 5 starts at sample 20.
    // The remainder keeps the start inside samples shorter than that, so a length of 16 gives 4.
    uint32_t start = (4u * static_cast<uint32_t>(chosen)) % sample.length;
    channel.position.store(start << 12, std::memory_order_relaxed);
    channel.step.store(channel_step(sample.frequency, speed), std::memory_order_relaxed);
    channel.left_volume.store(clamp_volume(left_volume), std::memory_order_relaxed);
    channel.right_volume.store(clamp_volume(right_volume), std::memory_order_relaxed);
    channel.priority.store(priority, std::memory_order_relaxed);
    // Stored last, with release order: when mix_channels sees 1 with its acquire load, it also
    // sees the fields written above.
    channel.state.store(1, std::memory_order_release);
    sound_unlock();
    return chosen;
}

// Numbers outside the table in use are ignored, so the -1 of a failed play_sample may be passed
// in.
void stop_channel(int32_t channel) {
    if (channel < 0 || channel >= sound_system.channel_count) return;
    sound_lock();
    free_channel(sound_channels[channel]);
    sound_unlock();
}

// Adds each playing channel to what the accumulator already holds, without clipping;
// audio_callback clips the sum. Position and step are worked on in locals and the position is
// stored once per block.
static void mix_channels(int32_t *accumulator, int32_t frames) {
    int32_t count = sound_system.channel_count;
    for (int32_t c = 0; c < count; ++c) {
        SoundChannel &channel = sound_channels[c];
        if (channel.state.load(std::memory_order_acquire) != 1) continue;
        int32_t id = channel.sample.load(std::memory_order_relaxed);
        // The sample may have been released since the channel started; the channel is then freed
        // instead of read.
        if (id < 0 || id >= MAX_SAMPLES || !sound_samples[id].data) {
            free_channel(channel);
            continue;
        }
        const SoundSample &sample = sound_samples[id];
        uint32_t position = channel.position.load(std::memory_order_relaxed);
        uint32_t step = channel.step.load(std::memory_order_relaxed);
        int32_t left = channel.left_volume.load(std::memory_order_relaxed);
        int32_t right = channel.right_volume.load(std::memory_order_relaxed);
        uint64_t end = static_cast<uint64_t>(sample.length) << 12;
        const uint8_t *data = sample.data;
        bool ended = false;
        for (int32_t f = 0; f < frames; ++f) {
            uint32_t index = position >> 12;
            // Never read past the sample, whatever the position says.
            if (index >= sample.length) {
                ended = true;
                break;
            }
            if (sample.bits == 8) {
                int32_t value = data[index];
                accumulator[2 * f] += (value * 256 * left) / 64 - 32768;
                accumulator[2 * f + 1] += (value * 256 * right) / 64 - 32768;
            } else {
                // 16-bit data is assembled low byte first and then sign-extended: the bytes 0x00
                // 0x80 give -32768. A volume of 64 leaves the value unchanged, 32 halves it.
                int32_t value = static_cast<int16_t>(
                    static_cast<uint16_t>(data[2 * index] | data[2 * index + 1] << 8));
                accumulator[2 * f] += (value * left) / 64;
                accumulator[2 * f + 1] += (value * right) / 64;
            }
            // Added in 64 bits, because position plus a large step can pass 2^32 and would wrap to
            // a small index instead of reaching the end.
            uint64_t next = static_cast<uint64_t>(position) + step;
            if (next >= end) {
                ended = true;
                break;
            }
            position = static_cast<uint32_t>(next);
        }
        if (ended) {
            channel.position.store(0, std::memory_order_relaxed);
            channel.state.store(0, std::memory_order_release);
        } else {
            channel.position.store(position, std::memory_order_relaxed);
        }
    }
}

static int32_t output_percent() {
#ifndef SCRAPWICK_HANDHELD
    int32_t percent = mixer_output_percent();
    if (percent < 0) return 0;
    if (percent > 100) return 100;
    return percent;
#else
    return 100; // the device's own mixer sets the level
#endif
}

// Fills the whole buffer on every call with a valid request: with silence when there is no
// accumulator, else part by part with the bias, then the music, then the channels, then the
// conversion to 16 bits.
void audio_callback(void *userdata, uint8_t *buffer, int byte_length) {
    (void)userdata;
    if (!buffer || byte_length <= 0) return;
    int32_t *accumulator = sound_system.accumulator;
    if (!accumulator) {
        std::memset(buffer, 0, static_cast<size_t>(byte_length));
        return;
    }
    int32_t percent = output_percent();
    // Counts 16-bit values, not frames. An odd last byte belongs to no value and is zeroed.
    int32_t total = byte_length / 2;
    if (byte_length & 1) buffer[byte_length - 1] = 0;

    // A request larger than the accumulator is mixed a part at a time.
    for (int32_t done = 0; done < total;) {
        int32_t n = total - done;
        // MIX_BUFFER_SIZE is even, so a full part never splits a left and right pair. A total of
        // 150000 values is mixed as 65536, 65536 and 18928.
        if (n > MIX_BUFFER_SIZE) n = MIX_BUFFER_SIZE;
        int32_t frames = n / 2;
        for (int32_t i = 0; i < n; ++i)
            accumulator[i] = MIX_BIAS;
        music_mix(accumulator, frames);
        mix_channels(accumulator, frames);
        sound_system.frames_output.fetch_add(static_cast<uint64_t>(frames),
                                             std::memory_order_relaxed);
        uint8_t *out = buffer + 2 * static_cast<size_t>(done);
        for (int32_t i = 0; i < n; ++i) {
            // The bias makes silence 0; the quarter lets four full-scale
            // sources add up without clipping.
            int32_t value = accumulator[i] / 4 - 32768;
            if (value > 32767) value = 32767;
            if (value < -32768) value = -32768;
            // Scaled after clipping, so a lower level does not bring back peaks that were cut:
            // 32767 at 50 percent becomes 16383.
            if (percent != 100) value = value * percent / 100;
            int16_t sample = static_cast<int16_t>(value);
            // Copied bytewise, so the buffer needs no 16-bit alignment.
            std::memcpy(out + 2 * i, &sample, 2);
        }
        done += n;
    }
}

int32_t audio_elapsed_ms() {
    if (!sound_system.output_open) return -1;
    uint64_t frames = sound_system.frames_output.load(std::memory_order_relaxed);
    // Whole milliseconds are reported and the rest stays counted: 1000 frames give 22 ms, 970
    // frames are taken away and 30 remain for the next call. Without that, frequent calls would
    // lose time.
    uint64_t ms = frames * 1000u / OUTPUT_RATE;
    // Only what was counted is taken away: frames the callback adds meanwhile stay.
    sound_system.frames_output.fetch_sub(ms * OUTPUT_RATE / 1000u, std::memory_order_relaxed);
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

// Steps outside the range are clamped, and the percentage is rounded down: step 7 of 15 gives 46.
void set_device_volume(int32_t step) {
    if (step < 0) step = 0;
    if (step > DEVICE_VOLUME_STEPS) step = DEVICE_VOLUME_STEPS;
    int32_t percent = step * 100 / DEVICE_VOLUME_STEPS;
    mixer_write_volume(percent, percent);
}
