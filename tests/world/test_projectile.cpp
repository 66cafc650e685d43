/*
 * Checks what enemies and vents send out: stars, knives, shots and steam puffs. Some tests call
 * the spawn functions directly to pin down speeds and limits; others put a thrower into an
 * animation by hand and let its think react to the throw or shoot frame. The checks depend on
 * exact tick counts: the first step(n) of a test runs ticks 0 to n - 1, and an entity spawned
 * before it first thinks at tick 1.
 */
#include <gtest/gtest.h>

#include "content/level.h"
#include "content/model.h"
#include "core/clock.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/projectile.h"

namespace {

struct ProjectileTest : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec knifer = enemy_model("Knifer");
        AnimSpec toss_knife("attack1");
        toss_knife.count(3).delay(10);
        toss_knife.throwframe = 1;
        toss_knife.shootframe = 2;
        knifer.with(toss_knife);
        ModelSpec starrer = enemy_model("Starrer");
        AnimSpec leap("jumpattack");
        leap.count(2).delay(20);
        leap.throwframe = 1;
        starrer.with(leap);
        ModelSpec steam = bare_model("Steam", "none");
        steam.anims[0].count(3).delay(10);
        world.add(knifer)
            .add(starrer)
            .add(bare_model("Knife", "enemy"))
            .add(bare_model("Shot", "enemy"))
            .add(bare_model("Star", "enemy"))
            .add(steam)
            .add(bare_model("Vent", "steamer"));
        world.load();
        world.level();
    }
};

// Falling 2 a tick, a star is at 67 - 34 * 2 = -1 after 34 moves, its first value below the floor;
// the slow one has reached 100 + 34 = 134 by then. It still exists at -1, because the removal
// comes with the next think.
TEST_F(ProjectileTest, StarFromSixtySevenUpMovesThirtyFourTimes) {
    spawn_stars(100, 200, 67, 1);
    std::vector<Entity *> stars = live_entities("Star");
    ASSERT_EQ(stars.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(stars[i]->x_speed, float(i + 1));
        EXPECT_EQ(stars[i]->attacking, 1);
        EXPECT_EQ(stars[i]->remove_on_hit, 1);
    }
    Entity *slow = stars[0];
    world.step(35); // thinks at ticks 1..34
    EXPECT_EQ(slow->exists, 1);
    EXPECT_FLOAT_EQ(slow->x, 134);
    EXPECT_FLOAT_EQ(slow->base, -1);
    EXPECT_FLOAT_EQ(slow->altitude, -1);
    world.step(1); // its next think
    EXPECT_EQ(slow->exists, 0);
    // All three drop 2 a tick and reach the floor together.
    EXPECT_EQ(stars[1]->exists, 0);
    EXPECT_EQ(stars[2]->exists, 0);
}

TEST_F(ProjectileTest, StarsFlyBackwardsForALeftFacingThrower) {
    spawn_stars(100, 200, 67, 0);
    std::vector<Entity *> stars = live_entities("Star");
    ASSERT_EQ(stars.size(), 3u);
    EXPECT_FLOAT_EQ(stars[2]->x_speed, -3.0f);
}

TEST_F(ProjectileTest, LeapThrowsThreeStarsAheadAtItsThrowFrame) {
    Entity *starrer = world.spawn_enemy_at("Starrer", 200, 200);
    starrer->direction = 1;
    set_animation(starrer, ANIM_JUMPATTACK);
    starrer->think = enemy_jump_attack;
    starrer->altitude = 200; // high in the air, so it stays in the leap
    world.step(22);           // frame 1 at tick 20, think at 21
    std::vector<Entity *> stars = live_entities("Star");
    ASSERT_EQ(stars.size(), 3u);
    EXPECT_FLOAT_EQ(stars[0]->x, 256);  // 56 ahead
    // A star starts 67 above its thrower, 267 for one at 200; the bound of 217 allows for up to 50
    // that the leap has dropped by then.
    EXPECT_GT(stars[0]->base, 67.0f + 150.0f);
    EXPECT_EQ(starrer->think, enemy_jump_attack);
    // Frame 1 lasts from tick 20 to 39, so these ten ticks are more thinks on the throw frame, and
    // they add no stars.
    world.step(10);
    EXPECT_EQ(live_entities("Star").size(), 3u); // once per arrival at the frame
}

TEST_F(ProjectileTest, KnifeFliesAtSeventyWhereverItsThrowerStands) {
    Entity *knifer = world.spawn_enemy_at("Knifer", 200, 200);
    knifer->direction = 0;
    knifer->altitude = 30;
    knifer->base = 30;
    set_animation(knifer, ANIM_ATTACK1);
    knifer->think = enemy_attacking;
    world.step(12); // frame 1 at tick 10, think at 11
    std::vector<Entity *> knives = live_entities("Knife");
    ASSERT_EQ(knives.size(), 1u);
    Entity *knife = knives[0];
    EXPECT_FLOAT_EQ(knife->altitude, 70);
    EXPECT_FLOAT_EQ(knife->base, 70);
    EXPECT_EQ(knife->direction, 0);
    EXPECT_FLOAT_EQ(knife->x, 200);
    // Runs ticks 12 to 21: ten knife moves of 2, and just far enough for the think after frame 2
    // arrives at tick 20.
    world.step(10);
    EXPECT_FLOAT_EQ(knife->x, 200 - 2 * 10);
    EXPECT_FLOAT_EQ(knife->altitude, 70);
    EXPECT_EQ(live_entities("Knife").size(), 1u);
    // The shot follows at the shoot frame, on the floor.
    std::vector<Entity *> shots = live_entities("Shot");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_FLOAT_EQ(shots[0]->altitude, 0);
}

// Both kinds move 2 a tick and go once past an edge: -78 becomes -80, still inside, then -82. The
// last shot covers 104 pixels in 52 ticks, from 398 to 502, so its right edge is 500, not the
// knife's 400.
TEST_F(ProjectileTest, KnivesAndShotsLeaveTheirWindows) {
    struct Case {
        const char *model;
        float x;
        int direction;
        int ticks_to_leave;
    } cases[] = {
        {"Knife", 398, 1, 2}, // 400, then 402 > 400: gone at the next think
        {"Knife", -78, 0, 2},
        {"Shot", 498, 1, 2},
        {"Shot", 398, 1, 52},
    };
    for (const Case &c : cases) {
        // The std::string makes this a comparison of text; two const char pointers would compare
        // addresses.
        Entity *e = std::string(c.model) == "Knife" ? spawn_knife(c.x, 200, c.direction)
                                                   : spawn_shot(c.x, 200, c.direction);
        ASSERT_NE(e, nullptr);
        world.step(c.ticks_to_leave + 1);
        EXPECT_EQ(e->exists, 1) << c.model << " " << c.x;
        world.step(1);
        EXPECT_EQ(e->exists, 0) << c.model << " " << c.x;
        remove_all_entities();
    }
}

TEST_F(ProjectileTest, SteamVentPuffsWhileOnScreenAndGoesForGood) {
    Entity *vent = world.spawn("Vent", 200, 200, 40);
    vent->base = 40;
    vent->think = steam_vent;
    world.step(2);
    std::vector<Entity *> puffs = live_entities("Steam");
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_EQ(puffs[0]->translucent, 1);
    EXPECT_FLOAT_EQ(puffs[0]->base, 40);
    uint32_t next = vent->think_time;
    // The vent puffed at tick 1 and waits 20 to 51 ticks before the next puff.
    EXPECT_GE(next, 1u + 20);
    EXPECT_LE(next, 1u + 51);
    world.step(10);
    EXPECT_GT(puffs[0]->altitude, 40.0f); // rises a pixel a think
    // The puff is gone when its animation has ended.
    world.step_until([&] { return !puffs[0]->exists; }, 100);
    EXPECT_EQ(puffs[0]->exists, 0);
    scroll_position = 300; // the vent is now 100 left of the screen
    // Longer than the longest wait of 51, so the vent must think at least once while off screen.
    world.step(60);
    EXPECT_EQ(vent->exists, 0);
    scroll_position = 0;
    world.step(200);
    EXPECT_TRUE(live_entities("Vent").empty());
}

} // namespace
