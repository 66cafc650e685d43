// The start-up note for timing from outside: with SCRAPWICK_FIRST_FRAME_CLOCK
// in the environment the game writes one line to standard error once the
// game loop's first frame has been presented, with the monotonic clock of
// that moment; without it, nothing.
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace {

double monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct NotedRun {
    GameRun run;
    double before = 0.0, after = 0.0;
    std::vector<double> notes; // the clock of every note, in order
    size_t first_note_at = std::string::npos;
};

// A time demo of a few frames, with or without the variable set.
NotedRun run_noted(bool with_variable) {
    ScratchDir dir;
    DemoBuilder demo;
    demo.idle(5);
    demo.write(dir.file("few.dem"));
    if (with_variable) setenv("SCRAPWICK_FIRST_FRAME_CLOCK", "1", 1);
    NotedRun noted;
    noted.before = monotonic_seconds();
    noted.run = run_game_in(dir.path, "-timedemo few.dem", "");
    noted.after = monotonic_seconds();
    unsetenv("SCRAPWICK_FIRST_FRAME_CLOCK");
    static const std::regex NOTE("first frame: ([0-9]+\\.[0-9]{6}) s on the monotonic clock\n");
    const std::string &out = noted.run.output;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), NOTE); it != std::sregex_iterator();
         ++it) {
        if (noted.notes.empty()) noted.first_note_at = size_t(it->position());
        noted.notes.push_back(std::stod((*it)[1].str()));
    }
    return noted;
}

class FirstFrameNoteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("SCRAPWICK_GAME")) GTEST_SKIP() << "SCRAPWICK_GAME is not set";
        if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    }
};

TEST_F(FirstFrameNoteTest, OneNoteAfterTheWindowOpensWithTheClockOfThatMoment) {
    NotedRun noted = run_noted(true);
    ASSERT_EQ(noted.run.status, 0) << noted.run.output;
    ASSERT_EQ(noted.notes.size(), 1u) << noted.run.output;
    // Taken on the same clock as the readings around the run, between them.
    EXPECT_GT(noted.notes[0], noted.before - 1e-6);
    EXPECT_LT(noted.notes[0], noted.after + 1e-6);
    // After start-up has opened the display, before the program says goodbye.
    const std::string &out = noted.run.output;
    size_t video = out.find("Video mode...");
    size_t done = out.find("Done.");
    ASSERT_NE(video, std::string::npos) << out;
    ASSERT_NE(done, std::string::npos) << out;
    EXPECT_GT(noted.first_note_at, video) << out;
    EXPECT_LT(noted.first_note_at, done) << out;
}

TEST_F(FirstFrameNoteTest, NothingWithoutTheVariable) {
    NotedRun noted = run_noted(false);
    ASSERT_EQ(noted.run.status, 0) << noted.run.output;
    EXPECT_TRUE(noted.notes.empty()) << noted.run.output;
    EXPECT_EQ(noted.run.output.find("first frame"), std::string::npos) << noted.run.output;
}

} // namespace
