// The move rules of enemies (obstacles, the level's wall, edge avoidance and
// seizing players) and the cases in which a player walking into someone
// does not grab it.
#include <gtest/gtest.h>

#include <string>

#include "content/level.h"
#include "core/clock.h"
#include "support/world_builder.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/movement.h"
#include "world/player.h"

namespace {

// Each case calls the move function once, without stepping the world, so nothing but that call
// changes the entities. Grabber is the only model here given a "grab" animation, and it is the one
// used for seizing players.
struct MoveRulesTest : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec grabber = enemy_model("Grabber");
        grabber.with(AnimSpec("grab").delay(20));
        world.add(player_model("Hero"))
            .add(enemy_model("Thug"))
            .add(grabber)
            .add(bare_model("Crate", "obstacle"))
            .add(bare_model("Apple", "item"));
        world.load();
        world.level();
        tick_count = 10;
    }
    // An enemy standing still at (x, z) that then makes one enemy move.
    Entity *moved_enemy(float x, float z, float dx, float dz, float altitude = 0.0f,
                        bool projectile = false) {
        Entity *thug = world.spawn_enemy_at("Thug", x, z);
        // Both values are set before the move because they decide whether obstacles hold the enemy
        // at all.
        thug->altitude = altitude;
        thug->projectile = projectile ? 1 : 0;
        enemy_move(thug, dx, dz);
        return thug;
    }
};

// The enemy looks two of its own steps ahead and treats x and depth apart. An axis is stopped when
// the probed point touches the crate, under 30 in x and under 12 in depth, and the step leads
// towards it. From x 92 a step of 2 probes 96, which is 29 away, so it stops; from x 93 a step of
// 1 probes 95, exactly 30 away, so it moves.
TEST_F(MoveRulesTest, ObstacleStopsAnEnemyTwoStepsAheadOnTheAxisThatRunsIntoIt) {
    struct Case {
        const char *what;
        float crate_x, crate_z;
        float x, z, dx, dz;
        float altitude;
        bool projectile;
        float end_x, end_z;
    } cases[] = {
        // Crate at x 125: two steps of 1 from x 94 probe x 96, 29 from it.
        {"touching two steps ahead", 125, 200, 94, 200, 1, 0, 0, false, 94, 200},
        {"thirty away two steps ahead", 125, 200, 93, 200, 1, 0, 0, false, 94, 200},
        {"longer step reaches further", 125, 200, 92, 200, 2, 0, 0, false, 92, 200},
        {"crate behind", 125, 200, 130, 200, 1, 0, 0, false, 131, 200},
        {"crate behind, moving away", 125, 200, 120, 200, -1, 0, 0, false, 119, 200},
        {"depth still free", 125, 200, 94, 200, 1, 1, 0, false, 94, 201},
        // In depth: two steps from z 187 reach 189, 11 from the crate.
        {"below, touching two steps on", 100, 200, 100, 187, 0, 1, 0, false, 100, 187},
        {"below, twelve away two steps on", 100, 200, 100, 186, 0, 1, 0, false, 100, 187},
        {"above, moving up", 100, 200, 100, 213, 0, -1, 0, false, 100, 213},
        {"above, moving down", 100, 200, 100, 205, 0, 1, 0, false, 100, 206},
        // Only an enemy standing on its own feet is stopped.
        {"in the air", 125, 200, 94, 200, 1, 0, 20, false, 95, 200},
        {"thrown along the floor", 125, 200, 94, 200, 1, 0, 0, true, 95, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        world.spawn("Crate", c.crate_x, c.crate_z);
        Entity *thug = moved_enemy(c.x, c.z, c.dx, c.dz, c.altitude, c.projectile);
        EXPECT_FLOAT_EQ(thug->x, c.end_x);
        EXPECT_FLOAT_EQ(thug->z, c.end_z);
        // A crate left over from one case would stand in the way of the next, so the world is
        // emptied after each.
        remove_all_entities();
    }
}

// The wall is the one players meet, at width - 30 - (232 - z): for width 400 and z 200 that is 370
// - 32 = 338. Unlike an obstacle, it also holds enemies that are in the air or thrown.
TEST_F(MoveRulesTest, BlockedLevelWallHoldsEnemiesOnTheGroundAndInTheAir) {
    Level &level = world.level();
    level.width = 400;
    struct Case {
        const char *what;
        bool blocked;
        float x, z, dx;
        float altitude;
        bool projectile;
        float end_x;
    } cases[] = {
        {"bottom of the band", true, 369, 232, 5, 0, false, 370}, // width - 30
        {"top of the band", true, 290, 160, 10, 0, false, 298},   // width - 102
        {"short of the wall", true, 360, 232, 5, 0, false, 365},
        {"middle of the band", true, 335, 200, 5, 0, false, 338}, // width - 62
        {"knocked into the air", true, 369, 232, 5, 30, false, 370},
        {"thrown", true, 369, 232, 5, 0, true, 370},
        {"past the wall, walking back", true, 380, 232, -1, 0, false, 370},
        {"open level", false, 369, 232, 5, 0, false, 374},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is written in both directions because the level is kept from case to case. The
        // last row shows that without it the same step runs on to 374.
        level.blocked = c.blocked ? 1 : 0;
        Entity *thug = moved_enemy(c.x, c.z, c.dx, 0, c.altitude, c.projectile);
        EXPECT_FLOAT_EQ(thug->x, c.end_x);
        remove_all_entities();
    }
}

// The step passed in is the same in all three rows; only the speed fields differ. Five steps on
// from x 305 is 310, the first point of the hole, so an enemy with a speed in either axis stays.
// With both speeds at zero the look-ahead is skipped and the push goes through to 306.
TEST_F(MoveRulesTest, EnemyIsKeptFromEdgesOnlyWhileItHasASpeedOfItsOwn) {
    Level &level = world.level();
    level.numholes = 1;
    level.holes[0] = 300; // at z 200 the hole starts at x 310
    struct Case {
        const char *what;
        float x_speed, z_speed;
        float end_x;
    } cases[] = {
        {"walking along x", 1, 0, 305},
        {"drifting in depth", 0, 0.5f, 305},
        {"pushed without a speed", 0, 0, 306},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entity *thug = world.spawn_enemy_at("Thug", 305, 200);
        thug->x_speed = c.x_speed;
        thug->z_speed = c.z_speed;
        enemy_move(thug, 1.0f, 0.0f);
        EXPECT_FLOAT_EQ(thug->x, c.end_x);
        remove_all_entities();
    }
}

TEST_F(MoveRulesTest, EnemySeizesOnlyAStandingPlayerWhileStandingItself) {
    struct Case {
        const char *what;
        float player_altitude;
        float enemy_altitude;
        int enemy_health;
        bool seized;
    } cases[] = {
        {"both standing", 0, 0, 20, true},
        {"player jumping over it", 15, 0, 20, false},
        {"enemy in the air", 0, 15, 20, false},
        {"beaten enemy sliding in", 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        hero->altitude = c.player_altitude;
        // The grabber starts 29 away, already inside the contact distance of 30, so the seizing
        // depends on the state of the two and not on the length of the step.
        Entity *grabber = world.spawn_enemy_at("Grabber", 129, 200);
        grabber->direction = 0; // facing the player
        grabber->altitude = c.enemy_altitude;
        grabber->health = c.enemy_health;
        // The result is true only when the player was seized. The link and the change of think
        // must come with it, or the player would be held by nobody or go on walking while held.
        EXPECT_EQ(enemy_move(grabber, -1.0f, 0.0f), c.seized);
        EXPECT_EQ(hero->link == grabber, c.seized);
        EXPECT_EQ(hero->think == player_held, c.seized);
        remove_all_entities();
    }
}

// Hero at (100, 200) walks one pixel right into whatever stands at 128.
TEST_F(MoveRulesTest, WalkingIntoSomeoneGrabsItOnlyWhenBothStandAndItMayBeGrabbed) {
    // The target is 28 away in x and 6 in depth, so it touches in every row, and only the state of
    // the two decides. The jumping flag alone is enough to prevent a grab, even at altitude 0.
    struct Case {
        const char *what;
        const char *target; // model at (128, 206)
        bool player_target;
        bool no_grab;
        bool hero_jumping;
        float hero_altitude;
        float target_altitude;
        bool grabbed;
    } cases[] = {
        {"standing enemy", "Thug", false, false, false, 0, 0, true},
        {"standing player", "Hero", true, false, false, 0, 0, true},
        {"enemy that cannot be grabbed", "Thug", false, true, false, 0, 0, false},
        {"hero jumping, still at the floor", "Thug", false, false, true, 0, 0, false},
        {"hero in the air", "Thug", false, false, false, 12, 0, false},
        {"enemy in the air", "Thug", false, false, false, 0, 12, false},
        {"item", "Apple", false, false, false, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        hero->jumping = c.hero_jumping ? 1 : 0;
        hero->altitude = c.hero_altitude;
        Entity *target = c.player_target ? world.spawn_player_at(1, c.target, 128, 206)
                                         : world.spawn(c.target, 128, 206);
        // The target is put into the normal enemy state by hand, whatever think the general spawn
        // gave it.
        if (std::string(c.target) == "Thug") target->think = enemy_main;
        target->no_grab = c.no_grab ? 1 : 0;
        target->altitude = c.target_altitude;
        EXPECT_EQ(player_move(hero, 1.0f, 0.0f), c.grabbed);
        EXPECT_EQ(hero->link == target, c.grabbed);
        EXPECT_EQ(hero->think == player_holding, c.grabbed);
        if (!c.grabbed) {
            // Someone who cannot be grabbed is no obstacle either: the player walks on to 101
            // although the two touch. In the grabbed rows x is not checked, since a grab places
            // both anew.
            EXPECT_FLOAT_EQ(hero->x, 101); // the move went ahead
            EXPECT_EQ(target->link, nullptr);
        }
        remove_all_entities();
    }
}

// The search ends at the first entity that touches, even if it turns out not to be grabbable. The
// second enemy is in reach as well, 28 and 6 away, and would be grabbed if it stood alone. The
// order of the two spawns matters: swapped, the free enemy would be found first.
TEST_F(MoveRulesTest, OnlyTheFirstTouchingCandidateIsConsidered) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *guard = world.spawn_enemy_at("Thug", 126, 203); // first in the pool
    guard->no_grab = 1;
    Entity *thug = world.spawn_enemy_at("Thug", 128, 206);
    EXPECT_FALSE(player_move(hero, 1.0f, 0.0f));
    EXPECT_EQ(hero->link, nullptr);
    EXPECT_EQ(thug->link, nullptr);
    EXPECT_EQ(thug->think, enemy_main);
    EXPECT_FLOAT_EQ(hero->x, 101);
}

} // namespace
