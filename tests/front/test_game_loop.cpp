// The game loop driven headless: the stage-complete tally with its extra
// lives, beeps and skipping, stage numbers, carried health, "End game"
// leading to the game-over screen, the game-over screen's time, and the
// count of finished games.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "front/game_loop.h"
#include "front/status.h"
#include "gfx/background.h"
#include "platform/controls.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "support/front_fixture.h"
#include "support/level_builder.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player_slot.h"

namespace {

// Fixture for running the real screens and levels without a window. `SetUp` loads two models and
// writes two levels with opposite ends, one won at once and one that goes on until the player
// quits. Tests script the buttons through `driver` and read the drawn frame in its `on_frame`
// callback, so the checks run inside the blocking call under test.
class GameLoop : public ::testing::Test {
  protected:
    World world;
    FrontFiles files;
    FrameDriver driver{20}; // four ticks per frame

    void SetUp() override {
        settings_defaults();
        // A global that outlives a test, cleared so that a press left by an earlier one can't skip
        // a screen here.
        any_pressed = 0;
        world.add(player_model("Hero").hp(100)).add(enemy_model("Thug"));
        world.load();
        ContentFiles f;
        // Won at the first progress step: no entries, no enemies.
        add_level(f, "data/levels/empty.txt", {"panel p/a", "order a"});
        // Never won: its only entry lies far ahead.
        add_level(f, "data/levels/long.txt",
                  {"panel p/a", "order aaaa", "spawn Thug", "coords 300 200 0", "at 5000"});
        f.write_files(".");
    }
    void TearDown() override { sound_exit(); }

    // Stage-complete texts seen on the frames, by stage number.
    std::vector<int> stages_seen;
    void watch_stage_numbers() {
        // Tries numbers beyond the two stages the tests play, so that a count running too high is
        // caught too. A text that stays up is recorded once per frame, hence the repeats in
        // `stages_seen`.
        for (int n = 1; n <= 4; ++n)
            if (text_on(driver.last_frame.get(), 75, 60, 3,
                        "Stage " + std::to_string(n) + " complete!"))
                stages_seen.push_back(n);
    }
    // Sets everything the tally reads but leaves `health` alone; a test about carried health sets
    // that itself. Lives may be negative.
    void hero_slot(int index, int lives, uint32_t score = 0) {
        player_slots[index].model = find_model("Hero");
        player_slots[index].lives = lives;
        player_slots[index].score = score;
        player_slots[index].map = index;
    }
};

// Run without input, so the screen has to finish both the transfer and the pause after it by
// itself.
TEST_F(GameLoop, TheTallyPaysClearAndLifeBonusesWithExtraLives) {
    // The ten-point steps land exactly on 50000; the step after passes it.
    hero_slot(0, 2, 45000);
    bool shown_bonus = false, shown_labels = false;
    driver.on_frame = [&](int) {
        const Screen *s = driver.last_frame.get();
        if (text_on(s, 100, 120, 0, "2000")) shown_bonus = true;
        if (text_on(s, 10, 100, 0, "Clear bonus") && text_on(s, 10, 120, 0, "Life bonus") &&
            text_on(s, 10, 140, 0, "Total score"))
            shown_labels = true;
        watch_stage_numbers();
    };
    stage_complete(1);
    EXPECT_TRUE(shown_bonus) << "2 lives give a life bonus of 2000";
    EXPECT_TRUE(shown_labels);
    // The life bonus is reckoned on the 2 lives held at the start. The third life is won while
    // points are still being added and earns no further 1000.
    EXPECT_EQ(player_slots[0].score, 45000u + 10000u + 2000u);
    EXPECT_EQ(player_slots[0].lives, 3) << "passing 50000 gives one extra life";
    EXPECT_EQ(world.playing_count(world.sounds().one_up), 1);
    // The clear bonus goes to the absent player too.
    EXPECT_EQ(player_slots[1].score, 10000u);
    EXPECT_EQ(player_slots[1].lives, 0);
    ASSERT_FALSE(stages_seen.empty());
    EXPECT_EQ(stages_seen.front(), 1);
    // 1200 ticks of transfer, then 800 more: the screen ends by itself.
    EXPECT_GE(tick_count, 2000u);
    // 12000 points at ten a tick make the 1200 ticks. Time moves four ticks a frame, so the end
    // can overshoot 2000 a little; the bound leaves room for five frames.
    EXPECT_LT(tick_count, 2020u);
    EXPECT_EQ(background_screen, nullptr);
}

TEST_F(GameLoop, SkippingTheTallyAddsTheRestAtOnce) {
    hero_slot(0, 2, 45000);
    // Three idle frames are about a dozen ticks, while 50000 is 500 ten-point steps away. The
    // threshold is therefore crossed inside the lump added by the skip, which must still give one
    // life and one sound.
    driver.idle(3).hold(CONTROL_START);
    stage_complete(2);
    EXPECT_LT(driver.frames, 10);
    EXPECT_EQ(player_slots[0].score, 57000u);
    EXPECT_EQ(player_slots[0].lives, 3);
    EXPECT_EQ(world.playing_count(world.sounds().one_up), 1);
    EXPECT_EQ(player_slots[1].score, 10000u);
}

TEST_F(GameLoop, TheTallyBeepsEverySixteenTicksOnOneChannel) {
    hero_slot(0, 1);
    int most_beeps = 0;
    bool beeping = false;
    driver.on_frame = [&](int) {
        int now = world.playing_count(world.sounds().beep);
        if (now > most_beeps) most_beeps = now;
        if (now) beeping = true;
    };
    // Fifty frames are 200 ticks, time for about twelve beeps, so overlapping ones would show in
    // the count before Esc ends the tally.
    driver.idle(50).hold(CONTROL_ESC);
    stage_complete(1);
    EXPECT_TRUE(beeping);
    EXPECT_EQ(most_beeps, 1) << "each beep stops the previous one";
}

TEST_F(GameLoop, NoLivesNoLifeBonusAndNothingTakenAway) {
    // At 1000 a life, -3 lives would turn 10500 into 7500 if the bonus were not held at zero.
    hero_slot(0, -3, 500);
    driver.hold(CONTROL_ATTACK);
    stage_complete(1);
    EXPECT_EQ(player_slots[0].score, 10500u);
}

// The life bonus counts every life left from the first: the clear bonus of
// 10000 and 1000 a life.
TEST_F(GameLoop, TheLifeBonusPaysAThousandForEachLifeLeft) {
    struct Case {
        int32_t lives;
        uint32_t score;
    } cases[] = {{0, 10500}, {1, 11500}, {2, 12500}, {5, 15500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lives);
        // Refilled for each case because the tally before it changed the score. All totals stay
        // below 50000, so no extra life interferes.
        hero_slot(0, c.lives, 500);
        driver.hold(CONTROL_ATTACK);
        stage_complete(1);
        EXPECT_EQ(player_slots[0].score, c.score);
    }
}

TEST_F(GameLoop, TheGameOverScreenStaysSixteenHundredTicks) {
    FrameDriver *d = &driver;
    d->ms_per_read = 5; // one tick per frame
    timer_start();
    bool shown = false;
    d->on_frame = [&](int) {
        shown = shown || text_on(d->last_frame.get(), 113, 110, 3, "GAME OVER");
    };
    game_over();
    EXPECT_TRUE(shown);
    // The screen ends on the first tick past 1600, and one tick per frame makes that exact.
    EXPECT_EQ(tick_count, 1601u);

    // Esc or Start end it at once; other buttons do not.
    struct Case {
        uint32_t button;
        bool ends;
    };
    for (const Case c :
         {Case{CONTROL_ESC, true}, Case{CONTROL_START, true}, Case{CONTROL_ATTACK, false}}) {
        SCOPED_TRACE(c.button);
        d->idle(10).hold(c.button);
        game_over();
        // The ten idle frames and the one with the button give 11. The count doesn't carry on from
        // the previous run, so `game_over` starts it afresh.
        EXPECT_EQ(tick_count, c.ends ? 11u : 1601u);
    }
}

TEST_F(GameLoop, TheGameOverScreenWaitsForItsMusic) {
    open_paused_output(); // the music is opened and never plays out
    driver.ms_per_read = 5;
    timer_start();
    // Start comes well after tick 1601, where the screen would end without music. Reaching 2000
    // shows that the music held it open and that a button still ends it.
    driver.idle(1999).hold(CONTROL_START);
    game_over();
    EXPECT_EQ(tick_count, 2000u);
}

TEST_F(GameLoop, CarriedHealthStartsTheNextLevelFiveHigher) {
    struct Case {
        int carried;
        int starts_with;
    };
    // 20 + 5 = 25; 98 + 5 = 103 is capped at the model's 100; 0 means nothing was carried and
    // gives full health.
    for (const Case c : {Case{20, 25}, Case{0, 100}, Case{98, 100}}) {
        SCOPED_TRACE(c.carried);
        hero_slot(0, 3);
        player_slots[0].health = c.carried;
        int seen = -1;
        driver.on_frame = [&](int frame) {
            // Sampled on an early frame, before the scripted Esc, which waits behind two idle
            // frames.
            if (frame == 1 && player_slots[0].entity) seen = player_slots[0].entity->health;
        };
        // Pause, move to "End game", confirm.
        driver.frames = 0;
        driver.idle(2).tap(CONTROL_ESC).tap(CONTROL_DOWN).tap(CONTROL_ATTACK);
        LevelOrderEntry entry{};
        std::snprintf(entry.path, sizeof entry.path, "%s", "data/levels/long.txt");
        EXPECT_EQ(play_level(&entry), 0) << "\"End game\" takes every life";
        EXPECT_EQ(seen, c.starts_with);
        EXPECT_EQ(player_slots[0].health, c.starts_with) << "carried on from the entity";
        // From here on, leaving the level must have cleaned up the level, its flags, its entities
        // and the tick count, or the next case would start from leftovers.
        EXPECT_EQ(current_level, nullptr);
        EXPECT_FALSE(level_run.level_ended);
        EXPECT_EQ(count_entities(0xFF), 0);
        EXPECT_EQ(tick_count, 0u);
    }
}

TEST_F(GameLoop, EndGameLeadsToGameOverAndTheGameIsNotCounted) {
    load_level_order_lines({"set Easy", "file data/levels/long.txt", "file data/levels/empty.txt"});
    settings.games_finished = 2;
    bool game_over_seen = false;
    bool second_level = false;
    // Reacts to what is on the screen instead of following a fixed script, so it doesn't depend on
    // how many frames each screen takes.
    driver.on_frame = [&](int) {
        // Waits until the queued taps are used up; otherwise every frame would add more and they
        // would spill into the next screen.
        if (driver.pending()) return;
        // Must be tested before the last branch, whose attack button doesn't end the game-over
        // screen.
        if (text_on(driver.last_frame.get(), 113, 110, 3, "GAME OVER")) {
            game_over_seen = true;
            driver.tap(CONTROL_START);
        } else if (current_level && current_level->numspawns == 0) {
            // Only `empty.txt` has no spawns, so this tells the second level from the first.
            second_level = true;
        } else if (current_level && level_run.game_paused) {
            driver.tap(CONTROL_DOWN).tap(CONTROL_JUMP);
        } else if (current_level) {
            driver.tap(CONTROL_ESC);
        } else {
            driver.tap(CONTROL_ATTACK); // player select: join is given, confirm
        }
    };
    run_game(CONTROL_START, 0, 0);
    EXPECT_TRUE(game_over_seen);
    EXPECT_FALSE(second_level);
    EXPECT_EQ(settings.games_finished, 2);
    EXPECT_FALSE(music_get_info(nullptr, nullptr));
}

TEST_F(GameLoop, StagesAreCountedNotLevelsAndAFinishedGameCounts) {
    // Three levels in two stages: the first `next` closes a stage of two levels, the second a
    // stage of one. Counting levels would show numbers up to 3.
    load_level_order_lines({"set Easy", "file data/levels/empty.txt", "file data/levels/empty.txt",
                            "next", "scene data/scenes/none.txt", "file data/levels/empty.txt",
                            "next", "set Hard", "ifcomplete 1"});
    settings.games_finished = 0;
    driver.on_frame = [&](int) {
        watch_stage_numbers();
        if (!driver.pending()) driver.tap(CONTROL_ATTACK);
    };
    run_game(CONTROL_ATTACK, 0, 0);
    EXPECT_EQ(stages_seen.size() >= 2, true);
    std::vector<int> distinct;
    // Collapses runs of the same number, since each text is seen on many frames.
    for (int n : stages_seen)
        if (distinct.empty() || distinct.back() != n) distinct.push_back(n);
    EXPECT_EQ(distinct, (std::vector<int>{1, 2}));
    EXPECT_EQ(settings.games_finished, 1);
    EXPECT_EQ(secret_allowed, 0);
    EXPECT_EQ(player_slots[0].health, 0) << "a finished stage carries no health";

    // The second set: secret heroes allowed; it has no entries and counts at once.
    stages_seen.clear();
    run_game(CONTROL_ATTACK, 0, 1);
    EXPECT_EQ(secret_allowed, 1);
    EXPECT_EQ(settings.games_finished, 2);
    EXPECT_TRUE(stages_seen.empty());
}

TEST_F(GameLoop, NoSetOrEscOnPlayerSelectStartsNothing) {
    load_level_order_lines({"set Easy", "file data/levels/empty.txt"});
    // One set is loaded, so 0 is the only valid index: -1 lies before it, 1 is the first past the
    // end and 7 is far beyond. Each must return before a frame is drawn.
    for (int32_t set : {-1, 1, 7}) {
        run_game(CONTROL_START, 0, set);
        EXPECT_EQ(driver.frames, 0) << set;
    }
    // With a valid set, player select does open; Esc there must leave without loading a level or
    // counting a game.
    driver.hold(CONTROL_ESC);
    run_game(0, 0, 0);
    EXPECT_EQ(settings.games_finished, 0);
    EXPECT_EQ(current_level, nullptr);
}

} // namespace
