// The player's timing windows, tick by tick: a second tap of a direction
// within 50 ticks, the dash attack within 50 ticks of it, the combination
// until combo_time, letting go of a hold after pushing away for 100 ticks,
// and nothing at all once the level has ended. A fixture player spawned at
// tick 0 thinks on the odd ticks 1, 3, 5, ...
#include <gtest/gtest.h>

#include <string>

#include "content/model.h"
#include "core/clock.h"
#include "platform/controls.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player.h"
#include "world/player_slot.h"

namespace {

struct PlayerWindows : ::testing::Test {
    World world;
    void SetUp() override {
        world.add(player_model("Hero")).add(enemy_model("Thug"));
        world.load();
        world.level();
    }
    bool playing_anim(Entity *e, int id) { return e->animation == e->model->animations[id]; }
    // Runs the world up to and including tick `t` (the player's think when t is odd).
    void run_through(uint32_t t) {
        while (tick_count <= t)
            world.step();
    }
    // Runs up to tick `t`, presses `newly` (held with `also`) for that tick's
    // think, runs it and lets go of everything.
    void press_at(uint32_t t, uint32_t newly, uint32_t also = 0) {
        run_through(t - 1);
        world.press(0, newly, newly | also);
        run_through(t);
        world.release(0);
    }
};

TEST_F(PlayerWindows, SecondTapOfADirectionCountsOnlyWithinFiftyTicksOfTheFirst) {
    struct Case {
        uint32_t control;
        uint32_t gap;
        int count;
    } cases[] = {
        {CONTROL_RIGHT, 48, 1},
        {CONTROL_RIGHT, 50, 0},
        {CONTROL_LEFT, 48, 1},
        {CONTROL_LEFT, 52, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " after " + std::to_string(c.gap));
        Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
        press_at(1, c.control);
        EXPECT_EQ(hero->tap_key, int32_t(c.control));
        EXPECT_EQ(hero->tap_time, 1u + 50u);
        EXPECT_EQ(hero->tap_count, 0);
        press_at(1 + c.gap, c.control);
        EXPECT_EQ(hero->tap_count, c.count);
        EXPECT_EQ(hero->tap_time, 1u + c.gap + 50u);
        remove_all_entities();
    }
}

TEST_F(PlayerWindows, TapOfTheOtherDirectionStartsTheCountAgain) {
    Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
    press_at(1, CONTROL_RIGHT);
    press_at(3, CONTROL_RIGHT);
    ASSERT_EQ(hero->tap_count, 1);
    press_at(5, CONTROL_LEFT);
    EXPECT_EQ(hero->tap_count, 0);
    EXPECT_EQ(hero->tap_key, int32_t(CONTROL_LEFT));
}

TEST_F(PlayerWindows, DashNeedsTheAttackWithinFiftyTicksOfTheSecondTap) {
    // Taps at ticks 1 and 3: the dash is open until tick 53, exclusive.
    struct Case {
        uint32_t attack_tick;
        bool dash;
    } cases[] = {{5, true}, {51, true}, {53, false}, {61, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attack_tick);
        Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
        press_at(1, CONTROL_RIGHT);
        press_at(3, CONTROL_RIGHT);
        press_at(c.attack_tick, CONTROL_ATTACK);
        if (c.dash) {
            // Without a freespecial the dash is a jump at twice the speed.
            EXPECT_EQ(hero->think, player_air);
            EXPECT_TRUE(playing_anim(hero, ANIM_JUMP));
        } else {
            EXPECT_EQ(hero->think, player_main);
            EXPECT_TRUE(playing_anim(hero, ANIM_ATTACK1));
        }
        remove_all_entities();
    }
}

TEST_F(PlayerWindows, CombinationGoesOnOnlyBeforeItsWindowCloses) {
    // combo_time is the first tick at which a press starts the combination
    // again. One attack into it, a press goes on to the second attack1 (then
    // attack2); a press at combo_time itself starts again with attack1.
    struct Case {
        uint32_t combo_time;
        int count_before;
        int count_after;
        int anim;
    } cases[] = {
        {22, 1, 2, ANIM_ATTACK2}, {21, 1, 0, ANIM_ATTACK1}, {22, 0, 1, ANIM_ATTACK1},
        {22, 2, 0, ANIM_ATTACK3}, {19, 2, 0, ANIM_ATTACK1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.combo_time) + " " + std::to_string(c.count_before));
        Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
        run_through(20);
        hero->combo_time = c.combo_time;
        hero->combo_count = c.count_before;
        press_at(21, CONTROL_ATTACK);
        EXPECT_EQ(hero->combo_count, c.count_after);
        EXPECT_TRUE(playing_anim(hero, c.anim));
        remove_all_entities();
    }
}

TEST_F(PlayerWindows, PushingAwayLetsGoAtTheFirstThinkAfterAHundredTicks) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *thug = world.spawn_enemy_at("Thug", 128, 200);
    run_through(0);
    world.hold(0, CONTROL_RIGHT);
    run_through(1); // walks into it: the grab
    ASSERT_EQ(hero->link, thug);
    run_through(3); // still pushing towards it
    EXPECT_EQ(hero->release_time, 3u + 100u);
    world.hold(0, CONTROL_LEFT); // away from the one it faces
    run_through(103);            // release_time is not yet passed
    EXPECT_EQ(hero->link, thug);
    EXPECT_EQ(hero->think, player_holding);
    EXPECT_EQ(hero->release_time, 3u + 100u);
    run_through(105);
    EXPECT_EQ(hero->link, nullptr);
    EXPECT_EQ(thug->link, nullptr);
    EXPECT_EQ(hero->think, player_main);
}

TEST_F(PlayerWindows, LandingForgetsTheChargeOfAnAttackHeldThroughAJump) {
    // Attack pressed at tick 1 and held; let go at tick 421, more than 400
    // later. Standing all the while that is the charged attack3; a jump made
    // in between lands with the charge forgotten.
    for (bool jump : {false, true}) {
        SCOPED_TRACE(jump ? "jumped" : "stood");
        Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
        press_at(1, CONTROL_ATTACK);
        ASSERT_EQ(hero->action_time, 1u);
        world.hold(0, CONTROL_ATTACK);
        if (jump) {
            run_through(20);
            world.press(0, CONTROL_JUMP, CONTROL_ATTACK | CONTROL_JUMP);
            run_through(21);
            ASSERT_EQ(hero->think, player_air);
            world.hold(0, CONTROL_ATTACK);
            world.step_until([&] { return hero->think == player_main; });
            EXPECT_EQ(hero->action_time, 0u);
        }
        run_through(419);
        world.release(0);
        run_through(421);
        EXPECT_EQ(playing_anim(hero, ANIM_ATTACK3), !jump);
        remove_all_entities();
    }
}

TEST_F(PlayerWindows, NothingIsDoneOnceTheLevelHasEnded) {
    Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
    level_run.level_ended = true;
    struct Case {
        const char *what;
        uint32_t newly, held;
    } cases[] = {
        {"attack", CONTROL_ATTACK, CONTROL_ATTACK},
        {"jump", CONTROL_JUMP, CONTROL_JUMP},
        {"walk", 0, CONTROL_RIGHT | CONTROL_DOWN},
        {"tap", CONTROL_LEFT, CONTROL_LEFT},
    };
    uint32_t tick = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run_through(tick - 1);
        world.press(0, c.newly, c.held);
        run_through(tick);
        EXPECT_FLOAT_EQ(hero->x, 150);
        EXPECT_FLOAT_EQ(hero->z, 200);
        EXPECT_FLOAT_EQ(hero->altitude, 0);
        EXPECT_EQ(hero->think, player_main);
        EXPECT_TRUE(playing_anim(hero, ANIM_IDLE));
        EXPECT_EQ(hero->tap_time, 0u);
        EXPECT_EQ(player_slots[0].latched, c.newly); // no press is used
        world.release(0);
        tick += 2;
    }
    level_run.level_ended = false;
}

} // namespace
