// scrapwick-tool lint on packs built here: a sound pack gives only ok lines,
// a broken one names each broken file, its line and the engine's message;
// nothing else reaches standard output.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

#include "lint_fixtures.h"
#include "support/level_builder.h"
#include "support/music_builder.h"
#include "support/test_support.h"

namespace {

// The tool's path comes from SCRAPWICK_TOOL, or is the bare program name when that is unset; the
// test of the pointer must come first, as a std::string cannot be made from null. The pack name is
// pasted in without quotes, so the tests keep to names without spaces.
CommandResult lint(const std::string &pack) {
    const char *tool = std::getenv("SCRAPWICK_TOOL");
    return run_command(std::string(tool ? tool : "scrapwick-tool") + " lint --pak " + pack);
}

// A small game that loads: two models, two levels, one scene.
ContentFiles sound_game() {
    ContentFiles files;
    files.model_list(
        {"load Hero models/hero.txt", "know Thug models/thug.txt", "know Spare models/spare.txt"});
    files.model("models/hero.txt", model_lines("Hero", "player", HERO_ANIMATIONS));
    files.model("models/thug.txt", model_lines("Thug", "enemy", ENEMY_ANIMATIONS));
    files.model("models/spare.txt", model_lines("Spare", "item", {"idle"}));
    // levels/1.txt stands in both sets, yet the report is expected to name it once, where it is
    // first met. That makes eight files: two lists, three models, two levels and a scene.
    files.text("data/levels.txt", {"set Normal", "file levels/1.txt", "scene scenes/intro.txt",
                                   "file levels/2.txt", "next", "set Hard", "file levels/1.txt"});
    add_level(files, "levels/1.txt",
              {"background bgs/one", "panel p/a", "order aa", "spawn Thug", "at 0"});
    add_level(files, "levels/2.txt", {"panel p/b none p/c", "order a", "direction left"});
    // The last line is plain text, and the scene still has to come out as ok.
    files.text("scenes/intro.txt", {"music music/intro.pmx 1", "animation anims/intro.gif 0 0",
                                    "silence", "whatever is ignored"});
    // The picture and the music are here because the scene names them; without them it would be
    // reported as an error.
    files.gif("anims/intro.gif", 4, 4);
    MusicFileHeader header;
    files.add("music/intro.pmx", music_file(header, std::string(64, '\x11')));
    return files;
}

TEST(Lint, SoundPackGivesOnlyOkLines) {
    ScratchDir dir;
    sound_game().write_pack_file("game.pak");
    CommandResult r = lint("game.pak");
    EXPECT_EQ(r.status, 0) << r.output;
    // The whole text is compared, so order counts too: the model list and its models come first,
    // then the level list and its files, with the scene between the two levels as the set plays
    // them.
    EXPECT_EQ(r.output, "ok data/models.txt\n"
                        "ok models/hero.txt\n"
                        "ok models/thug.txt\n"
                        "ok models/spare.txt\n"
                        "ok data/levels.txt\n"
                        "ok levels/1.txt\n"
                        "ok scenes/intro.txt\n"
                        "ok levels/2.txt\n" +
                            lint_summary(8, 0, 0));
}

TEST(Lint, BrokenPackNamesEachFileLineAndMessage) {
    ScratchDir dir;
    ContentFiles files;
    files.model("models/thug.txt", {"name Thug", "# a comment", "type hero", "anim idle"});
    files.text("levels/2.txt", {"panel p/b", "order a", "", "teleport 5"});
    files.text("scenes/intro.txt", {"animation anims/missing.gif 0 0", "music music/none.pmx 1"});
    // The broken files went in first and the sound game's files of the same names follow; the
    // errors expected below rely on the first one added being kept. The loop's range reference
    // keeps the temporary game alive until the loop ends.
    for (PackEntry &f : sound_game().files)
        files.add(f.name, f.bytes);
    files.write_pack_file("broken.pak");
    CommandResult r = lint("broken.pak");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output,
              "ok data/models.txt\n"
              "ok models/hero.txt\n"
              "error models/thug.txt:3: Model 'models/thug.txt' has invalid type: 'hero'\n"
              "ok models/spare.txt\n"
              "ok data/levels.txt\n"
              "ok levels/1.txt\n"
              "error scenes/intro.txt:1: Unable to open animation 'anims/missing.gif' as a GIF\n"
              "error levels/2.txt:4: Command 'teleport' not understood!\n" +
                  lint_summary(8, 3, 0));
}

TEST(Lint, ListErrorsStopTheListAsTheGameWould) {
    ScratchDir dir;
    ContentFiles files;
    files.model_list(
        {"load Hero models/hero.txt", "load Lost models/lost.txt", "know Thug models/thug.txt"});
    files.model("models/hero.txt", {"name Hero", "remap a.gif a.GIF"});
    files.text("data/levels.txt", {"file levels/1.txt"});
    files.write_pack_file("bad.pak");
    CommandResult r = lint("bad.pak");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output,
              "error data/models.txt:2: Unable to open file 'models/lost.txt' (no file of that "
              "name in the pack or on disk)\n"
              "error models/hero.txt:2: Failed to create colourmap from images 'a.gif' and "
              "'a.GIF'. (the two paths name the same picture)\n"
              "error data/levels.txt:1: Error in level order: a set must be specified.\n" +
                  lint_summary(3, 3, 0));
}

TEST(Lint, MissingListsAreErrorsWithoutALine) {
    ScratchDir dir;
    ContentFiles files;
    // One unrelated entry makes this a real pack that merely lacks both lists. Each missing list
    // still counts as a file in the summary, hence two files and two errors.
    files.text("readme.txt", {"nothing here"});
    files.write_pack_file("empty.pak");
    CommandResult r = lint("empty.pak");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "error data/models.txt: Error loading model list from data/models.txt (no "
                        "file of that name in the pack or on disk)\n"
                        "error data/levels.txt: Error loading level list from data/levels.txt (no "
                        "file of that name in the pack or on disk)\n" +
                            lint_summary(2, 2, 0));
}

TEST(Lint, LevelStoppedByABrokenModelNamesThatModel) {
    ScratchDir dir;
    ContentFiles files;
    files.model_list({"know Thug models/thug.txt"});
    files.model("models/thug.txt", {"anim dance", "name Thug"}); // fails before its name
    files.text("data/levels.txt", {"set A", "file levels/1.txt", "file levels/2.txt"});
    add_level(files, "levels/1.txt", {"panel p/a", "order a", "spawn Thug", "at 0"});
    // This level spawns nothing, so it stays ok beside the one that needs Thug.
    add_level(files, "levels/2.txt", {"panel p/a", "order a"});
    files.write_pack_file("game.pak");
    CommandResult r = lint("game.pak");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "ok data/models.txt\n"
                        "error models/thug.txt:1: Invalid animation name 'dance'\n"
                        "ok data/levels.txt\n"
                        "error levels/1.txt: stopped by the error in models/thug.txt\n"
                        "ok levels/2.txt\n" +
                            lint_summary(5, 2, 0));
}

} // namespace
