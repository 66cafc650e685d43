// The demo's scripts as a modder's example: every model file command and
// every level file command of the engine is used somewhere in demo/, and no
// other command word appears in those files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Entries must be lower case, since commands_of lowers each word before the two are compared.
// Adding one also obliges some model file listed in data/models.txt to use it, or the test below
// fails.
const char *const MODEL_COMMANDS[] = {
    "name",     "health", "load",       "score",      "secret",    "speed", "shadow",
    "diesound", "icon",   "type",       "subtype",    "remap",     "anim",  "loop",
    "delay",    "offset", "throwframe", "shootframe", "jumpframe", "sound", "bbox",
    "attack",   "blast",  "burn",       "move",       "range",     "frame"};

// Checked only against the level files, apart from the model list, so a word such as "health" may
// stand in both.
const char *const LEVEL_COMMANDS[] = {"background", "water",     "direction",  "rock",   "mirror",
                                      "music",      "bossmusic", "frontpanel", "panel",  "order",
                                      "hole",       "blocked",   "endhole",    "wait",   "group",
                                      "spawn",      "boss",      "flip",       "health", "alias",
                                      "map",        "item",      "2pitem",     "coords", "at"};

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// which a plain char above 127 can become.
std::string lower(std::string s) {
    for (char &c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

// Command words (lower case) of a script, with the line of their first use.
std::map<std::string, std::string> commands_of(const std::string &path) {
    std::map<std::string, std::string> words;
    std::ifstream in(path);
    // A file that can't be read fails the test without stopping it, and yields an empty map.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream s(line);
        std::string word;
        // Blank and comment-only lines yield no word. emplace leaves an existing key alone, which
        // is what keeps the first use.
        if (s >> word) words.emplace(lower(word), path + ":" + std::to_string(number));
    }
    return words;
}

// Second argument of every line whose command is `command` (models.txt's
// paths, levels.txt's files).
std::vector<std::string> listed_paths(const std::string &path,
                                      const std::set<std::string> &commands, int argument) {
    std::vector<std::string> paths;
    // A missing list file raises no failure here; it gives an empty vector, which the caller must
    // check.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line.substr(0, line.find('#')));
        std::vector<std::string> args;
        for (std::string w; s >> w;)
            args.push_back(w);
        // The index counts the command word as 0: for "load Rex a.txt", argument 2 picks "a.txt".
        // Lines too short to have that word are skipped. Only the command is lowered; the path
        // keeps its case.
        if (args.size() > size_t(argument) && commands.count(lower(args[0])))
            paths.push_back(args[argument]);
    }
    return paths;
}

// The result ends in a slash, so callers append relative paths directly.
std::string demo_root() {
    const char *source = std::getenv("SCRAPWICK_SOURCE_DIR");
    EXPECT_TRUE(source) << "SCRAPWICK_SOURCE_DIR is not set";
    return std::string(source ? source : ".") + "/demo/";
}

struct ScriptKind {
    const char *what;
    const char *list_file;
    std::set<std::string> list_commands;
    int path_argument;
    const char *const *commands;
    // Needed because `commands` is a bare pointer and no longer knows the array's length.
    size_t command_count;
};

class DemoScripts : public ::testing::TestWithParam<ScriptKind> {};

TEST_P(DemoScripts, UseEveryCommandAndNoOther) {
    const ScriptKind &kind = GetParam();
    std::string root = demo_root();
    std::vector<std::string> files =
        listed_paths(root + kind.list_file, kind.list_commands, kind.path_argument);
    ASSERT_FALSE(files.empty()) << "no " << kind.what << " listed in " << kind.list_file;
    std::map<std::string, std::string> used;
    // Files are read in list order, so `where` names the first listed file that uses the word.
    for (const std::string &f : files)
        for (const auto &[word, where] : commands_of(root + f))
            used.emplace(word, where);
    std::set<std::string> known;
    // EXPECT rather than ASSERT, so one run reports every unused command.
    for (size_t i = 0; i < kind.command_count; i++) {
        known.insert(kind.commands[i]);
        EXPECT_TRUE(used.count(kind.commands[i]))
            << kind.what << " command '" << kind.commands[i] << "' is not used anywhere in demo/";
    }
    for (const auto &[word, where] : used)
        EXPECT_TRUE(known.count(word))
            << where << ": '" << word << "' is not a " << kind.what << " command";
}

// "scene" lines of levels.txt are not collected, so scene files are not held to the level
// commands.
INSTANTIATE_TEST_SUITE_P(Kinds, DemoScripts,
                         ::testing::Values(ScriptKind{"model file",
                                                      "data/models.txt",
                                                      {"load", "know"},
                                                      2,
                                                      MODEL_COMMANDS,
                                                      std::size(MODEL_COMMANDS)},
                                           ScriptKind{"level file",
                                                      "data/levels.txt",
                                                      {"file"},
                                                      1,
                                                      LEVEL_COMMANDS,
                                                      std::size(LEVEL_COMMANDS)}),
                         [](const ::testing::TestParamInfo<ScriptKind> &info) {
                             // Test names must be unique and can't contain spaces, so `what` won't
                             // serve. A further kind needs its own branch here, or it would also
                             // be called LevelFiles.
                             return std::string(info.param.path_argument == 2 ? "ModelFiles"
                                                                              : "LevelFiles");
                         });

} // namespace
