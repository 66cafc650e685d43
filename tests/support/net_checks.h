// What every whole network session must show, for the network tests: both
// programs ended normally with the same statistics and the same recording,
// that recording replays locally to those statistics, and both players were
// in the level.
#pragma once
#include <string>
#include <vector>

#include "support/net_session.h"

// The game and pack of the test harness (SCRAPWICK_GAME and the build's
// demo pack); empty fields when the build has none. Unpaced: a test that
// needs the display's pace says so.
NetGame harness_game();
// The "level ..." lines of a statistics file.
std::vector<std::string> stat_level_lines(const std::string &stats);
// Adds a failure for each check the session misses.
// `fight_seconds` as the scripts were made with.
void expect_whole_session(const NetSessionRun &run, const NetGame &game, const NetScripts &scripts,
                          int fight_seconds = 60);
// Plays `recording` as a time demo in a fresh directory: its statistics.
std::string replay_statistics(const NetGame &game, const std::string &recording,
                              std::string *output = nullptr);
