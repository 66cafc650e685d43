// The real game on the demo pack, driven by demos written here: through the
// menus into the first level and a minute of fighting, the options with a
// changed setting, and a game lost to the game-over screen. Each demo runs
// twice as a time demo with a statistics dump; both runs must agree to the
// byte, and what a player would have seen is checked in the statistics and
// in the screenshots the demo takes.
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "core/globals.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "platform/controls.h"
#include "support/brawl_builder.h"
#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/png_reader.h"
#include "support/test_support.h"

namespace {

// Logo, logo scene, the title's intro, "PRESS START": the main menu is open
// with "Start game" chosen.
void to_main_menu(DemoBuilder &demo) {
    demo.idle(30).tap(CONTROL_ATTACK, 30); // the logo wait
    demo.idle(50).tap(CONTROL_START, 30);  // the logo scene
    demo.idle(50).tap(CONTROL_START, 30);  // the intro the title screen opens with
    demo.idle(30).shot(28);                // the title screen, for the record
    demo.tap(CONTROL_START, 30);           // "PRESS START"
}

// "Start game", the first set, player 1 joins and takes the first hero.
void into_first_level(DemoBuilder &demo) {
    to_main_menu(demo);
    demo.idle(30).tap(CONTROL_START, 30);  // "Start game"
    demo.idle(30).tap(CONTROL_ATTACK, 30); // the first set
    demo.idle(30).tap(CONTROL_ATTACK, 30); // player 1 joins
    demo.idle(30).tap(CONTROL_ATTACK, 60); // and takes the hero shown
}

struct Runs {
    GameRun first, second;
};

// The demo, twice, each in a fresh directory (no settings file, no shots),
// its screenshot presses taking pictures (-demoshots).
Runs run_twice(const DemoBuilder &demo, const std::string &name, ScratchDir &one, ScratchDir &two) {
    Runs runs;
    demo.write(one.file(name));
    demo.write(two.file(name));
    runs.first = run_game_in(one.path, "-timedemo " + name + " -demoshots");
    runs.second = run_game_in(two.path, "-timedemo " + name + " -demoshots");
    return runs;
}

std::vector<std::string> level_lines(const GameRun &run) {
    std::vector<std::string> lines;
    for (const std::string &line : run.stat_lines())
        if (line.rfind("level ", 0) == 0) lines.push_back(line);
    return lines;
}

std::vector<std::string> shots_in(const ScratchDir &dir) {
    std::vector<std::string> names;
    for (int n = 0; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "shot%04d.png", n);
        if (FILE *f = std::fopen(dir.file(name).c_str(), "rb")) {
            std::fclose(f);
            names.push_back(dir.file(name));
        } else {
            break;
        }
    }
    return names;
}

// What both runs of a time demo must share, and what every run shows.
void expect_same_runs(const Runs &runs) {
    EXPECT_EQ(runs.first.status, 0) << runs.first.output;
    EXPECT_EQ(runs.second.status, 0) << runs.second.output;
    ASSERT_FALSE(runs.first.stats.empty()) << runs.first.output;
    EXPECT_EQ(runs.first.stats, runs.second.stats) << "a demo plays back identically";
    TimedemoLine a = find_timedemo_line(runs.first.output);
    TimedemoLine b = find_timedemo_line(runs.second.output);
    ASSERT_TRUE(a.found) << runs.first.output;
    ASSERT_TRUE(b.found);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.ticks, b.ticks);
    std::smatch m;
    std::string output = runs.first.output;
    EXPECT_TRUE(std::regex_search(
        output, m,
        std::regex("timedemo: [0-9]+ frames, [0-9]+ ticks, [0-9]+\\.[0-9]{2} seconds, "
                   "[0-9]+\\.[0-9] fps\n")));
    // The exit line counts what the time demo line counts.
    std::vector<std::string> lines = runs.first.stat_lines();
    ASSERT_FALSE(lines.empty());
    const std::string &exit = lines.back();
    EXPECT_EQ(exit.rfind("exit ", 0), 0u) << exit;
    EXPECT_EQ(stat_number(exit, "frames"), a.frames);
    EXPECT_EQ(stat_number(exit, "ticks"), a.ticks);
}

// The pack's own picture, decoded by the engine's loader.
std::vector<uint8_t> pack_picture(const char *path) {
    char saved[sizeof pack_path];
    std::memcpy(saved, pack_path, sizeof saved);
    std::snprintf(pack_path, sizeof pack_path, "%s", demo_pack_path().c_str());
    Palette palette{};
    Screen *screen = load_screen(path, &palette);
    std::memcpy(pack_path, saved, sizeof saved);
    std::vector<uint8_t> pixels;
    if (screen) pixels.assign(screen->pixels, screen->pixels + screen->width * screen->height);
    screen_free(screen);
    return pixels;
}

// The game-over screen as the engine draws it: black, "GAME OVER" in font 3.
std::vector<uint8_t> game_over_picture() {
    return large_text_picture(113, 110, "GAME OVER");
}

// Rows [0, rows) of a shot against a picture (below them the debug message
// naming the previous shot may stand).
bool same_rows(const PngImage &shot, const std::vector<uint8_t> &picture, int32_t rows) {
    if (shot.width != 320 || shot.height != 240 || picture.size() != 320u * 240u) return false;
    return std::equal(shot.pixels.begin(), shot.pixels.begin() + 320 * rows, picture.begin());
}

struct DemoRunTest : ::testing::Test {
    void SetUp() override {
        if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    }
};

TEST_F(DemoRunTest, FromTheLogoIntoTheFirstLevelAndAMinuteOfFighting) {
    DemoBuilder demo;
    into_first_level(demo);
    demo.idle(50).shot(10); // the level as it opens
    add_fight(demo, 60);
    demo.shot(10);
    // The pause menu's "End game" ends the level (and with it the game).
    demo.tap(CONTROL_START, 10).tap(CONTROL_DOWN, 10).tap(CONTROL_ATTACK, 100);
    ScratchDir one, two;
    Runs runs = run_twice(demo, "fight.dem", one, two);
    expect_same_runs(runs);

    // The demo played to its end, every record of it.
    EXPECT_EQ(find_timedemo_line(runs.first.output).frames, demo.size());
    std::vector<std::string> levels = level_lines(runs.first);
    ASSERT_EQ(levels.size(), 1u) << runs.first.stats;
    const std::string &level = levels[0];
    EXPECT_EQ(level.rfind("level data/levels/street_easy.txt ", 0), 0u) << level;
    EXPECT_GE(stat_number(level, "ticks"), 55 * 200) << "a minute in the level: " << level;
    EXPECT_GT(stat_number(level, "p1_score"), 0) << "the fighting scored: " << level;
    EXPECT_EQ(stat_number(level, "p1_lives"), 0) << "End game takes every life";
    EXPECT_EQ(stat_field(level, "world").size(), 16u);

    // What the player saw: the title screen, then the level.
    std::vector<std::string> shots = shots_in(one);
    ASSERT_EQ(shots.size(), 3u);
    PngImage title;
    ASSERT_TRUE(read_indexed_png(shots[0], &title));
    EXPECT_TRUE(same_rows(title, pack_picture("data/bgs/title"), 150))
        << "the first shot shows the title picture";
    PngImage in_level;
    ASSERT_TRUE(read_indexed_png(shots[1], &in_level));
    EXPECT_FALSE(same_rows(in_level, pack_picture("data/bgs/title"), 150));
    EXPECT_EQ(read_file(shots[1]), read_file(two.file("shot0001.png")))
        << "both runs showed the same frame";
}

TEST_F(DemoRunTest, AChangedOptionIsInTheSettingsFileAfterQuit) {
    DemoBuilder demo;
    to_main_menu(demo);
    demo.idle(20).tap(CONTROL_DOWN, 10).tap(CONTROL_ATTACK, 30); // "Options"
    demo.taps(CONTROL_DOWN, 5, 6);                               // to "Window offset"
    demo.taps(CONTROL_RIGHT, 3, 6);                              // 0 -> 3
    demo.tap(CONTROL_ESC, 30);                                   // leave: saved
    demo.taps(CONTROL_DOWN, 2, 6).tap(CONTROL_ATTACK, 10);       // "Quit"
    demo.idle(200);                                              // never reached
    ScratchDir one, two;
    Runs runs = run_twice(demo, "options.dem", one, two);
    expect_same_runs(runs);

    EXPECT_LT(find_timedemo_line(runs.first.output).frames, demo.size() - 150)
        << "the run ended through Quit, not through the demo's end";
    EXPECT_TRUE(level_lines(runs.first).empty());
    for (ScratchDir *dir : {&one, &two}) {
        std::string saved = read_file(dir->file("settings.sav"));
        ASSERT_EQ(saved.size(), 200u);
        int32_t offset;
        std::memcpy(&offset, saved.data() + 116, 4);
        EXPECT_EQ(offset, 3) << "the window offset as changed";
        int32_t valid;
        std::memcpy(&valid, saved.data() + 4, 4);
        EXPECT_EQ(valid, 1);
    }
}

TEST_F(DemoRunTest, LosingEveryLifeLeadsToTheGameOverScreen) {
    DemoBuilder demo;
    into_first_level(demo);
    // The player stands and lets the street's gang and the clock do the
    // rest, a shot every two seconds.
    for (int i = 0; i < 170; ++i)
        demo.idle(98).shot(0);
    ScratchDir one, two;
    Runs runs = run_twice(demo, "lose.dem", one, two);
    expect_same_runs(runs);

    std::vector<std::string> levels = level_lines(runs.first);
    ASSERT_EQ(levels.size(), 1u) << runs.first.stats;
    EXPECT_LE(stat_number(levels[0], "p1_lives"), 0) << levels[0];
    EXPECT_EQ(stat_number(levels[0], "p1_health"), 0) << levels[0];

    // Among the shots, the game-over screen exactly as the engine draws it.
    std::vector<uint8_t> expected = game_over_picture();
    ASSERT_FALSE(expected.empty());
    int found = 0;
    for (const std::string &path : shots_in(one)) {
        PngImage shot;
        ASSERT_TRUE(read_indexed_png(path, &shot)) << path;
        if (same_rows(shot, expected, 220)) found += 1;
    }
    EXPECT_GT(found, 0) << "no shot shows GAME OVER";
    EXPECT_LT(found, 6) << "the screen stays about 8 seconds, then the title returns";
}

// A shared demo's screenshot presses are its recorder's: played without
// -demoshots they take no picture, and the run is the same.
TEST_F(DemoRunTest, APlayedDemoTakesNoPicturesUnlessAskedTo) {
    DemoBuilder demo;
    demo.idle(30);
    for (int i = 0; i < 20; ++i)
        demo.shot(2).idle(3);
    ScratchDir asked, not_asked, paced;
    for (ScratchDir *dir : {&asked, &not_asked, &paced})
        demo.write(dir->file("shots.dem"));
    GameRun with = run_game_in(asked.path, "-timedemo shots.dem -demoshots");
    GameRun without = run_game_in(not_asked.path, "-timedemo shots.dem");
    GameRun played = run_game_in(paced.path, "-playdemo shots.dem");
    EXPECT_EQ(with.status, 0) << with.output;
    EXPECT_EQ(without.status, 0) << without.output;
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_EQ(shots_in(asked).size(), 20u);
    EXPECT_TRUE(shots_in(not_asked).empty());
    EXPECT_TRUE(shots_in(paced).empty());
    ASSERT_FALSE(with.stats.empty());
    EXPECT_EQ(without.stats, with.stats);
    EXPECT_EQ(played.stats, with.stats);
}

TEST_F(DemoRunTest, WarpPlaysOneLevelWithTheChosenHeroThenTheTitle) {
    DemoBuilder demo;
    demo.idle(100);
    add_fight(demo, 10);
    demo.tap(CONTROL_START, 10).tap(CONTROL_DOWN, 10).tap(CONTROL_ATTACK, 10);
    // After the level: the title screen, which opens with its intro.
    demo.idle(200).tap(CONTROL_START, 60).shot(10);
    ScratchDir one, two, three;
    for (ScratchDir *dir : {&one, &two, &three})
        demo.write(dir->file("warp.dem"));
    const std::string args = "-timedemo warp.dem -warp data/levels/lift.txt -demoshots";
    Runs runs{run_game_in(one.path, args + " -hero mira"),
              run_game_in(two.path, args + " -HERO Mira")};
    expect_same_runs(runs);
    std::vector<std::string> levels = level_lines(runs.first);
    ASSERT_EQ(levels.size(), 1u) << runs.first.output;
    EXPECT_EQ(levels[0].rfind("level data/levels/lift.txt ", 0), 0u) << levels[0];

    // The first selectable hero, by default, plays another run.
    GameRun other = run_game_in(three.path, args);
    std::vector<std::string> other_levels = level_lines(other);
    ASSERT_EQ(other_levels.size(), 1u) << other.output;
    EXPECT_NE(stat_field(other_levels[0], "world"), stat_field(levels[0], "world"));

    std::vector<std::string> shots = shots_in(one);
    ASSERT_EQ(shots.size(), 1u);
    PngImage after;
    ASSERT_TRUE(read_indexed_png(shots[0], &after));
    EXPECT_TRUE(same_rows(after, pack_picture("data/bgs/title"), 150))
        << "the title screen follows the level";
}

// In real time, with sound: the same run as the time demo. That the frames
// wait out their recorded time is counted on scripted time in the front
// end's tests (test_demo_pacing.cpp).
TEST_F(DemoRunTest, PlayedInRealTimeTheRunIsTheSameAsTheTimeDemo) {
    DemoBuilder demo;
    into_first_level(demo);
    add_fight(demo, 4);
    demo.tap(CONTROL_START, 10).tap(CONTROL_DOWN, 10).tap(CONTROL_ATTACK, 30);
    ScratchDir one, two;
    demo.write(one.file("real.dem"));
    demo.write(two.file("real.dem"));
    GameRun timed = run_game_in(one.path, "-timedemo real.dem");
    GameRun paced = run_game_in(two.path, "-playdemo real.dem -fullscreen");
    EXPECT_EQ(paced.status, 0) << paced.output;
    EXPECT_FALSE(find_timedemo_line(paced.output).found);
    ASSERT_FALSE(timed.stats.empty());
    EXPECT_EQ(paced.stats, timed.stats);
    EXPECT_EQ(level_lines(paced).size(), 1u);
}

} // namespace
