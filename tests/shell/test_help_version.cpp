// The game's --help and --version beside its own -help: every spelling, in
// any case, ends the scan and is answered on standard output with status 0,
// before any pack is looked for.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/version.h"
#include "shell/program.h"
#include "support/test_support.h"

namespace {

bool parse(std::vector<std::string> words, CommandLine *line) {
    words.insert(words.begin(), "scrapwick");
    std::vector<char *> pointers;
    for (std::string &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return parse_command_line(int(words.size()), pointers.data(), line);
}

TEST(HelpVersion, EverySpellingEndsTheScan) {
    struct Case {
        std::vector<std::string> args;
        bool help, version;
    };
    const Case cases[] = {
        {{"-help"}, true, false},
        {{"--help"}, true, false},
        {{"--HELP", "-nonsense"}, true, false},
        {{"-pak", "x.pak", "-Help"}, true, false},
        {{"--version"}, false, true},
        {{"-version"}, false, true},
        {{"-res", "640", "480", "--Version", "-nonsense"}, false, true},
        {{"--version", "--help"}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        CommandLine line;
        ASSERT_TRUE(parse(c.args, &line));
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
    }
    // Near misses stay unknown options.
    for (const char *word : {"---help", "--help-me", "-versions", "--v"}) {
        CommandLine line;
        EXPECT_FALSE(parse({word}, &line)) << word;
    }
    EXPECT_NE(std::string(HELP_TEXT).find("--help"), std::string::npos);
    EXPECT_NE(std::string(HELP_TEXT).find("--version"), std::string::npos);
}

CommandResult run_game(const std::string &args) {
    const char *game = std::getenv("SCRAPWICK_GAME");
    if (!game) {
        ADD_FAILURE() << "SCRAPWICK_GAME is not set (ctest sets it)";
        return {-1, ""};
    }
    return run_command(std::string("'") + game + "' " + args + " 2>&1");
}

// No pack is there: the answer comes before the pack is looked for.
TEST(HelpVersion, TheProgramAnswersWithoutAPack) {
    ScratchDir dir;
    for (const char *args : {"-help", "--help", "-pak none.pak --HELP"}) {
        CommandResult r = run_game(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.output, HELP_TEXT) << args;
    }
    for (const char *args : {"--version", "-VERSION"}) {
        CommandResult r = run_game(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.output, std::string("Scrapwick ") + program_version_text() + "\n") << args;
    }
}

} // namespace
