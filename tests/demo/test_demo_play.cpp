// The demo's levels played by the real program: each level, with each hero
// in turn, survives a long scripted brawl (a timedemo straight into the
// level) and the program ends normally. Content that makes the engine stop,
// such as a model lacking an animation its behaviour starts, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/controls.h"
#include "support/brawl_builder.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace {

struct PlayCase {
    const char *level;
    const char *hero;
    uint16_t forward;
};

void PrintTo(const PlayCase &c, std::ostream *out) {
    *out << c.level << " with " << c.hero;
}

std::string shell_quote(const std::string &s) {
    return "'" + s + "'";
}

class DemoPlay : public ::testing::TestWithParam<PlayCase> {};

TEST_P(DemoPlay, ScriptedBrawlRunsToTheEndOfTheDemo) {
    const PlayCase &c = GetParam();
    const char *game = std::getenv("SCRAPWICK_GAME");
    const char *build = std::getenv("SCRAPWICK_BUILD_DIR");
    ASSERT_TRUE(game && build)
        << "SCRAPWICK_GAME and SCRAPWICK_BUILD_DIR are set by the test harness";
    ScratchDir scratch;      // no disk overrides, and settings.sav lands here
    const int frames = 6000; // 96 seconds of play at 16 ms a frame
    DemoBuilder demo;
    demo.ms_per_frame = 16;
    add_brawl(demo, frames, c.forward);
    demo.write(scratch.file("brawl.dem"));
    std::string command =
        shell_quote(game) + " -pak " + shell_quote(std::string(build) + "/pmx.pak") + " -warp " +
        c.level + " -hero " + c.hero + " -timedemo brawl.dem -statdump stats.txt > out.txt 2>&1";
    int status = std::system(command.c_str());
    std::string out = read_file(scratch.file("out.txt"));
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    std::string stats = read_file(scratch.file("stats.txt"));
    log_stats(std::string(c.level) + " " + c.hero, stats);
    EXPECT_NE(stats.find("exit frames=" + std::to_string(frames) + " "), std::string::npos)
        << stats;
    // The brawler lands hits: points are scored in every level (the best
    // score of any statistics line counts, as a lost last life zeroes it).
    int best = 0;
    std::istringstream words(stats);
    for (std::string word; words >> word;)
        if (word.rfind("p1_score=", 0) == 0) best = std::max(best, std::atoi(word.c_str() + 9));
    EXPECT_GT(best, 0) << stats;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, DemoPlay,
    ::testing::Values(PlayCase{"data/levels/street.txt", "Rex", CONTROL_RIGHT},
                      PlayCase{"data/levels/harbour.txt", "Mira", CONTROL_LEFT},
                      PlayCase{"data/levels/lift.txt", "Tank", CONTROL_RIGHT},
                      PlayCase{"data/levels/palace.txt", "Rex", CONTROL_RIGHT},
                      PlayCase{"data/levels/palace_hard.txt", "Mira", CONTROL_RIGHT}),
    [](const ::testing::TestParamInfo<PlayCase> &info) {
        std::string name = info.param.level;
        name = name.substr(name.rfind('/') + 1);
        return name.substr(0, name.find('.')) + "_" + info.param.hero;
    });

} // namespace
