/*
 * Runs the game through a shell, collects its output, exit status and statistics file, and picks
 * values out of that text. The environment variables decide what happens: without a game path a
 * run returns its defaults, and without a log path nothing is logged. The large-text picture is
 * drawn inside the test process instead, so it borrows the engine's global pack path and sprite
 * queue for a moment.
 */
#include "support/game_run.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "support/test_support.h"

#include <cstring>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "gfx/font.h"
#include "gfx/screen.h"
#include "gfx/sprite_queue.h"

std::vector<std::string> text_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // Empty lines are kept but a final line end adds none: "a\n\nb\n" gives "a", "" and "b", and
    // an empty text gives no lines.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> GameRun::stat_lines() const {
    return text_lines(stats);
}

std::string demo_pack_path() {
    const char *build = std::getenv("SCRAPWICK_BUILD_DIR");
    if (!build) return "";
    std::string pack = std::string(build) + "/pmx.pak";
    if (FILE *f = std::fopen(pack.c_str(), "rb")) {
        std::fclose(f);
        return pack;
    }
    return "";
}

void log_stats(const std::string &args, const std::string &stats) {
    const char *log = std::getenv("SCRAPWICK_STATS_LOG");
    if (!log || !*log) return;
    // Null when no test is running, hence the "?" names below.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    FILE *f = std::fopen(log, "ab");
    if (!f) return;
    std::fprintf(f, "== %s.%s %s\n%s", test ? test->test_suite_name() : "?",
                 test ? test->name() : "?", args.c_str(), stats.c_str());
    if (!stats.empty() && stats.back() != '\n') std::fputc('\n', f);
    std::fclose(f);
}

GameRun run_game_in(const std::string &dir, const std::string &args, const std::string &stats) {
    GameRun run;
    const char *game = std::getenv("SCRAPWICK_GAME");
    if (!game) return run;
    // The shell changes directory first, so `dir` must be absolute: a relative one would be
    // resolved a second time for -statdump. `args` goes in unquoted, so the shell splits it into
    // options.
    std::string command = "cd '" + dir + "' && '" + game + "' -pak '" + demo_pack_path() + "' ";
    if (!stats.empty()) command += "-statdump '" + dir + "/" + stats + "' ";
    command += args + " </dev/null 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    // Read to the end before pclose, since a child blocked on a full pipe would never exit.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!stats.empty()) {
        if (FILE *f = std::fopen((dir + "/" + stats).c_str(), "rb")) {
            std::fclose(f);
            run.stats = read_file(dir + "/" + stats);
        }
        log_stats(args, run.stats);
    }
    return run;
}

TimedemoLine find_timedemo_line(const std::string &output) {
    TimedemoLine line;
    size_t at = output.find("timedemo: ");
    if (at == std::string::npos) return line;
    unsigned frames = 0, ticks = 0;
    double seconds = 0, fps = 0;
    // All four numbers must parse; a line cut short leaves found false and the fields zero.
    if (std::sscanf(output.c_str() + at, "timedemo: %u frames, %u ticks, %lf seconds, %lf fps",
                    &frames, &ticks, &seconds, &fps) == 4) {
        line.found = true;
        line.frames = frames;
        line.ticks = ticks;
        line.seconds = seconds;
        line.fps = fps;
    }
    return line;
}

std::string stat_field(const std::string &line, const std::string &key) {
    // The leading space stops "hp" from matching inside "maxhp=9", and also means a key at the
    // very start of the line is not found.
    std::string needle = " " + key + "=";
    size_t at = line.find(needle);
    if (at == std::string::npos) return "";
    at += needle.size();
    size_t end = line.find(' ', at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

long long stat_number(const std::string &line, const std::string &key) {
    std::string value = stat_field(line, key);
    // -1 stands for an absent or empty value, so a stored -1 looks the same; text that is not a
    // number gives 0.
    return value.empty() ? -1 : std::atoll(value.c_str());
}

std::vector<uint8_t> large_text_picture(int32_t x, int32_t y, const std::string &text) {
    // pack_path is global to the engine, so it is saved whole and put back whether or not the font
    // loads.
    char saved[sizeof pack_path];
    std::memcpy(saved, pack_path, sizeof saved);
    std::snprintf(pack_path, sizeof pack_path, "%s", demo_pack_path().c_str());
    std::vector<uint8_t> pixels;
    if (font_load(3, "data/sprites/font4")) { // font 3 is the fourth file
        Screen *screen = screen_alloc(320, 240);
        screen_clear(screen);
        // Requests queued earlier would otherwise be drawn into the picture.
        clear_sprite_queue();
        // Passed through "%s" so that a percent sign in `text` is printed, not read as a format.
        font_print(x, y, 3, "%s", text.c_str());
        draw_sprite_queue(screen);
        clear_sprite_queue();
        pixels.assign(screen->pixels, screen->pixels + 320 * 240);
        screen_free(screen);
        font_free(3);
    }
    std::memcpy(pack_path, saved, sizeof saved);
    return pixels;
}
