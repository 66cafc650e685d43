// A demo recorded with -warp and -hero, played by the real game on the demo
// pack without them on the command line: the header the recorder writes
// brings the level and the hero back, and the run is the one played with
// the options given by hand. A pack that is not the recorded one, and a
// command line that names another hero, are played as asked with a warning.
// The same game also says on standard error how many files beside the pack
// hide its entries, and its standard output stays as it was.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/controls.h"
#include "resource/pak.h"
#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace {

const char *const LIFT = "data/levels/lift.txt";

// Ten seconds of walking up and punching in the lift, then the pause menu's
// "End game": the level ends with its statistics line, the title follows.
DemoBuilder lift_fight() {
    DemoBuilder demo;
    demo.idle(100);
    for (int round = 0; round < 10; ++round) {
        demo.hold(CONTROL_RIGHT | CONTROL_UP, 20);
        demo.taps(CONTROL_ATTACK, 4, 5);
        demo.hold(CONTROL_LEFT, 6).tap(CONTROL_JUMP, 4);
    }
    demo.tap(CONTROL_START, 10).tap(CONTROL_DOWN, 10).tap(CONTROL_ATTACK, 10);
    demo.idle(200);
    return demo;
}

std::string level_line(const GameRun &run) {
    for (const std::string &line : run.stat_lines())
        if (line.rfind("level ", 0) == 0) return line;
    return "";
}

struct WarpedDemo : ::testing::Test {
    void SetUp() override {
        if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    }
};

TEST_F(WarpedDemo, ARecordedWarpAndHeroPlayWithoutTheOptionsOnTheCommandLine) {
    const std::string pack = read_file(demo_pack_path());
    ASSERT_FALSE(pack.empty());
    const uint64_t pack_hash = fnv1a_64(pack);
    const DemoBuilder demo = lift_fight();

    // The real recorder's header: stopped by SIGTERM whenever it is, the file
    // starts with it.
    ScratchDir recorder;
    CommandResult recording =
        run_command("cd '" + recorder.path + "' && timeout --preserve-status -s TERM 3 '" +
                    std::getenv("SCRAPWICK_GAME") + "' -pak '" + demo_pack_path() +
                    "' -record r.dem -warp " + LIFT + " -hero mira </dev/null >/dev/null 2>&1");
    EXPECT_EQ(recording.status, 143) << "ended through the shutdown by the signal";
    const std::string header = demo_v2_bytes(DemoBuilder{}, pack_hash, pack.size(), LIFT, "mira");
    const std::string recorded = read_file(recorder.file("r.dem"));
    ASSERT_GE(recorded.size(), header.size());
    ASSERT_EQ(recorded.substr(0, header.size()), header)
        << "SWDEMO2, the pack's FNV-1a hash and size, the warp path and the hero";

    // The same input behind that header, and as a file of the first version
    // with the options on the command line.
    ScratchDir by_hand, from_header, warp_only, other_pack;
    demo.write(by_hand.file("w.dem"));
    write_file(from_header.file("w.dem"), header + demo.bytes().substr(8));
    write_file(warp_only.file("w.dem"), demo_v2_bytes(demo, pack_hash, pack.size(), LIFT, ""));
    write_file(other_pack.file("w.dem"),
               demo_v2_bytes(demo, pack_hash ^ 0x10, pack.size(), LIFT, "mira"));

    GameRun given =
        run_game_in(by_hand.path, "-timedemo w.dem -warp data/levels/lift.txt -hero mira");
    GameRun replayed = run_game_in(from_header.path, "-timedemo w.dem");
    ASSERT_EQ(given.status, 0) << given.output;
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    const std::string level = level_line(given);
    EXPECT_EQ(level.rfind("level data/levels/lift.txt ", 0), 0u) << given.stats;
    EXPECT_EQ(replayed.stats, given.stats) << "the recorded warp and hero, as if given";
    EXPECT_EQ(replayed.output.find("Warning"), std::string::npos) << replayed.output;

    // Without a recorded hero the first selectable one plays: another run,
    // so the hero above was the recorded one.
    GameRun default_hero = run_game_in(warp_only.path, "-timedemo w.dem");
    ASSERT_EQ(default_hero.status, 0) << default_hero.output;
    const std::string default_level = level_line(default_hero);
    EXPECT_EQ(default_level.rfind("level data/levels/lift.txt ", 0), 0u) << default_hero.stats;
    EXPECT_NE(stat_field(default_level, "world"), stat_field(level, "world"));

    // Another pack (here: another hash) and another hero on the command line:
    // played as asked, each said once on standard error.
    GameRun asked = run_game_in(other_pack.path, "-timedemo w.dem -hero rex");
    ASSERT_EQ(asked.status, 0) << asked.output;
    EXPECT_NE(asked.output.find("Warning: demo file 'w.dem' was recorded with another pack ("),
              std::string::npos)
        << asked.output;
    EXPECT_NE(asked.output.find("Warning: demo file 'w.dem' was recorded with -hero mira; the "
                                "command line's -hero rex is played instead.\n"),
              std::string::npos)
        << asked.output;
    EXPECT_EQ(stat_field(level_line(asked), "world"), stat_field(default_level, "world"))
        << "Rex, the first selectable hero, played the recorded level";
}

// What a run prints on standard output is the same with files beside the
// pack; standard error says how many there are.
TEST_F(WarpedDemo, FilesBesideThePackAreCountedOnStandardErrorOnly) {
    auto run = [](const std::string &dir) {
        std::string command = "cd '" + dir + "' && '" + std::getenv("SCRAPWICK_GAME") + "' -pak '" +
                              demo_pack_path() + "' -playdemo none.dem </dev/null 2>err.txt";
        CommandResult result = run_command(command);
        return std::vector<std::string>{std::to_string(result.status), result.output,
                                        read_file(dir + "/err.txt")};
    };
    ScratchDir plain, modded;
    for (ScratchDir *dir : {&plain, &modded})
        write_file(dir->file("none.dem"), DemoBuilder{}.bytes()); // ends at the first frame
    // Two of the pack's own files, unchanged, and one the pack does not hold.
    mkdir(modded.file("data").c_str(), 0755);
    mkdir(modded.file("data/sounds").c_str(), 0755);
    for (const char *path : {"data/sounds/beep.wav", "data/models.txt"}) {
        int h = pak_open(path, demo_pack_path().c_str());
        ASSERT_GE(h, 0) << path;
        std::string bytes;
        char buffer[4096];
        for (int got; (got = pak_read(h, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, size_t(got));
        pak_close(h);
        write_file(modded.file(path), bytes);
    }
    write_file(modded.file("data/sounds/mine.wav"), "not in the pack");

    std::vector<std::string> without = run(plain.path), with = run(modded.path);
    EXPECT_EQ(without[0], "0");
    EXPECT_EQ(with[0], "0");
    EXPECT_NE(without[1].find("Loading models...\n"), std::string::npos) << without[1];
    EXPECT_EQ(with[1], without[1]) << "standard output, byte for byte";
    EXPECT_EQ(without[2], "");
    EXPECT_EQ(with[2], "Note: 2 files in the working directory override entries of the pack '" +
                           demo_pack_path() + "' (scrapwick-tool overrides --pak '" +
                           demo_pack_path() + "' names them).\n");
}

} // namespace
