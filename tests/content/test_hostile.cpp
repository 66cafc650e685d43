// Modders' files that go wrong in every way at once: each loader, given
// lines of its own commands with missing, huge, negative and overlong
// arguments, either loads or ends in its own fatal message. The sanitizers
// catch any read or write out of bounds and any overflow on the way.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model.h"
#include "content/model_list.h"
#include "support/level_builder.h"
#include "support/test_support.h"

namespace {

// A small deterministic generator, so a failing case can be replayed.
struct Dice {
    // Starts as the loop's seed, which is also printed on failure, so a bad case can be run alone.
    uint32_t state;
    uint32_t next() {
        // Unsigned arithmetic wraps by definition, so the generator itself is no overflow.
        state = state * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat in very short cycles (bit 0 just alternates),
        // so the low eight are dropped before pick takes a remainder.
        return state >> 8;
    }
    // n must not be 0. Callers pass a constant or the size of a list that has entries;
    // hostile_lines tests a command's own list for emptiness first.
    size_t pick(size_t n) { return next() % n; }
};

// Holds both int32 limits, values beyond them on either side, and text that is not a number, to
// try the parsing as well as the range checks behind it.
const char *const NUMBERS[] = {"0",          "1",           "-1",         "7",  "32",  "33",
                               "2147483647", "-2147483648", "9999999999", "+5", "x",   "",
                               "-0",         "500",         "1000",       "26", "-99999999999"};

// Of five outcomes one is an overlong word, an X and up to 299 copies of one letter, one is a word
// from the list, and the other three are numbers.
std::string random_argument(Dice &d, const std::vector<std::string> &words) {
    switch (d.pick(5)) {
    case 0: return "X" + std::string(d.pick(300), char('a' + d.pick(26)));
    case 1: return words[d.pick(words.size())];
    default: return NUMBERS[d.pick(std::size(NUMBERS))];
    }
}

// A command with the kind of argument it takes: a word from its own list
// (empty list: numbers), and now and then anything at all.
struct HostileCommand {
    std::string word;
    std::vector<std::string> words;
};

// Builds count lines, each from one randomly picked command. A command entered twice in the list
// is therefore picked twice as often.
std::vector<std::string> hostile_lines(Dice &d, const std::vector<HostileCommand> &commands,
                                       const std::vector<std::string> &any_words, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        const HostileCommand &c = commands[d.pick(commands.size())];
        std::string line = c.word;
        // A command with words gets 1 to 6 arguments, so its word is there; a numeric one gets 0
        // to 6, so it may stand bare.
        int args = int(c.words.empty() ? d.pick(7) : 1 + d.pick(6));
        for (int a = 0; a < args; ++a) {
            std::string arg;
            // About one argument in twenty ignores the command's kind. Otherwise the first comes
            // from the command's words, if it has them, and the rest are numbers, which also gives
            // word commands surplus arguments.
            if (d.pick(20) == 0) arg = random_argument(d, any_words);
            else if (!c.words.empty() && a == 0) arg = c.words[d.pick(c.words.size())];
            else arg = NUMBERS[d.pick(std::size(NUMBERS))];
            // One separator in four is a tab.
            line += (d.pick(4) ? " " : "\t") + arg;
        }
        if (d.pick(10) == 0) line += " # note";
        lines.push_back(line);
    }
    return lines;
}

// Loads, or ends in a fatal message; either is an answer, a crash is not.
template <typename Load> void survives(Load load, const std::string &what) {
    try {
        load();
    } catch (const ProgramExit &e) {
        // Another exception type is not caught here and fails the test, and a fatal exit without a
        // message fails too.
        EXPECT_STRNE(e.what(), "") << what;
    }
}

const std::vector<std::string> ANIMS = {"idle", "walk", "ATTACK1", "freespecial", "jump"};
const std::vector<std::string> IMAGES = {"img/a", "img/b"};
// Repeats raise the odds: frame is 3 of 25 entries, so about ten of the 80 lines add a frame.
const std::vector<HostileCommand> MODEL_COMMANDS = {
    {"health", {}}, {"score", {}},  {"secret", {}},     {"speed", {}},      {"shadow", {}},
    {"anim", ANIMS}, {"anim", ANIMS}, {"loop", {}},     {"delay", {}},      {"offset", {}},
    {"throwframe", {}}, {"shootframe", {}}, {"jumpframe", {}}, {"sound", {"s.wav"}},
    {"bbox", {}},   {"attack", {}}, {"blast", {}},      {"burn", {}},       {"move", {}},
    {"range", {}},  {"frame", IMAGES}, {"frame", IMAGES}, {"frame", IMAGES}, {"load", {"Other"}},
    {"diesound", {"d.wav"}}};
const std::vector<std::string> MODEL_WORDS = {"idle", "walk", "player", "enemy", "biker",
                                              "img/a", "img/b", "Other", "none"};

TEST(HostileContent, ModelFilesLoadOrFail) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ScratchDir dir;
        reset_content();
        Dice d{seed};
        ContentFiles files;
        files.gif("img/a", 3, 2).gif("img/b", 2, 3, {0, 1, 2, 3, 4, 0});
        files.model("m/other.txt", {"name Other", "anim idle", "frame img/a"});
        // The fixed start names the model and opens an animation, so that an early frame line has
        // somewhere to go.
        std::vector<std::string> lines = {"name Hero", "anim idle"};
        for (const std::string &l : hostile_lines(d, MODEL_COMMANDS, MODEL_WORDS, 80)) lines.push_back(l);
        files.model("m/hero.txt", lines);
        files.write_files();
        // Registered before Hero is loaded, because Hero's lines may name Other in a load command.
        cache_model("Other", "m/other.txt");
        cache_model("Hero", "m/hero.txt");
        survives([] { load_model("Hero"); }, "model seed " + std::to_string(seed));
        // Runs after a fatal end too, so a half-read model must also respect the frame limit.
        for (int32_t i = 0; i < model_count; ++i)
            for (const Animation *a : loaded_models[i]->animations) {
                // Animations the model does not have are null.
                if (!a) continue;
                EXPECT_LE(a->frame_count, MAX_FRAMES);
            }
    }
    // The loop resets before each seed, which leaves the last seed's content to be released here.
    reset_content();
}

// Valid words stand beside wrong ones such as sideways. The at command is entered twice because a
// spawn template becomes an entry only there.
const std::vector<HostileCommand> LEVEL_COMMANDS = {
    {"direction", {"left", "up", "down", "right", "sideways"}}, {"rock", {}}, {"mirror", {}},
    {"bossmusic", {"b.pmx"}}, {"order", {"AaBb", "ab", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"}},
    {"hole", {}}, {"blocked", {}}, {"endhole", {}}, {"wait", {}}, {"group", {}},
    {"spawn", {"Thug"}}, {"boss", {}}, {"flip", {}}, {"health", {}}, {"alias", {"Big"}},
    {"map", {}}, {"item", {"Thug"}}, {"2pitem", {"Apple"}}, {"coords", {}}, {"at", {}},
    {"at", {}}, {"water", {"w/sea"}}};
const std::vector<std::string> LEVEL_WORDS = {"p/a", "p/b", "none", "bg/sky", "left", "up",
                                              "AaBb", "abz", "Thug", "A1", "w/sea"};

TEST(HostileContent, LevelFilesLoadOrFail) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ScratchDir dir;
        reset_content();
        Dice d{seed};
        ContentFiles files;
        files.gif("p/a", 16, 8).gif("p/b", 5, 3).gif("bg/sky", 8, 4).gif("w/sea", 4, 4);
        files.model("m/thug.txt", {"name Thug", "type enemy"});
        // Two panels come first, so that random order lines using a and b can succeed.
        std::vector<std::string> lines = {"panel p/a p/b", "panel none p/b"};
        for (const std::string &l : hostile_lines(d, LEVEL_COMMANDS, LEVEL_WORDS, 80)) lines.push_back(l);
        // Gives a level that survived the random lines at least one position; without an order it
        // would end in the no panels error.
        lines.push_back("order a");
        add_level(files, "l/level.txt", lines);
        files.write_files();
        cache_model("Thug", "m/thug.txt");
        survives([] { load_level("l/level.txt"); }, "level seed " + std::to_string(seed));
        // A fatal end can leave a partly read level behind, and its counts must be within the
        // limits as well.
        if (current_level) {
            EXPECT_LE(current_level->numorder, MAX_ORDER);
            EXPECT_LE(current_level->numspawns, MAX_SPAWNS);
            EXPECT_LE(current_level->numholes, MAX_HOLES);
        }
    }
    reset_content();
}

TEST(HostileContent, LevelOrdersLoadOrFail) {
    const std::vector<HostileCommand> commands = {
        {"set", {"Normal", "Hard"}}, {"file", {"l/a.txt"}}, {"scene", {"s/a.txt"}},
        {"next", {}}, {"ifcomplete", {}}, {"file", {"l/b.txt"}}, {"file", {"l/c.txt"}},
        {"scene", {"s/b.txt"}}};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ScratchDir dir;
        reset_content();
        Dice d{seed};
        ContentFiles files;
        // A valid set with one file comes first, so the random commands meet an order already
        // begun.
        std::vector<std::string> lines = {"set First", "file l/first.txt"};
        for (const std::string &l : hostile_lines(d, commands, {"l/a.txt", "Hard"}, 30))
            lines.push_back(l);
        files.text(LEVEL_ORDER_FILE, lines);
        files.write_files();
        survives([] { load_level_order(); }, "order seed " + std::to_string(seed));
        // Checked whether the load finished or ended in a message.
        EXPECT_LE(level_order.numsets, MAX_LEVEL_SETS);
    }
    reset_content();
}

} // namespace
