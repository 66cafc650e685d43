// The sync test of a played demo: every level frame played a second time
// from the state some frames back reaches the same state (the golden runs
// check that on every demo of tests/golden); a piece of state left out of
// the restore is found at once, named, and stops the run; the option's
// depth and its need of a played demo are checked before start-up.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "platform/controls.h"
#include "support/brawl_builder.h"
#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace {

struct SyncTest : ::testing::Test {
    void SetUp() override {
        if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    }
    void TearDown() override { unsetenv("SCRAPWICK_SYNCTEST_LEAVE_OUT"); }
};

const char *const STREET = "-warp data/levels/street.txt -hero Rex";

GameRun play(const std::string &args) {
    ScratchDir dir;
    DemoBuilder demo;
    demo.idle(50);
    add_fight(demo, 20);
    demo.write(dir.file("fight.dem"));
    return run_game_in(dir.path, "-timedemo fight.dem " + args);
}

// Each of these pieces changes within a few frames of a fight; a restore
// without it plays the frame again from a state the first run never had.
TEST_F(SyncTest, APieceLeftOutOfTheRestoreIsFoundAndNamed) {
    GameRun whole = play(std::string(STREET) + " -synctest 3");
    ASSERT_EQ(whole.status, 0) << whole.output;
    const char *const pieces[] = {"random_seed", "tick_count", "level_run",  "player_slots",
                                  "entity_pool", "neon_phase", "spawn_index"};
    for (const char *piece : pieces) {
        SCOPED_TRACE(piece);
        setenv("SCRAPWICK_SYNCTEST_LEAVE_OUT", piece, 1);
        GameRun run = play(std::string(STREET) + " -synctest 3");
        EXPECT_EQ(run.status, 1) << run.output;
        size_t at = run.output.find("Sync test: demo frame ");
        ASSERT_NE(at, std::string::npos) << run.output;
        EXPECT_NE(run.output.find(" frames back differs in ", at), std::string::npos)
            << run.output.substr(at, 200);
        // The run stops there, through the shutdown: fewer frames than the whole.
        EXPECT_LT(stat_number(run.stat_lines().back(), "frames"),
                  stat_number(whole.stat_lines().back(), "frames"));
    }
}

TEST(SyncTestOption, TheDepthAndAPlayedDemoAreCheckedBeforeStartUp) {
    if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    ScratchDir dir;
    DemoBuilder demo;
    demo.idle(10);
    demo.write(dir.file("idle.dem"));
    const struct {
        const char *args;
        const char *message;
    } cases[] = {
        {"-timedemo idle.dem -synctest 0",
         "-synctest: the depth must be a number of frames from 1 to 8!"},
        {"-timedemo idle.dem -synctest 9",
         "-synctest: the depth must be a number of frames from 1 to 8!"},
        {"-timedemo idle.dem -synctest two",
         "-synctest: the depth must be a number of frames from 1 to 8!"},
        {"-synctest 2", "-synctest checks a played demo (-playdemo or -timedemo)!"},
        {"-record new.dem -synctest 2", "-synctest checks a played demo (-playdemo or -timedemo)!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        GameRun run = run_game_in(dir.path, c.args, "");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Initializing SDL"), std::string::npos) << run.output;
    }
}

} // namespace
