// The mixer on an audio device that cannot be opened: the game goes on
// silent, and the sound comes back once a device opens.
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/delay.h"
#include "sound_fixture.h"

namespace {

// SDL's audio stopped and pointed at a driver that does not exist, so the
// next open fails; the driver setting comes back on destruction.
struct MissingAudioDriver {
    bool had_driver;
    std::string driver;
    MissingAudioDriver() {
        for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_AUDIO); ++i)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        const char *current = std::getenv("SDL_AUDIODRIVER");
        had_driver = current != nullptr;
        if (current) driver = current;
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    }
    ~MissingAudioDriver() {
        if (had_driver) {
            setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
    }
};

using MixerDeviceTest = SoundTest;

TEST_F(MixerDeviceTest, AnOutputThatCannotOpenLeavesTheMixerSilent) {
    int32_t id = load16(std::vector<int16_t>(100, 1));
    ASSERT_GE(id, 0);
    {
        MissingAudioDriver missing;
        ASSERT_FALSE(SDL_WasInit(SDL_INIT_AUDIO));
        sound_system.frames_output.store(0);
        EXPECT_EQ(sound_start(), 0);
        EXPECT_FALSE(sound_system.output_open);
        EXPECT_FALSE(audio_is_open());
        EXPECT_EQ(audio_elapsed_ms(), -1);
        // Channels still fill (under a lock that is no lock now), but no
        // device mixes them: the sound stays where it started.
        ASSERT_EQ(play_sample(id, 0, 64, 64, 100), 5);
        platform_delay(60);
        EXPECT_EQ(sound_system.frames_output.load(), 0u);
        EXPECT_EQ(sound_channels[5].position.load(), 20u << 12);
        EXPECT_EQ(sound_channels[5].state.load(), 1);
        sound_stop(); // nothing to close
    }
    // A device that opens again brings the output back, with fresh channels.
    ASSERT_EQ(sound_start(), 1);
    EXPECT_TRUE(audio_is_open());
    EXPECT_EQ(sound_channels[5].state.load(), 0);
    EXPECT_GE(audio_elapsed_ms(), 0);
    sound_stop();
    EXPECT_FALSE(audio_is_open());
}

} // namespace
