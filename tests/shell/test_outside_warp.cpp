// Levels named from outside the command line: a played demo's recorded -warp
// and the host's -warp in a network game must be paths inside the pack, and
// no warp's level file is read whole when it is larger than a level file may
// be. The command line's own -warp may still name any file on disk.
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "content/level.h"
#include "net/session.h"
#include "resource/script.h"
#include "shell/program.h"
#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace {

std::string problem_of(const char *warp, const char *source) {
    char out[2400];
    const char *problem = warp_problem(WarpChoice{warp, nullptr}, source, out, sizeof out);
    return problem ? problem : "";
}

// A file of `bytes` bytes that takes no room on disk.
void make_sparse(const std::string &path, off_t bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, bytes), 0);
    close(fd);
}

TEST(OutsideWarp, ALevelFromADemoOrTheHostMustLieInsideThePack) {
    ScratchDir dir;
    write_file("outside.txt", "panel data/bgs/p\n");
    const std::string absolute = dir.file("outside.txt");
    struct Case {
        const char *warp;
        bool refused;
    };
    const Case cases[] = {
        {"data/levels/lift.txt", false},
        {"data/levels/..hidden.txt", false}, // a name, not a step up
        {"/etc/shadow", true},
        {absolute.c_str(), true},
        {"../outside.txt", true},
        {"data/../../outside.txt", true},
        {"data/levels/..", true},
        {"data\\..\\..\\outside.txt", true},
        {"C:/outside.txt", true},
    };
    for (const char *source : {"Demo file 'run.dem'", "The host at 127.0.0.1:28760"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(source) + " / " + c.warp);
            std::string problem = problem_of(c.warp, source);
            if (!c.refused) {
                EXPECT_EQ(problem, "");
                continue;
            }
            EXPECT_EQ(problem, std::string(source) + " gives -warp '" + c.warp +
                                   "', which is no level path inside the pack");
        }
    }
    // The command line's own -warp names any file, as it always did.
    EXPECT_EQ(problem_of(absolute.c_str(), nullptr), "");
    EXPECT_EQ(problem_of("../outside.txt", nullptr), "");
}

// The guest plays the host's -warp: what the agreement brings is checked as
// coming from the host.
TEST(OutsideWarp, TheHostsAgreedWarpIsCheckedOnTheGuest) {
    NetAgreement agreed{};
    agreed.host = false;
    std::snprintf(agreed.warp, sizeof agreed.warp, "%s", "/etc/passwd");
    CommandLine line{};
    WarpChoice choice = choose_net_warp(line, agreed);
    ASSERT_STREQ(choice.warp, "/etc/passwd");
    char out[2400];
    const char *problem = warp_problem(choice, "The host at [::1]:28760", out, sizeof out);
    ASSERT_NE(problem, nullptr);
    EXPECT_STREQ(problem,
                 "The host at [::1]:28760 gives -warp '/etc/passwd', which is no level path "
                 "inside the pack");
}

int allocations = 0;
void *counting_allocator(size_t bytes) {
    allocations += 1;
    return std::malloc(bytes);
}

TEST(OutsideWarp, AnOversizedLevelFileIsRefusedBeforeItIsRead) {
    ScratchDir dir;
    make_sparse(dir.file("big.txt"), off_t(LEVEL_FILE_LIMIT) + 1);
    make_sparse(dir.file("fits.txt"), off_t(LEVEL_FILE_LIMIT));
    const std::string limit = std::to_string(LEVEL_FILE_LIMIT);
    const std::string bytes = std::to_string(LEVEL_FILE_LIMIT + 1);
    EXPECT_EQ(problem_of("big.txt", nullptr), "The -warp level file 'big.txt' has " + bytes +
                                                  " bytes, more than the " + limit +
                                                  " a level file may have");
    EXPECT_EQ(problem_of("big.txt", "Demo file 'run.dem'"),
              "Demo file 'run.dem': its -warp level file 'big.txt' has " + bytes +
                  " bytes, more than the " + limit + " a level file may have");
    EXPECT_EQ(problem_of("fits.txt", nullptr), "");
    EXPECT_EQ(problem_of("missing.txt", nullptr), "") << "left to the loader's own message";

    // The loader itself refuses it before asking for the memory to read it.
    allocations = 0;
    set_script_allocator(counting_allocator);
    std::string message;
    try {
        load_level("big.txt");
    } catch (const ProgramExit &e) {
        message = e.what();
    }
    set_script_allocator(nullptr);
    unload_level();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(message, "Level file 'big.txt' has " + bytes + " bytes, more than the " + limit +
                           " a level file may have!");
}

// The whole program: a demo recorded with an absolute -warp stops at once
// with status 1, and the file it names is never shown.
TEST(OutsideWarp, TheGameRefusesADemoWhoseWarpLeavesThePack) {
    if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    ScratchDir dir;
    write_file(dir.file("secret.txt"), "first line of a private file\n");
    DemoBuilder demo;
    demo.idle(10);
    write_file(dir.file("run.dem"), demo_v2_bytes(demo, 0, 0, dir.file("secret.txt"), ""));
    GameRun run = run_game_in(dir.path, "-timedemo run.dem", "");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Demo file 'run.dem' gives -warp '" + dir.file("secret.txt") +
                              "', which is no level path inside the pack!\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("private"), std::string::npos) << run.output;
}

} // namespace
