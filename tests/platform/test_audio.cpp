// The audio output device on SDL's dummy driver, which calls the callback
// on its own thread at the pace of real playback: what reaches the callback,
// and when the device must keep it from running (paused, locked, closed).
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/audio.h"
#include "platform/delay.h"

namespace {

// What one device's callback saw; the device's thread writes it.
struct CallbackLog {
    std::atomic<int32_t> calls{0};
    std::atomic<int32_t> byte_length{-1};
    std::atomic<void *> userdata{nullptr};
    std::atomic<bool> running{false}; // inside a call right now
};

void logging_callback(void *userdata, uint8_t *buffer, int byte_length) {
    CallbackLog *log = static_cast<CallbackLog *>(userdata);
    log->running.store(true);
    log->userdata.store(userdata);
    log->byte_length.store(byte_length);
    for (int i = 0; i < byte_length; ++i)
        buffer[i] = 0;
    // Long enough that a close or lock from the main thread is likely to
    // arrive while a call is under way.
    platform_delay(2);
    log->calls.fetch_add(1);
    log->running.store(false);
}

const AudioOutputParams MIX_OUTPUT = {44100, AUDIO_SAMPLES_S16, 2, 512};

// Polls until `log` has seen more than `calls` calls; false after 5 s.
bool called_beyond(const CallbackLog &log, int32_t calls) {
    for (int i = 0; i < 5000; ++i) {
        if (log.calls.load() > calls) return true;
        platform_delay(1);
    }
    return false;
}

// Several buffer periods of the device (one is 11.6 ms at 512 frames).
constexpr uint32_t QUIET_MS = 60;

struct AudioDeviceTest : ::testing::Test {
    CallbackLog log;
    void TearDown() override { audio_close(); }
    bool open(const AudioOutputParams &output = MIX_OUTPUT, AudioOutputParams *obtained = nullptr) {
        return audio_open(output, logging_callback, &log, obtained);
    }
};

TEST_F(AudioDeviceTest, CallbackGetsTheFormatAndBufferAskedFor) {
    struct Case {
        AudioOutputParams output;
        int32_t buffer_bytes;
    };
    const Case cases[] = {
        {MIX_OUTPUT, 512 * 2 * 2},
        {{22050, AUDIO_SAMPLES_U8, 1, 256}, 256},
        {{11025, AUDIO_SAMPLES_S16, 1, 1024}, 1024 * 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.output.rate << " Hz, " << c.output.channels << " ch, "
                                        << c.output.buffer_frames << " frames");
        log.calls.store(0);
        log.byte_length.store(-1);
        AudioOutputParams got = {0, AUDIO_SAMPLES_U8, 0, 0};
        ASSERT_TRUE(open(c.output, &got)) << SDL_GetError();
        EXPECT_TRUE(audio_is_open());
        EXPECT_EQ(got.rate, c.output.rate);
        EXPECT_EQ(got.format, c.output.format);
        EXPECT_EQ(got.channels, c.output.channels);
        EXPECT_EQ(got.buffer_frames, c.output.buffer_frames);
        // It opens paused: nothing is asked of the callback before the start.
        platform_delay(QUIET_MS);
        EXPECT_EQ(log.calls.load(), 0);
        audio_start();
        ASSERT_TRUE(called_beyond(log, 1));
        EXPECT_EQ(log.byte_length.load(), c.buffer_bytes);
        EXPECT_EQ(log.userdata.load(), &log);
        audio_close();
        EXPECT_FALSE(audio_is_open());
    }
}

TEST_F(AudioDeviceTest, AfterCloseTheCallbackNeverRunsAgain) {
    // Twice: a closed output opens anew and closes just as firmly.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(open()) << SDL_GetError();
        audio_start();
        ASSERT_TRUE(called_beyond(log, log.calls.load() + 3));
        audio_close();
        EXPECT_FALSE(log.running.load()) << "a call was still under way after the close";
        int32_t calls = log.calls.load();
        platform_delay(QUIET_MS);
        EXPECT_EQ(log.calls.load(), calls);
        EXPECT_FALSE(audio_is_open());
    }
}

TEST_F(AudioDeviceTest, LockHoldsTheCallbackOffUntilUnlock) {
    ASSERT_TRUE(open()) << SDL_GetError();
    audio_start();
    ASSERT_TRUE(called_beyond(log, 1));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        audio_lock();
        EXPECT_FALSE(log.running.load());
        int32_t calls = log.calls.load();
        platform_delay(QUIET_MS);
        EXPECT_EQ(log.calls.load(), calls);
        audio_unlock();
        EXPECT_TRUE(called_beyond(log, calls));
    }
}

TEST_F(AudioDeviceTest, PauseStopsTheCallsAndStartResumesThem) {
    ASSERT_TRUE(open()) << SDL_GetError();
    audio_start();
    ASSERT_TRUE(called_beyond(log, 1));
    audio_pause();
    // A call already on its way may still finish.
    platform_delay(QUIET_MS / 2);
    int32_t calls = log.calls.load();
    platform_delay(QUIET_MS);
    EXPECT_EQ(log.calls.load(), calls);
    audio_start();
    EXPECT_TRUE(called_beyond(log, calls));
}

TEST_F(AudioDeviceTest, ASecondOpenIsRefusedAndTheFirstOutputPlaysOn) {
    ASSERT_TRUE(open()) << SDL_GetError();
    audio_start();
    CallbackLog other;
    EXPECT_FALSE(audio_open(MIX_OUTPUT, logging_callback, &other, nullptr));
    ASSERT_TRUE(called_beyond(log, 2));
    audio_close();
    int32_t calls = log.calls.load();
    platform_delay(QUIET_MS);
    EXPECT_EQ(log.calls.load(), calls);
    EXPECT_EQ(other.calls.load(), 0);
    EXPECT_FALSE(audio_is_open());
}

TEST_F(AudioDeviceTest, WithoutAnOpenOutputEveryCallIsHarmless) {
    audio_close();
    ASSERT_FALSE(audio_is_open());
    audio_lock();
    audio_unlock();
    audio_start();
    audio_pause();
    audio_close();
    EXPECT_FALSE(audio_is_open());
    // No lock was left behind: an output opened now runs.
    ASSERT_TRUE(open()) << SDL_GetError();
    audio_start();
    EXPECT_TRUE(called_beyond(log, 1));
}

// SDL's audio shut down under an open output takes the device with it: the
// output is then closed, calls on it are harmless, and it opens again (SDL's
// audio started anew).
TEST_F(AudioDeviceTest, AnOutputGoesWithSdlAudioAndOpensAgain) {
    ASSERT_TRUE(open()) << SDL_GetError();
    audio_start();
    ASSERT_TRUE(called_beyond(log, 1));
    for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_AUDIO); ++i)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_AUDIO));
    int32_t calls = log.calls.load();
    EXPECT_FALSE(audio_is_open());
    audio_lock();
    audio_unlock();
    audio_close();
    platform_delay(QUIET_MS);
    EXPECT_EQ(log.calls.load(), calls);
    ASSERT_TRUE(open()) << SDL_GetError();
    EXPECT_TRUE(audio_is_open());
    audio_start();
    EXPECT_TRUE(called_beyond(log, calls));
}

// A refused open leaves nothing behind: the next one works.
TEST_F(AudioDeviceTest, AFailedOpenLeavesTheOutputClosed) {
    for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_AUDIO); ++i)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    const char *driver = std::getenv("SDL_AUDIODRIVER");
    std::string saved = driver ? driver : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    bool opened = open();
    if (driver) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
    EXPECT_FALSE(opened);
    EXPECT_FALSE(audio_is_open());
    platform_delay(QUIET_MS);
    EXPECT_EQ(log.calls.load(), 0);
    ASSERT_TRUE(open()) << SDL_GetError();
    audio_start();
    EXPECT_TRUE(called_beyond(log, 1));
}

} // namespace
