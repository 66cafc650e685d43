// What a demo file holds when recording stops the hard way (the recorder
// killed, the disk full, a signal), and what playback makes of a file whose
// last record was cut, or of a name that is no regular file.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/clock.h"
#include "front/demo.h"
#include "platform/controls.h"
#include "support/demo_builder.h"
#include "support/test_support.h"

namespace {

uint32_t source_ms = 0;
uint32_t read_source() {
    return source_ms;
}

struct DemoSafetyTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        source_ms = 1000;
        set_demo_source_clock(read_source);
    }
    void TearDown() override {
        demo_finish();
        set_demo_source_clock(nullptr);
        set_millisecond_clock(nullptr);
    }
};

// The frames a file holds, or -1 when it does not end on a whole record.
long whole_records(const std::string &bytes) {
    if (bytes.size() < 8 || (bytes.size() - 8) % 6 != 0) return -1;
    return long(bytes.size() - 8) / 6;
}

// Frame i of the recordings below: 20 ms, player 1 holding the low bits of i.
void record_frame(uint32_t i) {
    ControlState states[2] = {};
    states[0].held = i & 0x3FF;
    states[1].held = CONTROL_JUMP;
    source_ms += 20;
    demo_after_poll(states, 2);
}

void expect_recorded_frames(const std::string &bytes, long count) {
    ASSERT_EQ(whole_records(bytes), count) << bytes.size() << " bytes";
    std::vector<DemoFrame> frames;
    ASSERT_TRUE(read_demo(bytes, &frames));
    for (long i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[size_t(i)].milliseconds, 20);
        EXPECT_EQ(frames[size_t(i)].held[0], uint32_t(i) & 0x3FF);
        EXPECT_EQ(frames[size_t(i)].held[1], CONTROL_JUMP);
    }
}

// A recorder killed with SIGKILL leaves every frame it had finished, each
// record whole: the child counts its frames in memory it shares with the
// test, which kills it at an arbitrary moment.
TEST_F(DemoSafetyTest, AKilledRecorderLeavesEveryFrameItShowed) {
    auto *shown = static_cast<std::atomic<uint32_t> *>(mmap(nullptr, sizeof(std::atomic<uint32_t>),
                                                            PROT_READ | PROT_WRITE,
                                                            MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shown, MAP_FAILED);
    new (shown) std::atomic<uint32_t>(0);
    const std::string path = dir.file("killed.dem");
    pid_t pid = fork();
    if (pid == 0) {
        if (!demo_start_recording(path.c_str())) _exit(2);
        for (uint32_t i = 0;; ++i) {
            record_frame(i);
            shown->store(i + 1);
            usleep(100);
        }
    }
    ASSERT_GT(pid, 0);
    for (int wait = 0; wait < 20000 && shown->load() < 1500; ++wait)
        usleep(1000);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    uint32_t finished = shown->load();
    ASSERT_GE(finished, 1500u) << "the child did not get going";
    std::string bytes = read_file(path);
    long records = whole_records(bytes);
    ASSERT_GE(records, 0) << "the file ends inside a record: " << bytes.size() << " bytes";
    // The frame under way when the signal came may be in too.
    EXPECT_GE(records, long(finished));
    EXPECT_LE(records, long(finished) + 1);
    expect_recorded_frames(bytes, records);
    munmap(shown, sizeof(std::atomic<uint32_t>));
}

// Under a file-size limit that falls inside a record, the records that fit
// stay and the cut one is taken off again; nothing is written after it, the
// recording is reported incomplete and says so on standard error at once.
TEST_F(DemoSafetyTest, AFullDiskLeavesTheWholeRecordsThatFitAndNothingAfterThem) {
    struct Case {
        rlim_t limit;
        long fitting; // whole records within the limit
    };
    const Case cases[] = {{8 + 6 * 20 + 3, 20}, {8 + 6 * 7, 7}, {8 + 6 * 35 + 5, 35}, {5, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        const std::string path = dir.file("full.dem");
        unlink(path.c_str());
        // Standard error through a pipe: a file would be held to the limit too.
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        pid_t pid = fork();
        if (pid == 0) {
            if (dup2(err[1], 2) < 0) _exit(98);
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(97);
            if (!demo_start_recording(path.c_str())) _exit(96);
            for (uint32_t i = 0; i < 60; ++i)
                record_frame(i);
            _exit(demo_finish() ? 0 : 1);
        }
        close(err[1]);
        std::string warning;
        char buffer[512];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            warning.append(buffer, size_t(n));
        close(err[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child was killed: " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << "a cut recording is reported incomplete";
        std::string bytes = read_file(path);
        if (c.fitting < 0) {
            EXPECT_EQ(bytes, "") << "not even the header fits: the file stays empty";
        } else {
            expect_recorded_frames(bytes, c.fitting);
        }
        EXPECT_EQ(warning, "Warning: demo file '" + path +
                               "' could not be written (File too large): the " +
                               "recording ends after " +
                               std::to_string(c.fitting < 0 ? 0 : c.fitting) + " frames!\n");
    }
}

// SIGINT and SIGTERM while recording end the program at the next frame,
// after its record, through the normal exit with 128 + the signal number;
// the file is closed whole and the signals get their old actions back.
TEST_F(DemoSafetyTest, ASignalEndsTheRecordingAtTheNextFrameThroughTheShutdown) {
    struct Case {
        int signal_number;
        bool fade; // the next frame is one the fade presents
        int status;
    };
    const Case cases[] = {{SIGTERM, false, 143}, {SIGINT, false, 130}, {SIGTERM, true, 143}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signal_number);
        struct sigaction before;
        sigaction(c.signal_number, nullptr, &before);
        const std::string path = dir.file("signal.dem");
        ASSERT_TRUE(demo_start_recording(path.c_str()));
        struct sigaction during;
        sigaction(c.signal_number, nullptr, &during);
        // Without a handler of the recording's own, raising would end the
        // test program.
        ASSERT_NE(during.sa_handler, before.sa_handler);
        for (uint32_t i = 0; i < 3; ++i)
            record_frame(i);
        raise(c.signal_number);
        int status = -1;
        std::string message;
        try {
            if (c.fade) {
                source_ms += 20;
                demo_fade_frame();
            } else {
                record_frame(3);
            }
        } catch (const ProgramExit &exit) {
            status = exit.status;
            message = exit.what();
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(message,
                  "Recording stopped by signal " + std::to_string(c.signal_number) + ".\n");
        EXPECT_TRUE(demo_finish());
        expect_recorded_frames(read_file(path).substr(0, 8 + 3 * 6), 3);
        EXPECT_EQ(whole_records(read_file(path)), 4) << "the last frame's record is in";
        struct sigaction after;
        sigaction(c.signal_number, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

// A second signal before the next frame ends the program at once, by the
// signal itself: a program stuck in a long step can still be stopped.
TEST_F(DemoSafetyTest, ASecondSignalBeforeTheNextFrameEndsTheProgramAtOnce) {
    const std::string path = dir.file("twice.dem");
    EXPECT_EXIT(
        {
            signal(SIGTERM, SIG_DFL);
            if (!demo_start_recording(path.c_str())) _exit(2);
            record_frame(0);
            raise(SIGTERM);
            raise(SIGTERM);
            _exit(3);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(whole_records(read_file(path)), 1);
}

// Playback of a file cut inside its last record plays every whole record and
// tells what it dropped; a whole file has nothing to tell.
TEST_F(DemoSafetyTest, AFileCutInsideItsLastRecordPlaysItsWholeRecords) {
    DemoBuilder demo;
    demo.hold(CONTROL_RIGHT, 2).hold(CONTROL_ATTACK, 1, CONTROL_JUMP);
    const std::string whole = demo.bytes();
    for (uint32_t cut = 0; cut < 6; ++cut) {
        SCOPED_TRACE(cut);
        // The bytes of a fourth record that did not get written completely.
        write_file(dir.file("cut.dem"), whole + std::string("\x14\x00\x40\x00\x80", cut));
        EXPECT_EQ(demo_cut_tail(whole.size() + cut), cut);
        ASSERT_TRUE(demo_start_playback(dir.file("cut.dem").c_str(), DEMO_TIMING)) << demo_error();
        if (cut == 0) {
            EXPECT_STREQ(demo_notice(), "");
        } else {
            EXPECT_EQ(std::string(demo_notice()),
                      "Demo file '" + dir.file("cut.dem") +
                          "' ends inside a frame record: its 3 whole records are played, the "
                          "last " +
                          std::to_string(cut) + " bytes are dropped");
        }
        ControlState states[2] = {};
        const uint32_t held[3] = {CONTROL_RIGHT, CONTROL_RIGHT, CONTROL_ATTACK};
        for (uint32_t held_bits : held) {
            demo_after_poll(states, 2);
            EXPECT_EQ(states[0].held, held_bits);
        }
        EXPECT_EQ(states[1].held, CONTROL_JUMP);
        testing::internal::CaptureStdout();
        EXPECT_THROW(demo_after_poll(states, 2), ProgramExit) << "the cut bytes are no frame";
        demo_finish();
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("timedemo: 3 frames, ", 0), 0u);
    }
    // A good file after a cut one: the notice is for the file it was given.
    write_file(dir.file("good.dem"), whole);
    write_file(dir.file("cut.dem"), whole + "\x01");
    ASSERT_TRUE(demo_start_playback(dir.file("cut.dem").c_str(), DEMO_PLAYING));
    ASSERT_TRUE(demo_start_playback(dir.file("good.dem").c_str(), DEMO_PLAYING));
    EXPECT_STREQ(demo_notice(), "");
}

// Only a regular file is played; a FIFO is refused at once instead of waiting
// for a writer (the child would be ended by the alarm otherwise).
TEST_F(DemoSafetyTest, ADirectoryOrFifoIsRefusedSayingWhatItIs) {
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir.file("folder"), "Demo file '" + dir.file("folder") + "' is a directory"},
        {dir.file("pipe"), "Demo file '" + dir.file("pipe") + "' is not a regular file"},
        {"/dev/zero", "Demo file '/dev/zero' is not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EXIT(
            {
                alarm(10);
                bool started = demo_start_playback(c.path.c_str(), DEMO_TIMING);
                if (started || demo_mode() != DEMO_OFF) _exit(1);
                std::fprintf(stderr, "%s\n", demo_error());
                _exit(0);
            },
            testing::ExitedWithCode(0), "^" + c.message + "\n$");
    }
    EXPECT_FALSE(demo_start_recording(dir.file("folder").c_str()));
    EXPECT_EQ(std::string(demo_error()),
              "Unable to create demo file '" + dir.file("folder") + "' (it is a directory)");
}

} // namespace
