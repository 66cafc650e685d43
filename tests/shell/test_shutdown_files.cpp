// The files the shutdown writes: the statistics and the demo are closed
// before settings.sav is written, so a settings write that fails (or, where
// SIGXFSZ is not ignored, ends the process) costs them nothing; and a demo
// that could not be written completely turns the normal quit into exit 1.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/fatal.h"
#include "core/settings.h"
#include "front/demo.h"
#include "front/stats.h"
#include "platform/controls.h"
#include "shell/startup.h"
#include "support/test_support.h"

namespace {

struct ShutdownChild {
    bool exited = false;
    int status = -1; // exit status, or the signal that ended the child
    std::string out, err;
};

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(fd);
    return text;
}

// Runs `body` in a child whose standard output and error go to pipes (a
// file-size limit holds for files only). The body ends the process itself.
template <typename Body> ShutdownChild run_child(Body body) {
    int out[2], err[2];
    ShutdownChild child;
    if (pipe(out) != 0 || pipe(err) != 0) return child;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        try {
            body();
        } catch (...) {
        }
        _exit(99); // the body came back: not what a shutdown does
    }
    close(out[1]);
    close(err[1]);
    child.out = drain(out[0]);
    child.err = drain(err[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        child.exited = WIFEXITED(status);
        child.status = child.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    }
    return child;
}

// Ten recorded frames of 20 ms each.
uint32_t fake_ms = 0;
uint32_t fake_clock() {
    return fake_ms;
}
void record_ten_frames() {
    set_demo_source_clock(fake_clock);
    ControlState states[2] = {};
    for (int i = 0; i < 10; ++i) {
        fake_ms += 20;
        states[0].held = CONTROL_RIGHT;
        demo_after_poll(states, 2);
    }
}

const char *const INCOMPLETE = "Warning: the demo file could not be written completely!\n";

// Under a file-size limit of 150 bytes the 200-byte settings record cannot be
// written. With SIGXFSZ at its default the write ends the process there: by
// then the statistics have their exit line and the demo all its records.
TEST(ShutdownFiles, TheStatisticsAndTheDemoAreClosedBeforeTheSettingsAreWritten) {
    ScratchDir dir;
    ShutdownChild child = run_child([] {
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit = {150, 150};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(97);
        if (!stats_open("stats.txt") || !demo_start_recording("run.dem")) _exit(96);
        record_ten_frames();
        settings_defaults();
        shutdown_program(0, EXIT_BANNER);
    });
    EXPECT_FALSE(child.exited);
    EXPECT_EQ(child.status, SIGXFSZ) << "the settings write is what ends it";
    std::string stats = read_file("stats.txt");
    EXPECT_EQ(stats.rfind("exit frames=", 0), 0u) << stats;
    EXPECT_EQ(read_file("run.dem").size(), 8u + 10 * 6);
    EXPECT_NE(access(SETTINGS_FILE, F_OK), 0);
}

TEST(ShutdownFiles, ADemoThatCouldNotBeWrittenCompletelyMakesTheNormalQuitExitOne) {
    struct Case {
        const char *what;
        const char *demo; // where the recording goes
        int status;       // the shutdown's own status
        int exit_status;
    };
    const Case cases[] = {
        {"a whole demo, the normal quit", "run.dem", 0, 0},
        {"a demo on a full disk, the normal quit", "/dev/full", 0, 1},
        {"a demo on a full disk, an error", "/dev/full", 1, 1},
        {"a demo on a full disk, a signal", "/dev/full", 143, 143},
    };
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ShutdownChild child = run_child([&] {
            if (!demo_start_recording(c.demo)) _exit(96);
            record_ten_frames();
            settings_defaults();
            settings.games_finished = 9;
            shutdown_program(c.status, EXIT_BANNER);
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, c.exit_status);
        bool incomplete = std::string(c.demo) == "/dev/full";
        EXPECT_EQ(child.out.find(INCOMPLETE) != std::string::npos, incomplete) << child.out;
        EXPECT_EQ(child.err.find(INCOMPLETE) != std::string::npos, incomplete) << child.err;
        EXPECT_EQ(child.out.substr(child.out.size() - std::strlen(EXIT_BANNER)), EXIT_BANNER);
        std::string saved = read_file(SETTINGS_FILE);
        ASSERT_EQ(saved.size(), 200u) << "the settings are saved all the same";
        EXPECT_EQ(saved[120], 9);
    }
}

} // namespace
