// Files left in the working directory that hide pack entries: the engine's
// walk that finds them (checked against what pak_open really serves), and
// scrapwick-tool overrides, which names them for a modder.
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "resource/pak.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

void make_dirs(const std::string &path) {
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

void put(const std::string &path, const std::string &bytes) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) make_dirs(path.substr(0, slash));
    write_file(path, bytes);
}

// What pak_open hands out for `path`: "<none>" when it opens nothing.
std::string served(const char *path, const char *pack) {
    int h = pak_open(path, pack);
    if (h < 0) return "<none>";
    std::string out;
    char buffer[256];
    int got;
    while ((got = pak_read(h, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(got));
    pak_close(h);
    return out;
}

struct Seen {
    std::vector<std::string> disk_paths;
    std::vector<std::string> entry_names;
    size_t stop_after = 0; // 0: never stop
};

bool collect(const PakEntryInfo &entry, const char *disk_path, const char *, void *user) {
    Seen *seen = static_cast<Seen *>(user);
    seen->disk_paths.push_back(disk_path);
    seen->entry_names.push_back(entry.name);
    return seen->stop_after == 0 || seen->disk_paths.size() < seen->stop_after;
}

struct PakOverridesTest : ::testing::Test {
    ScratchDir dir;
    int descriptors_before = 0;
    void SetUp() override { descriptors_before = open_descriptors(); }
    void TearDown() override {
        EXPECT_EQ(pak_handles_in_use(), 0);
        EXPECT_EQ(open_descriptors(), descriptors_before) << "a descriptor leaked";
    }
};

// Every kind of thing that can stand at an entry's path, each decided as
// pak_open decides it: the walk names exactly the entries for which the
// game reads the disk's bytes instead of the pack's (every file on disk
// here differs from its entry, so the bytes served tell which it was).
TEST_F(PakOverridesTest, NamesExactlyTheEntriesTheGameReadsFromDisk) {
    const std::string absolute = dir.file("absolute");
    const std::vector<PackEntry> entries = {
        {"data/bgs/logo", "PACK LOGO"},     // a plain file on disk: overridden
        {"data/sprites/font", "PACK FONT"}, // nothing on disk
        {"data/levels", "PACK LEVELS"},     // a directory of that name: no override
        {"data/music/pipe", "PACK PIPE"},   // a FIFO: no override, and no wait for a writer
        {"data/Models.txt", "PACK MODELS"}, // on disk as data/models.txt: another path
        {"DATA/BGS/LOGO", "SECOND LOGO"},   // the same name again: counted once
        {"data/bgs/logo", "THIRD LOGO"},    // and in the same spelling
        {"data/twice", "PACK TWICE"},       // on disk in both spellings: one entry is hidden
        {"DATA/TWICE", "PACK TWICE AGAIN"},
        {absolute, "PACK ABSOLUTE"},        // read from disk like any other path
        {"data/empty", "PACK EMPTY"},       // an empty file on disk: overridden
        {"data/link", "PACK LINK"},         // a link to a plain file: overridden
        {"data/dangling", "PACK DANGLING"}, // a link to nothing: no override
    };
    write_pack("game.pak", entries);
    put("data/bgs/logo", "DISK LOGO");
    make_dirs("data/levels");
    make_dirs("data/music");
    ASSERT_EQ(mkfifo("data/music/pipe", 0644), 0);
    put("data/models.txt", "DISK MODELS");
    put(absolute, "DISK ABSOLUTE");
    put("data/empty", "");
    put("elsewhere", "DISK LINK");
    ASSERT_EQ(symlink("../elsewhere", "data/link"), 0);
    ASSERT_EQ(symlink("../nothing", "data/dangling"), 0);
    put("data/not_in_pack", "nobody asks for this");
    put("data/twice", "DISK TWICE");
    put("DATA/TWICE", "DISK TWICE UPPER");

    Seen seen;
    EXPECT_EQ(pak_overrides("game.pak", collect, &seen), 5);
    EXPECT_EQ(seen.disk_paths, (std::vector<std::string>{"data/bgs/logo", "data/twice", absolute,
                                                         "data/empty", "data/link"}));
    ASSERT_FALSE(seen.entry_names.empty());
    EXPECT_EQ(seen.entry_names[0], "data\\bgs\\logo") << "the entry as the pack holds it";

    // The oracle: the walk names an entry exactly when pak_open serves
    // something else than the entry's bytes for its path.
    std::set<std::string> named(seen.disk_paths.begin(), seen.disk_paths.end());
    std::set<std::string> asked;
    for (const PackEntry &e : entries) {
        std::string folded = e.name;
        for (char &c : folded)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!asked.insert(folded).second) continue; // only the first entry is ever served
        SCOPED_TRACE(e.name);
        bool from_disk = served(e.name.c_str(), "game.pak") != e.bytes;
        EXPECT_EQ(named.count(e.name) == 1, from_disk);
    }
    unlink("data/empty");
    EXPECT_EQ(pak_overrides("game.pak", nullptr, nullptr), 4) << "the count follows the disk";
}

// A name too long to end inside its directory block can never be matched:
// a file at that path hides nothing.
TEST_F(PakOverridesTest, AnEntryThatCanNeverBeMatchedIsNotCounted) {
    const std::string longest(PAK_NAME_LIMIT, 'n'), too_long(PAK_NAME_LIMIT + 1, 'n');
    write_pack("game.pak", {{longest, "PACK LONGEST"}, {too_long, "PACK TOO LONG"}});
    put(longest, "DISK");
    put(too_long, "DISK");
    Seen seen;
    EXPECT_EQ(pak_overrides("game.pak", collect, &seen), 1);
    EXPECT_EQ(seen.disk_paths, std::vector<std::string>{longest});
    unlink(longest.c_str());
    EXPECT_EQ(served(longest.c_str(), "game.pak"), "PACK LONGEST");
}

TEST_F(PakOverridesTest, TheVisitorCanStopAndANonPackIsRefused) {
    write_pack("game.pak", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    for (const char *name : {"a", "b", "c"})
        put(name, "disk");
    Seen seen;
    seen.stop_after = 2;
    EXPECT_EQ(pak_overrides("game.pak", collect, &seen), 2);
    EXPECT_EQ(seen.disk_paths, (std::vector<std::string>{"a", "b"}));

    write_file("text.pak", "not a pack at all");
    EXPECT_EQ(pak_overrides("text.pak", nullptr, nullptr), -1);
    EXPECT_EQ(pak_overrides("missing.pak", nullptr, nullptr), -1);
    write_pack("empty.pak", {});
    EXPECT_EQ(pak_overrides("empty.pak", nullptr, nullptr), 0);
}

// ---------------------------------------------------------------------------
// scrapwick-tool overrides

// The tool in the working directory.
ToolResult tool(const std::string &args) {
    return run_tool_here(args);
}

// Each leftover file is named in directory order and told apart by whether
// its bytes are still the pack's: a file that differs anywhere, or is
// longer or shorter, differs.
TEST(OverridesTool, NamesEachLeftoverFileAndWhetherItDiffersFromThePack) {
    ScratchDir dir;
    std::string big(200000, 'x'); // past the command's read buffer
    const std::vector<PackEntry> entries = {
        {"data/levels/street.txt", "spawn Bruno\n"},
        {"data/same.txt", "unchanged\n"},
        {"data/untouched.txt", "no file beside it\n"},
        {"data/longer.txt", "short"},
        {"data/shorter.txt", "longer text"},
        {"data/empty", ""},
        {"data/big", big},
        {"data/big_tail", big},
    };
    write_pack("mod.pak", entries);
    put("data/levels/street.txt", "spawn Leaper\n"); // same length, other bytes
    put("data/same.txt", "unchanged\n");
    put("data/longer.txt", "short and more");
    put("data/shorter.txt", "longer");
    put("data/empty", "");
    put("data/big", big);
    put("data/big_tail", big.substr(0, big.size() - 1) + "y"); // the last byte only

    ToolResult r = tool("overrides --pak mod.pak");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "differs data/levels/street.txt\n"
                     "same data/same.txt\n"
                     "differs data/longer.txt\n"
                     "differs data/shorter.txt\n"
                     "same data/empty\n"
                     "same data/big\n"
                     "differs data/big_tail\n");
    EXPECT_EQ(r.err, "");
}

TEST(OverridesTool, SaysNothingWithoutOverridesAndRefusesWhatItCannotRead) {
    ScratchDir dir;
    write_pack("pmx.pak", {{"data/a", "A"}});
    ToolResult none = tool("overrides");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "");
    put("data/a", "B");
    EXPECT_EQ(tool("overrides").out, "differs data/a\n") << "pmx.pak by default";

    struct Case {
        const char *args;
        const char *err;
    };
    const Case cases[] = {
        {"overrides --pak missing.pak",
         "scrapwick-tool: overrides: 'missing.pak' is not a readable pack file\n"},
        {"overrides --pak data/a",
         "scrapwick-tool: overrides: 'data/a' is not a readable pack file\n"},
        {"overrides extra", "scrapwick-tool: usage: overrides [--pak PAK]\n"},
        {"overrides --pak", "scrapwick-tool: usage: overrides [--pak PAK]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ToolResult r = tool(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_NE(tool("--help").out.find("  overrides [--pak PAK]\n"), std::string::npos);
}

} // namespace
