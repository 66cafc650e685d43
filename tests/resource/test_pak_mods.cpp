// Add-on packs over the base pack: each later one overrides the ones before
// it entry by entry, the base lies under them all and files on disk over
// them all; the overrides walk names every hidden entry once, for the pack
// the game would read it from; the tool and the game take them as --mod and
// -mod.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "resource/pak.h"
#include "support/game_run.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

struct PakModsTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        pak_set_settle_time(0);
        write_pack("base.pak", {{"data/a", "base a"}, {"data/b", "base b"}, {"data/c", "base c"}});
        write_pack("one.pak", {{"DATA/B", "one b"}, {"data/c", "one c"}, {"data/d", "one d"}});
        write_pack("two.pak", {{"data/c", "two c"}});
    }
    void TearDown() override {
        pak_set_mods(nullptr, 0);
        pak_set_settle_time(PAK_SETTLE_MS);
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
};

TEST_F(PakModsTest, LaterPacksOverrideEarlierOnesEntryByEntryAndTheDiskOverridesAll) {
    const char *mods[] = {"one.pak", "two.pak"};
    ASSERT_TRUE(pak_set_mods(mods, 2));
    const struct {
        const char *path;
        const char *read;
    } cases[] = {
        {"data/a", "base a"}, // only the base has it
        {"Data/B", "one b"},  // the first add-on pack, whatever the case
        {"data/c", "two c"},  // the last add-on pack over both
        {"data/d", "one d"},  // an entry the base lacks
        {"data/e", "<none>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pack_fetch(c.path, "base.pak"), c.read) << c.path;
    mkdir("data", 0755);
    write_file("data/c", "disk c");
    EXPECT_EQ(pack_fetch("data/c", "base.pak"), "disk c");

    // Taken away again: the base alone.
    ASSERT_TRUE(pak_set_mods(nullptr, 0));
    EXPECT_EQ(pack_fetch("data/b", "base.pak"), "base b");
    EXPECT_EQ(pack_fetch("data/d", "base.pak"), "<none>");
}

TEST_F(PakModsTest, TooManyOrTooLongLeavesTheListAsItWas) {
    const char *one[] = {"one.pak"};
    ASSERT_TRUE(pak_set_mods(one, 1));
    std::vector<const char *> many(PAK_MODS + 1, "two.pak");
    EXPECT_FALSE(pak_set_mods(many.data(), int(many.size())));
    std::string long_path(PAK_PATH_LIMIT + 1, 'x');
    const char *too_long[] = {"two.pak", long_path.c_str()};
    EXPECT_FALSE(pak_set_mods(too_long, 2));
    EXPECT_EQ(pak_mod_count(), 1);
    EXPECT_STREQ(pak_mod_path(0), "one.pak");
    EXPECT_EQ(pack_fetch("data/c", "base.pak"), "one c");
    EXPECT_TRUE(pak_set_mods(many.data(), PAK_MODS)) << "PAK_MODS of them is allowed";
}

struct Hidden {
    std::vector<std::string> seen; // "disk path in pack"
};

bool note(const PakEntryInfo &, const char *disk_path, const char *pack, void *user) {
    static_cast<Hidden *>(user)->seen.push_back(std::string(disk_path) + " in " + pack);
    return true;
}

TEST_F(PakModsTest, OverridesNameEachHiddenNameOnceForThePackItWouldComeFrom) {
    const char *mods[] = {"one.pak", "two.pak"};
    ASSERT_TRUE(pak_set_mods(mods, 2));
    mkdir("data", 0755);
    for (const char *name : {"data/a", "data/b", "data/c", "data/d"})
        write_file(name, "on disk");
    Hidden hidden;
    // The last add-on pack first, the base last. A name is decided by the
    // topmost pack that has it, under that pack's spelling: one.pak's
    // DATA/B is not hidden by data/b (the disk is matched by case), and the
    // base's data/b is never read from the base at all.
    EXPECT_EQ(pak_overrides("base.pak", note, &hidden), 3);
    const std::vector<std::string> expected = {"data/c in two.pak", "data/d in one.pak",
                                               "data/a in base.pak"};
    EXPECT_EQ(hidden.seen, expected);
    // An add-on pack that is no pack fails the walk, as the base would.
    write_file("broken.pak", "not a pack");
    const char *broken[] = {"broken.pak"};
    ASSERT_TRUE(pak_set_mods(broken, 1));
    EXPECT_EQ(pak_overrides("base.pak", nullptr, nullptr), -1);
}

// The tool reads through the same stack with --mod, in any place after the
// command; a --mod that is no pack is refused before the command runs.
TEST_F(PakModsTest, TheToolTakesModsForEveryCommandThatReadsResources) {
    ToolResult stacked = run_tool_here("cat data/c --mod one.pak --pak base.pak --mod two.pak");
    EXPECT_EQ(stacked.status, 0) << stacked.err;
    EXPECT_EQ(stacked.out, "two c");
    EXPECT_EQ(run_tool_here("cat data/b --pak base.pak --mod one.pak").out, "one b");
    EXPECT_EQ(run_tool_here("cat data/b --pak base.pak").out, "base b");

    mkdir("data", 0755);
    write_file("data/d", "one d");
    ToolResult overrides = run_tool_here("overrides --pak base.pak --mod one.pak");
    EXPECT_EQ(overrides.status, 0) << overrides.err;
    EXPECT_EQ(overrides.out, "same data/d (in one.pak)\n");

    write_file("broken.pak", "not a pack");
    const struct {
        const char *args;
        const char *message;
    } refused[] = {
        {"cat data/a --pak base.pak --mod broken.pak",
         "scrapwick-tool: --mod: 'broken.pak' is not a readable pack file\n"},
        {"cat data/a --pak base.pak --mod missing.pak",
         "scrapwick-tool: --mod: 'missing.pak' is not a readable pack file\n"},
        {"cat data/a --pak base.pak --mod", "scrapwick-tool: --mod needs a pack file\n"},
    };
    for (const auto &c : refused) {
        ToolResult r = run_tool_here(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// The game checks its -mod packs before start-up, and an output onto one
// of them is refused like one onto the pack.
TEST(GameMods, ABadModOrAnOutputOntoOneStopsTheGameBeforeStartUp) {
    if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    ScratchDir dir;
    write_pack("mod.pak", {{"data/x", "x"}});
    const std::string mod = read_file("mod.pak");
    write_file("broken.pak", "not a pack");
    std::string nine;
    for (int i = 0; i <= PAK_MODS; ++i)
        nine += " -mod mod.pak";
    const struct {
        const char *what;
        std::string args;
        std::string message;
    } cases[] = {
        {"missing", "-mod missing.pak", "Unable to read add-on pack file 'missing.pak'!"},
        {"no pack", "-mod broken.pak", "Unable to read add-on pack file 'broken.pak'!"},
        {"too many", nine, "At most 8 add-on packs (-mod) can be played at once!"},
        {"recorded over", "-mod mod.pak -record mod.pak",
         "-record: 'mod.pak' is the add-on pack 'mod.pak' this run reads; choose another file!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GameRun run = run_game_in(dir.path, c.args, "");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Initializing SDL"), std::string::npos) << run.output;
    }
    EXPECT_EQ(read_file(dir.file("mod.pak")), mod) << "the add-on pack was written over";
}

} // namespace
