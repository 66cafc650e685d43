// Level files: the panel layout, direction, holes, water, the spawn template
// and its entries, the limits, every message, and the release of a level.
#include <cstdio>
#include <gtest/gtest.h>
#include <utility>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/model_list.h"
#include "content/panels.h"
#include "gfx/background.h"
#include "gfx/colour_tables.h"
#include "gfx/effects.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "support/level_builder.h"
#include "support/test_support.h"

namespace {

// Writes small level files, loads them with load_level() and checks what lands in the level, the
// panel and front panel tables, the water and background pictures and the scroll position. A test
// hands its lines to load(), which adds them to the fixture's file set, writes the set out and
// returns the level behind current_level; error() takes the same path and returns the fatal
// message instead. Loaded content is global state, so it is reset before and after a test, and a
// test that runs through several cases calls fresh() between them. Picture sizes, pictures and
// models must be set up before load(), since the files are written and read there.
constexpr const char *LEVEL_FILE = "levels/one.txt";

using ErrorPair = std::pair<std::vector<std::string>, std::string>;

// Members are destroyed after TearDown() has run, so the content is reset while the scratch
// directory object is still alive.
class LevelFile : public ::testing::Test {
  protected:
    ScratchDir dir;
    ContentFiles files;
    LevelImages images;

    void SetUp() override { reset_content(); }
    void TearDown() override { reset_content(); }

    // A new case in the same test: nothing loaded, no files in the fixture.
    void fresh() {
        reset_content();
        // images is not reset here, so a width set before a loop, such as the 256 of the direction
        // test, still holds in later cases.
        files = ContentFiles{};
    }

    // The returned reference points into current_level and is good only until the level is
    // unloaded, reset or replaced. Lines and pictures from earlier calls stay in files, so a
    // second level under the same path needs fresh() first.
    const Level &load(const std::vector<std::string> &lines) {
        add_level(files, LEVEL_FILE, lines, images);
        files.write_files();
        load_level(LEVEL_FILE);
        return *current_level;
    }
    // Content is not reset after the message is caught: what was read before the error stays
    // loaded, which a test may inspect and which the next case must clear with fresh().
    std::string error(const std::vector<std::string> &lines) {
        return fatal_message_of([&] { load(lines); });
    }
    // Two panels and one position: the smallest level that loads.
    static std::vector<std::string> with_panels(std::vector<std::string> lines) {
        // The three lines go in front because an "order" line is refused while no panel is loaded.
        // The vector is a copy, so the caller's own lines stay unchanged.
        lines.insert(lines.begin(), {"panel p/a", "panel p/b", "order A"});
        return lines;
    }
    // Registers the model by name and path without loading it, so a test can tell whether the
    // level file itself caused the load. The model's file reaches the disk with the write in
    // load(), so this must be called before it.
    void know(const std::string &name, const std::vector<std::string> &model_lines) {
        std::string path = "models/" + name + ".txt";
        files.model(path, model_lines);
        cache_model(name.c_str(), path.c_str());
    }
};

// Gives the panel index at each position followed by a space, the last one included: "order AaBbA"
// becomes "0 0 1 1 0 ".
std::string order_of(const Level &level) {
    std::string out;
    for (int32_t i = 0; i < level.numorder; ++i) out += std::to_string(level.order[i]) + " ";
    return out;
}

TEST_F(LevelFile, OrderLettersOfEitherCaseNameThePanels) {
    images.panel_width = 256;
    const Level &level = load({"panel p/a", "panel p/b", "order AaBbA"});
    EXPECT_EQ(order_of(level), "0 0 1 1 0 ");
    EXPECT_EQ(panel_width, 256);
    // The width counts positions, not distinct panels: 5 letters * 256 = 1280, though two panels
    // are loaded.
    EXPECT_EQ(level.width, 1280);
    EXPECT_EQ(panel_table.count, 2);
}

TEST_F(LevelFile, OrderLinesAppendAndStopAtAThousand) {
    std::vector<std::string> lines = {"panel p/a", "panel p/b", "panel p/c", "order ab", "order C"};
    // With the three letters before them these make 3 + 10 * 100 = 1003 positions, so the last
    // three letters run past the limit and are dropped without an error.
    for (int i = 0; i < 10; ++i) lines.push_back("order " + std::string(100, 'b'));
    // A '1' is refused as an illegal character when it is examined, so a clean load proves that
    // the line was skipped.
    lines.push_back("order 1"); // past the limit: not even looked at
    const Level &level = load(lines);
    EXPECT_EQ(level.numorder, MAX_ORDER);
    EXPECT_EQ(level.order[0], 0);
    EXPECT_EQ(level.order[2], 2);
    // Index 999 is the last position kept, and it holds a 'b' from the long lines.
    EXPECT_EQ(level.order[999], 1);
}

TEST_F(LevelFile, OrderRefusals) {
    // 'C' stands for index 2, while two panels allow only 0 and 1.
    EXPECT_EQ(error({"panel p/a", "panel p/b", "order AC"}),
              "Illegal panel index: 2 (only 2 panels loaded)");
    fresh();
    EXPECT_EQ(error({"panel p/a", "order A1"}), "Illegal character in panel order: '1' (31h)");
    fresh();
    // The byte is above 7Fh, so it has to be formatted as unsigned: a negative char widened to int
    // would not print as E9h.
    EXPECT_EQ(error({"panel p/a", "order A\xe9"}),
              "Illegal character in panel order: '\xe9' (E9h)");
    fresh();
    // Letters are checked against the panels loaded so far, so a panel line further down does not
    // help.
    EXPECT_EQ(error({"order A", "panel p/a"}),
              "You must load the panels before entering the level layout!");
}

struct DirectionCase {
    const char *word;
    int32_t direction;
    // Expected scroll position right after loading. A left level starts at its width less 320,
    // here 5 * 256 - 320 = 960; the other directions start at 0.
    float scroll;
};

TEST_F(LevelFile, DirectionAndTheStartOfALeftLevel) {
    images.panel_width = 256;
    const DirectionCase cases[] = {{"left", DIRECTION_LEFT, 960.0f}, {"LEFT", DIRECTION_LEFT, 960.0f},
                                   {"right", DIRECTION_RIGHT, 0.0f}, {"up", DIRECTION_UP, 0.0f},
                                   {"Down", DIRECTION_DOWN, 0.0f},   {"lfet", DIRECTION_RIGHT, 0.0f},
                                   {"", DIRECTION_RIGHT, 0.0f}};
    for (const DirectionCase &c : cases) {
        fresh();
        // The direction comes before the panels here, so the start position cannot be settled on
        // that line: the level's width is not known until the order has been read.
        const Level &level = load({"direction " + std::string(c.word), "panel p/a", "order aaaaa"});
        // A misspelt or missing word is no error: the level then goes right.
        EXPECT_EQ(level.direction, c.direction) << c.word;
        EXPECT_FLOAT_EQ(scroll_position, c.scroll) << c.word;
    }
}

TEST_F(LevelFile, PlainLevelValues) {
    const Level &level = load(with_panels({"blocked 1", "endhole 2", "rock 3", "mirror 1",
                                           "hole 100", "hole -5", "bossmusic music/boss.pmx"}));
    EXPECT_EQ(level.blocked, 1);
    EXPECT_EQ(level.endhole, 2);
    EXPECT_EQ(level.rock, 3);
    EXPECT_EQ(level.mirror, 1);
    ASSERT_EQ(level.numholes, 2);
    EXPECT_EQ(level.holes[0], 100);
    // A negative position is stored as written, neither refused nor raised to zero.
    EXPECT_EQ(level.holes[1], -5);
    EXPECT_STREQ(level.bossmusic, "music/boss.pmx");
}

TEST_F(LevelFile, BossMusicPathIsCutTo255Characters) {
    const Level &level = load(with_panels({"bossmusic " + std::string(300, 'm')}));
    // The 45 characters too many are dropped without an error.
    EXPECT_EQ(std::string(level.bossmusic), std::string(255, 'm'));
}

struct GroupCase {
    const char *line;
    // A value that is zero, negative or left out is replaced, min by 100 and max by 1, each
    // without regard to the other. "group 0 4" therefore gives 100 and 4, and "group 2" gives 2
    // and 1.
    int32_t min, max;
};

TEST_F(LevelFile, GroupLimitsWithTheirReplacementsForZero) {
    const GroupCase cases[] = {{"group 3 5", 3, 5}, {"group 0 0", 100, 1}, {"group -1 -9", 100, 1},
                               {"group 2", 2, 1},   {"group 0 4", 100, 4}};
    for (const GroupCase &c : cases) {
        fresh();
        // The "at" line is what turns the template into an entry, so without it there would be no
        // spawn to check.
        const Level &level = load(with_panels({c.line, "at 10"}));
        ASSERT_EQ(level.numspawns, 1);
        EXPECT_EQ(level.spawns[0].group_min, c.min) << c.line;
        EXPECT_EQ(level.spawns[0].group_max, c.max) << c.line;
        EXPECT_EQ(level.spawns[0].at, 10);
    }
}

TEST_F(LevelFile, TemplateBecomesAnEntryAtEachAt) {
    know("Thug", {"name Thug", "type enemy"});
    know("Apple", {"name Apple", "type item"});
    know("Crate", {"name Crate", "type obstacle"});
    const Level &level = load(with_panels({
        "spawn Thug", "health 40", "coords 300 180 5", "alias Boss_Thug", "map 2", "boss 1",
        "flip 1", "at 100",
        "health 99", "spawn Crate", "item Apple", "at 200", // spawn starts from zero
        "wait", "at 250",
        "spawn Thug", "group 1 2", "at 260", // group starts from zero too
        "spawn Crate", "health 5",           // after the last "at": dropped
    }));
    // Four "at" lines make four entries.
    ASSERT_EQ(level.numspawns, 4);
    const SpawnEntry &thug = level.spawns[0];
    EXPECT_STREQ(thug.name, "Thug");
    EXPECT_EQ(thug.health, 40);
    // The three numbers of "coords" go to x, z and a, in that order.
    EXPECT_EQ(thug.x, 300);
    EXPECT_EQ(thug.z, 180);
    EXPECT_EQ(thug.a, 5);
    EXPECT_STREQ(thug.alias, "Boss_Thug");
    EXPECT_EQ(thug.map, 2);
    EXPECT_EQ(thug.boss, 1);
    EXPECT_EQ(thug.flip, 1);
    EXPECT_EQ(thug.at, 100);
    EXPECT_EQ(thug.wait, 0);
    const SpawnEntry &crate = level.spawns[1];
    EXPECT_STREQ(crate.name, "Crate");
    // The 99 was set before "spawn Crate", which cleared the template, so it does not reach this
    // entry.
    EXPECT_EQ(crate.health, 0);
    EXPECT_STREQ(crate.item, "Apple");
    EXPECT_EQ(crate.item_2p, 0);
    EXPECT_EQ(crate.at, 200);
    EXPECT_EQ(level.spawns[2].wait, 1);
    // "wait" cleared the template as well, so neither the crate's name nor its item carries over.
    EXPECT_STREQ(level.spawns[2].name, "");
    // "spawn Thug" came first, but the "group" line after it wiped the name and left just the
    // limits.
    EXPECT_STREQ(level.spawns[3].name, "");
    EXPECT_EQ(level.spawns[3].group_min, 1);
    // Spawning loaded the model while the level was being read, and the lookup ignores case. The
    // item's model was loaded the same way.
    EXPECT_NE(find_model("thug"), nullptr);
    EXPECT_NE(find_model("apple"), nullptr);
}

TEST_F(LevelFile, AWaitStartsFromAZeroTemplateAndAnItemAfterA2pItemIsForOnePlayer) {
    know("Bonus", {"name Bonus", "type item"});
    know("Crate", {"name Crate", "type obstacle"});
    const Level &level = load(with_panels({
        "spawn Crate",
        "health 7",
        "coords 1 2 3",
        "boss 1",
        "wait",
        "at 50",
        "spawn Crate",
        "2pitem Bonus",
        "item Bonus",
        "at 60",
    }));
    // The first "spawn Crate" never reaches an "at" before "wait" clears it, so it leaves no
    // entry.
    ASSERT_EQ(level.numspawns, 2);
    const SpawnEntry &wait = level.spawns[0];
    EXPECT_EQ(wait.wait, 1);
    EXPECT_STREQ(wait.name, "");
    EXPECT_EQ(wait.health, 0);
    EXPECT_EQ(wait.x, 0);
    EXPECT_EQ(wait.a, 0);
    EXPECT_EQ(wait.boss, 0);
    EXPECT_EQ(wait.at, 50);
    const SpawnEntry &crate = level.spawns[1];
    EXPECT_STREQ(crate.item, "Bonus");
    EXPECT_EQ(crate.item_2p, 0) << "\"item\" makes it an item for any number of players";
    // "item" loads the model at once, where "2pitem" alone would leave it unloaded.
    EXPECT_NE(find_model("Bonus"), nullptr);
}

TEST_F(LevelFile, TwoPlayerItemIsNotLoaded) {
    know("Bonus", {"name Bonus", "type item"});
    know("Crate", {"name Crate", "type obstacle"});
    const Level &level = load(with_panels({"spawn Crate", "2pitem Bonus", "at 0"}));
    EXPECT_STREQ(level.spawns[0].item, "Bonus");
    EXPECT_EQ(level.spawns[0].item_2p, 1);
    // find_model() finds loaded models and find_known_model() the registered ones: the item's name
    // is stored in the entry, but its model stays merely known.
    EXPECT_EQ(find_model("Bonus"), nullptr);
    EXPECT_NE(find_known_model("Bonus"), nullptr);
}

TEST_F(LevelFile, ModelLoadedByTheListAndSpawnedIsReadOnce) {
    files.model("models/thug.txt", {"name Thug"});
    files.model_list({"load Thug models/thug.txt"});
    files.write_files();
    load_model_list();
    std::remove("models/thug.txt"); // a second read would fail
    const Level &level = load(with_panels({"spawn thug", "at 0", "spawn THUG", "at 5"}));
    EXPECT_EQ(level.numspawns, 2);
    // Both spellings resolve to the one model the list loaded, so no second copy is added.
    EXPECT_EQ(model_count, 1);
}

TEST_F(LevelFile, TwentyHolesAndNoMore) {
    std::vector<std::string> lines = with_panels(repeated_lines("hole 10", MAX_HOLES));
    EXPECT_EQ(load(lines).numholes, MAX_HOLES);
    fresh();
    // The twenty-first hole is the first one refused. The lines are a local vector, so fresh() has
    // not touched them.
    lines.push_back("hole 11");
    EXPECT_EQ(error(lines), "Too many holes in level (max 20)!");
}

TEST_F(LevelFile, ThreeHundredEntriesAndNoMore) {
    // A bare "at" makes an entry even from an empty template, so no models are needed to fill the
    // table.
    std::vector<std::string> lines = with_panels(repeated_lines("at 1", MAX_SPAWNS));
    EXPECT_EQ(load(lines).numspawns, MAX_SPAWNS);
    fresh();
    lines.push_back("at 2");
    EXPECT_EQ(error(lines), "Level error: too many entries (max. 300)");
}

TEST_F(LevelFile, NoOrderIsRefusedAfterTheWholeFileWasRead) {
    EXPECT_EQ(error({"panel p/a", "hole 7", "bossmusic late.pmx"}), "Level error: level has no panels");
    // The level stays in place after the error, so its fields show how far reading had got: the
    // check for panels comes at the end, not at the first line after the panel.
    ASSERT_NE(current_level, nullptr);
    EXPECT_STREQ(current_level->bossmusic, "late.pmx"); // the last line ran
    EXPECT_EQ(current_level->numholes, 1);
}

struct WaterCase {
    const char *amplitude;
    // The amplitude is raised to 2 when it is smaller, negative or missing, so "-3" gives 2 * 2 =
    // 4, while "5" is kept and gives 2 * 5 = 10.
    int32_t peak; // wave_table[64] = 2 * amplitude
};

TEST_F(LevelFile, WaterAmplitudeIsAtLeastTwo) {
    const WaterCase cases[] = {{"0", 4}, {"1", 4}, {"", 4}, {"-3", 4}, {"2", 4}, {"5", 10}};
    for (const WaterCase &c : cases) {
        fresh();
        load(with_panels({"water w/sea " + std::string(c.amplitude)}));
        ASSERT_NE(water_texture, nullptr);
        EXPECT_EQ(water_texture->width, 8);
        EXPECT_EQ(wave_table[64], c.peak) << c.amplitude;
        // This value is 0 whatever the amplitude, so the table runs from 0 upwards here and not
        // around zero.
        EXPECT_EQ(wave_table[192], 0) << c.amplitude;
    }
}

TEST_F(LevelFile, SecondWaterReplacesTheFirst) {
    // Added before load() so that this picture, with its own width of 12, is the one the level
    // finds.
    files.gif("w/wide", 12, 3);
    load(with_panels({"water w/sea 3", "water w/wide 2"}));
    ASSERT_NE(water_texture, nullptr);
    EXPECT_EQ(water_texture->width, 12);
    // Twice the second line's amplitude, 2 * 2; the first line's 3 would have left 6.
    EXPECT_EQ(wave_table[64], 4);
}

TEST_F(LevelFile, BackgroundBringsItsScreenAndColourTables) {
    images.background_width = 16;
    load(with_panels({"background bgs/sky"}));
    ASSERT_NE(background_screen, nullptr);
    EXPECT_EQ(background_screen->width, 16);
    // No line of the level asks for these tables: loading the background creates them.
    EXPECT_NE(multiply_table, nullptr);
    EXPECT_NE(screen_table, nullptr);
}

TEST_F(LevelFile, PanelLayersAndPanelWidth) {
    // 20 wide with two transparent columns at the left and one row at the top.
    std::vector<uint8_t> pixels(20 * 6, 3);
    // Index 0 is transparent, so the opaque part is 18 by 5 pixels and starts at column 2, row 1.
    for (int y = 0; y < 6; ++y) pixels[y * 20] = pixels[y * 20 + 1] = 0;
    for (int x = 0; x < 20; ++x) pixels[x] = 0;
    files.gif("p/margins", 20, 6, pixels);
    files.gif("p/narrow", 12, 6);
    // The names on a line fill the normal, neon and screen layers in turn. "none" in either case,
    // or a name left out, leaves that layer null, and a panel needs just one picture.
    load({"panel none p/narrow NONE", "panel p/margins p/narrow", "panel NoNe none p/narrow",
          "order abc"});
    ASSERT_EQ(panel_table.count, 3);
    EXPECT_EQ(panel_table.layers[0][PANEL_LAYER_NORMAL], nullptr);
    EXPECT_NE(panel_table.layers[0][PANEL_LAYER_NEON], nullptr);
    EXPECT_EQ(panel_table.layers[0][PANEL_LAYER_SCREEN], nullptr);
    EXPECT_NE(panel_table.layers[1][PANEL_LAYER_NEON], nullptr);
    EXPECT_EQ(panel_table.layers[1][PANEL_LAYER_SCREEN], nullptr);
    EXPECT_NE(panel_table.layers[2][PANEL_LAYER_SCREEN], nullptr);
    // Neither the 12 of the narrow picture nor the trimmed 18 counts, so trimming does not change
    // how far apart panels stand.
    EXPECT_EQ(panel_width, 20); // the widest image before trimming
    const Sprite *trimmed = panel_table.layers[1][PANEL_LAYER_NORMAL];
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->width, 18);
    EXPECT_EQ(trimmed->height, 5);
    // The hot spot stays at the untrimmed top-left corner.
    EXPECT_EQ(trimmed->centre_x, -2);
    EXPECT_EQ(trimmed->centre_y, -1);
    // Three positions of 20 each, although the first and third panels hold only the narrow
    // picture.
    EXPECT_EQ(current_level->width, 60);
}

TEST_F(LevelFile, FrontPanels) {
    std::vector<std::string> lines = with_panels({"frontpanel fp/1", "frontpanel fp/2"});
    load(lines);
    ASSERT_EQ(front_panel_table.count, 2);
    EXPECT_NE(front_panel_table.sprites[1], nullptr);
    EXPECT_EQ(front_panel_table.sprites[0]->centre_x, 0);
}

TEST_F(LevelFile, TwentySixPanelsAndTwentySixFrontPanels) {
    std::vector<std::string> lines;
    std::string letters;
    // One letter names one panel, so 26 panels use up the alphabet from 'a' to 'z'. Raising the
    // limit would need another way to write the order.
    for (int i = 0; i < MAX_PANELS; ++i) {
        lines.push_back("panel p/" + std::to_string(i));
        letters += char('a' + i);
    }
    lines.push_back("order " + letters);
    for (int i = 0; i < MAX_FRONT_PANELS; ++i)
        lines.push_back("frontpanel fp/" + std::to_string(i));
    const Level &level = load(lines);
    EXPECT_EQ(panel_table.count, 26);
    EXPECT_EQ(front_panel_table.count, 26);
    ASSERT_EQ(level.numorder, 26);
    EXPECT_EQ(level.order[25], 25); // "z", the last panel
}

TEST_F(LevelFile, PanelAndImageRefusals) {
    // One line more than fits. No "order" is needed, since the refusal comes at the panel line,
    // before the check at the end of the file.
    std::vector<std::string> many_panels = repeated_lines("panel p/a", MAX_PANELS + 1);
    std::vector<std::string> many_front = with_panels(repeated_lines("frontpanel fp/1", MAX_FRONT_PANELS + 1));
    const std::string panel_error = std::string("Panel load error in '") + LEVEL_FILE + "'!";
    const std::string not_gif = "the file is not a GIF image";
    // Each refusal names the picture and its layer, and says why (a picture
    // that is not there at all: tests/content/test_load_messages.cpp).
    const ErrorPair cases[] = {
        {many_panels, panel_error + " (26 panels are loaded already, the most a level has)"},
        {{"panel none NONE none"},
         panel_error + " (the line names no picture: each layer is \"none\" or left out)"},
        {{"panel"}, panel_error + " (the line names no picture: each layer is \"none\" or left out)"},
        {{"panel p/a p/missing"}, panel_error + " (the neon picture 'p/missing': " + not_gif + ")"},
        {{"panel p/clear"},
         panel_error + " (the picture 'p/clear' is entirely transparent: it would draw nothing)"},
        {many_front, "Unable to load 'fp/1'! (26 front panels are loaded already, the most a level "
                     "has)"},
        {with_panels({"frontpanel fp/missing"}), "Unable to load 'fp/missing'! (" + not_gif + ")"},
        {with_panels({"frontpanel p/clear"}),
         "Unable to load 'p/clear'! (the picture 'p/clear' is entirely transparent: it would draw "
         "nothing)"},
        {with_panels({"background bgs/missing"}), "Error loading file 'bgs/missing' (" + not_gif + ")"},
        {with_panels({"background bgs/thin"}),
         "Error loading file 'bgs/thin' (the picture is narrower than 4 pixels, the least a screen "
         "holds)"},
        {with_panels({"water w/missing 3"}), "Error loading file 'w/missing' (" + not_gif + ")"},
        {with_panels({"teleport 3"}), "Command 'teleport' not understood!"},
        {with_panels({"spawn Nobody"}),
         "Fatal: no cache entry for 'Nobody' (no model named 'Nobody' is loaded or listed in "
         "data/models.txt)"},
        {with_panels({"item Nothing"}),
         "Fatal: no cache entry for 'Nothing' (no model named 'Nothing' is loaded or listed in "
         "data/models.txt)"},
    };
    for (const ErrorPair &c : cases) {
        // fresh() empties files, so the faulty pictures below must be added again for each case,
        // and before error() writes them out.
        fresh();
        files.gif("p/clear", 8, 8, {}, 0);  // not one opaque pixel
        files.gif("bgs/thin", 3, 8);        // narrower than a screen row can be
        // The file exists but holds text, which gives the "not a GIF" reason instead of the one
        // for a missing file.
        files.text("p/missing", {"not an image"});
        files.text("bgs/missing", {"not an image"});
        files.text("fp/missing", {"not an image"});
        files.text("w/missing", {"not an image"});
        EXPECT_EQ(error(c.first), c.second) << c.first.back();
    }
}

TEST_F(LevelFile, MissingLevelFile) {
    EXPECT_EQ(fatal_message_of([] { load_level("levels/none.txt"); }),
              "Unable to load level file 'levels/none.txt' (no file of that name in the pack or on "
              "disk)");
}

TEST_F(LevelFile, UnloadFreesTheLevel) {
    images.panel_width = 400;
    load(with_panels({"direction left", "background bgs/sky", "water w/sea 2", "frontpanel fp/1",
                      "order b"}));
    // "order b" is appended to the "order A" of with_panels(), so the level is 2 * 400 = 800 wide
    // and starts at 800 - 320 = 480.
    EXPECT_FLOAT_EQ(scroll_position, 480.0f);
    unload_level();
    EXPECT_EQ(current_level, nullptr);
    EXPECT_EQ(scroll_position, 0.0f);
    EXPECT_EQ(panel_table.count, 0);
    // The pointers are cleared along with the count, so no freed sprite can be reached through the
    // table.
    EXPECT_EQ(panel_table.layers[0][0], nullptr);
    EXPECT_EQ(front_panel_table.count, 0);
    EXPECT_EQ(panel_width, 0);
    EXPECT_EQ(water_texture, nullptr);
    EXPECT_EQ(background_screen, nullptr);
    EXPECT_EQ(multiply_table, nullptr);
    unload_level(); // nothing loaded: harmless
}

TEST_F(LevelFile, LoadingALevelReleasesThePreviousOne) {
    images.panel_width = 256;
    load({"panel p/a", "panel p/b", "order ab", "direction left", "hole 4"});
    // 2 * 256 - 320 = 192, a start that the next level must not inherit.
    EXPECT_FLOAT_EQ(scroll_position, 192.0f);
    // Only the file set is emptied. Calling fresh() would reset the content too and hide whether
    // load_level() releases the old level by itself.
    files = ContentFiles{};
    images.panel_width = 32;
    add_level(files, "levels/two.txt", {"panel p/small", "order a"}, images);
    files.write_files();
    load_level("levels/two.txt");
    EXPECT_EQ(panel_table.count, 1);
    // The width is the widest picture's, so a leftover 256 would win over 32 if it were not
    // cleared first.
    EXPECT_EQ(panel_width, 32);
    EXPECT_EQ(current_level->numholes, 0);
    EXPECT_EQ(current_level->width, 32);
    EXPECT_EQ(scroll_position, 0.0f);
}

} // namespace
