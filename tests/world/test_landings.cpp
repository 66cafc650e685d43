// Arcs and landings: the speeds characters are tossed at, how far a knocked
// down or thrown character flies on each think, and the hard landing (a fall
// speed below -2 when it lands) that bounces instead of settling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content/model.h"
#include "core/clock.h"
#include "platform/controls.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_view.h"
#include "world/movement.h"
#include "world/player.h"
#include "world/player_slot.h"

namespace {

struct Landings : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec hopper = enemy_model("Hopper");
        AnimSpec hop("attack1");
        hop.count(3).delay(10);
        hop.jumpframe = 1;
        hopper.with(hop);
        ModelSpec thrower = enemy_model("Thrower");
        thrower.with(AnimSpec("throw").delay(20));
        world.add(player_model("Hero")).add(enemy_model("Thug")).add(hopper).add(thrower);
        world.load();
        world.level();
    }
    bool playing_anim(Entity *e, int id) { return e->animation == e->model->animations[id]; }
    // A knocked-down character 1 above the floor falling at `speed`: the
    // gravity step of tick 1 lands it, and its think of the same tick sees
    // the landing with the fall speed reduced by one step of gravity.
    Entity *about_to_land(bool player, float speed) {
        Entity *e = player ? world.spawn_player_at(0, "Hero", 150, 200)
                           : world.spawn_enemy_at("Thug", 150, 200);
        e->think = player ? player_knocked_down : enemy_knocked_down;
        set_animation(e, ANIM_FALL);
        e->altitude = 1.0f;
        e->toss_speed = speed;
        e->toss_time = 1;
        return e;
    }
};

TEST_F(Landings, LandingFasterThanTwoBouncesAndSlowerSettles) {
    struct Case {
        bool player;
        float speed; // before the landing step; lands at speed - 0.1
        bool bounces;
    } cases[] = {
        {true, -1.8f, false},  {true, -2.1f, true},  {true, -2.3f, true},  {true, -3.0f, true},
        {false, -1.8f, false}, {false, -2.1f, true}, {false, -2.3f, true}, {false, -3.0f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.player ? "player" : "enemy") + " " + std::to_string(c.speed));
        Entity *e = about_to_land(c.player, c.speed);
        shake_level = 0;
        world.step(1);
        world.stop_sounds();
        world.step(1);
        if (c.bounces) {
            EXPECT_FLOAT_EQ(e->toss_speed, 1.0f);
            EXPECT_FLOAT_EQ(e->altitude, 0.5f);
            EXPECT_EQ(shake_level, 2);
            EXPECT_TRUE(world.playing(world.sounds().fall));
            EXPECT_EQ(e->think, c.player ? player_knocked_down : enemy_knocked_down);
        } else {
            EXPECT_FLOAT_EQ(e->altitude, 0.0f);
            EXPECT_EQ(shake_level, 0);
            EXPECT_FALSE(world.playing(world.sounds().fall));
            if (c.player) {
                EXPECT_EQ(e->think, player_rise);
                EXPECT_TRUE(playing_anim(e, ANIM_RISE));
            } else {
                EXPECT_EQ(e->think, enemy_down);
                EXPECT_EQ(e->action_time, 1u + 200u);
            }
        }
        remove_all_entities();
    }
    shake_level = 0;
}

TEST_F(Landings, ThrownPlayerLandsOnItsFeetOnlyWithJumpAndUpHeldTogether) {
    struct Case {
        const char *what;
        uint32_t held;
        bool on_feet;
    } cases[] = {
        {"jump and up", CONTROL_JUMP | CONTROL_UP, true},
        {"jump, up and left", CONTROL_JUMP | CONTROL_UP | CONTROL_LEFT, true},
        {"jump", CONTROL_JUMP, false},
        {"up", CONTROL_UP, false},
        {"nothing", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entity *hero = about_to_land(true, -1.0f);
        hero->projectile = 1;
        hero->landing_damage = 21;
        world.press(0, c.held, c.held);
        world.step(2);
        EXPECT_EQ(hero->projectile, 0);
        EXPECT_EQ(hero->health, c.on_feet ? 50 : 29);
        EXPECT_EQ(hero->think, c.on_feet ? player_land_end : player_rise);
        EXPECT_EQ(player_slots[0].latched & (CONTROL_JUMP | CONTROL_UP),
                  c.on_feet ? 0u : c.held & (CONTROL_JUMP | CONTROL_UP));
        world.release(0);
        remove_all_entities();
    }
    shake_level = 0;
}

TEST_F(Landings, KnockedDownCharactersFlyAwayFromTheirFacingEachThink) {
    // Players 1.0 a think, enemies 1.2; either 2.5 while thrown or blasted.
    struct Case {
        bool player;
        int projectile;
        int direction;
        float dx;
    } cases[] = {
        {true, 0, 1, -1.0f},  {true, 0, 0, 1.0f},  {true, 1, 1, -2.5f},  {true, 1, 0, 2.5f},
        {false, 0, 1, -1.2f}, {false, 0, 0, 1.2f}, {false, 1, 1, -2.5f}, {false, 1, 0, 2.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.player ? "player" : "enemy") + " projectile " +
                     std::to_string(c.projectile) + " facing " + std::to_string(c.direction));
        Entity *e = c.player ? world.spawn_player_at(0, "Hero", 150, 200)
                             : world.spawn_enemy_at("Thug", 150, 200);
        e->think = c.player ? player_knocked_down : enemy_knocked_down;
        e->direction = c.direction;
        e->projectile = c.projectile;
        set_animation(e, ANIM_FALL);
        e->altitude = 60.0f;
        e->toss_time = 1000; // hanging in the air for the measure
        world.step(2);       // one think, at tick 1
        EXPECT_FLOAT_EQ(e->x, 150.0f + c.dx);
        world.step(2);
        EXPECT_FLOAT_EQ(e->x, 150.0f + 2 * c.dx);
        remove_all_entities();
    }
}

TEST_F(Landings, ThrownPlayerGoesUpAtFourFromHalfAPixel) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *thrower = world.spawn_enemy_at("Thrower", 129, 200);
    thrower->direction = 0;
    ASSERT_TRUE(enemy_move(thrower, -1.0f, 0.0f));
    EXPECT_FLOAT_EQ(hero->toss_speed, 4.0f);
    EXPECT_FLOAT_EQ(hero->altitude, 0.5f);
    EXPECT_EQ(hero->toss_time, tick_count + 1);
}

TEST_F(Landings, EnemyJumpFrameHopsAtFour) {
    world.spawn_player_at(0, "Hero", 100, 230)->think = nullptr;
    Entity *hopper = world.spawn_enemy_at("Hopper", 200, 200);
    set_animation(hopper, ANIM_ATTACK1);
    hopper->think = enemy_attacking;
    world.step_until([&] { return hopper->altitude > 0.0f; }, 100);
    EXPECT_EQ(hopper->frame, 1);
    EXPECT_FLOAT_EQ(hopper->toss_speed, 4.0f);
    EXPECT_FLOAT_EQ(hopper->altitude, 0.5f);
}

TEST_F(Landings, JumpRisesAtFourAndFollowsGravityToItsPeak) {
    // The arc as the jump rule has it: from 0.5 up at 4.0, every second tick
    // while in the air the altitude grows by the speed and the speed loses
    // 0.1 (in double), until it is back within 0.1 of the floor.
    float altitude = 0.5f, speed = 4.0f, peak = 0.5f;
    int steps = 0;
    while (speed > 0.0f || std::fabs(double(altitude)) >= 0.1) {
        altitude += speed;
        speed = static_cast<float>(static_cast<double>(speed) - 0.1);
        if (altitude <= 0.0f) altitude = 0.0f;
        if (altitude > peak) peak = altitude;
        ++steps;
    }
    Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
    world.step(1);
    world.press(0, CONTROL_JUMP, CONTROL_JUMP);
    world.step(1); // the think of tick 1 jumps
    world.release(0);
    ASSERT_EQ(hero->think, player_air);
    EXPECT_FLOAT_EQ(hero->toss_speed, 4.0f);
    EXPECT_FLOAT_EQ(hero->altitude, 0.5f);
    float highest = hero->altitude;
    int ticks = world.step_until([&] {
        if (hero->altitude > highest) highest = hero->altitude;
        return hero->think == player_main;
    });
    EXPECT_EQ(highest, peak);
    // Gravity steps on ticks 2, 4, ...; the landing think comes one tick after
    // the last step.
    EXPECT_EQ(ticks, 2 * steps);
}

} // namespace
