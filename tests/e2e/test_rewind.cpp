// The rewind of a played demo: stepping back to the start of an earlier
// second and playing on from there, or forward through a second at once,
// ends the run exactly where the run without steps ends (the same
// statistics), because the kept state and playback's place are the game as
// it was. The steps are scripted through SCRAPWICK_REWIND_STEPS, which lets a
// time demo take them too.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "support/brawl_builder.h"
#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace {

struct Rewind : ::testing::Test {
    void SetUp() override {
        if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    }
    void TearDown() override { unsetenv("SCRAPWICK_REWIND_STEPS"); }
};

GameRun fight(const char *steps) {
    if (steps)
        setenv("SCRAPWICK_REWIND_STEPS", steps, 1);
    else
        unsetenv("SCRAPWICK_REWIND_STEPS");
    ScratchDir dir;
    DemoBuilder demo;
    demo.idle(50);
    add_fight(demo, 30);
    demo.idle(100);
    demo.write(dir.file("fight.dem"));
    return run_game_in(dir.path, "-timedemo fight.dem -warp data/levels/street.txt -hero Rex");
}

int count_of(const std::string &text, const std::string &part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count += 1;
    return count;
}

TEST_F(Rewind, SteppingBackOrForwardEndsWhereThePlainRunEnds) {
    GameRun plain = fight(nullptr);
    ASSERT_EQ(plain.status, 0) << plain.output;
    const struct {
        const char *steps;
        int backs_taken; // "back to" lines
    } cases[] = {
        {"300:-1", 1},               // to level frame 240
        {"300:-1,500:-1,501:-1", 3}, // twice from the same second, and on
        {"700:1,1000:-1", 1},        // a second at once, then back
        {"10:-1", 0},                // no earlier second kept yet: nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.steps);
        GameRun run = fight(c.steps);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.stats, plain.stats);
        EXPECT_EQ(count_of(run.output, "rewind: back to level frame "), c.backs_taken)
            << run.output;
    }
    // Back from frame 300 lands on the start of its second, 240.
    GameRun once = fight("300:-1");
    EXPECT_NE(once.output.find("rewind: back to level frame 240\n"), std::string::npos)
        << once.output;
}

} // namespace
