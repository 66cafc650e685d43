// scrapwick-tool's help and version: `help`, `help CMD`, `CMD --help` and
// `CMD -h` describe without running anything, and the pack is `--pak PAK`
// for every command that reads one, the first positional forms kept.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "core/version.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

// Uses lstat, so a symbolic link counts as present even when its target is missing. Every lstat
// failure reads as absent, not just a missing name.
bool exists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Extraction with >> splits on runs of whitespace and never yields an empty word, so "[--pak PAK]"
// comes back as two words, "[--pak" and "PAK]", with the brackets still on.
std::vector<std::string> words_of(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The arguments a usage line names: "[--pak PAK]" gives "--pak", a plain
// "PATH" gives "PATH"; the value after an option is the option's.
std::vector<std::string> arguments_of(const std::string &usage) {
    // Traced on "extract DIR [--pak PAK] [--max-bytes N]": stripping brackets gives extract, DIR,
    // --pak, PAK, --max-bytes, N; PAK and N are dropped as option values, then the command name
    // goes, leaving DIR, --pak, --max-bytes.
    std::vector<std::string> names;
    bool after_option = false;
    // Each word is taken by value because the two loops below trim brackets off it in place.
    for (std::string word : words_of(usage)) {
        while (!word.empty() && (word.front() == '['))
            word.erase(0, 1);
        while (!word.empty() && (word.back() == ']'))
            word.pop_back();
        if (word.empty()) continue;
        // The word after an option is its value and is skipped once. The flag must be cleared
        // here, or every later argument would be dropped too.
        if (after_option) {
            after_option = false;
            continue;
        }
        names.push_back(word);
        // rfind with position 0 is a prefix test. Every word starting with "--" is assumed to take
        // a value, so a usage line holding a bare switch would lose the argument that follows it.
        after_option = word.rfind("--", 0) == 0;
    }
    // The usage must hold at least one word, since erasing from an empty vector is undefined.
    names.erase(names.begin()); // the command's own name
    return names;
}

// The usage is compared byte for byte with the tool's output, in the help text and again in the
// command list, so a changed usage line in the tool must be changed here as well.
struct CommandCase {
    const char *name;
    const char *usage;
};

// Every command with a help text of its own.
const CommandCase COMMANDS[] = {
    {"cat", "cat PATH [--pak PAK]"},
    {"extract", "extract DIR [--pak PAK] [--max-bytes N]"},
    {"help", "help [COMMAND]"},
    {"image", "image PATH OUT.ppm [--pak PAK] [--indices OUT.pgm]"},
    {"list", "list [--pak PAK]"},
    {"music", "music PATH OUT.wav [--pak PAK]"},
    {"music-encode", "music-encode IN.wav OUT.pmx [--title T] [--artist A]"},
    {"overrides", "overrides [--pak PAK]"},
    {"pack", "pack OUT.pak DIR"},
    {"sound", "sound PATH OUT.wav [--pak PAK]"},
};

TEST(ToolHelp, EveryCommandDescribesEachOfItsArgumentsOnStandardOutput) {
    ScratchDir dir;
    for (const CommandCase &c : COMMANDS) {
        SCOPED_TRACE(c.name);
        ToolResult asked = run_tool_here(std::string("help ") + c.name);
        EXPECT_EQ(asked.status, 0);
        EXPECT_EQ(asked.err, "");
        const std::string &help = asked.out;
        // Position 0 ties the match to the start of the output, and the two newlines require an
        // empty line right after the usage.
        EXPECT_EQ(help.rfind(std::string("usage: scrapwick-tool ") + c.usage + "\n\n", 0), 0u)
            << help;
        // A summary line, then one line for each argument the usage names.
        std::vector<std::string> lines;
        std::istringstream in(help);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_GE(lines.size(), 3u) << help;
        EXPECT_FALSE(lines[2].empty()) << "the summary";
        std::vector<std::string> arguments = arguments_of(c.usage);
        // No usage line mentions the help option, yet each help text must describe it, so it is
        // added by hand.
        arguments.push_back("-h, --help");
        for (const std::string &argument : arguments) {
            bool described = false;
            // Indent, argument and one space take argument.size() + 3 characters, so the length
            // test demands at least two more. For PATH, a line of 8 characters fails and one of 9
            // passes.
            for (const std::string &line : lines)
                if (line.rfind("  " + argument + " ", 0) == 0 && line.size() > argument.size() + 4)
                    described = true;
            EXPECT_TRUE(described) << argument << " has no line in\n" << help;
        }
        // The same text however it is asked for.
        const std::string name = c.name;
        for (const std::string &line : {name + " --help", name + " -h", "--help " + name}) {
            ToolResult r = run_tool_here(line);
            EXPECT_EQ(r.status, 0) << line;
            EXPECT_EQ(r.out, help) << line;
            EXPECT_EQ(r.err, "") << line;
        }
    }
}

// Asking for help runs nothing: no pack named "--help" is looked for, no
// file or folder is written, whatever else the command line holds.
TEST(ToolHelp, AskingForHelpRunsNothing) {
    ScratchDir dir;
    write_file("in.wav", "not a wav");
    // The folder gets a file so that the pack lines below name a real input; a missing out.pak
    // then can't be put down to having nothing to pack.
    ASSERT_EQ(mkdir("tree", 0755), 0);
    write_file("tree/a", "A");
    const char *const lines[] = {
        "list --help",
        "list -h --pak missing.pak",
        "extract out --help",
        "extract --pak missing.pak -h out",
        "pack out.pak tree --help",
        "pack -h tree --pak out.pak",
        "cat --help data/none",
        "image data/none out.ppm --indices out.pgm -h",
        "sound data/none out.wav --help",
        "music data/none out.wav -h",
        "music-encode in.wav out.pmx --help",
        "overrides --pak missing.pak --help",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        ToolResult r = run_tool_here(line);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: scrapwick-tool ", 0), 0u) << r.out;
    }
    // These are the output names used by the command lines above, "out" being the folder given to
    // extract.
    for (const char *path : {"out", "out.pak", "out.ppm", "out.pgm", "out.wav", "out.pmx"})
        EXPECT_FALSE(exists(path)) << path;
}

TEST(ToolHelp, TheCommandListNamesEveryCommandWithItsSummary) {
    ScratchDir dir;
    ToolResult list = run_tool_here("help");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "");
    for (const CommandCase &c : COMMANDS) {
        SCOPED_TRACE(c.name);
        std::string help = run_tool_here(std::string("help ") + c.name).out;
        // The summary runs from just after the first empty line to the next newline, which relies
        // on the layout that the test of each command's help checks.
        size_t summary_at = help.find("\n\n") + 2;
        std::string summary = help.substr(summary_at, help.find('\n', summary_at) - summary_at);
        // A list entry is the usage indented by two spaces, with the summary on the next line
        // indented by six. The summary is taken from the command's own help, so the two texts
        // can't drift apart.
        EXPECT_NE(list.out.find(std::string("  ") + c.usage + "\n      " + summary + "\n"),
                  std::string::npos)
            << list.out;
    }
    // lint has no row in COMMANDS, so the loop above doesn't cover it and only its presence is
    // checked.
    EXPECT_NE(list.out.find("  lint"), std::string::npos);
    EXPECT_NE(list.out.find("--version"), std::string::npos);
    for (const char *option : {"--help", "-h"}) {
        ToolResult r = run_tool_here(option);
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out, list.out) << option;
    }
    // Without a command the list is the error's explanation.
    ToolResult none = run_tool_here("");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    // The same text as the help list, byte for byte, but on standard error and with status 1.
    EXPECT_EQ(none.err, list.out);
}

// lint is registered without a help text of its own (so far): it still
// answers with its usage line, and runs nothing.
TEST(ToolHelp, ACommandWithoutAHelpTextGivesItsUsage) {
    ScratchDir dir;
    ToolResult help = run_tool_here("help lint");
    EXPECT_EQ(help.status, 0);
    // Only the start is fixed here; the spellings below must then match this whole output.
    EXPECT_EQ(help.out.rfind("usage: scrapwick-tool lint", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    for (const char *line : {"lint --help", "lint -h --pak missing.pak"}) {
        ToolResult r = run_tool_here(line);
        EXPECT_EQ(r.status, 0) << line;
        EXPECT_EQ(r.out, help.out) << line;
        EXPECT_EQ(r.err, "") << line;
    }
}

TEST(ToolHelp, UnknownCommandsAndBadHelpRequestsFailOnStandardError) {
    ScratchDir dir;
    struct Case {
        const char *args, *err;
    };
    // The message depends on who rejects the name: the help command puts "help:" in front, the
    // tool itself doesn't. Adding --help doesn't rescue an unknown command, and an unknown option
    // in first place is reported as a command.
    const Case cases[] = {
        {"help nosuch",
         "scrapwick-tool: help: unknown command 'nosuch' ('scrapwick-tool help' lists them)\n"},
        {"help cat list", "scrapwick-tool: usage: help [COMMAND]\n"},
        {"nosuch --help",
         "scrapwick-tool: unknown command 'nosuch' ('scrapwick-tool help' lists the commands)\n"},
        {"--verbose",
         "scrapwick-tool: unknown command '--verbose' ('scrapwick-tool help' lists the "
         "commands)\n"},
    };
    for (const Case &c : cases) {
        ToolResult r = run_tool_here(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

// One version for the tool, the game (tests/shell), the start-up line, the
// exit banner and the settings record.
TEST(ToolVersion, PrintsTheProgramsVersion) {
    ScratchDir dir;
    // The one place in this test where the version is spelled out, so it has to change with each
    // new version; the checks below follow program_version_text().
    EXPECT_STREQ(program_version_text(), "V1.0029");
    ToolResult r = run_tool_here("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("scrapwick-tool (Scrapwick ") + program_version_text() + ")\n");
    EXPECT_EQ(r.err, "");
    // The comma ends the match, so a banner with a longer number, such as V1.00291, would not
    // pass.
    EXPECT_EQ(
        std::string(EXIT_BANNER).rfind(std::string("Scrapwick ") + program_version_text() + ",", 0),
        0u)
        << EXIT_BANNER;
    EXPECT_EQ(SETTINGS_VERSION, PROGRAM_VERSION);
}

// "--pak PAK" reads the same pack as the first forms, which keep working;
// without either, the default pmx.pak.
TEST(ToolPakOption, ListAndExtractTakeThePackEveryWay) {
    ScratchDir dir;
    const std::vector<PackEntry> entries = {{"data/a.txt", "alpha"}, {"b", "bee"}};
    write_file("p.pak", build_pack(entries));
    // The default pack holds a different entry, so a command that ignored the named pack and fell
    // back to pmx.pak would show up.
    write_file("pmx.pak", build_pack({{"default", "d"}}));
    // Size, tab and name in the order the entries were packed: "alpha" is 5 bytes, "bee" is 3.
    const std::string listing = "5\tdata/a.txt\n3\tb\n";
    for (const char *args : {"list p.pak", "list --pak p.pak"}) {
        ToolResult r = run_tool_here(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_EQ(r.out, listing) << args;
    }
    EXPECT_EQ(run_tool_here("list").out, "1\tdefault\n");

    struct Extract {
        const char *args, *dir;
    };
    // With two positionals the first is the pack and the second the folder; with --pak the only
    // positional is the folder. The limit of 100 leaves room for the 8 bytes of content.
    for (const Extract &e :
         {Extract{"extract p.pak one", "one"}, Extract{"extract --pak p.pak two", "two"},
          Extract{"extract three --max-bytes 100 --pak p.pak", "three"}}) {
        SCOPED_TRACE(e.args);
        ToolResult r = run_tool_here(e.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(std::string(e.dir) + "/data/a.txt"), "alpha");
        EXPECT_EQ(read_file(std::string(e.dir) + "/b"), "bee");
        EXPECT_FALSE(exists(std::string(e.dir) + "/default"));
    }
    // A single positional is the folder, not the pack, so this reads pmx.pak.
    ASSERT_EQ(run_tool_here("extract four").status, 0);
    EXPECT_EQ(read_file("four/default"), "d");

    // pack names its output the same way.
    ASSERT_EQ(run_tool_here("pack again.pak one").status, 0);
    // Packs the folder "one" that the extract loop filled, so that loop must come first. With
    // --pak naming the output, the only positional is the source folder.
    ToolResult packed = run_tool_here("pack one --pak by_option.pak");
    EXPECT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(read_file("by_option.pak"), read_file("again.pak"));

    struct Bad {
        const char *args, *err;
    };
    // A pack given by --pak uses up the pack's place, so one more positional is too many for list,
    // and extract still needs its DIR. The last case is well formed and fails only on opening the
    // file, hence a message in place of the usage.
    const Bad bad[] = {
        {"list --pak", "scrapwick-tool: usage: list [--pak PAK]\n"},
        {"list a.pak b.pak", "scrapwick-tool: usage: list [--pak PAK]\n"},
        {"list --pak p.pak extra", "scrapwick-tool: usage: list [--pak PAK]\n"},
        {"extract", "scrapwick-tool: usage: extract DIR [--pak PAK] [--max-bytes N]\n"},
        {"extract --pak p.pak", "scrapwick-tool: usage: extract DIR [--pak PAK] [--max-bytes N]\n"},
        {"extract p.pak d1 d2", "scrapwick-tool: usage: extract DIR [--pak PAK] [--max-bytes N]\n"},
        {"extract --pak p.pak d1 d2",
         "scrapwick-tool: usage: extract DIR [--pak PAK] [--max-bytes N]\n"},
        {"pack one --pak", "scrapwick-tool: usage: pack OUT.pak DIR\n"},
        {"pack x.pak one --pak y.pak", "scrapwick-tool: usage: pack OUT.pak DIR\n"},
        {"list --pak missing.pak",
         "scrapwick-tool: list: 'missing.pak' cannot be opened or is not a pack file: No such "
         "file or directory\n"},
    };
    for (const Bad &b : bad) {
        ToolResult r = run_tool_here(b.args);
        EXPECT_EQ(r.status, 1) << b.args;
        EXPECT_EQ(r.out, "") << b.args;
        EXPECT_EQ(r.err, b.err) << b.args;
    }
    // Both names come from refused command lines, which must fail before creating anything.
    EXPECT_FALSE(exists("y.pak"));
    EXPECT_FALSE(exists("d1"));
}

} // namespace
