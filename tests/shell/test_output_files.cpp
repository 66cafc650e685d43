// The files a run writes (-record, -statdump) against the files it reads:
// an output that is the pack or an input of the run, by any name, is
// refused before anything is written, naming both.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "support/test_support.h"

namespace {

CommandResult run_game(const std::string &args) {
    const char *game = std::getenv("SCRAPWICK_GAME");
    return run_command(std::string(game ? game : "scrapwick") + " " + args + " 2>&1");
}

TEST(OutputFiles, AnOutputOntoThePackOrAnInputIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char *args;
        const char *message;
    };
    // x.pak is the pack, in.dem a demo, lvl.txt a level; pack.lnk leads to
    // x.pak.
    const Case cases[] = {
        {"-record x.pak", "-record: 'x.pak' is the pack 'x.pak' this run reads"},
        {"-statdump x.pak", "-statdump: 'x.pak' is the pack 'x.pak' this run reads"},
        {"-record pack.lnk", "-record: 'pack.lnk' is the pack 'x.pak' this run reads"},
        {"-statdump ./in.dem -timedemo in.dem",
         "-statdump: './in.dem' is the demo 'in.dem' this run plays"},
        {"-netinput in.dem -statdump in.dem",
         "-statdump: 'in.dem' is the -netinput script 'in.dem' this run reads"},
        {"-warp lvl.txt -record lvl.txt",
         "-record: 'lvl.txt' is the level 'lvl.txt' this run warps to"},
        {"-record in.dem -statdump in.dem",
         "-statdump: 'in.dem' is the demo 'in.dem' this run records"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ScratchDir dir;
        write_file("x.pak", "the pack's bytes");
        write_file("in.dem", std::string("SWDEMO1\0", 8) + std::string(6, '\0'));
        write_file("lvl.txt", "a level");
        ASSERT_EQ(symlink("x.pak", "pack.lnk"), 0);
        CommandResult r = run_game(std::string("-pak x.pak ") + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, std::string(c.message) + "; choose another file!\n");
        EXPECT_EQ(read_file("x.pak"), "the pack's bytes");
        EXPECT_EQ(read_file("in.dem"), std::string("SWDEMO1\0", 8) + std::string(6, '\0'));
        EXPECT_EQ(read_file("lvl.txt"), "a level");
        EXPECT_EQ(access("settings.sav", F_OK), -1) << "nothing started";
    }
}

} // namespace
