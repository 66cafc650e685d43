// scrapwick-tool lint holds content to what the game will do with it: the
// animations each kind of model is asked for, animations without frames,
// the palette files, music and sounds that must be found, spawns in the
// walkable band and in order, and paths that only match the pack by case.
// Frames whose colours change in a level's palette are warnings. Each case
// is one small game with one fault; the demo pack lints clean.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "lint_fixtures.h"
#include "support/gif_builder.h"
#include "support/level_builder.h"
#include "support/music_builder.h"
#include "support/test_support.h"

namespace {

// A hero, one level that spawns nothing, and whatever the case adds.
ContentFiles playable_game(const std::vector<std::string> &extra_list_lines) {
    // The tests add data/levels.txt and the level file themselves. The hero has the full set of
    // animations, so errors in a report come from what the case added, never from the hero.
    ContentFiles files;
    std::vector<std::string> list = {"load Hero models/hero.txt"};
    list.insert(list.end(), extra_list_lines.begin(), extra_list_lines.end());
    files.model_list(list);
    files.model("models/hero.txt", model_lines("Hero", "player", HERO_ANIMATIONS));
    return files;
}

// The lines that are not "ok PATH", without the summary.
std::vector<std::string> reported(const std::string &output) {
    // Searching backwards from position 0 can only match at the start, so rfind(..., 0) is a test
    // for a prefix. Lines come back without their newline, and anything that is neither ok nor
    // summary is kept, so unexpected output shows up as a difference too.
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ok ", 0) != 0 && line.rfind("lint: ", 0) != 0) lines.push_back(line);
    return lines;
}

std::string last_line(const std::string &output) {
    // Without the pop the last newline would be found and the result would be empty. When the text
    // is a single line, rfind gives npos, and npos + 1 wraps round to 0, which returns the whole
    // text.
    std::string text = output;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

std::string no_animation(const std::string &where, const std::string &kind, const std::string &name,
                         int id, const std::string &keyword, const std::string &when) {
    // Unlike the lines lint prints, this has no newline at its end, because it is compared with
    // what reported() returns. The place comes ready made as path and line, such as
    // "models/goon.txt:2".
    return "error " + where + ": FATAL: tried to set animation with invalid address (" + name +
           ", " + std::to_string(id) + "): " + kind + " '" + name + "' has no '" + keyword +
           "' animation, which the game starts when " + when;
}

// Works on a copy, so that one case cannot take an animation away from the next.
std::vector<std::string> without(std::vector<std::string> all, const std::string &gone) {
    std::erase(all, gone);
    return all;
}

struct RuleCase {
    const char *what;
    // Adds the case's files to the first argument and its model list lines to the second; it must
    // do both, as a model file that is not listed is not what these cases test.
    std::function<void(ContentFiles &, std::vector<std::string> &list)> build;
    std::vector<std::string> levels;   // lines of levels/1.txt after its panel lines
    std::vector<std::string> expected; // every error and warning line, in order
};

std::vector<RuleCase> rule_cases() {
    MusicFileHeader header;
    // Made once here and captured by value below, since the lambda runs after this function has
    // returned.
    std::string music = music_file(header, std::string(64, '\x11'));
    return {
        {"an enemy without pain stops the game at its first hit",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Goon models/goon.txt");
             f.model("models/goon.txt",
                     model_lines("Goon", "enemy", without(ENEMY_ANIMATIONS, "pain")));
         },
         {"spawn Goon", "coords 100 200 0", "at 0"},
         {no_animation("models/goon.txt:2", "enemy", "Goon", 4, "pain", "it is hit, or grabbed")}},
        {"a boss is an enemy like any other",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Chief models/chief.txt");
             f.model("models/chief.txt",
                     model_lines("Chief", "enemy", without(ENEMY_ANIMATIONS, "rise")));
         },
         {"spawn Chief", "boss 1", "coords 100 200 0", "at 0"},
         {no_animation("models/chief.txt:2", "enemy", "Chief", 6, "rise",
                       "it gets up after a fall")}},
        {"a biker needs pain, and nothing an enemy walks with",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Biker models/biker.txt");
             std::vector<std::string> lines = model_lines("Biker", "enemy", {"idle"});
             lines.push_back("subtype biker");
             f.model("models/biker.txt", lines);
         },
         {},
         {no_animation("models/biker.txt:2", "biker", "Biker", 4, "pain",
                       "it is hit and its rider falls off")}},
        {"an obstacle flies off in fall when it breaks",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Crate models/crate.txt");
             f.model("models/crate.txt",
                     {"# a crate", "name Crate", "type obstacle", "anim idle", "frame f/a"});
         },
         {},
         {no_animation("models/crate.txt:3", "obstacle", "Crate", 5, "fall",
                       "it breaks and flies off")}},
        {"an item, or a model without a type line, is spawned in idle",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Food models/food.txt");
             list.push_back("know Prop models/prop.txt");
             f.model("models/food.txt", {"name Food", "type item", "anim walk", "frame f/a"});
             f.model("models/prop.txt", {"name Prop", "anim walk", "frame f/a"});
         },
         {},
         {no_animation("models/food.txt:2", "item", "Food", 0, "idle", "it is spawned"),
          no_animation("models/prop.txt:1", "model of type none", "Prop", 0, "idle",
                       "it is spawned")}},
        {"thrown knives need idle only",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Knife models/knife.txt");
             // Nothing spawns this model, and having only idle is then no error. The next case
             // uses the same model and adds a spawn, which brings four errors.
             f.model("models/knife.txt", model_lines("Knife", "enemy", {"idle"}));
         },
         {},
         {}},
        {"a knife a level spawns starts as the enemy its type makes it",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Knife models/knife.txt");
             f.model("models/knife.txt", model_lines("Knife", "enemy", {"idle"}));
         },
         {"spawn Knife", "coords 100 200 0", "at 0"},
         {no_animation("models/knife.txt:2", "enemy", "Knife", 1, "walk", "it walks"),
          no_animation("models/knife.txt:2", "enemy", "Knife", 4, "pain", "it is hit, or grabbed"),
          no_animation("models/knife.txt:2", "enemy", "Knife", 5, "fall",
                       "it is knocked down or thrown"),
          no_animation("models/knife.txt:2", "enemy", "Knife", 6, "rise",
                       "it gets up after a fall")}},
        {"a hero's combination goes on from attack1 to attack2 and attack3",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("load Boxer models/boxer.txt");
             // A copy of the shared list gets attack1 and nothing more. The plain hero lacks all
             // three attacks and is not reported, so it is having the first that makes the second
             // and third necessary.
             std::vector<std::string> anims = HERO_ANIMATIONS;
             anims.push_back("attack1");
             f.model("models/boxer.txt", model_lines("Boxer", "player", anims));
         },
         {},
         {no_animation("models/boxer.txt:2", "player", "Boxer", 8, "attack2",
                       "it hits a second time in a combination"),
          no_animation("models/boxer.txt:2", "player", "Boxer", 9, "attack3",
                       "it hits a third time in a combination")}},
        {"a third grab attack without grabattack2 is attack3",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("load Holder models/holder.txt");
             std::vector<std::string> anims = HERO_ANIMATIONS;
             // With grabattack but no grabattack2 the third strike falls back on attack3, so the
             // error names attack3 and its id 9.
             anims.push_back("grabattack");
             f.model("models/holder.txt", model_lines("Holder", "player", anims));
         },
         {},
         {no_animation("models/holder.txt:2", "player", "Holder", 9, "attack3",
                       "it strikes a third time at the foe it holds, lacking grabattack2")}},
        {"an animation without frames shows nothing",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Ghost models/ghost.txt");
             f.model("models/ghost.txt", {"name Ghost", "type item", "anim idle", "delay 5"});
         },
         {},
         {"error models/ghost.txt:3: animation 'idle' has no frames: the model shows nothing "
          "while it plays"}},
        {"a palette file cut short",
         [](ContentFiles &f, std::vector<std::string> &) {
             // 300 bytes hold 100 colours of 3 bytes; the 384 that are read would be 128 colours.
             f.add("data/pal.act", std::string(300, '\x20'));
         },
         {},
         {"error data/pal.act: the palette file has 300 bytes; the game reads 384 (colours 0 to "
          "127), the colours it lacks stay the background's"}},
        {"a background whose palette lacks colours 128 to 255",
         [](ContentFiles &f, std::vector<std::string> &) {
             f.add("bgs/small", make_simple_gif(8, 8, std::vector<uint8_t>(64, 1), 16));
         },
         {"background bgs/small"},
         {"error levels/1.txt:3: background 'bgs/small' has a palette of 16 colours; a level's "
          "palette needs 256 (colours 128 to 255 come from it)"}},
        {"music a level plays must be found, and be music",
         [music](ContentFiles &f, std::vector<std::string> &) {
             f.add("music/good.pmx", music);
             f.add("music/text.pmx", "not music");
         },
         {"music music/good.pmx", "music music/gone.pmx", "bossmusic music/text.pmx"},
         {"error levels/1.txt:4: Can't play music file 'music/gone.pmx'",
          "error levels/1.txt:5: Can't play music file 'music/text.pmx'"}},
        {"a misspelt sound is silence",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Bell models/bell.txt");
             f.model("models/bell.txt",
                     {"name Bell", "type item", "anim idle", "sound sounds/dong.wav", "frame f/a"});
         },
         {},
         {"error models/bell.txt:4: Sound 'sounds/dong.wav' plays as silence: no file of that "
          "name in the pack or on disk"}},
        {"spawns stand in the walkable band",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Food models/food.txt");
             f.model("models/food.txt", model_lines("Food", "item", {"idle"}));
         },
         {"spawn Food", "coords 10 160 0", "at 0", "spawn Food", "coords 10 232 0", "at 0",
          "spawn Food", "coords 10 159 0", "at 0", "spawn Food", "coords 10 233 0", "at 0"},
         {"error levels/1.txt:10: coords z 159 is outside the walkable band, 160 to 232",
          "error levels/1.txt:13: coords z 233 is outside the walkable band, 160 to 232"}},
        {"entries come in the order of their at values",
         [](ContentFiles &, std::vector<std::string> &) {},
         {"wait", "at 100", "wait", "at 100", "wait", "at 40", "wait", "at 300"},
         {"error levels/1.txt:8: at 40 comes after at 100 (line 6): entries are taken in file "
          "order, so this one waits for the one before"}},
        {"a frame named in another case than the pack's entry",
         [](ContentFiles &f, std::vector<std::string> &list) {
             list.push_back("know Sign models/sign.txt");
             f.gif("f/sign.gif", 4, 4);
             // The script leaves out the extension, and the message shows the name with .gif
             // added.
             f.text("models/sign.txt", {"name Sign", "type item", "anim idle", "frame f/Sign"});
         },
         {},
         {"error models/sign.txt:4: 'f/Sign.gif' is only found as the pack's 'f/sign.gif': the "
          "pack ignores case but a folder on disk does not, so played from its folder the game "
          "misses it"}},
        {"a level file named in another case than the pack's entry",
         [](ContentFiles &f, std::vector<std::string> &) {
             // The case brings its own level order; the test adds its standard one later, and the
             // first file of a name is the one kept.
             f.text("data/levels.txt", {"set Normal", "file levels/1.txt", "file Levels/1.txt"});
         },
         {},
         {"error data/levels.txt:3: 'Levels/1.txt' is only found as the pack's 'levels/1.txt': "
          "the pack ignores case but a folder on disk does not, so played from its folder the "
          "game misses it"}},
    };
}

TEST(LintRules, EachFaultIsAnErrorAtItsLine) {
    for (const RuleCase &c : rule_cases()) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::vector<std::string> list;
        ContentFiles extra;
        // The case runs first, into a set of its own, because the model list can only be written
        // once its lines are known.
        c.build(extra, list);
        ContentFiles files = playable_game(list);
        // The case's files go in before the standard level order and level, so that a case can
        // replace those by adding its own under the same name.
        for (PackEntry &e : extra.files)
            files.add(e.name, e.bytes);
        files.text("data/levels.txt", {"set Normal", "file levels/1.txt"});
        // These two lines are the reason why the case's level lines are numbered from 3.
        std::vector<std::string> level = {"panel p/a", "order a"};
        level.insert(level.end(), c.levels.begin(), c.levels.end());
        add_level(files, "levels/1.txt", level);
        files.write_pack_file("game.pak");
        ToolResult r = run_tool_here("lint --pak game.pak");
        // The full list is compared, so a fault may not cause further errors elsewhere or hide one
        // that is expected.
        EXPECT_EQ(reported(r.out), c.expected) << r.out;
        // One error is enough for status 1; the knife that is never spawned is the case that must
        // end with 0.
        EXPECT_EQ(r.status, c.expected.empty() ? 0 : 1) << r.out;
        EXPECT_EQ(last_line(r.out).rfind("lint: ", 0), 0u) << r.out;
    }
}

// The same mod played from its folder instead of the pack: the exact
// spelling on disk is what the game opens, and lint reads it the same way.
TEST(LintRules, AFileOnDiskSpelledAsTheScriptSaysIsNoCaseProblem) {
    ScratchDir dir;
    ContentFiles files = playable_game({"know Sign models/sign.txt"});
    files.gif("f/sign.gif", 4, 4);
    files.text("models/sign.txt", {"name Sign", "type item", "anim idle", "frame f/Sign"});
    files.text("data/levels.txt", {"set Normal", "file levels/1.txt"});
    add_level(files, "levels/1.txt", {"panel p/a", "order a"});
    files.write_pack_file("game.pak");
    // First the fault has to show with the pack alone, otherwise the clean result further down
    // would prove nothing.
    ToolResult in_pack = run_tool_here("lint --pak game.pak --quiet");
    EXPECT_EQ(in_pack.status, 1) << in_pack.out;
    std::filesystem::create_directory("f");
    // The file on disk has the exact spelling of the script and is used instead of the pack's
    // entry, although the pack still holds f/sign.gif.
    write_file("f/Sign.gif", tiny_gif(4, 4));
    ToolResult on_disk = run_tool_here("lint --pak game.pak --quiet");
    EXPECT_EQ(on_disk.status, 0) << on_disk.out;
    // With --quiet the ok lines are gone and only the summary is left: two lists, two models and
    // one level.
    EXPECT_EQ(on_disk.out, lint_summary(5, 0, 0));
}

// With add-on packs the spellings are the entries the game opens: a mod's
// frame named in another case than the mod's own entry is found, and one
// that matches it exactly is fine although the base spells it otherwise.
TEST(LintRules, CaseIsCheckedAgainstTheEntryTheStackOpens) {
    ScratchDir dir;
    ContentFiles base = playable_game({"know Sign models/sign.txt"});
    base.gif("f/sign.gif", 4, 4);
    base.text("models/sign.txt", {"name Sign", "type item", "anim idle", "frame f/sign"});
    base.text("data/levels.txt", {"set Normal", "file levels/1.txt"});
    add_level(base, "levels/1.txt", {"panel p/a", "order a"});
    base.write_pack_file("game.pak");
    // The base must be clean by itself, so that a failure below can only come from the mod.
    ToolResult alone = run_tool_here("lint --pak game.pak --quiet");
    EXPECT_EQ(alone.status, 0) << alone.out;

    const struct {
        const char *what;
        const char *frame_entry; // the mod's frame, as its pack stores it
        const char *frame_line;  // the mod's model file names it so
        bool fails;
    } cases[] = {
        {"the mod's own spelling", "f/Mod.gif", "frame f/Mod", false},
        {"another case than the mod's entry", "f/Mod.gif", "frame f/mod", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The mod holds just its frame and a new models/sign.txt in place of the base's; the
        // lists, the hero and the level still come from game.pak.
        ContentFiles mod;
        mod.gif(c.frame_entry, 4, 4);
        mod.text("models/sign.txt", {"name Sign", "type item", "anim idle", c.frame_line});
        mod.write_pack_file("mod.pak");
        ToolResult r = run_tool_here("lint --pak game.pak --mod mod.pak --quiet");
        EXPECT_EQ(r.status, c.fails ? 1 : 0) << r.out;
        // Compared with the flag both ways: the message must be there when the case fails and must
        // be absent when it does not.
        EXPECT_EQ(r.out.find("is only found as the pack's 'f/Mod.gif'") != std::string::npos,
                  c.fails)
            << r.out;
    }
}

// A GIF of 4x4: the top half transparent, the bottom half colour 1, with a
// global table of `colours` rgb triples.
std::string half_gif(const std::vector<uint8_t> &colours) {
    GifFixture gif;
    gif.width = gif.height = 4;
    // The table is a flat run of red, green and blue bytes, so colour i starts at byte 3 * i.
    gif.global_colours = colours;
    GifFixtureBlock block;
    block.width = block.height = 4;
    // Sixteen pixels, all colour 0 to begin with; the loop then sets numbers 8 to 15, the last two
    // rows of four. Those 8 visible pixels are the 8 counted in the warning.
    block.pixels.assign(16, 0);
    for (int i = 8; i < 16; ++i)
        block.pixels[i] = 1;
    gif.blocks.push_back(block);
    return make_gif(gif);
}

TEST(LintPalettes, AFrameWhoseColoursChangeInTheLevelsPaletteIsAWarning) {
    // The level's background has the colours of the builders' frames (the
    // table after a GIF's 13-byte header), so the hero's frames draw true.
    std::string builders_gif = tiny_gif(4, 4);
    // The table has 256 colours of 3 bytes, which is 768, so it takes up bytes 13 to 780 of the
    // file.
    std::vector<uint8_t> level_colours(builders_gif.begin() + 13, builders_gif.begin() + 13 + 768);
    auto changed = [&](std::vector<int> indices) {
        // Starts from a fresh copy, so the changes of one case do not carry over into the next or
        // into the level's own colours.
        std::vector<uint8_t> colours = level_colours;
        // Flipping one bit of the red byte makes the colour differ whatever its value was. For
        // colour 1 that is byte 3, for colour 3 byte 9.
        for (int i : indices)
            colours[3 * i] ^= 0x40;
        return colours;
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> frame_colours;
        std::string warning; // empty: none
    } cases[] = {
        {"colour 1, which the frame uses, differs", changed({1}),
         "warning models/sign.txt:4: frame 'f/odd': 8 pixels change colour when drawn with the "
         "palette of levels/1.txt (the frame's own palette differs in colours it uses)"},
        // Only the colours the frame uses count, and colour 0 never shows.
        {"colours 0 and 3 differ, but only 1 is used", changed({0, 3}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ContentFiles files = playable_game({"know Sign models/sign.txt"});
        files.add("f/odd", half_gif(c.frame_colours));
        // Same picture as the frame but with the unchanged table, so the two palettes differ in
        // exactly the colours that the case names.
        files.add("bgs/level", half_gif(level_colours));
        files.model("models/sign.txt", {"name Sign", "type item", "anim idle", "frame f/odd"});
        files.text("data/levels.txt", {"set Normal", "file levels/1.txt"});
        add_level(files, "levels/1.txt", {"background bgs/level", "panel p/a", "order a"});
        files.write_pack_file("game.pak");
        ToolResult r = run_tool_here("lint --pak game.pak --quiet");
        // Serves twice: as the number of warnings in the summary, and as the exit status expected
        // under --werror.
        int warnings = c.warning.empty() ? 0 : 1;
        EXPECT_EQ(r.out,
                  (c.warning.empty() ? "" : c.warning + "\n") + lint_summary(5, 0, warnings));
        // A warning alone leaves the status at 0; only the second run, with --werror, turns it
        // into a failure.
        EXPECT_EQ(r.status, 0) << r.out;
        ToolResult strict = run_tool_here("lint --pak game.pak --quiet --werror");
        EXPECT_EQ(strict.status, warnings) << strict.out;
    }
}

TEST(LintRules, TheDemoPackLintsCleanWithItsSummary) {
    const char *build = std::getenv("SCRAPWICK_BUILD_DIR");
    // This must be the stopping kind of check, since the next lines build a string from the
    // pointer.
    ASSERT_NE(build, nullptr) << "SCRAPWICK_BUILD_DIR is not set (ctest sets it)";
    std::string pak = std::string(build) + "/pmx.pak";
    ScratchDir dir; // no stray disk files can override pack entries here
    // The path is quoted because the build directory may have spaces in its name.
    ToolResult r = run_tool_here("lint --quiet --pak '" + pak + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    // Quiet: nothing but the summary, which counts every file read.
    ASSERT_EQ(r.out.rfind("lint: ", 0), 0u) << r.out;
    // The first newline is also the last character, so there is exactly one line. Empty output
    // would pass this comparison, as both sides would be npos; the check for the prefix above has
    // already stopped the test in that case.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    // The number of files is left open, so the demo pack can grow without a change here.
    EXPECT_NE(r.out.find(" files, 0 errors, 0 warnings\n"), std::string::npos) << r.out;
    ToolResult strict = run_tool_here("lint --werror --quiet --pak '" + pak + "'");
    EXPECT_EQ(strict.status, 0) << strict.out;
    // --werror may change the exit status but not the text, and with no warnings both runs must
    // agree in full.
    EXPECT_EQ(strict.out, r.out);
}

} // namespace
