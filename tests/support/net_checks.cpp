/*
 * Judges a finished network session by comparing what its two programs left behind, then plays the
 * host's recording once more as a time demo. expect_whole_session goes from exits and output to
 * statistics and then recordings, and stops early where a later stage would have nothing to work
 * on. The recording is decoded to compare the held controls with the scripts, and finally goes to
 * replay_statistics, whose result must equal the host's statistics.
 */
#include "support/net_checks.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

#include "support/game_run.h"
#include "support/test_support.h"

NetGame harness_game() {
    // getenv gives null when the variable is unset, and a std::string must not be built from null,
    // so that case becomes an empty program name.
    const char *program = std::getenv("SCRAPWICK_GAME");
    NetGame game{program ? program : "", demo_pack_path()};
    game.unpaced = true;
    return game;
}

std::vector<std::string> stat_level_lines(const std::string &stats) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < stats.size()) {
        size_t end = stats.find('\n', at);
        // A last line without a line feed ends with the text; at then becomes size + 1, which ends
        // the loop.
        if (end == std::string::npos) end = stats.size();
        std::string line = stats.substr(at, end - at);
        if (line.rfind("level ", 0) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::string replay_statistics(const NetGame &game, const std::string &recording,
                              std::string *output) {
    ScratchDir dir;
    // The command line names the recording without a directory, so it is written where the program
    // will run.
    write_file(dir.file("session.dem"), recording);
    GameRun run = run_game_in(dir.path, "-timedemo session.dem");
    if (output) *output = run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    (void)game;
    return run.stats;
}

void expect_whole_session(const NetSessionRun &run, const NetGame &game, const NetScripts &scripts,
                          int fight_seconds) {
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.host_exited) << "the host was killed at the deadline\n" << run.host_output;
    EXPECT_TRUE(run.guest_exited) << "the guest was killed at the deadline\n" << run.guest_output;
    EXPECT_EQ(run.host_status, 0) << run.host_output;
    EXPECT_EQ(run.guest_status, 0) << run.guest_output;
    for (const std::string *output : {&run.host_output, &run.guest_output}) {
        EXPECT_EQ(output->find("out of step"), std::string::npos) << *output;
        EXPECT_EQ(output->find("No word"), std::string::npos) << *output;
        EXPECT_EQ(output->find("other player left"), std::string::npos) << *output;
        EXPECT_TRUE(network_line(*output).found) << *output;
    }
    EXPECT_NE(run.host_output.find("Player 2 joined from"), std::string::npos) << run.host_output;
    EXPECT_NE(run.guest_output.find("Joined the game at"), std::string::npos) << run.guest_output;

    // Both sides simulated the same game.
    ASSERT_FALSE(run.host_stats.empty()) << run.host_output;
    EXPECT_EQ(run.host_stats, run.guest_stats);
    std::vector<std::string> levels = stat_level_lines(run.host_stats);
    ASSERT_EQ(levels.size(), 1u) << run.host_stats;
    const std::string &level = levels[0];
    EXPECT_EQ(level.rfind("level data/levels/street_easy.txt ", 0), 0u) << level;
    // With the default 60 seconds this asks for at least (60 - 5) * 200 = 11000 ticks, which
    // leaves five seconds of slack.
    EXPECT_GE(stat_number(level, "ticks"), (fight_seconds - 5) * 200) << "the fight: " << level;
    // Both players stood in the level at its end.
    EXPECT_GT(stat_number(level, "p1_health"), 0) << level;
    EXPECT_GT(stat_number(level, "p2_health"), 0) << "player 2 joined from the guest: " << level;

    // Both recorded the same session, and it replays to the same game.
    ASSERT_GT(run.host_record.size(), 28u);
    // Compared inside EXPECT_TRUE so that a mismatch reports the two sizes instead of printing
    // both binary strings.
    EXPECT_TRUE(run.host_record == run.guest_record)
        << "recordings of " << run.host_record.size() << " and " << run.guest_record.size()
        << " bytes differ";
    // Each player's column holds what that side's script held, every
    // combination of it (the input delay shifts it in time, nothing more).
    std::vector<DemoFrame> recorded;
    ASSERT_TRUE(read_demo(run.host_record, &recorded));
    for (int player = 0; player < 2; ++player) {
        const DemoBuilder &script = player == 0 ? scripts.host : scripts.guest;
        // Sets drop order and repeats, so held bits 0, 0, 8, 0 and 0, 8, 8 both give {0, 8}; a
        // combination missing from the recording, or one the script never held, still fails.
        std::set<uint16_t> held, played;
        for (const DemoFrame &frame : script.frames)
            held.insert(frame.held[player]);
        for (const DemoFrame &frame : recorded)
            played.insert(frame.held[player]);
        EXPECT_EQ(played, held) << "player " << player + 1;
    }
    std::string replay_output;
    std::string replayed = replay_statistics(game, run.host_record, &replay_output);
    EXPECT_EQ(replayed, run.host_stats) << replay_output;
}
