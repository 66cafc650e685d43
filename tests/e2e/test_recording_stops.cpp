// The real game recording a demo on the demo pack, stopped the ways a
// recording ends outside the game's menus: killed with SIGKILL, asked to
// stop with SIGTERM or SIGINT, or held to a file-size limit (a full disk).
// Whatever happened, the demo file ends on a whole record and plays back.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/mod_builder.h"
#include "support/test_support.h"

namespace {

struct Game {
    pid_t pid = -1;
    int out = -1, err = -1; // read ends of its standard output and error
};

struct Ended {
    bool exited = false;
    int status = -1; // exit status, or the signal that ended it
    std::string out, err;
};

// Starts the game in `dir` on the demo pack with `args`, held to `file_limit`
// bytes per file when one is given.
Game start_game(const std::string &dir, const std::vector<std::string> &args,
                rlim_t file_limit = RLIM_INFINITY) {
    Game game;
    const char *program = std::getenv("SCRAPWICK_GAME");
    if (!program) return game;
    std::vector<std::string> words = {program, "-pak", demo_pack_path()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return game;
    pid_t pid = fork();
    if (pid == 0) {
        int none = open("/dev/null", O_RDONLY);
        if (none < 0 || dup2(none, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(120);
        close(out[0]);
        close(err[0]);
        if (chdir(dir.c_str()) != 0) _exit(121);
        struct rlimit limit = {file_limit, file_limit};
        if (file_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
        execv(argv[0], argv.data());
        _exit(123);
    }
    close(out[1]);
    close(err[1]);
    game.pid = pid;
    game.out = out[0];
    game.err = err[0];
    return game;
}

// Sends `signal_number` (0: none) and collects everything the game printed
// until it ended.
Ended stop_game(Game &game, int signal_number) {
    Ended ended;
    if (game.pid <= 0) return ended;
    if (signal_number) kill(game.pid, signal_number);
    struct pollfd fds[2] = {{game.out, POLLIN, 0}, {game.err, POLLIN, 0}};
    std::string *texts[2] = {&ended.out, &ended.err};
    int open_ends = 2;
    while (open_ends > 0) {
        if (poll(fds, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_ends -= 1;
            }
        }
    }
    int status = 0;
    if (open_ends > 0) kill(game.pid, SIGKILL); // it hung: the test fails below
    if (waitpid(game.pid, &status, 0) == game.pid) {
        ended.exited = WIFEXITED(status);
        ended.status = ended.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    }
    for (auto &fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    game.pid = -1;
    return ended;
}

long file_size(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
}

// Waits (up to two minutes: start-up under the sanitizers is slow) until the
// file holds at least `bytes`; false when it never does or the game ended.
bool wait_for_size(const Game &game, const std::string &path, long bytes) {
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until) {
        if (file_size(path) >= bytes) return true;
        if (waitpid(game.pid, nullptr, WNOHANG) != 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The game records files of the second version. Without -warp or -hero the
// header is "SWDEMO2" with its zero byte, the pack's hash and size and two
// zero lengths: 28 bytes.
constexpr long HEADER = 28;

// The frames a demo file holds, or -1 when it does not end on a whole record
// after that header.
long whole_records(const std::string &path) {
    long size = file_size(path);
    if (size < HEADER || (size - HEADER) % 6 != 0) return -1;
    if (read_file(path).compare(0, 8, std::string("SWDEMO2\0", 8)) != 0) return -1;
    return (size - HEADER) / 6;
}

// The file plays back as a time demo of exactly its records, without a word
// about a cut record.
void expect_plays_back(const ScratchDir &dir, const std::string &name, long records) {
    GameRun run = run_game_in(dir.path, "-timedemo " + name, "");
    EXPECT_EQ(run.status, 0) << run.output;
    TimedemoLine line = find_timedemo_line(run.output);
    ASSERT_TRUE(line.found) << run.output;
    EXPECT_EQ(long(line.frames), records);
    EXPECT_EQ(run.output.find("ends inside a frame record"), std::string::npos);
}

std::string last_line(const std::string &text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    size_t at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

struct RecordingStops : ::testing::Test {
    void SetUp() override {
        if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    }
};

TEST_F(RecordingStops, AGameKilledWhileRecordingLeavesAWholeDemoThatPlaysBack) {
    ScratchDir dir;
    Game game = start_game(dir.path, {"-record", "run.dem"});
    // Past the first hundred frames (600 bytes): a 4 KB buffer would still
    // hold them all.
    bool grew = wait_for_size(game, dir.file("run.dem"), HEADER + 6 * 100);
    Ended ended = stop_game(game, SIGKILL);
    ASSERT_TRUE(grew) << "the recording did not reach 100 frames: "
                      << file_size(dir.file("run.dem")) << " bytes\n"
                      << ended.out << ended.err;
    EXPECT_FALSE(ended.exited);
    EXPECT_EQ(ended.status, SIGKILL);
    long records = whole_records(dir.file("run.dem"));
    ASSERT_GE(records, 100) << file_size(dir.file("run.dem")) << " bytes";
    expect_plays_back(dir, "run.dem", records);
}

// The shutdown runs: settings saved, statistics closed with the count of
// frames shown, which is the count of records in the demo.
TEST_F(RecordingStops, SigtermAndSigintEndTheRecordingThroughTheShutdown) {
    struct Case {
        int signal_number;
        int status;
    };
    for (const Case &c : {Case{SIGTERM, 143}, Case{SIGINT, 130}}) {
        SCOPED_TRACE(c.signal_number);
        ScratchDir dir;
        Game game = start_game(dir.path, {"-record", "run.dem", "-statdump", "stats.txt"});
        bool grew = wait_for_size(game, dir.file("run.dem"), HEADER + 6 * 50);
        Ended ended = stop_game(game, c.signal_number);
        ASSERT_TRUE(grew) << ended.out << ended.err;
        ASSERT_TRUE(ended.exited) << "ended by signal " << ended.status;
        EXPECT_EQ(ended.status, c.status);
        EXPECT_NE(ended.out.find("Release sound system...\nDone.\n"), std::string::npos)
            << ended.out;
        EXPECT_EQ(last_line(ended.out),
                  "Recording stopped by signal " + std::to_string(c.signal_number) + ".");
        EXPECT_EQ(ended.err, "");
        long records = whole_records(dir.file("run.dem"));
        ASSERT_GE(records, 50);
        std::string exit_line = last_line(read_file(dir.file("stats.txt")));
        EXPECT_EQ(stat_number(exit_line, "frames"), records) << exit_line;
        EXPECT_EQ(read_file(dir.file("settings.sav")).size(), 200u);
        expect_plays_back(dir, "run.dem", records);
    }
}

// A file-size limit inside a record: the game is not ended by SIGXFSZ but
// goes on, the demo keeps the whole records that fit, and the stop says the
// demo is incomplete. Below 200 bytes the settings cannot be saved either,
// which the game survives the same way.
TEST_F(RecordingStops, UnderAFileSizeLimitTheGameGoesOnAndKeepsTheWholeRecords) {
    struct Case {
        rlim_t limit;
        long fitting; // whole records under the limit
        bool settings_saved;
    };
    for (const Case &c :
         {Case{HEADER + 6 * 40 + 3, 40, true}, Case{HEADER + 6 * 20 + 1, 20, false}}) {
        SCOPED_TRACE(c.limit);
        ScratchDir dir;
        Game game = start_game(dir.path, {"-record", "run.dem", "-statdump", "stats.txt"}, c.limit);
        bool grew = wait_for_size(game, dir.file("run.dem"), HEADER + 6 * c.fitting);
        // A second more of frames that find no room.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        bool running = waitpid(game.pid, nullptr, WNOHANG) == 0;
        Ended ended = stop_game(game, SIGTERM);
        ASSERT_TRUE(grew) << ended.out << ended.err;
        EXPECT_TRUE(running) << "the game ended at the limit";
        ASSERT_TRUE(ended.exited) << "ended by signal " << ended.status;
        EXPECT_EQ(ended.status, 143);
        EXPECT_EQ(whole_records(dir.file("run.dem")), c.fitting);
        EXPECT_EQ(ended.err, "Warning: demo file 'run.dem' could not be written (File too large): "
                             "the recording ends after " +
                                 std::to_string(c.fitting) +
                                 " frames!\n"
                                 "Warning: the demo file could not be written completely!\n");
        EXPECT_NE(ended.out.find("Warning: the demo file could not be written completely!\n"),
                  std::string::npos);
        std::string exit_line = last_line(read_file(dir.file("stats.txt")));
        EXPECT_GT(stat_number(exit_line, "frames"), c.fitting + 10) << exit_line;
        EXPECT_EQ(file_size(dir.file("settings.sav")), c.settings_saved ? 200 : -1);
        expect_plays_back(dir, "run.dem", c.fitting);
    }
}

// A time demo of a file cut inside its last record plays the whole records
// and says on standard error what it dropped.
TEST_F(RecordingStops, ATimeDemoOfACutFilePlaysItsWholeRecordsAndSaysSo) {
    ScratchDir dir;
    DemoBuilder demo;
    demo.idle(120);
    write_file(dir.file("cut.dem"), demo.bytes() + std::string("\x14\x00\x02", 3));
    Game game = start_game(dir.path, {"-timedemo", "cut.dem"});
    Ended ended = stop_game(game, 0);
    ASSERT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "Warning: Demo file 'cut.dem' ends inside a frame record: its 120 whole "
                         "records are played, the last 3 bytes are dropped.\n");
    TimedemoLine line = find_timedemo_line(ended.out);
    ASSERT_TRUE(line.found) << ended.out;
    EXPECT_EQ(line.frames, 120u);
}

// A recording made over an add-on pack holds the hash and size of the base
// pack's bytes followed by the add-on pack's, so it plays quietly with the
// same -mod and warns, naming this run's packs, without it or with another.
TEST_F(RecordingStops, ARecordingOverAModKnowsItsPacksAndWarnsWhenPlayedWithoutThem) {
    ModPack mod = goons_mod(6);
    ASSERT_FALSE(mod.bytes.empty()) << mod.log;
    ModPack other = goons_mod(7);
    ASSERT_FALSE(other.bytes.empty()) << other.log;
    ScratchDir dir;
    write_file(dir.file("goons.pak"), mod.bytes);
    write_file(dir.file("other.pak"), other.bytes);
    Game game = start_game(dir.path, {"-mod", "goons.pak", "-record", "run.dem"});
    bool grew = wait_for_size(game, dir.file("run.dem"), HEADER + 6 * 50);
    Ended ended = stop_game(game, SIGTERM);
    ASSERT_TRUE(grew) << ended.out << ended.err;
    const std::string base = read_file(demo_pack_path());
    const std::string demo = read_file(dir.file("run.dem"));
    ASSERT_GE(demo.size(), size_t(HEADER));
    ASSERT_EQ(demo.substr(0, 8), std::string("SWDEMO2\0", 8));
    auto u64_at = [&](size_t at) {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = value << 8 | uint8_t(demo[at + size_t(i)]);
        return value;
    };
    EXPECT_EQ(u64_at(8), fnv1a_64(base + mod.bytes)) << "the hash runs over both packs";
    EXPECT_EQ(u64_at(16), uint64_t(base.size() + mod.bytes.size()));

    const struct {
        const char *what;
        std::string options;
        const char *named; // "": no warning
    } cases[] = {
        {"the same pack and mod", "-mod goons.pak", ""},
        {"without the mod", "", " with no add-on pack ("},
        {"another mod", "-mod other.pak", " with -mod 'other.pak' ("},
        {"the mod twice", "-mod goons.pak -mod goons.pak", " with -mod 'goons.pak', 'goons.pak' ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GameRun run = run_game_in(dir.path, "-timedemo run.dem " + c.options, "");
        EXPECT_EQ(run.status, 0) << run.output;
        size_t warning = run.output.find("was recorded with another pack");
        if (!c.named[0]) {
            EXPECT_EQ(warning, std::string::npos) << run.output;
            continue;
        }
        ASSERT_NE(warning, std::string::npos) << run.output;
        EXPECT_NE(run.output.find(std::string("pmx.pak'") + c.named, warning), std::string::npos)
            << run.output;
    }
}

} // namespace
