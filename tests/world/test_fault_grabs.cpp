// Grabs made on contact in the middle of another state: the grab keeps its
// own end, so the held player goes free when the grab animation is over; and
// thrown knives, shots and stars are never seized, whoever walks into them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "content/model.h"
#include "core/clock.h"
#include "platform/controls.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/movement.h"
#include "world/player.h"
#include "world/player_slot.h"
#include "world/projectile.h"

namespace {

constexpr int GRAB_TICKS = 20; // the grabber's grab animation: one frame of 20 ticks

struct GrabDuringMoveTest : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec grabber = enemy_model("Grabber");
        grabber.with(AnimSpec("grab").delay(GRAB_TICKS));
        world.add(player_model("Hero")).add(grabber);
        world.load();
        world.level();
    }

    // The hero no longer held and back under the player's control within the
    // grab's time (and a couple of thinks for both to notice).
    void expect_hero_let_go(Entity *hero, Entity *grabber) {
        int ran = world.step_until(
            [&] { return hero->link == nullptr && hero->think == player_main; }, GRAB_TICKS + 8);
        EXPECT_LT(ran, GRAB_TICKS + 8) << "the player is still held";
        EXPECT_EQ(hero->link, nullptr);
        EXPECT_EQ(grabber->link, nullptr);
        EXPECT_EQ(hero->think, player_main);
        EXPECT_EQ(grabber->think, enemy_main);
    }
};

// Its knock-down flight ends right in front of a standing player: the
// landing move seizes the player, and the grab, not the lying down, decides
// what comes next.
TEST_F(GrabDuringMoveTest, KnockedDownGrabberLandingOnAPlayerLetsGoAfterItsGrab) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *grabber = world.spawn_enemy_at("Grabber", 101, 200);
    grabber->direction = 0; // faces the hero and slides back, away from it
    set_animation(grabber, ANIM_FALL);
    grabber->think = enemy_knocked_down;
    toss(grabber, 1.0f);
    world.step_until([&] { return grabber->link != nullptr; }, 200);
    ASSERT_EQ(grabber->link, hero) << "the landing seizes the player in front";
    ASSERT_EQ(hero->think, player_held);
    EXPECT_EQ(grabber->think, enemy_grab_end);
    expect_hero_let_go(hero, grabber);
}

// Thrown, it lands in front of a standing player: the landing move seizes
// the player, and the landing still hurts the thrown enemy, for the
// thrower's points, and ends its flight as a projectile.
TEST_F(GrabDuringMoveTest, ThrownGrabberSeizingAsItLandsStillTakesItsLandingDamage) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *grabber = world.spawn_enemy_at("Grabber", 101, 200);
    grabber->direction = 0;
    grabber->health = 50;
    grabber->player_index = 0; // thrown by player 1
    grabber->projectile = 1;
    grabber->landing_damage = 21;
    set_animation(grabber, ANIM_FALL);
    grabber->think = enemy_knocked_down;
    grabber->altitude = 0.5f; // about to land
    grabber->toss_speed = 0.0f;
    world.step_until([&] { return grabber->think != enemy_knocked_down; }, 20);
    ASSERT_EQ(grabber->think, enemy_grab_end) << "the landing seizes the player in front";
    EXPECT_EQ(hero->think, player_held);
    EXPECT_EQ(grabber->health, 50 - 21);
    EXPECT_EQ(grabber->projectile, 0);
    EXPECT_EQ(grabber->landing_damage, 0);
    EXPECT_EQ(player_slots[0].score, 21u);
}

// The last step of a retreat touches the player it backs away from.
TEST_F(GrabDuringMoveTest, RetreatingGrabberThatTouchesAPlayerLetsGoAfterItsGrab) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *grabber = world.spawn_enemy_at("Grabber", 125, 200);
    grabber->direction = 0;
    set_animation(grabber, ANIM_WALK);
    grabber->think = enemy_retreat;
    grabber->action_time = tick_count; // the retreat is over at this think
    world.step_until([&] { return grabber->link != nullptr; }, 4);
    ASSERT_EQ(grabber->link, hero) << "the backing step seizes the player in front";
    ASSERT_EQ(hero->think, player_held);
    EXPECT_EQ(grabber->think, enemy_grab_end);
    expect_hero_let_go(hero, grabber);
}

// A knife, shot or star whose frame has a body box flies level at its own
// base, which counts as standing. Walking into one grabs nothing, and the
// game carries on (a held projectile would need a pain animation it lacks).
TEST(ProjectileGrab, ProjectilesWithABodyAreNeverGrabbed) {
    struct Case {
        const char *name;
        const char *model;           // what is thrown
        const char *projectile_type; // the projectile models' type
        bool hero_walks;             // else a grabbing enemy walks into it
        std::function<void()> spawn;
    };
    const Case cases[] = {
        {"knife walked into by a player", "Knife", "enemy", true, [] { spawn_knife(125, 200, 0); }},
        {"shot walked into by a player", "Shot", "enemy", true, [] { spawn_shot(125, 200, 0); }},
        {"stars walked into by a player", "Star", "enemy", true,
         [] { spawn_stars(125, 200, 40, 0); }},
        {"a player's shot walked into by a grabber", "Shot", "player", false,
         [] { spawn_shot(125, 200, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        ModelSpec grabber = enemy_model("Grabber");
        grabber.with(AnimSpec("grab").delay(GRAB_TICKS));
        world.add(player_model("Hero")).add(grabber);
        for (const char *name : {"Knife", "Shot", "Star"}) {
            // The idle animation of the fixture has a body box.
            world.add(bare_model(name, c.projectile_type));
        }
        world.load();
        world.level();
        Entity *walker = nullptr;
        if (c.hero_walks) {
            walker = world.spawn_player_at(0, "Hero", 100, 200);
            world.hold(0, CONTROL_RIGHT);
        } else {
            world.spawn_player_at(0, "Hero", 20, 200); // far off, ahead of the grabber
            walker = world.spawn_enemy_at("Grabber", 150, 200);
            walker->direction = 0;
            walker->x_speed = -1.0f;
            walker->action_time = tick_count + 1000; // keeps walking left
            set_animation(walker, ANIM_WALK);
        }
        c.spawn();
        ASSERT_FALSE(live_entities(c.model).empty());
        float start_x = walker->x;
        EXPECT_NO_THROW(world.step(16));
        EXPECT_EQ(walker->link, nullptr);
        EXPECT_GE(std::fabs(walker->x - start_x), 6.0f) << "walks on through it";
        std::vector<Entity *> flying = live_entities(c.model);
        ASSERT_FALSE(flying.empty());
        for (Entity *e : flying) {
            EXPECT_EQ(e->link, nullptr);
            EXPECT_NE(e->think, enemy_held);
        }
        if (c.hero_walks) {
            EXPECT_EQ(walker->think, player_main);
        } else {
            EXPECT_EQ(walker->think, enemy_main);
        }
    }
}

} // namespace
