// The level timer: it counts down once per level tick and runs out on the
// tick after it has reached 0, which starts the time-over rule; the last
// life of the last player leaves 4000 ticks with a credit to continue and
// 200 without one, after which the level ends.
#include <gtest/gtest.h>

#include "content/model.h"
#include "core/clock.h"
#include "core/globals.h"
#include "support/world_builder.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player.h"
#include "world/player_slot.h"

namespace {

struct LevelTimer : ::testing::Test {
    World world;
    void SetUp() override {
        world.add(player_model("Hero"));
        world.load();
        world.level();
    }
    // The level's own work of `n` ticks (no world tick).
    void level_ticks(int n) {
        for (int i = 0; i < n; ++i) {
            level_run_tick();
            tick_count += 1;
        }
    }
};

TEST_F(LevelTimer, RunsOutOnTheTickAfterReachingZero) {
    struct Case {
        bool player_one;
        int32_t health_after; // 1000 from itself, halved
        bool ended;
    } cases[] = {{true, 50 - 500, false}, {false, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.player_one ? "player 1 in" : "player 1 out");
        Entity *hero = c.player_one ? world.spawn_player_at(0, "Hero", 100, 200) : nullptr;
        level_run.level_timer = 3;
        level_run.time_over = false;
        level_run.level_ended = false;
        world.stop_sounds();
        level_ticks(3);
        EXPECT_EQ(level_run.level_timer, 0);
        EXPECT_FALSE(level_run.time_over);
        EXPECT_FALSE(level_run.level_ended);
        if (hero) {
            EXPECT_EQ(hero->health, 50);
        }
        EXPECT_FALSE(world.playing(world.sounds().timeover));
        level_ticks(1);
        EXPECT_TRUE(level_run.time_over);
        EXPECT_EQ(level_run.level_timer, LEVEL_TIME);
        EXPECT_EQ(level_run.level_ended, c.ended);
        if (hero) {
            EXPECT_EQ(hero->health, c.health_after);
        }
        EXPECT_TRUE(world.playing(world.sounds().timeover));
        remove_all_entities();
    }
    level_run.time_over = false;
    level_run.level_ended = false;
}

TEST_F(LevelTimer, LastLifeOfTheLastPlayerEndsTheLevelAfterTheContinueWait) {
    struct Case {
        int32_t credits;
        int32_t wait;
    } cases[] = {{0, 200}, {1, 4000}, {3, 4000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.credits);
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        player_slots[0].lives = 1;
        credits = c.credits;
        level_run.level_ended = false;
        level_run.level_timer = 1234;
        lose_life(hero);
        ASSERT_EQ(player_slots[0].entity, nullptr);
        EXPECT_EQ(level_run.level_timer, c.wait);
        level_ticks(c.wait);
        EXPECT_FALSE(level_run.level_ended);
        level_ticks(1);
        EXPECT_TRUE(level_run.level_ended);
        remove_all_entities();
    }
    credits = 0;
    level_run.level_ended = false;
    level_run.time_over = false;
}

} // namespace
