// data/levels.txt: sets, entries, stage ends and every refusal.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "content/level_order.h"
#include "support/model_builder.h"
#include "support/test_support.h"

namespace {

// Writes a level order file from a list of lines, loads it with load_level_order() and checks the
// global level_order it fills. A set line opens a set, the lines after it add entries or an unlock
// count to that set, and "next" marks the entry before it as the end of a stage. load() does not
// reset anything itself, so one test can load twice to see the old order replaced, while the
// refusals reset before each case.
class LevelOrderFile : public ::testing::Test {
  protected:
    ScratchDir dir;

    void SetUp() override { reset_content(); }
    void TearDown() override { reset_content(); }

    void load(const std::vector<std::string> &lines) {
        // A new file set for each call, so the order file holds just the lines given and nothing
        // from an earlier load.
        ContentFiles files;
        files.text(LEVEL_ORDER_FILE, lines);
        files.write_files();
        load_level_order();
    }
    std::string error(const std::vector<std::string> &lines) {
        return fatal_message_of([&] { load(lines); });
    }

    // Each entry of a set as "path[:scene][:next]".
    static std::string entries(const LevelSet &set) {
        // A file entry with no mark is its path alone, and a space follows each entry, the last
        // one too: "l/1.txt l/2.txt:next ".
        std::string out;
        for (int32_t i = 0; i < set.numentries; ++i) {
            const LevelOrderEntry *e = set.entries[i];
            out += std::string(e->path) + (e->scene ? ":scene" : "") + (e->next ? ":next" : "") + " ";
        }
        return out;
    }
};

TEST_F(LevelOrderFile, EntriesWithStageEnds) {
    load({"set Easy", "file l/1.txt", "file l/2.txt", "next", "scene s/1.txt", "file l/3.txt",
          "next"});
    ASSERT_EQ(level_order.numsets, 1);
    EXPECT_STREQ(level_order.sets[0].name, "Easy");
    EXPECT_EQ(level_order.sets[0].ifcomplete, 0);
    // The two "next" lines add no entries of their own: five lines after the set give three files
    // and a scene less the marks, that is l/1, l/2, s/1 and l/3, with l/2 and l/3 marked.
    EXPECT_EQ(entries(level_order.sets[0]), "l/1.txt l/2.txt:next s/1.txt:scene l/3.txt:next ");
}

TEST_F(LevelOrderFile, NextAfterASceneMarksTheScene) {
    // The mixed case is deliberate input: commands are matched without regard to it.
    load({"SET a", "Scene s/intro.txt", "NEXT", "File l/1.txt"});
    EXPECT_EQ(entries(level_order.sets[0]), "s/intro.txt:scene:next l/1.txt ");
}

TEST_F(LevelOrderFile, SetsInFileOrderWithTheirUnlockCounts) {
    load({"# sets", "set Normal", "file a.txt", "", "set Hard", "ifcomplete 1", "ifcomplete 3",
          "file b.txt", "set Empty", "set ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ifcomplete -2"});
    ASSERT_EQ(level_order.numsets, 4);
    EXPECT_STREQ(level_order.sets[1].name, "Hard");
    EXPECT_EQ(level_order.sets[1].ifcomplete, 3); // the last value stands
    EXPECT_EQ(level_order.sets[2].numentries, 0); // a set without entries is kept
    // A name keeps its first 20 characters, and T is the twentieth letter.
    EXPECT_STREQ(level_order.sets[3].name, "ABCDEFGHIJKLMNOPQRST");
    // A negative count is stored as written, and it belongs to the set opened last.
    EXPECT_EQ(level_order.sets[3].ifcomplete, -2);
    EXPECT_EQ(entries(level_order.sets[0]), "a.txt ");
}

TEST_F(LevelOrderFile, PathsAreCutTo127Characters) {
    load({"set a", "file " + std::string(200, 'p')});
    // The rest of the 200 characters is dropped without an error.
    EXPECT_EQ(std::string(level_order.sets[0].entries[0]->path), std::string(127, 'p'));
}

TEST_F(LevelOrderFile, FiveSetsOfFiftyEntriesFit) {
    std::vector<std::string> lines;
    for (int s = 0; s < MAX_LEVEL_SETS; ++s) {
        lines.push_back("set S" + std::to_string(s));
        // The limit of entries holds for each set on its own, so 5 * 50 = 250 entries fit in the
        // whole order.
        for (int e = 0; e < MAX_SET_ENTRIES; ++e) lines.push_back("file l" + std::to_string(e));
    }
    load(lines);
    EXPECT_EQ(level_order.numsets, MAX_LEVEL_SETS);
    for (const LevelSet &set : level_order.sets) EXPECT_EQ(set.numentries, MAX_SET_ENTRIES);
    // The last entry of the last set, so both limits are reached exactly.
    EXPECT_STREQ(level_order.sets[4].entries[49]->path, "l49");
}

struct OrderErrorCase {
    std::vector<std::string> lines;
    const char *message;
};

TEST_F(LevelOrderFile, Refusals) {
    std::vector<std::string> sixth_set, fifty_first;
    for (int s = 0; s <= MAX_LEVEL_SETS; ++s) sixth_set.push_back("set S" + std::to_string(s));
    fifty_first.push_back("set S");
    // Runs from 0 to 50, which is 51 entries, with scenes and files in turn: both kinds count
    // towards the same limit, and the one refused is a scene.
    for (int e = 0; e <= MAX_SET_ENTRIES; ++e) fifty_first.push_back(e % 2 ? "file l" : "scene s");
    // "next" needs an entry to mark, so it is refused in a set that has none yet; with no set at
    // all, the missing set is reported instead.
    const OrderErrorCase cases[] = {
        {{"set a", "next"}, "Error in level order (next before file)!"},
        {{"file l/1.txt", "set a"}, "Error in level order: a set must be specified."},
        {{"next"}, "Error in level order: a set must be specified."},
        {{"ifcomplete 2"}, "Error in level order: a set must be specified."},
        {{"scene s.txt"}, "Error in level order: a set must be specified."},
        {{"set a", "level l.txt"}, "Command 'level' not understood in level order!"},
        {{"lvl"}, "Command 'lvl' not understood in level order!"},
        {sixth_set, "Too many sets of levels (max 5)!"},
        {fifty_first, "Too many entries in level order (max. 50)!"},
        {{}, "No levels were loaded!"},
        {{"# only a comment", "   ", ""}, "No levels were loaded!"},
    };
    for (const OrderErrorCase &c : cases) {
        // The case before ended in an error and may have left sets behind, which would change the
        // message for a line that needs an open set.
        reset_content();
        // back() must not be called on an empty vector, and one case has no lines.
        EXPECT_EQ(error(c.lines), c.message) << (c.lines.empty() ? "(empty)" : c.lines.back());
    }
}

TEST_F(LevelOrderFile, MissingFile) {
    EXPECT_EQ(fatal_message_of([] { load_level_order(); }),
              "Error loading level list from data/levels.txt (no file of that name in the pack or "
              "on disk)");
}

TEST_F(LevelOrderFile, LoadingAgainReplacesAndReleaseEmpties) {
    load({"set One", "file a", "file b", "set Two", "file c"});
    // No reset in between: load_level_order() itself has to drop the two sets of the first load.
    load({"set Other", "ifcomplete 4", "scene x"});
    ASSERT_EQ(level_order.numsets, 1);
    EXPECT_STREQ(level_order.sets[0].name, "Other");
    EXPECT_EQ(entries(level_order.sets[0]), "x:scene ");
    // The new order has one set, so the slot that held "Two" must be blank again and not merely
    // beyond numsets.
    EXPECT_EQ(level_order.sets[1].numentries, 0);
    EXPECT_STREQ(level_order.sets[1].name, "");
    release_level_order();
    EXPECT_EQ(level_order.numsets, 0);
    EXPECT_EQ(level_order.sets[0].numentries, 0);
    EXPECT_EQ(level_order.sets[0].ifcomplete, 0);
    EXPECT_STREQ(level_order.sets[0].name, "");
    // The entry pointers are nulled as well, so nothing released can be reached through the table.
    EXPECT_EQ(level_order.sets[0].entries[0], nullptr);
}

} // namespace
