// Shared set-up of the sound tests: an initialised sound system with six
// channels in a scratch directory, mixing driven by calling audio_callback on
// the test's own buffers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "sound/sample.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

struct SoundTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        ASSERT_EQ(sound_init(6), 1);
        set_device_volume(15);
    }
    void TearDown() override { sound_exit(); }

    // Interleaved left/right output of `frames` stereo frames.
    static std::vector<int16_t> mix(int32_t frames) {
        std::vector<int16_t> out(2 * static_cast<size_t>(frames));
        audio_callback(nullptr, reinterpret_cast<uint8_t *>(out.data()), frames * 4);
        return out;
    }

    // Opens the real (dummy) output and pauses the device, so that only the
    // test's own callback calls mix and nothing drains in the background.
    static void open_output_paused() {
        ASSERT_EQ(sound_start(), 1);
        audio_pause();
        // Whatever the device played before the pause is not the test's.
        sound_system.frames_output.store(0);
    }

    // Writes a WAV to disk and loads it.
    int32_t load(const std::string &name, const std::string &bytes) {
        write_file(dir.file(name), bytes);
        return load_sample(name.c_str());
    }
    int32_t load16(const std::vector<int16_t> &samples, uint32_t rate = 44100) {
        return load("s" + std::to_string(counter++) + ".wav", wav_pcm16(samples, rate));
    }
    int32_t load8(const std::vector<uint8_t> &samples, uint32_t rate = 44100) {
        return load("s" + std::to_string(counter++) + ".wav", wav_pcm8(samples, rate));
    }
    int counter = 0;
};

// The output value that a single accumulator contribution produces.
inline int16_t output_of(int32_t contribution) {
    int32_t v = (MIX_BIAS + contribution) / 4 - 32768;
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    return static_cast<int16_t>(v);
}
