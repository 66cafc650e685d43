// The options of recorded play, statistics, warp and full screen, and -help:
// as parsed, and as the real program answers them before it starts.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "front/demo.h"
#include "net/session.h"
#include "shell/program.h"
#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace {

// Builds a writable argc/argv pair of the kind main receives from a list of words. The pointers
// lead into the object's own strings, so words must not change after construction, and the object
// has to outlive each use of the parsed CommandLine, whose text fields are plain pointers.
struct Argv {
    std::vector<std::string> words;
    std::vector<char *> pointers;
    explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
        // The program's name takes slot 0, so the first word a test gives is words[1], which the
        // traces below use.
        words.insert(words.begin(), "scrapwick");
        // Pointers are taken only after the insertion, since inserting moves the strings and would
        // leave earlier pointers stale.
        for (auto &s : words)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    // Counts words and not pointers, so the closing null is left out: for {"-record", "a.dem"}
    // argc is 3 and argv[3] is null.
    int argc() const { return static_cast<int>(words.size()); }
    char **argv() { return pointers.data(); }
};

// Turns a null into visible text, so that two C strings can be compared by content with EXPECT_EQ,
// which would otherwise compare addresses. An option left out then differs from one given as an
// empty string.
std::string str(const char *text) {
    return text ? text : "(none)";
}

TEST(Options, DemoStatisticsWarpAndScreenOptions) {
    struct Case {
        std::vector<std::string> args;
        int32_t mode;
        const char *demo, *stats, *warp, *hero;
        bool fullscreen;
    };
    // Each row lists all the fields, so a row also proves that its options leave the others alone.
    // In the last row -statdump comes twice and "2" is kept, the same rule as for the demo
    // options.
    const Case cases[] = {
        {{"-record", "a.dem"}, DEMO_RECORDING, "a.dem", nullptr, nullptr, nullptr, false},
        {{"-PlayDemo", "b.dem"}, DEMO_PLAYING, "b.dem", nullptr, nullptr, nullptr, false},
        {{"-TIMEDEMO", "c.dem", "-statdump", "s.txt"},
         DEMO_TIMING,
         "c.dem",
         "s.txt",
         nullptr,
         nullptr,
         false},
        // One demo per run: the last option given counts.
        {{"-record", "a.dem", "-timedemo", "c.dem"},
         DEMO_TIMING,
         "c.dem",
         nullptr,
         nullptr,
         nullptr,
         false},
        {{"-warp", "data/levels/x.txt", "-hero", "Rex", "-fullscreen"},
         DEMO_OFF,
         nullptr,
         nullptr,
         "data/levels/x.txt",
         "Rex",
         true},
        {{"-Fullscreen", "-pak", "p.pak", "-statdump", "1", "-statdump", "2"},
         DEMO_OFF,
         nullptr,
         "2",
         nullptr,
         nullptr,
         true},
    };
    for (const Case &c : cases) {
        Argv a(c.args);
        SCOPED_TRACE(a.words[1]);
        // Nothing is set here, so the null, false and DEMO_OFF expected for options not given have
        // to come from the type's defaults or from the parser.
        CommandLine line;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(parse_command_line(a.argc(), a.argv(), &line));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(line.demo_mode, c.mode);
        EXPECT_EQ(str(line.demo_path), str(c.demo));
        EXPECT_EQ(str(line.stat_path), str(c.stats));
        EXPECT_EQ(str(line.warp_path), str(c.warp));
        EXPECT_EQ(str(line.hero), str(c.hero));
        EXPECT_EQ(line.fullscreen, c.fullscreen);
        EXPECT_FALSE(line.help);
    }
}

// The third row gives both screen flags, and the first gives neither, so -fractional must neither
// be on by default nor be lost beside -fullscreen.
TEST(Options, FractionalIsAFlagOfItsOwn) {
    for (const auto &[words, want] :
         {std::pair<std::vector<std::string>, bool>{{"-pak", "p.pak"}, false},
          {{"-FRACTIONAL", "-pak", "p.pak"}, true},
          {{"-fullscreen", "-fractional"}, true}}) {
        Argv a(words);
        CommandLine line;
        ASSERT_TRUE(parse_command_line(a.argc(), a.argv(), &line));
        EXPECT_EQ(line.fractional, want) << a.words[1];
    }
}

TEST(Options, AnOptionWithoutItsFileGetsTheUsageText) {
    for (const char *option :
         {"-record", "-playdemo", "-timedemo", "-statdump", "-warp", "-hero"}) {
        SCOPED_TRACE(option);
        // The option is the last word, so no value follows it. The accepted -fullscreen before it
        // shows that the message names the word that failed and not simply the first one.
        Argv a({"-fullscreen", option});
        CommandLine line;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(parse_command_line(a.argc(), a.argv(), &line));
        // Compared byte for byte, spelling and blank lines included, so any change to the parser's
        // usage text has to be made here too.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Option '") + option +
                      "' not recognized or improperly used.\n\nAvaliable options:\n"
                      "-pak [filename]        Use alternative PAK file\n"
                      "-res [width] [height]  Use alternative resolution\n\nExample:\n"
                      "pmx.exe -pak custom.pak\npmx.exe -res 640 480\n\n");
    }
}

TEST(Options, HostTakesAnOptionalPortAndJoinTakesAnAddress) {
    // A word after -host that starts another option is not taken as its port, but "12ab" is
    // refused instead of skipped. Ports run from 1 to 65535. Of -host and -join the later one
    // counts and clears the earlier: "-host -join example.org" ends with net_host false, "-join a
    // -host" with net_join null.
    const struct {
        std::vector<std::string> words;
        bool ok, host;
        uint16_t port;
        const char *join;
    } cases[] = {
        {{"-host"}, true, true, NET_DEFAULT_PORT, nullptr},
        {{"-HOST", "4000"}, true, true, 4000, nullptr},
        {{"-host", "-pak", "x.pak"}, true, true, NET_DEFAULT_PORT, nullptr},
        {{"-host", "65535"}, true, true, 65535, nullptr},
        {{"-host", "0"}, false, false, 0, nullptr},
        {{"-host", "65536"}, false, false, 0, nullptr},
        {{"-host", "12ab"}, false, false, 0, nullptr},
        {{"-join", "[::1]:4000"}, true, false, 0, "[::1]:4000"},
        {{"-host", "-join", "example.org"}, true, false, 0, "example.org"},
        {{"-join", "a", "-host"}, true, true, NET_DEFAULT_PORT, nullptr},
    };
    for (const auto &c : cases) {
        std::string trace;
        for (const std::string &word : c.words)
            trace += word + " ";
        SCOPED_TRACE(trace);
        Argv a(c.words);
        CommandLine line;
        // The capture only keeps the usage text of refused rows out of the test's output; its
        // wording is checked in the test above.
        testing::internal::CaptureStdout();
        bool ok = parse_command_line(a.argc(), a.argv(), &line);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, c.ok);
        if (!ok) continue;
        EXPECT_EQ(line.net_host, c.host);
        // The 0 in the -join rows is a filler, so the port is compared only when the run hosts.
        if (c.host) {
            EXPECT_EQ(line.net_port, c.port);
        }
        EXPECT_EQ(std::string(line.net_join ? line.net_join : "(none)"),
                  std::string(c.join ? c.join : "(none)"));
    }
}

TEST(Options, HelpNamesEveryOption) {
    // The unknown word after -HELP would make the parse fail if the scan reached it.
    Argv a({"-pak", "x.pak", "-HELP", "-nonsense"});
    CommandLine line;
    ASSERT_TRUE(parse_command_line(a.argc(), a.argv(), &line)) << "-help ends the scan";
    EXPECT_TRUE(line.help);
    for (const char *option :
         {"-pak FILE", "-res WIDTH HEIGHT", "-fullscreen", "-fractional", "-warp PATH",
          "-hero NAME", "-record FILE", "-playdemo FILE", "-timedemo FILE", "-statdump FILE",
          "-help", "timedemo: F frames", "-host [PORT]", "-join HOST[:PORT]", "-netinput FILE",
          "-netunpaced"}) {
        EXPECT_NE(std::string(HELP_TEXT).find(option), std::string::npos) << option;
    }
}

// The real program: what it says before a window would open.
TEST(OptionsProgram, HelpExitsZeroAndBadFilesExitOneNamingThem) {
    if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    ScratchDir dir;
    GameRun help = run_game_in(dir.path, "-help", "");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output, HELP_TEXT);

    write_file(dir.file("other.dem"), "not a demo at all");
    ASSERT_EQ(mkdir(dir.file("folder.dem").c_str(), 0755), 0);
    // Nothing writes to this pipe, so a program that simply opened it for reading would block for
    // good; the refusal has to come from looking at the file's type first.
    ASSERT_EQ(mkfifo(dir.file("pipe.dem").c_str(), 0644), 0);
    struct Case {
        std::string args;
        std::string message;
    };
    // Some rows break two rules and so fix the order of the checks: other.dem is no demo, yet with
    // -netinput alone or with -host -playdemo the complaint is about the options, not the file's
    // contents.
    const Case cases[] = {
        {"-playdemo missing.dem", "Unable to open demo file 'missing.dem'!\n"},
        {"-playdemo other.dem", "Demo file 'other.dem' is damaged: not a demo file!\n"},
        {"-timedemo folder.dem", "Demo file 'folder.dem' is a directory!\n"},
        {"-playdemo folder.dem", "Demo file 'folder.dem' is a directory!\n"},
        {"-timedemo pipe.dem", "Demo file 'pipe.dem' is not a regular file!\n"},
        {"-record no/such/dir/r.dem",
         "Unable to create demo file 'no/such/dir/r.dem' (No such file or directory)!\n"},
        {"-record folder.dem", "Unable to create demo file 'folder.dem' (it is a directory)!\n"},
        {"-statdump no/such/dir/s.txt", "Unable to create statistics file 'no/such/dir/s.txt'!\n"},
        // A network game's own refusals, all before any player is waited for.
        {"-host -netinput missing.dem", "Unable to open demo file 'missing.dem'!\n"},
        {"-netinput other.dem", "-netinput is for network games (-host or -join)!\n"},
        {"-host -netunpaced", "-netunpaced goes with -netinput!\n"},
        {"-host -playdemo other.dem", "A network game cannot play a demo!\n"},
        {"-join host:0", "-join: 'host:0' is no HOST, HOST:PORT or [ADDRESS]:PORT!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        GameRun run = run_game_in(dir.path, c.args, "");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, c.message) << "refused before start-up prints anything";
    }
    // All the runs above share this directory, so one look at the end covers every one of them.
    EXPECT_NE(access(dir.file("settings.sav").c_str(), F_OK), 0) << "nothing started";
}

TEST(OptionsProgram, AHeroThatIsNoLoadedPlayerEndsWithAMessage) {
    if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    ScratchDir dir;
    DemoBuilder demo;
    // A well-formed demo gets the run past the refusals of the test above, so that it is the
    // hero's name that stops it.
    demo.idle(10);
    demo.write(dir.file("d.dem"));
    GameRun run =
        run_game_in(dir.path, "-timedemo d.dem -warp data/levels/street.txt -hero Nobody", "");
    EXPECT_EQ(run.status, 1);
    // Searched for instead of compared whole, so other output around the message does not fail the
    // test.
    EXPECT_NE(run.output.find("No player model named 'Nobody' is loaded!"), std::string::npos)
        << run.output;
}

} // namespace
