// The enemies' timing and reach, at their edges: the upper's reach in either
// facing, the 200-tick walking plan and the retreat ending at the first
// think after their tick. A fixture enemy spawned at tick 0 thinks on the
// odd ticks 1, 3, 5, ...
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content/level.h"
#include "content/model.h"
#include "core/clock.h"
#include "core/random.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/enemy.h"
#include "world/entity.h"

namespace {

struct EnemyWindows : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec boxer = enemy_model("Boxer");
        boxer.with(AnimSpec("upper").delay(20).hits(3));
        ModelSpec jabber = enemy_model("Jabber");
        jabber.with(AnimSpec("attack1").delay(20).hits(2).with_range(0, 80));
        ModelSpec bike = bare_model("Bike", "enemy");
        bike.subtype = "biker";
        bike.with(AnimSpec("pain").delay(10));
        world.add(player_model("Hero")).add(enemy_model("Thug")).add(boxer).add(jabber).add(bike);
        world.load();
        world.level();
    }
    bool playing_anim(Entity *e, int id) { return e->animation == e->model->animations[id]; }
    Entity *target_at(float x, float z) {
        Entity *hero = world.spawn_player_at(0, "Hero", x, z);
        hero->think = nullptr;
        return hero;
    }
    void run_through(uint32_t t) {
        while (tick_count <= t)
            world.step();
    }
};

TEST_F(EnemyWindows, UpperReachesAJumpingPlayerMoreThanTenAndLessThan120AheadEitherWay) {
    struct Case {
        int side; // +1: the player to the enemy's right, -1: to its left
        float distance;
        bool upper;
    } cases[] = {
        {+1, 10, false}, {+1, 11, true}, {+1, 119, true}, {+1, 120, false}, {+1, 125, false},
        {-1, 10, false}, {-1, 11, true}, {-1, 119, true}, {-1, 120, false}, {-1, 125, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " " + std::to_string(c.distance));
        Entity *hero = target_at(300 + c.side * c.distance, 200);
        hero->jumping = 1;
        Entity *boxer = world.spawn_enemy_at("Boxer", 300, 200);
        boxer->action_time = 1000; // no walking plan to draw for
        world.step(2);
        EXPECT_EQ(boxer->direction, c.side > 0 ? 1 : 0);
        EXPECT_EQ(boxer->think == enemy_attacking && playing_anim(boxer, ANIM_UPPER), c.upper);
        remove_all_entities();
    }
}

TEST_F(EnemyWindows, WalkingPlanIsRedrawnAtTheFirstThinkAfterItsTick) {
    target_at(100, 230);
    Entity *thug = world.spawn_enemy_at("Thug", 200, 200);
    thug->action_time = 5;
    uint32_t seed = random_seed;
    run_through(5); // thinks at 1, 3 and 5 keep the plan
    EXPECT_EQ(random_seed, seed);
    EXPECT_EQ(thug->action_time, 5u);
    run_through(7);
    EXPECT_NE(random_seed, seed);
    EXPECT_EQ(thug->action_time, 7u + 200u);
}

TEST_F(EnemyWindows, RetreatEndsAtTheFirstThinkAfterItsTick) {
    target_at(150, 200);
    Entity *thug = world.spawn_enemy_at("Thug", 200, 200);
    set_animation(thug, ANIM_WALK);
    thug->think = enemy_retreat;
    thug->action_time = 5;
    run_through(5);
    EXPECT_EQ(thug->think, enemy_retreat);
    EXPECT_FLOAT_EQ(thug->x, 200 + 3 * 0.5f); // half its speed a think, away from the player
    run_through(7);
    EXPECT_EQ(thug->think, enemy_main);
}

TEST_F(EnemyWindows, InLineMeansLessThanTwelveApartInDepth) {
    for (float dz : {0.0f, 11.5f, -11.5f, 12.0f, -12.0f}) {
        SCOPED_TRACE(dz);
        target_at(160, 200 + dz);
        Entity *jabber = world.spawn_enemy_at("Jabber", 200, 200); // 40 ahead: in range
        jabber->action_time = 1000;
        world.step(2);
        EXPECT_EQ(jabber->think == enemy_attack_choice, std::fabs(dz) < 12.0f);
        remove_all_entities();
    }
}

TEST_F(EnemyWindows, DownEnemyGetsUpAtTheFirstThinkFromItsTick) {
    target_at(100, 230);
    Entity *thug = world.spawn_enemy_at("Thug", 200, 200);
    thug->think = enemy_down;
    thug->action_time = 5;
    run_through(3);
    EXPECT_EQ(thug->think, enemy_down);
    run_through(5);
    EXPECT_EQ(thug->think, enemy_rise);
    EXPECT_TRUE(playing_anim(thug, ANIM_RISE));
}

TEST_F(EnemyWindows, BikeTurnsAndFliesOffAtTheEdgesOfItsWindow) {
    // Riding, it turns beyond 200 left of the screen and 520 from its left
    // edge; a flying bike goes beyond 100 left and 420 right of that edge.
    struct Case {
        bool flying;
        int direction;
        float x; // two steps of 2 short of beyond its edge
    } cases[] = {{false, 0, -98}, {false, 1, 618}, {true, 0, 2}, {true, 1, 518}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.flying ? "flying " : "riding ") + std::to_string(c.direction));
        scroll_position = 100;
        Entity *bike = world.spawn("Bike", c.x, 200);
        bike->think = c.flying ? bike_flying : biker_ride;
        bike->direction = c.direction;
        bike->x_speed = 2.0f;
        world.step(2); // tick 1: x moves 2, to the edge itself
        if (c.flying) {
            EXPECT_EQ(bike->exists, 1);
        } else {
            EXPECT_EQ(bike->direction, c.direction);
        }
        world.step(1); // tick 2: 2 more, beyond it
        if (c.flying) {
            EXPECT_EQ(bike->exists, 0);
        } else {
            EXPECT_NE(bike->direction, c.direction);
        }
        remove_all_entities();
    }
    scroll_position = 0;
}

} // namespace
