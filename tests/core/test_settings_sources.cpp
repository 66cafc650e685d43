// settings.sav that is not a plain file: a FIFO or a directory in its place
// must neither hold up start-up nor be read from, and a save never waits on
// one either. Each load and save runs in a child with an alarm, so that a
// read or write that blocks fails the test instead of hanging it.
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/settings.h"
#include "support/test_support.h"

namespace {

// A whole valid record with games_finished set to `games`.
std::string record_with_games(int32_t games) {
    Settings saved = settings;
    settings_defaults();
    settings.games_finished = games;
    std::string bytes(reinterpret_cast<const char *>(&settings), sizeof settings);
    settings = saved;
    return bytes;
}

// Runs `body` in a child that an alarm ends after 10 seconds; its exit
// status, or -1 when it was ended by a signal (the alarm).
template <typename Body> int in_child_with_alarm(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A child that opens the FIFO for writing (waiting for a reader) and writes a
// record into it; killed when the test is done with it.
pid_t start_fifo_writer(const char *path, const std::string &bytes) {
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_IGN);
        int fd = open(path, O_WRONLY);
        if (fd >= 0 && write(fd, bytes.data(), bytes.size()) < 0) _exit(1);
        sleep(30);
        _exit(0);
    }
    return pid;
}

void stop_child(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(SettingsSources, OnlyARegularFileIsReadAndNothingElseHoldsUpTheLoad) {
    struct Case {
        const char *what;
        int (*make)(); // makes settings.sav; 0 on success
        bool writer;   // a process waits to write a record into the FIFO
        int games;     // games_finished after the load
    };
    const Case cases[] = {
        {"a FIFO nobody writes to", [] { return mkfifo(SETTINGS_FILE, 0644); }, false, 0},
        {"a FIFO with a writer ready", [] { return mkfifo(SETTINGS_FILE, 0644); }, true, 0},
        {"a directory", [] { return mkdir(SETTINGS_FILE, 0755); }, false, 0},
        {"a link to a regular file",
         [] {
             write_file("real.sav", record_with_games(5));
             return symlink("real.sav", SETTINGS_FILE);
         },
         false, 5},
        {"a regular file", [] { return (write_file(SETTINGS_FILE, record_with_games(6)), 0); },
         false, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ASSERT_EQ(c.make(), 0);
        pid_t writer = c.writer ? start_fifo_writer(SETTINGS_FILE, record_with_games(7)) : 0;
        if (c.writer) usleep(100000); // let it reach its open
        int games = in_child_with_alarm([] {
            settings_load();
            return settings.valid == 1 ? settings.games_finished : 99;
        });
        stop_child(writer);
        EXPECT_EQ(games, c.games) << "-1: the load blocked";
    }
}

TEST(SettingsSources, ASaveNeverWaitsOnAFifoInPlaceOfTheFile) {
    // A directory where the temporary file would go makes the save write
    // into settings.sav itself: into a FIFO it does not.
    {
        ScratchDir dir;
        ASSERT_EQ(mkfifo(SETTINGS_FILE, 0644), 0);
        ASSERT_EQ(mkdir("settings.sav.tmp", 0755), 0);
        EXPECT_EQ(in_child_with_alarm([] {
                      settings_defaults();
                      settings_save();
                      return 0;
                  }),
                  0)
            << "the save blocked";
        struct stat info;
        ASSERT_EQ(stat(SETTINGS_FILE, &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it was";
    }
    // With room for the temporary file the new record replaces the FIFO.
    {
        ScratchDir dir;
        ASSERT_EQ(mkfifo(SETTINGS_FILE, 0644), 0);
        EXPECT_EQ(in_child_with_alarm([] {
                      settings_defaults();
                      settings.games_finished = 3;
                      settings_save();
                      return 0;
                  }),
                  0);
        struct stat info;
        ASSERT_EQ(stat(SETTINGS_FILE, &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(read_file(SETTINGS_FILE), record_with_games(3));
    }
}

} // namespace
