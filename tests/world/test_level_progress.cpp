// Level progress on fixture levels loaded from level files: entries in file
// order within the group limits, waits with the go-on arrow, scrolling in
// every direction, the win rule, boss music and the level's reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/level.h"
#include "core/clock.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "support/level_fixture.h"
#include "support/music_builder.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_run.h"
#include "world/level_scene.h"
#include "world/level_view.h"
#include "world/player_slot.h"

namespace {

struct LevelProgress : ::testing::Test {
    LevelFixture run;
    void SetUp() override {
        run.world.add(enemy_model("Thug"))
            .add(bare_model("Hero", "player"))
            .add(bare_model("Coin", "item"));
        run.world.load();
    }
    // Panels of 256 pixels: `positions` letters make the level 256 x positions wide.
    const Level &load(std::vector<std::string> lines, int positions = 8,
                      const std::string &direction = "right") {
        std::vector<std::string> all = panel_lines(1, std::string(size_t(positions), 'A'));
        all.push_back("direction " + direction);
        all.insert(all.end(), lines.begin(), lines.end());
        LevelImages images;
        images.panel_width = 256;
        return run.load(all, images);
    }
    static int thugs() { return static_cast<int>(live_entities("Thug").size()); }
    // Keeps the player far ahead so the screen moves every step.
    Entity *pusher(float x = 5000.0f) { return run.standing_player("Hero", x); }
    // Two ticks: exactly one step of the progress.
    void step() { run.progress(2); }
    static void remove_thugs() {
        for (Entity *e : live_entities("Thug"))
            remove_entity(e);
    }
};

TEST_F(LevelProgress, EntriesDueAtOnceComeTogetherAndTheNextWhenTheScreenReachesIt) {
    load({"spawn Thug", "coords 400 200 0", "at 0", "spawn Thug", "coords 400 200 0", "at 0",
          "spawn Thug", "coords 400 200 0", "at 300"});
    pusher();
    step();
    EXPECT_EQ(thugs(), 2);
    EXPECT_EQ(scroll_reached, 1); // the screen moves after the entries of the step
    // One pixel per step: 299 more steps bring the screen to 300...
    for (int i = 0; i < 299; ++i)
        step();
    EXPECT_FLOAT_EQ(scroll_position, 300.0f);
    EXPECT_EQ(thugs(), 2);
    // ...and the next step processes the entry, placed from the screen's edge.
    step();
    ASSERT_EQ(thugs(), 3);
    EXPECT_FLOAT_EQ(live_entities("Thug")[2]->x, 700.0f);
    EXPECT_EQ(spawn_index, 3);
}

TEST_F(LevelProgress, ActsOnlyEverySecondTick) {
    load({"spawn Thug", "at 100000"}, 8, "up"); // keeps the level from being won
    struct Case {
        uint32_t tick;
        float scroll_after;
    } cases[] = {{0, 0.5f}, {1, 0.5f}, {2, 1.0f}, {3, 1.0f}, {4, 1.5f}};
    for (const Case &c : cases) {
        tick_count = c.tick;
        level_progress();
        EXPECT_FLOAT_EQ(vertical_scroll, c.scroll_after) << "tick " << c.tick;
    }
}

TEST_F(LevelProgress, GroupOfOneAndTwoBringsEnemiesInPairs) {
    std::vector<std::string> lines = {"group 1 2", "at 0"};
    for (int i = 0; i < 5; ++i)
        lines.insert(lines.end(), {"spawn Thug", "coords 400 200 0", "at 0"});
    load(lines);
    step();
    EXPECT_EQ(thugs(), 2);
    EXPECT_EQ(group_min, 1);
    EXPECT_EQ(group_max, 2);
    step();
    EXPECT_EQ(thugs(), 2);
    // One left is still not fewer than group_min.
    remove_entity(live_entities("Thug")[0]);
    step();
    EXPECT_EQ(thugs(), 1);
    remove_thugs();
    step();
    EXPECT_EQ(thugs(), 2);
    remove_thugs();
    step();
    EXPECT_EQ(thugs(), 1); // the fifth and last
    EXPECT_EQ(spawn_index, 6);
}

TEST_F(LevelProgress, WaitHoldsTheScreenUntilTheLastEnemyThenShowsTheArrowAndRefillsTheTimer) {
    load({"spawn Thug", "coords 400 200 0", "at 0", "wait", "at 0", "spawn Thug",
          "coords 400 200 0", "at 10"});
    pusher();
    step();
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(arrow_until, 0u);
    for (int i = 0; i < 50; ++i)
        step();
    EXPECT_FLOAT_EQ(scroll_position, 0.0f);
    EXPECT_EQ(thugs(), 1);

    level_run.level_timer = 123;
    remove_thugs();
    uint32_t released_at = tick_count;
    step();
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(arrow_until, released_at + ARROW_TICKS);
    EXPECT_EQ(level_run.level_timer, LEVEL_TIME);
    EXPECT_FLOAT_EQ(scroll_position, 1.0f); // the screen moves on in the same step
    for (int i = 0; i < 10; ++i)
        step();
    EXPECT_EQ(thugs(), 1); // the entry behind the wait came at 10
}

TEST_F(LevelProgress, LeftLevelStartsAtItsRightEndAndCountsProgressFromThere) {
    const Level &level = load({"spawn Thug", "coords -50 200 0", "at 100"}, 5, "left");
    ASSERT_EQ(level.width, 1280);
    EXPECT_FLOAT_EQ(scroll_position, 960.0f);
    pusher(-5000.0f);
    for (int i = 0; i < 100; ++i)
        step();
    EXPECT_FLOAT_EQ(scroll_position, 860.0f);
    EXPECT_EQ(scroll_reached, 100);
    EXPECT_EQ(thugs(), 0);
    step();
    ASSERT_EQ(thugs(), 1);
    EXPECT_FLOAT_EQ(live_entities("Thug")[0]->x, 860.0f - 50.0f);
    // The screen stops at the level's left end.
    for (int i = 0; i < 1000; ++i)
        step();
    EXPECT_FLOAT_EQ(scroll_position, 0.0f);
    EXPECT_EQ(scroll_reached, 960);
}

TEST_F(LevelProgress, ScreenFollowsThePlayersCentreAndNeverGoesBack) {
    load({"spawn Thug", "at 5000"}, 4); // 1024 wide; the entry keeps the level running
    Entity *p1 = pusher(200.0f);
    Entity *p2 = run.standing_player("Hero", 300.0f, 200.0f, 1);
    // Centre 250: the screen creeps up to 90 and stops there.
    for (int i = 0; i < 200; ++i)
        step();
    EXPECT_FLOAT_EQ(scroll_position, 90.0f);
    // Players walking back do not bring the screen back.
    p1->x = 0.0f;
    p2->x = 10.0f;
    step();
    EXPECT_FLOAT_EQ(scroll_position, 90.0f);
    // Far ahead: the screen stops at width - 320.
    p1->x = p2->x = 5000.0f;
    for (int i = 0; i < 1000; ++i)
        step();
    EXPECT_FLOAT_EQ(scroll_position, 704.0f);
    EXPECT_EQ(scroll_reached, 704);
}

TEST_F(LevelProgress, EntriesComeStrictlyInFileOrder) {
    load({"spawn Thug", "coords 400 200 0", "at 0", "spawn Thug", "coords 400 200 0", "at 200",
          "spawn Coin", "coords 400 200 0", "at 100"});
    pusher();
    for (int i = 0; i < 150; ++i)
        step();
    EXPECT_GE(scroll_reached, 100);
    EXPECT_TRUE(live_entities("Coin").empty()); // held up by the entry at 200
    for (int i = 0; i < 51; ++i)
        step();
    EXPECT_EQ(thugs(), 2);
    EXPECT_EQ(live_entities("Coin").size(), 1u);
}

TEST_F(LevelProgress, WithoutPlayersTheScreenStaysAndEntriesFollowTheProgressReached) {
    load({"spawn Thug", "coords 400 200 0", "at 0", "spawn Thug", "coords 400 200 0", "at 100"});
    scroll_position = 500.0f; // as if moved; the progress reached says otherwise
    for (int i = 0; i < 20; ++i)
        step();
    EXPECT_FLOAT_EQ(scroll_position, 500.0f);
    EXPECT_EQ(scroll_reached, 0);
    EXPECT_EQ(thugs(), 1);
    scroll_reached = 100;
    step();
    EXPECT_EQ(thugs(), 2);
}

TEST_F(LevelProgress, VerticalLevelsAdvanceByThemselvesAndEnemiesDropIn) {
    for (const char *direction : {"up", "down"}) {
        SCOPED_TRACE(direction);
        load({"spawn Thug", "coords 100 200 0", "at 50", "spawn Thug", "coords -40 200 0", "at 50"},
             4, direction);
        // 0.5 per step: the entries at 50 come on the step after the 100th.
        for (int i = 0; i < 100; ++i)
            step();
        EXPECT_EQ(scroll_reached, 50);
        EXPECT_EQ(thugs(), 0);
        EXPECT_FLOAT_EQ(scroll_position, 0.0f);
        step();
        std::vector<Entity *> thugs = live_entities("Thug");
        ASSERT_EQ(thugs.size(), 2u);
        EXPECT_GE(thugs[0]->altitude, 240.0f); // inside the screen: drops in
        EXPECT_LT(thugs[0]->altitude, 280.0f);
        EXPECT_FLOAT_EQ(thugs[1]->altitude, 0.0f); // -40 is beyond the drop band
        remove_thugs();
    }
}

TEST_F(LevelProgress, LevelIsWonWhenTheLastEntryIsDoneAndNoEnemyLives) {
    load({"spawn Coin", "coords 100 200 0", "at 0"});
    pusher();
    step();
    EXPECT_TRUE(level_run.level_complete);
    // From then on nothing moves any more.
    float stopped = scroll_position;
    step();
    EXPECT_FLOAT_EQ(scroll_position, stopped);
}

TEST_F(LevelProgress, LevelWhoseLastEntryBroughtAnEnemyIsWonOnceItIsBeaten) {
    load({"spawn Thug", "coords 400 200 0", "at 0"});
    step();
    EXPECT_EQ(spawn_index, 1);
    EXPECT_FALSE(level_run.level_complete);
    for (int i = 0; i < 10; ++i)
        step();
    EXPECT_FALSE(level_run.level_complete);
    remove_thugs();
    step();
    EXPECT_TRUE(level_run.level_complete);
}

TEST_F(LevelProgress, EntryOfAModelNotLoadedIsConsumed) {
    load({"spawn Coin", "at 0", "spawn Thug", "coords 400 200 0", "at 0"});
    std::snprintf(current_level->spawns[0].name, sizeof current_level->spawns[0].name, "Nobody");
    step();
    EXPECT_EQ(spawn_index, 2);
    EXPECT_TRUE(live_entities("Coin").empty());
    EXPECT_EQ(thugs(), 1);
}

TEST_F(LevelProgress, NothingWithoutALevel) {
    release_level();
    tick_count = 0;
    level_progress();
    EXPECT_FALSE(level_run.level_complete);
    EXPECT_EQ(next_progress_tick, 2u);
}

TEST_F(LevelProgress, RecordCountsBeyondTheTablesAreHeldToThem) {
    load({"spawn Thug", "coords 400 200 0", "at 0"});
    current_level->numspawns = 100000;
    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_EQ(spawn_index, MAX_SPAWNS); // the empty entries of the table spawn nothing
    EXPECT_EQ(thugs(), 1);
}

TEST_F(LevelProgress, ReleasingTheLevelResetsTheRunState) {
    load({"spawn Thug", "at 0"});
    vertical_scroll = 3.0f;
    scroll_position = 40.0f;
    scroll_reached = 9;
    spawn_index = 4;
    group_min = 1;
    group_max = 2;
    waiting = 1;
    arrow_until = 99;
    next_progress_tick = 77;
    shake_level = 3;
    shake_decay_tick = 50;
    next_neon_tick = 500;
    neon_phase = 6;
    level_run = LevelRun{123, true, true, true, true};
    tick_count = 1000;
    release_level();
    EXPECT_EQ(current_level, nullptr);
    EXPECT_FLOAT_EQ(vertical_scroll, 0.0f);
    EXPECT_FLOAT_EQ(scroll_position, 0.0f);
    EXPECT_EQ(scroll_reached, 0);
    EXPECT_EQ(spawn_index, 0);
    EXPECT_EQ(group_min, GROUP_UNLIMITED);
    EXPECT_EQ(group_max, GROUP_UNLIMITED);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(arrow_until, 0u);
    EXPECT_EQ(next_progress_tick, 0u);
    EXPECT_EQ(shake_level, 0);
    EXPECT_EQ(shake_decay_tick, 0u);
    EXPECT_EQ(next_neon_tick, 0u);
    EXPECT_EQ(neon_phase, 6); // the neon phase carries over to the next level
    EXPECT_FALSE(level_run.level_complete);
    EXPECT_FALSE(level_run.level_ended);
    EXPECT_FALSE(level_run.time_over);
    EXPECT_FALSE(level_run.game_paused);
    EXPECT_EQ(level_run.level_timer, 123); // set when the next run starts
    EXPECT_EQ(tick_count, 0u);
}

// Boss music needs an open (paused) output and a real music file.
struct BossMusic : LevelProgress {
    void SetUp() override {
        LevelProgress::SetUp();
        ASSERT_EQ(sound_start(), 1);
        audio_pause();
        settings.music_enabled = 1;
        MusicFileHeader header;
        header.title = "Big Fight";
        run.files().add("music/boss.pmx", music_file(header, std::string(4000, '\x11')));
    }
    void TearDown() override {
        music_stop();
        sound_stop();
        settings_defaults();
    }
    static std::string playing_title() {
        char title[MUSIC_TEXT_SIZE] = "";
        if (!music_get_info(nullptr, title)) return "(none)";
        return title;
    }
};

TEST_F(BossMusic, BossEntryStartsTheBossMusicLooping) {
    load({"bossmusic music/boss.pmx", "spawn Thug", "coords 400 200 0", "at 0", "spawn Thug",
          "coords 400 200 0", "boss 1", "at 10"});
    pusher();
    step();
    EXPECT_EQ(playing_title(), "(none)"); // an ordinary enemy starts nothing
    for (int i = 0; i < 10; ++i)
        step();
    ASSERT_EQ(thugs(), 2);
    EXPECT_EQ(live_entities("Thug")[1]->boss, 1);
    EXPECT_EQ(playing_title(), "Big Fight");
    EXPECT_TRUE(music_stream.looping);
}

TEST_F(BossMusic, BossWithoutBossMusicStartsNothing) {
    load({"spawn Thug", "boss 1", "coords 400 200 0", "at 0"});
    step();
    EXPECT_EQ(thugs(), 1);
    EXPECT_EQ(playing_title(), "(none)");
}

} // namespace
