// The real game on the demo pack, driven by demos written here, against the
// statistics committed in tests/golden: the menus into a game and out, two
// players in the street, a won level with its boss, a game over after a
// continue, and a level played with -warp and -hero. Every line of the
// -statdump file must be the committed one, so a change of a game rule shows
// here even when it leaves two runs of the same build alike.
//
// A deliberate change of a rule rewrites the files in the same commit:
// SCRAPWICK_UPDATE_GOLDEN=1 ctest --test-dir build-test -R 'e2e[.]GoldenStats'
// writes what the runs give into the source tree instead of comparing (see
// HACKING.md); review the difference before committing it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/controls.h"
#include "support/brawl_builder.h"
#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/mod_builder.h"
#include "support/test_support.h"

namespace {

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool updating_golden() {
    const char *update = std::getenv("SCRAPWICK_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

// Every line of both, the ones that differ marked, so the failure shows
// what the rule change moved.
std::string describe_difference(const std::vector<std::string> &expected,
                                const std::vector<std::string> &actual) {
    std::string out;
    size_t count = std::max(expected.size(), actual.size());
    for (size_t i = 0; i < count; ++i) {
        const std::string *e = i < expected.size() ? &expected[i] : nullptr;
        const std::string *a = i < actual.size() ? &actual[i] : nullptr;
        if (e && a && *e == *a) {
            out += "  same:     " + *e + "\n";
            continue;
        }
        out += "  expected: " + (e ? *e : std::string("(no line)")) + "\n";
        out += "  actual:   " + (a ? *a : std::string("(no line)")) + "\n";
    }
    return out;
}

// The run's statistics against tests/golden/NAME.txt, or written there when
// SCRAPWICK_UPDATE_GOLDEN=1.
void expect_golden(const std::string &name, const GameRun &run) {
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_FALSE(run.stats.empty()) << "the run wrote no statistics\n" << run.output;
    const char *source = std::getenv("SCRAPWICK_SOURCE_DIR");
    ASSERT_TRUE(source && *source) << "SCRAPWICK_SOURCE_DIR is set by the test harness";
    const std::string path = std::string(source) + "/tests/golden/" + name + ".txt";
    if (updating_golden()) {
        write_file(path, run.stats);
        std::printf("wrote %s\n", path.c_str());
        return;
    }
    ASSERT_TRUE(file_exists(path))
        << path << " is missing; SCRAPWICK_UPDATE_GOLDEN=1 writes it from this run:\n"
        << run.stats;
    const std::string expected = read_file(path);
    EXPECT_TRUE(expected == run.stats)
        << "the statistics differ from " << path
        << " (a deliberate rule change rewrites it with SCRAPWICK_UPDATE_GOLDEN=1):\n"
        << describe_difference(text_lines(expected), text_lines(run.stats));
}

// The demo as a time demo in a fresh directory (no settings file), with
// `files` (path, text) laid beside the pack first.
GameRun run_demo(const DemoBuilder &demo, const std::string &args,
                 const std::vector<std::pair<std::string, std::string>> &files = {}) {
    ScratchDir dir;
    demo.write(dir.file("golden.dem"));
    for (const auto &[path, text] : files) {
        for (size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            mkdir((dir.path + "/" + path.substr(0, slash)).c_str(), 0755);
        }
        write_file(dir.file(path), text);
    }
    return run_game_in(dir.path, "-timedemo golden.dem " + args);
}

// The run against its golden statistics, then the same demo with the sync
// test at depths 1 and 7: every level frame played again from the state one
// and seven frames back reaches the same state, and the statistics are the
// run's own.
GameRun golden_run(const std::string &name, const DemoBuilder &demo, const std::string &args,
                   const std::vector<std::pair<std::string, std::string>> &files = {}) {
    GameRun run = run_demo(demo, args, files);
    expect_golden(name, run);
    for (int depth : {1, 7}) {
        SCOPED_TRACE("-synctest " + std::to_string(depth));
        GameRun checked = run_demo(demo, args + " -synctest " + std::to_string(depth), files);
        EXPECT_EQ(checked.status, 0) << checked.output;
        EXPECT_EQ(checked.stats, run.stats);
        size_t line = checked.output.find("synctest: ");
        EXPECT_NE(line, std::string::npos) << checked.output;
        if (line == std::string::npos) continue;
        EXPECT_GT(std::atoi(checked.output.c_str() + line + 10), 0)
            << "no level frame was checked: " << checked.output.substr(line, 80);
    }
    return run;
}

std::vector<std::string> level_lines(const GameRun &run) {
    std::vector<std::string> lines;
    for (const std::string &line : run.stat_lines())
        if (line.rfind("level ", 0) == 0) lines.push_back(line);
    return lines;
}

// Logo, logo scene, the title's intro, "PRESS START": the main menu is open
// with "Start game" chosen.
void to_main_menu(DemoBuilder &demo) {
    demo.idle(30).tap(CONTROL_ATTACK, 30); // the logo wait
    demo.idle(50).tap(CONTROL_START, 30);  // the logo scene
    demo.idle(50).tap(CONTROL_START, 30);  // the intro the title screen opens with
    demo.idle(59).tap(CONTROL_START, 30);  // "PRESS START"
}

// From the main menu: "Start game", the easy set, and into player select.
void to_player_select(DemoBuilder &demo) {
    demo.tap(CONTROL_ATTACK, 30);          // "Start game"
    demo.idle(30).tap(CONTROL_ATTACK, 30); // the easy set
}

// The pause menu's "End game": every life goes, the game-over screen follows.
void end_game(DemoBuilder &demo) {
    demo.tap(CONTROL_START, 10).tap(CONTROL_DOWN, 10).tap(CONTROL_ATTACK, 100);
}

// Across a one-screen arena and back, up and down, a three-punch combo
// after every step: whoever stands in the way is hit.
void sweep(DemoBuilder &demo, int frames) {
    uint32_t end = demo.size() + uint32_t(frames);
    for (int i = 1; demo.size() < end; ++i) {
        uint32_t held = (i / 6) % 2 == 0 ? CONTROL_RIGHT : CONTROL_LEFT;
        if (i % 3 == 0) held |= (i / 12) % 2 == 0 ? CONTROL_UP : CONTROL_DOWN;
        demo.hold(held, 10);
        demo.taps(CONTROL_ATTACK, 3, 7);
    }
}

// Short steps on, each with a combo, now and then a combo behind.
void advance(DemoBuilder &demo, int frames) {
    uint32_t end = demo.size() + uint32_t(frames);
    for (int i = 1; demo.size() < end; ++i) {
        uint32_t lane = i % 4 == 0 ? CONTROL_UP : i % 4 == 2 ? CONTROL_DOWN : 0;
        demo.hold(CONTROL_RIGHT | lane, 12);
        demo.taps(CONTROL_ATTACK, 3, 7);
        if (i % 2) {
            demo.hold(CONTROL_LEFT, 1);
            demo.taps(CONTROL_ATTACK, 3, 7);
            demo.hold(CONTROL_RIGHT, 1);
        }
    }
}

// Along the lower half of the street, where the holes are, punching on the way.
void into_the_holes(DemoBuilder &demo, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        demo.hold(CONTROL_RIGHT | CONTROL_DOWN, 40);
        demo.taps(CONTROL_ATTACK, 3, 6);
    }
}

// One screen of the palace with two of the gang, money and a meal on the
// floor (the hero, hurt by then, walks over both) and Magnus, the boss,
// weakened so that a scripted fight beats him: the level is won when he falls.
const char *const ARENA = "data/levels/golden_arena.txt";
const char *const ARENA_LEVEL = "music data/music/palace.pmx\n"
                                "background data/levels/palace/back\n"
                                "panel data/levels/palace/panel_a data/levels/palace/panel_a_neon "
                                "data/levels/palace/panel_a_glow\n"
                                "order AA\n"
                                "group 1 2\n"
                                "at 0\n"
                                "spawn Bruno\ncoords 230 200 0\nat 0\n"
                                "spawn Money\ncoords 200 190 0\nat 0\n"
                                "spawn Bruno\nmap 1\nalias Rocco\ncoords 240 180 0\nat 0\n"
                                "spawn Food\ncoords 120 210 0\nat 0\n"
                                "spawn Magnus\nboss 1\nhealth 30\ncoords 220 196 0\nat 0\n";

struct GoldenStats : ::testing::Test {
    void SetUp() override {
        if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    }
};

TEST_F(GoldenStats, MenusOptionsAGameAndQuit) {
    DemoBuilder demo;
    to_main_menu(demo);
    demo.idle(20).tap(CONTROL_DOWN, 10).tap(CONTROL_ATTACK, 30); // "Options"
    demo.taps(CONTROL_DOWN, 5, 6).taps(CONTROL_RIGHT, 2, 6);     // window offset 0 -> 2
    demo.tap(CONTROL_ESC, 30);                                   // back, saved
    demo.tap(CONTROL_DOWN, 10).tap(CONTROL_ATTACK, 160);         // "How to play"
    demo.tap(CONTROL_ATTACK, 60);                                // its scene skipped
    demo.tap(CONTROL_UP, 10).tap(CONTROL_UP, 10);                // "Start game"
    to_player_select(demo);
    demo.idle(30).tap(CONTROL_ATTACK, 30); // player 1 joins
    demo.idle(30).tap(CONTROL_ATTACK, 60); // and takes Rex
    add_fight(demo, 30);
    end_game(demo);
    demo.idle(600); // the game-over screen, then the title
    demo.tap(CONTROL_START, 30).taps(CONTROL_DOWN, 3, 10).tap(CONTROL_ATTACK, 10); // "Quit"
    demo.idle(200);                                                                // not reached
    GameRun run = golden_run("menus", demo, "");

    std::vector<std::string> levels = level_lines(run);
    ASSERT_EQ(levels.size(), 1u) << run.stats;
    EXPECT_EQ(levels[0].rfind("level data/levels/street_easy.txt ", 0), 0u) << levels[0];
    EXPECT_GT(stat_number(levels[0], "p1_score"), 0) << "the fight scored: " << levels[0];
    EXPECT_LT(stat_number(run.stat_lines().back(), "frames"), demo.size() - 150)
        << "the run ended through Quit, not at the demo's end";
}

TEST_F(GoldenStats, TwoPlayersInTheStreet) {
    DemoBuilder demo;
    to_main_menu(demo);
    to_player_select(demo);
    // Both join; player 2 browses to the next hero. Both confirm.
    demo.idle(30).tap(CONTROL_ATTACK, 20, CONTROL_ATTACK);
    demo.idle(10).tap(0, 20, CONTROL_RIGHT);
    demo.tap(CONTROL_ATTACK, 20, CONTROL_ATTACK).idle(60);
    const uint32_t level_from = demo.size();
    add_fight(demo, 40);
    DemoBuilder second;
    add_brawl(second, int(demo.size() - level_from), CONTROL_RIGHT);
    demo.second_player(second, level_from);
    end_game(demo);
    demo.idle(300);
    GameRun run = golden_run("two_players", demo, "");

    std::vector<std::string> levels = level_lines(run);
    ASSERT_EQ(levels.size(), 1u) << run.stats;
    EXPECT_GT(stat_number(levels[0], "p1_score"), 0) << levels[0];
    EXPECT_GT(stat_number(levels[0], "p2_score"), 0) << "player 2 fought too: " << levels[0];
}

TEST_F(GoldenStats, ALevelWonAgainstItsBoss) {
    DemoBuilder demo;
    demo.idle(50);
    sweep(demo, 3300);
    demo.idle(400); // the won level's slow end, then the title
    GameRun run = golden_run("won_level", demo, std::string("-warp ") + ARENA + " -hero Mira",
                             {{ARENA, ARENA_LEVEL}});

    std::vector<std::string> levels = level_lines(run);
    ASSERT_EQ(levels.size(), 1u) << run.stats;
    const std::string &level = levels[0];
    EXPECT_EQ(level.rfind(std::string("level ") + ARENA + " ", 0), 0u) << level;
    EXPECT_GT(stat_number(level, "p1_lives"), 0) << "won, not lost: " << level;
    EXPECT_EQ(stat_number(level, "enemies"), 0) << "every enemy beaten: " << level;
}

// Rex along the holes until every life is gone; with `continued`, a credit
// then brings him back (Start, and the hero offered is confirmed) for three
// more falls. The continue runs out, game over, the title.
DemoBuilder game_over_demo(bool continued) {
    DemoBuilder demo;
    demo.idle(50);
    into_the_holes(demo, 17);
    while (demo.size() < 1250)
        demo.idle();
    if (continued) {
        demo.tap(CONTROL_START, 40).tap(CONTROL_ATTACK, 60);
    } else {
        demo.idle(102);
    }
    into_the_holes(demo, 10);
    demo.idle(1600);
    return demo;
}

TEST_F(GoldenStats, GameOverAfterAContinue) {
    const std::string args = "-warp data/levels/street_easy.txt -hero Rex";
    GameRun run = golden_run("game_over", game_over_demo(true), args);

    std::vector<std::string> levels = level_lines(run);
    ASSERT_EQ(levels.size(), 1u) << run.stats;
    EXPECT_EQ(stat_number(levels[0], "p1_lives"), 0) << levels[0];
    EXPECT_EQ(stat_number(levels[0], "p1_health"), 0) << levels[0];
    // The same input without the credit spent: the game is over sooner.
    GameRun without = run_demo(game_over_demo(false), args);
    std::vector<std::string> short_levels = level_lines(without);
    ASSERT_EQ(short_levels.size(), 1u) << without.stats;
    EXPECT_LT(stat_number(short_levels[0], "ticks"), stat_number(levels[0], "ticks"))
        << "the continue played on: " << short_levels[0] << "\n"
        << levels[0];
}

TEST_F(GoldenStats, AWarpedLevelWithTheChosenHero) {
    DemoBuilder demo;
    demo.idle(50);
    advance(demo, 4000);
    end_game(demo);
    demo.idle(300);
    GameRun run = golden_run("warped_level", demo, "-warp data/levels/palace.txt -hero Mira");

    std::vector<std::string> levels = level_lines(run);
    ASSERT_EQ(levels.size(), 1u) << run.stats;
    EXPECT_EQ(levels[0].rfind("level data/levels/palace.txt ", 0), 0u) << levels[0];
    EXPECT_GT(stat_number(levels[0], "p1_score"), 0) << levels[0];
}

// The mod `scrapwick-tool new` makes, its Goon made weaker (health 6), played
// over the demo pack with -mod: its one-screen level, won when the third
// Goon, the boss, falls. The level and the enemy come from the add-on pack,
// the scenery, the frames and the hero from the pack under it.
TEST_F(GoldenStats, TheNewModsLevelOverTheDemoPack) {
    ModPack mod = goons_mod(6);
    ASSERT_FALSE(mod.bytes.empty()) << mod.log;
    DemoBuilder demo;
    demo.idle(50);
    sweep(demo, 3300);
    demo.idle(400);
    GameRun run =
        golden_run("mod_level", demo, "-mod goons.pak -warp data/levels/goons.txt -hero Rex",
                   {{"goons.pak", mod.bytes}});

    std::vector<std::string> levels = level_lines(run);
    ASSERT_EQ(levels.size(), 1u) << run.stats << run.output;
    EXPECT_EQ(levels[0].rfind("level data/levels/goons.txt ", 0), 0u) << levels[0];
    EXPECT_EQ(stat_number(levels[0], "enemies"), 0) << "every Goon beaten: " << levels[0];
    EXPECT_GT(stat_number(levels[0], "p1_score"), 0) << levels[0];
}

} // namespace
