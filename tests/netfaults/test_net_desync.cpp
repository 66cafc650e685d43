// Two programs whose games differ although their packs are the same: the
// guest has a level file of its own in its working directory, which the
// pack lookup reads instead of the pack's entry. The world check of the
// next second catches it on both sides; each writes the session's demo
// and plays on alone to the end of its script.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "support/game_run.h"
#include "support/net_checks.h"
#include "support/net_session.h"
#include "support/test_support.h"

namespace {

TEST(NetDesync, AnOverrideOnOneSideIsCaughtByBothAndBothWriteTheSessionsDemo) {
    NetGame game = harness_game();
    const char *tool = std::getenv("SCRAPWICK_TOOL");
    if (game.pack.empty() || game.program.empty() || !tool)
        GTEST_SKIP() << "no game program, tool or demo pack in the build directory";
    NetScripts scripts = two_player_scripts(15);
    ScratchDir host_dir, guest_dir, pack_dir;
    ASSERT_EQ(run_command(std::string(tool) + " extract '" + game.pack + "' '" + pack_dir.path +
                          "' 2>&1")
                  .status,
              0);
    // The guest's first level: its first enemy enters a little further in.
    const std::string level_path = "data/levels/street_easy.txt";
    std::string level = read_file(pack_dir.file(level_path));
    size_t coords = level.find("\ncoords ");
    ASSERT_NE(coords, std::string::npos);
    size_t x = coords + 8;
    size_t x_end = level.find(' ', x);
    int moved = std::atoi(level.substr(x, x_end - x).c_str()) - 12;
    level.replace(x, x_end - x, std::to_string(moved));
    ASSERT_EQ(run_command("mkdir -p '" + guest_dir.path + "/data/levels'").status, 0);
    write_file(guest_dir.file(level_path), level);

    NetSide host{host_dir.path}, guest{guest_dir.path};
    NetSessionRun run = run_net_session(game, scripts, host, guest, nullptr, 240);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.host_exited && run.guest_exited) << run.host_output << run.guest_output;
    // Neither hangs or fails: both play their scripts out alone.
    EXPECT_EQ(run.host_status, 0) << run.host_output;
    EXPECT_EQ(run.guest_status, 0) << run.guest_output;
    for (const std::string *output : {&run.host_output, &run.guest_output}) {
        EXPECT_NE(output->find("went out of step at frame"), std::string::npos) << *output;
        EXPECT_NE(output->find("playing on alone"), std::string::npos) << *output;
    }
    EXPECT_NE(run.host_output.find("session's demo is in 'desync-host.dem'"),
              std::string::npos)
        << run.host_output;
    // Both name the same frame.
    auto frame_of = [](const std::string &output) {
        size_t at = output.find("out of step at frame ");
        return at == std::string::npos ? std::string() : output.substr(at + 21, 8);
    };
    EXPECT_EQ(frame_of(run.host_output), frame_of(run.guest_output));

    // The two demos hold the same records (both sides played one stream)
    // up to the frame where the games parted, and each plays back whole.
    std::string host_demo = read_file(host_dir.file("desync-host.dem"));
    std::string guest_demo = read_file(guest_dir.file("desync-guest.dem"));
    ASSERT_GT(host_demo.size(), 28u);
    EXPECT_EQ(host_demo, guest_demo);
    EXPECT_EQ(host_demo.compare(0, 8, std::string("SWDEMO2\0", 8)), 0);
    const std::string records = std::to_string((host_demo.size() - 28) / 6);
    EXPECT_EQ(std::to_string(std::atoi(frame_of(run.host_output).c_str())), records)
        << "the demo ends at the frame the check failed at";
    for (const ScratchDir *dir : {&host_dir, &guest_dir}) {
        std::string name = dir == &host_dir ? "desync-host.dem" : "desync-guest.dem";
        GameRun replay = run_game_in(dir->path, "-timedemo " + name);
        EXPECT_EQ(replay.status, 0) << replay.output;
        ASSERT_FALSE(replay.stat_lines().empty());
        EXPECT_EQ(replay.stat_lines().back().rfind("exit frames=" + records + " ", 0), 0u)
            << replay.stat_lines().back();
    }
}

} // namespace
