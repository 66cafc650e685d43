/*
 * Checks the command line, the output screen sizes and the ways the program ends, first by direct
 * calls and then on the built game. Parser tests pass Args to parse_command_line and capture
 * standard output; run_game starts the game as a command and hands back its exit status and text.
 * Tests that run the game or the shutdown create a ScratchDir first and then use bare file names,
 * so they depend on it being the current directory.
 */
#include <cstdlib>
#include <unistd.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "gfx/screen.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "support/test_support.h"

namespace {

struct Args {
    std::vector<std::string> words;
    std::vector<char *> pointers;
    explicit Args(std::vector<std::string> w) : words(std::move(w)) {
        // Must come before the loop below: inserting moves the strings, and pointers already taken
        // would no longer match them.
        words.insert(words.begin(), "scrapwick");
        for (auto &s : words) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
    char **argv() { return pointers.data(); }
};

// The parser only reads numbers; it does not judge them. "abc" gives 0, "12x" stops at the x and
// gives 12, 99999999999 is clamped to INT32_MAX, and -5 after -res is a height, not an option. 642
// stays 642, as rounding is left to screen_alloc. A repeated option overwrites the earlier one.
TEST(CommandLine, Options) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char *pack;
        bool has_res;
        int32_t width, height;
    } cases[] = {
        {{}, true, nullptr, false, 0, 0},
        {{"-PAK", "other.pak"}, true, "other.pak", false, 0, 0},
        {{"-pak"}, false, nullptr, false, 0, 0},
        {{"-res", "640"}, false, nullptr, false, 0, 0},
        {{"-res", "642", "480"}, true, nullptr, true, 642, 480},
        {{"-Res", "abc", "12x"}, true, nullptr, true, 0, 12},
        {{"-pak", "a.pak", "-pak", "b.pak", "-res", "1", "2", "-res", "800", "600"},
         true, "b.pak", true, 800, 600},
        {{"-fast"}, false, nullptr, false, 0, 0},
        {{"-res", "99999999999", "-5"}, true, nullptr, true, INT32_MAX, -5},
    };
    for (Case &c : cases) {
        Args a(c.args);
        CommandLine line;
        testing::internal::CaptureStdout();
        bool ok = parse_command_line(a.argc(), a.argv(), &line);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, c.ok) << a.words.size();
        if (!ok) {
            EXPECT_NE(out.find("not recognized or improperly used"), std::string::npos);
            continue;
        }
        EXPECT_EQ(out, "");
        if (c.pack) {
            EXPECT_STREQ(line.pack_path, c.pack);
        } else {
            EXPECT_EQ(line.pack_path, nullptr);
        }
        EXPECT_EQ(line.has_res, c.has_res);
        if (c.has_res) {
            EXPECT_EQ(line.res_width, c.width);
            EXPECT_EQ(line.res_height, c.height);
        }
    }
}

TEST(CommandLine, UsageTextIsExact) {
    Args a({"-pak"});
    CommandLine line;
    testing::internal::CaptureStdout();
    parse_command_line(a.argc(), a.argv(), &line);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Option '-pak' not recognized or improperly used.\n\nAvaliable options:\n"
              "-pak [filename]        Use alternative PAK file\n"
              "-res [width] [height]  Use alternative resolution\n\nExample:\n"
              "pmx.exe -pak custom.pak\npmx.exe -res 640 480\n\n");
}

// Widths are rounded down to a multiple of 4, so 642 becomes 640 and 3 becomes 0, which is
// refused; heights are kept as given. 65536 x 65536 is 2^32, which is 0 in 32 bits, so the size
// must not be worked out in that width.
TEST(CommandLine, OutputScreenSizes) {
    struct Case {
        int32_t w, h;
        int32_t expected_w; // 0: refused
    } cases[] = {
        {642, 480, 640}, {321, 240, 320}, {0, 480, 0}, {640, 0, 0}, {-640, 480, 0},
        {3, 10, 0}, {INT32_MAX, INT32_MAX, 0}, {65536, 65536, 0},
    };
    for (const Case &c : cases) {
        Screen *s = screen_alloc(c.w, c.h);
        if (c.expected_w == 0) {
            EXPECT_EQ(s, nullptr) << c.w << "x" << c.h;
        } else {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->width, c.expected_w);
            EXPECT_EQ(s->height, c.h);
        }
        screen_free(s);
    }
}

// SCRAPWICK_GAME names the program to test; without it the bare name is used. The arguments are
// pasted in unquoted, so spaces separate them, and 2>&1 puts error output into the same text.
CommandResult run_game(const std::string &args) {
    const char *game = std::getenv("SCRAPWICK_GAME");
    return run_command(std::string(game ? game : "scrapwick") + " " + args + " 2>&1");
}

TEST(Program, MissingPackStopsWithExitOne) {
    ScratchDir dir;
    CommandResult r = run_game("-pak nothing-here.pak");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "\n\n\nFATAL: packfile 'nothing-here.pak' not found.\nIf you are trying to "
                     "run this program from a ZIP file,\nthink again and UNZIP it first, "
                     "smartypants.\n\nNow press a key and try again.\n\n\n\n");
    // Nothing started: no settings were written.
    EXPECT_EQ(access("settings.sav", F_OK), -1);
}

TEST(Program, DefaultPackIsPmxPak) {
    // An empty directory matters here: a pmx.pak lying in the current one would be found and the
    // game would start.
    ScratchDir dir;
    CommandResult r = run_game("");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("packfile 'pmx.pak' not found"), std::string::npos);
}

TEST(Program, BadOptionsExitOne) {
    ScratchDir dir;
    // A value left out, half a size, and an unknown word that merely contains -help.
    for (const char *args : {"-pak", "-res 640", "--help-me"}) {
        CommandResult r = run_game(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.output.find("not recognized or improperly used"), std::string::npos) << args;
    }
}

// A -res size that cannot be a display is refused before anything else, with
// what is wrong with it; "Not enough memory" is kept for a size that fails to
// be allocated.
TEST(Program, UnusableResolutionIsRefusedSayingWhatIsWrong) {
    // No row names a pack and the output is compared whole, so a pack message would fail the row:
    // the size is checked first. When both sides are wrong only the width is named. "abc" and "0"
    // both parse to 0 but get different messages, so the number alone cannot decide.
    ScratchDir dir;
    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"-res abc def", "-res: the width 'abc' is not a number!\n"},
        {"-res 640 def", "-res: the height 'def' is not a number!\n"},
        {"-res -640 -480", "-res: the width -640 is not positive!\n"},
        {"-res 0 480", "-res: the width 0 is not positive!\n"},
        {"-res 640 -4", "-res: the height -4 is not positive!\n"},
        {"-res 3 10",
         "-res: the width 3 is below 4 (a width is rounded down to a multiple of 4)!\n"},
        {"-res 16384 16384", "-res: the size 16384x16384 is larger than 8192 on a side!\n"},
        {"-res 640 8193", "-res: the size 640x8193 is larger than 8192 on a side!\n"},
        {"-res 2000000000 2000000000",
         "-res: the size 2000000000x2000000000 is larger than 8192 on a side!\n"},
    };
    for (const Case &c : cases) {
        CommandResult r = run_game(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.output, c.message) << c.args;
    }
    // The largest size passes the check and goes on to the pack-file check.
    CommandResult r = run_game("-res 8192 8192 -pak none.pak");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("packfile 'none.pak' not found"), std::string::npos) << r.output;
}

TEST(Shutdown, ErrorExitsOneNormalQuitExitsZeroAndSettingsAreSaved) {
    struct Case {
        int status;
        const char *message;
    } cases[] = {{1, "Unable to load file 'x'\n"}, {0, EXIT_BANNER}};
    for (const Case &c : cases) {
        // A new directory for each row, so the settings.sav read below cannot be left over from
        // the row before.
        ScratchDir dir;
        settings_defaults();
        settings.games_finished = 4;
        // EXPECT_EXIT runs the shutdown in a child process, so the test goes on and can read the
        // file the child wrote.
        EXPECT_EXIT(shutdown_program(c.status, c.message), testing::ExitedWithCode(c.status), "");
        std::string bytes = read_file("settings.sav");
        // Fixes the file's layout: 200 bytes, with games_finished at byte 120, where the 4 set
        // above comes back. A field added before it would shift it.
        ASSERT_EQ(bytes.size(), 200u);
        EXPECT_EQ(bytes[120], 4);
    }
}

} // namespace
