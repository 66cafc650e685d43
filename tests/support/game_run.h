// Runs the real game program (SCRAPWICK_GAME) on the demo pack the build
// made (SCRAPWICK_BUILD_DIR/pmx.pak) in a directory of its own, for the
// end-to-end tests, and takes apart what it prints and writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The lines of a text, without their line ends (a last line without one
// counts too).
std::vector<std::string> text_lines(const std::string &text);

struct GameRun {
    int status = -1;    // exit status; -1: did not run or was killed
    std::string output; // standard output and error
    std::string stats;  // the -statdump file, when the run wrote one
    std::vector<std::string> stat_lines() const;
};

// The demo pack's path ("" when the build made none).
std::string demo_pack_path();
// A black 320x240 frame with `text` printed at x, y in font 3 (the large
// font, "data/sprites/font4") of the demo pack, drawn by the engine's own font
// code: what the stage-complete and game-over screens show. Empty when the
// font cannot be loaded.
std::vector<uint8_t> large_text_picture(int32_t x, int32_t y, const std::string &text);
// Runs `game -pak PACK ARGS` with `dir` as working directory; when `stats`
// is not empty the run gets -statdump DIR/STATS and `stats` is read back.
GameRun run_game_in(const std::string &dir, const std::string &args,
                    const std::string &stats = "stats.txt");

// With SCRAPWICK_STATS_LOG set, appends a run's statistics to that file
// under the current test's name and `label` (the run's options), so that the
// log of one build can be compared with another's: the runs are
// deterministic. run_game_in logs every run it makes.
void log_stats(const std::string &label, const std::string &stats);

struct TimedemoLine {
    bool found = false;
    uint32_t frames = 0, ticks = 0;
    double seconds = 0.0, fps = 0.0;
};
// The "timedemo: F frames, T ticks, S seconds, R fps" line of an output.
TimedemoLine find_timedemo_line(const std::string &output);

// The value of `key=` in a statistics line ("" when absent).
std::string stat_field(const std::string &line, const std::string &key);
long long stat_number(const std::string &line, const std::string &key);
