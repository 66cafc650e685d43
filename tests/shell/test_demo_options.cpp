// What the program takes from a played demo's header before it starts: the
// -warp level and -hero it recorded, against those of the command line; the
// warning when the pack is not the one it was recorded with; and the note
// on files in the working directory that hide pack entries.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "front/demo.h"
#include "shell/program.h"
#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

DemoHeader header_of(int32_t version, const char *warp, const char *hero) {
    DemoHeader header{};
    header.version = version;
    std::snprintf(header.warp, sizeof header.warp, "%s", warp);
    std::snprintf(header.hero, sizeof header.hero, "%s", hero);
    return header;
}

std::string str(const char *text) {
    return text ? text : "(none)";
}

TEST(DemoOptions, TheCommandLineWinsAndARecordedOptionFillsWhatItLeavesOut) {
    struct Case {
        int32_t version;
        const char *recorded_warp, *recorded_hero;
        const char *line_warp, *line_hero; // null: not on the command line
        const char *warp, *hero;           // what the run plays
        const char *warned_about;          // the recorded option named on stderr, or null
    };
    const char *lift = "data/levels/lift.txt", *street = "data/levels/street.txt";
    const Case cases[] = {
        // No demo played, or one of the first version: the command line alone.
        {0, "", "", nullptr, nullptr, nullptr, nullptr, nullptr},
        {1, "", "", street, "Rex", street, "Rex", nullptr},
        // A recording made without -warp or -hero.
        {2, "", "", nullptr, nullptr, nullptr, nullptr, nullptr},
        {2, "", "", street, nullptr, street, nullptr, nullptr},
        // Nothing on the command line: the recorded options.
        {2, lift, "Mira", nullptr, nullptr, lift, "Mira", nullptr},
        {2, lift, "", nullptr, nullptr, lift, nullptr, nullptr},
        // Each option on its own: a recorded one fills in the missing one.
        {2, lift, "Mira", nullptr, "Rex", lift, "Rex", "-hero Mira"},
        {2, lift, "", nullptr, "Rex", lift, "Rex", nullptr},
        {2, "", "Mira", street, nullptr, street, "Mira", nullptr},
        {2, lift, "Mira", street, nullptr, street, "Mira", "-warp data/levels/lift.txt"},
        // The same option given again: no warning; heroes in any case.
        {2, lift, "Mira", lift, "MIRA", lift, "MIRA", nullptr},
        // Paths are compared as written: the disk tells case apart.
        {2, lift, "", "data/levels/LIFT.txt", nullptr, "data/levels/LIFT.txt", nullptr,
         "-warp data/levels/lift.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(str(c.recorded_warp) + " " + str(c.recorded_hero) + " / " + str(c.line_warp) +
                     " " + str(c.line_hero));
        CommandLine line{};
        line.warp_path = c.line_warp;
        line.hero = c.line_hero;
        DemoHeader header = header_of(c.version, c.recorded_warp, c.recorded_hero);
        testing::internal::CaptureStderr();
        WarpChoice choice = choose_warp(line, header, "run.dem");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(str(choice.warp), str(c.warp));
        EXPECT_EQ(str(choice.hero), str(c.hero));
        if (c.warned_about) {
            EXPECT_NE(err.find(std::string("recorded with ") + c.warned_about + ";"),
                      std::string::npos)
                << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
    // The whole line, once.
    CommandLine line{};
    line.hero = "Rex";
    testing::internal::CaptureStderr();
    choose_warp(line, header_of(2, lift, "Mira"), "run.dem");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: demo file 'run.dem' was recorded with -hero Mira; the command line's "
              "-hero Rex is played instead.\n");
}

TEST(DemoOptions, APackOtherThanTheRecordedOneIsNamedInAWarning) {
    ScratchDir dir;
    const std::string bytes = "the bytes of a pack file";
    write_file("game.pak", bytes);
    const uint64_t hash = fnv1a_64(bytes);
    struct Case {
        int32_t version;
        uint64_t hash, size;
        const char *pack;
        bool warns;
    };
    const Case cases[] = {
        {2, hash, bytes.size(), "game.pak", false},
        {2, hash ^ 1, bytes.size(), "game.pak", true},
        {2, hash, bytes.size() + 1, "game.pak", true},
        {2, hash, bytes.size(), "missing.pak", true},
        {1, 0, 0, "game.pak", false}, // the first version keeps no pack
        {1, 0, 0, "missing.pak", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.pack + " " + std::to_string(c.hash));
        DemoHeader header = header_of(c.version, "", "");
        header.pack_hash = c.hash;
        header.pack_size = c.size;
        testing::internal::CaptureStderr();
        bool warned = warn_of_other_pack(header, "run.dem", c.pack);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(warned, c.warns);
        EXPECT_EQ(err.empty(), !c.warns) << err;
    }
    DemoHeader header = header_of(2, "", "");
    header.pack_hash = 0x00000000000000ffull;
    header.pack_size = 12;
    testing::internal::CaptureStderr();
    warn_of_other_pack(header, "run.dem", "game.pak");
    char expected[400];
    std::snprintf(expected, sizeof expected,
                  "Warning: demo file 'run.dem' was recorded with another pack (12 bytes, hash "
                  "00000000000000ff); 'game.pak' with no add-on pack (%zu bytes, hash %016llx) "
                  "may play it differently (a demo recorded with -mod plays as recorded with "
                  "the same packs in the same order).\n",
                  bytes.size(), static_cast<unsigned long long>(hash));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

// A pack that opens but cannot be read through (a directory given to -pak)
// cannot be hashed for a recording's header: the program stops before it
// starts, and makes no demo file.
TEST(DemoOptions, ARecordingStopsWhenThePackCannotBeReadForItsHeader) {
    if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    ScratchDir dir;
    mkdir(dir.file("folder.pak").c_str(), 0755);
    GameRun run = run_game_in(dir.path, "-pak folder.pak -record r.dem", "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "Unable to read pack file 'folder.pak' for the demo's header!\n");
    struct stat info;
    EXPECT_NE(stat(dir.file("r.dem").c_str(), &info), 0);
}

TEST(DiskOverrides, StartUpSaysHowManyFilesHidePackEntries) {
    ScratchDir dir;
    write_pack("game.pak", {{"data/a", "A"}, {"data/b", "B"}, {"data/c", "C"}});
    struct Case {
        const char *make; // one more file on disk
        const char *note;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"data/other", ""}, // not in the pack
        {"data/b", "Note: 1 file in the working directory overrides an entry of the pack "
                   "'game.pak' (scrapwick-tool overrides --pak 'game.pak' names it).\n"},
        {"data/c", "Note: 2 files in the working directory override entries of the pack "
                   "'game.pak' (scrapwick-tool overrides --pak 'game.pak' names them).\n"},
    };
    mkdir("data", 0755);
    for (const Case &c : cases) {
        SCOPED_TRACE(str(c.make));
        if (c.make) write_file(c.make, "on disk");
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        note_disk_overrides("game.pak");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "standard output stays as it is";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.note);
    }
    testing::internal::CaptureStderr();
    note_disk_overrides("missing.pak");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
