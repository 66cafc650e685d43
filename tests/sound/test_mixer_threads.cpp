// The main thread and the audio device's thread at work together: the real
// (dummy) output calls the callback on its own thread while the main thread
// plays, stops and restarts sounds and music. Run in the ThreadSanitizer
// build (make tsan) this shows the sharing is free of data races; in the
// AddressSanitizer build, that no buffer is read after its release.
#include <chrono>

#include "core/settings.h"
#include "platform/delay.h"
#include "sound/sample_cache.h"
#include "sound_fixture.h"
#include "support/music_builder.h"

namespace {

using MixerThreadTest = SoundTest;

TEST_F(MixerThreadTest, MainThreadAndAudioThreadShareChannelsAndMusic) {
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data.push_back(static_cast<char>(i * 37));
    write_file(dir.file("loop.pmx"), music_file(MusicFileHeader{}, data));
    MusicFileHeader slow;
    slow.sample_rate = 11025;
    write_file(dir.file("once.pmx"), music_file(slow, data.substr(0, 700)));
    int32_t short_id = load16(std::vector<int16_t>(300, 9000), 22050);
    int32_t long_id = load8(std::vector<uint8_t>(40000, 200), 11025);
    ASSERT_GE(short_id, 0);
    ASSERT_GE(long_id, 0);

    ASSERT_EQ(sound_start(), 1);
    // Bounded by what happened, not by the clock: first music alone until
    // 1200 ms of output were heard, so that the mixer has emptied several
    // buffers and the main thread refilled them (there only the lock-free
    // hand-over orders the two threads); then everything at once for at
    // least MIXED_STEPS steps (three restarts of the output among them) and
    // until 2000 ms were heard in all. The deadline only stops a device
    // thread that never runs.
    constexpr int MIXED_STEPS = 1800;
    const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int64_t heard_ms = 0;
    int mixed_steps = 0;
    for (int i = 0; heard_ms < 2000 || mixed_steps < MIXED_STEPS; ++i) {
        ASSERT_LT(std::chrono::steady_clock::now(), hang)
            << "the device thread hardly ran the callback: " << heard_ms << " ms heard";
        bool music_only = heard_ms < 1200;
        if (!music_only) {
            ++mixed_steps;
            play_sample(i % 3 ? short_id : long_id, static_cast<uint32_t>(i % 4), i % 70,
                        64 - i % 64, (i % 5) * 60 - 20);
            if (i % 7 == 0) stop_channel(i % 6);
            if (i % 97 == 0) music_stop();
            if (i % 13 == 0) music_pause(i % 26 == 0);
            if (i % 17 == 0) set_device_volume(i % 16);
        }
        if (music_only) music_pause(false);
        if (i % 50 == 0 && (!music_only || music_stream.handle < 0))
            music_open(i % 100 ? "once.pmx" : "loop.pmx", 128, i % 100 == 0);
        music_update();
        if (i % 11 == 0) music_set_volume(i % 512, 512 - i % 512);
        if (!music_only && mixed_steps % 600 == 0) {
            sound_stop();
            ASSERT_EQ(sound_start(), 1);
        }
        int32_t ms = audio_elapsed_ms();
        ASSERT_GE(ms, 0);
        heard_ms += ms;
        platform_delay(1);
    }
    sound_stop();
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(sound_channels[c].state.load(), 0);
    EXPECT_EQ(music_stream.handle, -1);
}

} // namespace
