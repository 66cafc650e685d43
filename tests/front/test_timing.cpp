/*
 * Drives the game's tick timing with a scripted clock, so frame lengths are exact and no real time
 * has to pass. run_frames moves that clock, calls frame_update and reports how far tick_count
 * advanced, which the tests compare with 5 ms per tick. The clock, tick_count and level_run are
 * globals, so SetUp puts them back before each test. A separate test pins the random generator's
 * sequence.
 */
#include <gtest/gtest.h>
#include <vector>

#include "core/clock.h"
#include "core/random.h"
#include "front/frame.h"
#include "support/test_support.h"
#include "world/level_run.h"

namespace {

struct TimingTest : ::testing::Test {
    void SetUp() override {
        // The clock is scripted before timer_start so that timing begins at 1000, the base the
        // fade test counts from.
        use_scripted_clock(1000);
        timer_start();
        tick_count = 0;
        level_run.game_paused = false;
        level_run.level_complete = false;
        level_run.level_ended = false;
        level_run.time_over = false;
        level_run.level_timer = LEVEL_TIME;
    }
    void TearDown() override { use_real_clock(); }

    // Runs frames of the given millisecond lengths; returns ticks per frame.
    std::vector<uint32_t> run_frames(const std::vector<uint32_t> &lengths, bool in_level = false) {
        std::vector<uint32_t> ticks;
        for (uint32_t ms : lengths) {
            // The clock moves first, so frame_update sees this frame's whole length.
            scripted_ms += ms;
            uint32_t before = tick_count;
            frame_update(in_level ? FRAME_IN_LEVEL : FRAME_SCREEN);
            ticks.push_back(tick_count - before);
        }
        return ticks;
    }
};

// At 5 ms a tick, 17 ms gives 3 ticks and leaves 2 ms; 16 + 2 gives 3 and leaves 3; 17 + 3 gives
// 4. The 2000 ms frame would be 400 ticks but is held to 100.
TEST_F(TimingTest, TicksPerFrameAtCommonFrameRates) {
    struct Case {
        const char *name;
        std::vector<uint32_t> frame_ms;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"50 fps", {20, 20, 20, 20}, {4, 4, 4, 4}},
        {"100 fps", {10, 10, 10}, {2, 2, 2}},
        // 60 fps alternates 16 and 17 ms; the remainder carries over.
        {"60 fps", {17, 16, 17, 17, 16, 17}, {3, 3, 4, 3, 3, 4}},
        {"2 second frame", {2000}, {100}},
    };
    for (const Case &c : cases) {
        SetUp();
        EXPECT_EQ(run_frames(c.frame_ms), c.expected) << c.name;
    }
}

TEST_F(TimingTest, SixtyHertzAveragesTwoHundredTicksPerSecond) {
    std::vector<uint32_t> frames;
    for (int i = 0; i < 60; ++i) frames.push_back(i % 3 == 2 ? 16 : 17);
    run_frames(frames);
    EXPECT_EQ(tick_count, 200u); // 1000 ms in 60 frames
}

TEST_F(TimingTest, PauseDiscardsElapsedTime) {
    run_frames({20});
    level_run.game_paused = true;
    EXPECT_EQ(run_frames({20, 500}), (std::vector<uint32_t>{0, 0}));
    level_run.game_paused = false;
    // The 520 paused milliseconds must not come back as ticks.
    EXPECT_EQ(run_frames({20}), (std::vector<uint32_t>{4}));
}

TEST_F(TimingTest, LevelCompleteHalvesTheRateOnlyInALevel) {
    level_run.level_complete = true;
    EXPECT_EQ(run_frames({20}, true), (std::vector<uint32_t>{2}));
    EXPECT_EQ(run_frames({20}, false), (std::vector<uint32_t>{4}));
}

TEST_F(TimingTest, FadeRateKeepsItsRemainder) {
    // Rate 24: step 41 ms, 16 ms added for the part of a second it loses.
    scripted_ms += 25;
    EXPECT_EQ(ticks_elapsed(24), 1u);
    EXPECT_EQ(frame_clock, 1000u + 41u);
    scripted_ms += 0;
    // The clock reads 1025 while frame_clock is already 1041; this must give 0, not a huge
    // unsigned difference.
    EXPECT_EQ(ticks_elapsed(24), 0u);
}

TEST_F(TimingTest, LevelTimerCountsDownAndTimeOverRestartsIt) {
    level_run.level_timer = 3;
    run_frames({20}, true); // 4 ticks: 3, 2, 1 -> 0, then the rule
    EXPECT_TRUE(level_run.level_ended); // no player 1 entity
    EXPECT_TRUE(level_run.time_over);
    EXPECT_EQ(level_run.level_timer, LEVEL_TIME);
}

TEST_F(TimingTest, LevelTimerDoesNotRunOutsideALevel) {
    level_run.level_timer = 3;
    // These 4 ticks would run out a timer of 3 if it counted here.
    run_frames({20}, false);
    EXPECT_EQ(level_run.level_timer, 3);
    EXPECT_FALSE(level_run.time_over);
}

TEST(Random, FirstValuesAndSeeds) {
    random_seed = 1234567890u;
    const uint32_t values[] = {390629927u, 68103417u, 889796784u};
    const uint32_t seeds[] = {2317836195u, 754553504u, 951082585u};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(random_next(), values[i]) << i;
        // Checked after the call, so seeds[i] is the state random_next leaves behind, not its
        // return value.
        EXPECT_EQ(random_seed, seeds[i]) << i;
    }
}

} // namespace
