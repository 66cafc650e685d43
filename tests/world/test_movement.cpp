/*
 * Checks the rules for where an entity may stand and move: the terrain at a point, which part of a
 * move survives obstacles and limits, and when two bodies touch. The move functions are called
 * directly instead of through world.step, so a call is one single move from the position set up
 * before it. The level's holes and width, scroll_position and tick_count are inputs to these rules
 * and are written by hand first.
 */
#include <gtest/gtest.h>

#include "content/level.h"
#include "core/clock.h"
#include "support/world_builder.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/movement.h"
#include "world/player.h"

namespace {

struct MovementTest : ::testing::Test {
    World world;
    void SetUp() override {
        world.add(player_model("Hero"))
            .add(enemy_model("Thug"))
            .add(bare_model("Crate", "obstacle"));
        world.load();
        world.level();
    }
};

TEST(TerrainTest, NoLevelMeansSolidFloor) {
    World world;
    EXPECT_EQ(terrain_at(311, 195), TERRAIN_FLOOR);
}

// For a hole value h, depth z is open from x = h + 11 - (z - 195) / 4 to h + 200 + 2 * (z - 195),
// both ends included. With h 300 and z 211 that gives 307 to 532, so the rows pair the last point
// inside with the first one outside.
TEST_F(MovementTest, HoleShapeAtTheTopOfItsBand) {
    Level &level = world.level();
    level.numholes = 2;
    level.holes[0] = 300;
    level.holes[1] = 1000;
    struct Case {
        int x, z, expected;
    } cases[] = {
        {400, 194, TERRAIN_FLOOR}, {311, 194, TERRAIN_FLOOR}, // never above z 195
        {310, 195, TERRAIN_FLOOR}, {311, 195, TERRAIN_HOLE},  {500, 195, TERRAIN_HOLE},
        {501, 195, TERRAIN_FLOOR}, {1011, 195, TERRAIN_HOLE}, // the second hole
        {307, 211, TERRAIN_HOLE},  // (211-195)/4 = 4: the left edge slants left
        {306, 211, TERRAIN_FLOOR}, {532, 211, TERRAIN_HOLE},  // right edge x - 2z + 390 <= 500
        {533, 211, TERRAIN_FLOOR},
    };
    for (const Case &c : cases) EXPECT_EQ(terrain_at(c.x, c.z), c.expected) << c.x << "," << c.z;
}

TEST_F(MovementTest, EndHoleIsASlantedEdgeInsideTheWidth) {
    Level &level = world.level();
    level.width = 1000;
    EXPECT_EQ(terrain_at(5000, 200), TERRAIN_FLOOR); // only with an end hole
    level.endhole = 1;
    // The edge lies at x = width - 232 + z and still counts as floor itself: 928 at z 160 and 1000
    // at z 232.
    EXPECT_EQ(terrain_at(1000 - 232 + 160, 160), TERRAIN_FLOOR);
    EXPECT_EQ(terrain_at(1000 - 232 + 161, 160), TERRAIN_END);
    EXPECT_EQ(terrain_at(1000, 232), TERRAIN_FLOOR);
    EXPECT_EQ(terrain_at(1001, 232), TERRAIN_END);
}

TEST_F(MovementTest, ObstacleBlocksOnlyTheAxisThatRunsIntoIt) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    world.spawn("Crate", 125, 200); // directly to the right
    // The crate is 25 away, inside the contact distance of 30, so the x part is dropped while the
    // depth part goes through. The false result says that nobody was grabbed, not that the move
    // failed.
    EXPECT_FALSE(player_move(hero, 2.0f, 1.0f));
    EXPECT_FLOAT_EQ(hero->x, 100);
    EXPECT_FLOAT_EQ(hero->z, 201);
    // Moving away from it is free.
    player_move(hero, -2.0f, 0.0f);
    // The crate was still within contact range at the start; the direction of the step, not the
    // distance, lets it through.
    EXPECT_FLOAT_EQ(hero->x, 98);
}

TEST_F(MovementTest, ObstacleInDepthBlocksTheDepthPart) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    world.spawn("Crate", 100, 209); // below, within reach of 3 steps
    player_move(hero, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ(hero->x, 101);
    EXPECT_FLOAT_EQ(hero->z, 200);
}

TEST_F(MovementTest, PlayerStaysInsideTheBandAndTheScreen) {
    // With the scroll at 400 the player is held between x 410 and 710, and in depth between 160
    // and 232. An overlong step is cut to the limit, not refused: 160 + 100 ends at 232.
    scroll_position = 400;
    Entity *hero = world.spawn_player_at(0, "Hero", 710, 160);
    player_move(hero, 0.0f, -0.5f);
    EXPECT_FLOAT_EQ(hero->z, 160);
    player_move(hero, 3.0f, 0.0f);
    EXPECT_FLOAT_EQ(hero->x, 710);
    player_move(hero, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(hero->z, 232);
    // Placed outside the margin by hand, the player is pulled in to 410 even though the step
    // itself leads left.
    hero->x = 405;
    player_move(hero, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ(hero->x, 410);
}

TEST_F(MovementTest, BlockedLevelWallMovesRightWithDepth) {
    Level &level = world.level();
    level.blocked = 1;
    level.width = 400;
    scroll_position = 80; // the screen margin is beyond the wall
    // The wall stands at width - 30 - (232 - z). The player starts 10 beyond it, so the move must
    // also bring back someone who is already past the limit.
    Entity *hero = world.spawn_player_at(0, "Hero", 380, 232);
    player_move(hero, 5.0f, 0.0f);
    EXPECT_FLOAT_EQ(hero->x, 370); // width - 30
    hero->z = 160;
    player_move(hero, 5.0f, 0.0f);
    EXPECT_FLOAT_EQ(hero->x, 298); // width - 102
}

TEST_F(MovementTest, FallingPlayerMovesWithoutAnyLimit) {
    Entity *hero = world.spawn_player_at(0, "Hero", 300, 232);
    // The base alone marks the player as falling. Both results then lie where a normal move could
    // not end: z 252 is 20 below the band.
    hero->base = HOLE_BASE;
    player_move(hero, 50.0f, 20.0f);
    EXPECT_FLOAT_EQ(hero->x, 350);
    EXPECT_FLOAT_EQ(hero->z, 252);
}

TEST_F(MovementTest, EnemyStopsShortOfAHoleButAFlyingOneGoesOn) {
    Level &level = world.level();
    level.numholes = 1;
    level.holes[0] = 300;
    Entity *walker = world.spawn_enemy_at("Thug", 280, 200);
    // Edge avoidance needs a speed of the enemy's own, so it is set although the step is passed as
    // an argument. From 304 the look-ahead reaches 309, still floor; from 305 it reaches 310 and
    // the enemy stays.
    walker->x_speed = 1.0f;
    for (int i = 0; i < 40; ++i) enemy_move(walker, 1.0f, 0.0f);
    // At z 200 the hole starts at x 310: the enemy stays five steps short.
    EXPECT_EQ(terrain_at(309, 200), TERRAIN_FLOOR);
    EXPECT_EQ(terrain_at(310, 200), TERRAIN_HOLE);
    EXPECT_FLOAT_EQ(walker->x, 305);

    Entity *flyer = world.spawn_enemy_at("Thug", 280, 200);
    flyer->altitude = 20; // knocked into the air
    flyer->x_speed = 1.0f;
    for (int i = 0; i < 40; ++i) enemy_move(flyer, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(flyer->x, 320);
}

TEST_F(MovementTest, EnemyWalksIntoTheBandFromOutside) {
    Entity *thug = world.spawn_enemy_at("Thug", 100, 150);
    // Outside the band 160 to 232 the move only sets z_speed towards it, for later moves to use.
    enemy_move(thug, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(thug->z_speed, 0.5f);
    EXPECT_FLOAT_EQ(thug->z, 150); // this move is not changed
    Entity *low = world.spawn_enemy_at("Thug", 100, 240);
    enemy_move(low, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(low->z_speed, -0.5f);
}

TEST_F(MovementTest, ContactNeedsABodyBoxAndBothDistances) {
    Entity *thug = world.spawn("Thug", 100, 200);
    struct Case {
        float x, z;
        bool expected;
    } cases[] = {{129.9f, 200, true}, {130, 200, false}, {70.1f, 211.9f, true},
                 {100, 212, false},   {100, 188.1f, true}};
    for (const Case &c : cases) EXPECT_EQ(touching(thug, c.x, c.z), c.expected) << c.x << "," << c.z;
    // The box flag belongs to the animation, which the model owns, so it is put back after the
    // check.
    thug->animation->bbox_on[0] = 0;
    EXPECT_FALSE(touching(thug, 100, 200));
    thug->animation->bbox_on[0] = 1;
}

TEST_F(MovementTest, TossLiftsAtOnceAndOnGroundUsesTheTolerance) {
    Entity *e = world.spawn("Thug", 100, 200);
    tick_count = 40;
    toss(e, 2.5f);
    EXPECT_FLOAT_EQ(e->altitude, 0.5f);
    // The toss time is one tick ahead of tick_count, while the lift of 0.5 is there at once. Code
    // that runs right after a toss therefore does not take the entity for landed.
    EXPECT_EQ(e->toss_time, 41u);
    EXPECT_FALSE(on_ground(e));
    e->altitude = 0.09f;
    EXPECT_TRUE(on_ground(e));
    // The height is measured against base, not zero, and in both directions: 0.09 above counts as
    // ground, 0.11 below does not.
    e->base = 10;
    e->altitude = 9.89f;
    EXPECT_FALSE(on_ground(e));
}

} // namespace
