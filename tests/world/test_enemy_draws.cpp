// The world's random choices: each decision takes its draws from the game's
// generator in a fixed order and reads them through its own modulus. The
// generator is stepped here by its own rule (seed x 1103515245 + 12345,
// bits 16 to 47 returned), so that a seed can be picked for the draws a case
// needs and a changed generator or a changed reading of a draw shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "content/model.h"
#include "core/clock.h"
#include "core/random.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_view.h"
#include "world/projectile.h"

namespace {

// The game's generator written out again, kept apart from the engine's code.
struct Draws {
    uint32_t seed;
    uint32_t next() {
        uint64_t product = uint64_t(seed) * 1103515245u + 12345u;
        seed = uint32_t(product);
        return uint32_t(product >> 16);
    }
};

// The first seed from `from` whose draws satisfy `wanted`.
uint32_t seed_where(const std::function<bool(Draws &)> &wanted, uint32_t from = 1) {
    for (uint32_t seed = from; seed < from + 10000000u; ++seed) {
        Draws draws{seed};
        if (wanted(draws)) return seed;
    }
    ADD_FAILURE() << "no seed found";
    return from;
}

// The seed after `n` draws from `seed`.
uint32_t seed_after(uint32_t seed, int n) {
    Draws draws{seed};
    for (int i = 0; i < n; ++i)
        draws.next();
    return draws.seed;
}

struct EnemyDraws : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec drifter = enemy_model("Drifter");
        drifter.speed(20); // 2.0: halves and wholes differ
        ModelSpec puncher = enemy_model("Puncher");
        puncher.with(AnimSpec("attack2").delay(20).hits(3));
        ModelSpec leaper = enemy_model("Leaper");
        leaper.with(AnimSpec("jumpattack").delay(80).hits(2));
        leaper.with(AnimSpec("jumpattack2").delay(80).hits(2));
        ModelSpec diver = enemy_model("Diver"); // the second leap only
        diver.with(AnimSpec("jumpattack2").delay(80).hits(2));
        ModelSpec bike = bare_model("Bike", "enemy");
        bike.subtype = "biker";
        bike.with(AnimSpec("pain").delay(10));
        ModelSpec steam = bare_model("Steam", "none");
        steam.anims[0].count(3).delay(10);
        world.add(player_model("Hero"))
            .add(drifter)
            .add(puncher)
            .add(leaper)
            .add(diver)
            .add(bike)
            .add(steam)
            .add(bare_model("Vent", "steamer"));
        world.load();
        world.level();
    }
    bool playing_anim(Entity *e, int id) { return e->animation == e->model->animations[id]; }
    // A player that stands still where it is put.
    Entity *target_at(float x, float z) {
        Entity *hero = world.spawn_player_at(0, "Hero", x, z);
        hero->think = nullptr;
        return hero;
    }
};

TEST_F(EnemyDraws, AResetWorldDrawsTheOpeningSequenceAndTheReferenceKeepsStep) {
    // reset_world (by the fixture) puts the generator at its start.
    ASSERT_EQ(random_seed, RANDOM_START_SEED);
    EXPECT_EQ(random_next(), 390629927u);
    EXPECT_EQ(random_seed, 2317836195u);
    EXPECT_EQ(random_next(), 68103417u);
    EXPECT_EQ(random_seed, 754553504u);
    EXPECT_EQ(random_next(), 889796784u);
    EXPECT_EQ(random_seed, 951082585u);
    // The seeds the cases below pick are only right while the two agree.
    for (uint32_t start : {1u, 77u, 0x80000000u, 0xFFFFFFFFu}) {
        random_seed = start;
        Draws draws{start};
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(random_next(), draws.next()) << start << " " << i;
        EXPECT_EQ(random_seed, draws.seed);
    }
}

TEST_F(EnemyDraws, AFreshWorldsFirstDecisionsTakeTheOpeningDraws) {
    // The world starts at the generator's start seed; the first enemy
    // decision draws 390629927 (mod 8 is 7: back off) and 68103417 (mod 8
    // is 1: drift up). An attack wait instead takes 390629927 mod 20 = 7.
    ASSERT_EQ(random_seed, RANDOM_START_SEED);
    target_at(100, 230);
    Entity *drifter = world.spawn_enemy_at("Drifter", 200, 200); // out of line
    world.step(2);                                               // first think at tick 1
    EXPECT_FLOAT_EQ(drifter->x_speed, 1.0f);  // facing left, backing off by half its speed
    EXPECT_FLOAT_EQ(drifter->z_speed, -1.0f); // up by half its speed
    EXPECT_TRUE(playing_anim(drifter, ANIM_WALK));
    EXPECT_EQ(random_seed, 754553504u);
    remove_all_entities();

    random_seed = RANDOM_START_SEED;
    target_at(150, 200);
    Entity *puncher = world.spawn_enemy_at("Puncher", 200, 200); // attack2 in range
    world.step(2);
    ASSERT_EQ(puncher->think, enemy_attack_choice);
    EXPECT_EQ(puncher->action_time, 1u + 50u + 7u);
    EXPECT_EQ(random_seed, 2317836195u);
}

TEST_F(EnemyDraws, WalkingPlanFollowsTheResidueOfEachOfItsTwoDraws) {
    // Drifter speed 2, facing left towards a player 100 to its left and out
    // of line. Along x: r1 mod 8 of 0-2 approaches, 3-4 stands, 5-7 backs
    // off by half; in depth: r2 mod 8 of 0-1 drifts up, 6-7 down, by half.
    struct Case {
        uint32_t r1, r2;
        float x_speed, z_speed;
        bool walks;
    } cases[] = {
        {0, 3, -2.0f, 0.0f, true}, {1, 3, -2.0f, 0.0f, true}, {2, 3, -2.0f, 0.0f, true},
        {3, 3, 0.0f, 0.0f, false}, {4, 4, 0.0f, 0.0f, false}, {5, 3, 1.0f, 0.0f, true},
        {6, 3, 1.0f, 0.0f, true},  {7, 3, 1.0f, 0.0f, true},  {3, 0, 0.0f, -1.0f, true},
        {3, 1, 0.0f, -1.0f, true}, {3, 2, 0.0f, 0.0f, false}, {4, 5, 0.0f, 0.0f, false},
        {3, 6, 0.0f, 1.0f, true},  {4, 7, 0.0f, 1.0f, true},  {0, 7, -2.0f, 1.0f, true},
        {7, 0, 1.0f, -1.0f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("r1 mod 8 = " + std::to_string(c.r1) + ", r2 mod 8 = " + std::to_string(c.r2));
        target_at(100, 230);
        Entity *drifter = world.spawn_enemy_at("Drifter", 200, 200);
        uint32_t seed =
            seed_where([&](Draws &d) { return d.next() % 8 == c.r1 && d.next() % 8 == c.r2; });
        random_seed = seed;
        world.step(2);
        EXPECT_FLOAT_EQ(drifter->x_speed, c.x_speed);
        EXPECT_FLOAT_EQ(drifter->z_speed, c.z_speed);
        EXPECT_TRUE(playing_anim(drifter, c.walks ? ANIM_WALK : ANIM_IDLE));
        EXPECT_EQ(drifter->action_time, 1u + 200u);
        EXPECT_EQ(random_seed, seed_after(seed, 2));
        remove_all_entities();
    }
}

TEST_F(EnemyDraws, AttackWaitIsFiftyTicksAndTheDrawModuloTwenty) {
    for (uint32_t residue : {0u, 7u, 13u, 19u}) {
        SCOPED_TRACE(residue);
        target_at(150, 200);
        Entity *puncher = world.spawn_enemy_at("Puncher", 200, 205);
        random_seed = seed_where([&](Draws &d) { return d.next() % 20 == residue; }, 1000);
        world.step(2);
        ASSERT_EQ(puncher->think, enemy_attack_choice);
        EXPECT_EQ(puncher->action_time, 1u + 50u + residue);
        remove_all_entities();
    }
}

TEST_F(EnemyDraws, AttackEndRetreatsFromAPlayerCloserThanEightyUnlessTheDrawIsAMultipleOfFour) {
    // The draw is made only for a player within 80; it retreats on three
    // residues of four.
    struct Case {
        float distance;
        uint32_t residue;
        bool retreats;
    } cases[] = {
        {79, 0, false}, {79, 1, true},  {79, 2, true},  {79, 3, true},
        {80, 1, false}, {80, 2, false}, {30, 0, false}, {30, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + " away, residue " + std::to_string(c.residue));
        target_at(200 - c.distance, 200);
        Entity *puncher = world.spawn_enemy_at("Puncher", 200, 200);
        set_animation(puncher, ANIM_ATTACK2);
        puncher->think = enemy_attacking;
        uint32_t seed = seed_where([&](Draws &d) { return d.next() % 4 == c.residue; }, 500);
        random_seed = seed;
        world.step_until([&] { return puncher->think != enemy_attacking; });
        EXPECT_EQ(puncher->think == enemy_retreat, c.retreats);
        EXPECT_TRUE(playing_anim(puncher, c.retreats ? ANIM_WALK : ANIM_IDLE));
        EXPECT_EQ(random_seed, seed_after(seed, c.distance < 80 ? 1 : 0));
        remove_all_entities();
    }
}

TEST_F(EnemyDraws, LeapTakesTheSecondJumpAttackOnAnOddDraw) {
    struct Case {
        const char *model;
        int parity; // of the draw; -1: no draw is made
        int anim;
        float x_speed;
    } cases[] = {
        {"Leaper", 1, ANIM_JUMPATTACK2, 0.0f},
        {"Leaper", 0, ANIM_JUMPATTACK, -1.3f},
        {"Diver", -1, ANIM_JUMPATTACK2, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " parity " + std::to_string(c.parity));
        target_at(100, 200);
        Entity *leaper = world.spawn_enemy_at(c.model, 275, 200); // 175 ahead, in line
        uint32_t seed = seed_where(
            [&](Draws &d) { return c.parity < 0 || int(d.next() & 1u) == c.parity; }, 77);
        random_seed = seed;
        world.step(2);
        ASSERT_EQ(leaper->think, enemy_jump_attack);
        EXPECT_TRUE(playing_anim(leaper, c.anim));
        EXPECT_FLOAT_EQ(leaper->x_speed, c.x_speed);
        EXPECT_EQ(random_seed, seed_after(seed, c.parity < 0 ? 0 : 1));
        remove_all_entities();
    }
}

TEST_F(EnemyDraws, BikerTurnTakesItsLaneAndItsSpeedFromTwoDraws) {
    // Lane 160 + (r mod 1000) / 13.888889, speed 1.7 + (r' mod 1000) / 1666.6666.
    struct Case {
        uint32_t lane_residue, speed_residue;
    } cases[] = {{0, 999}, {999, 0}, {500, 250}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.lane_residue) + " " + std::to_string(c.speed_residue));
        scroll_position = 100;
        Entity *bike = world.spawn("Bike", 619, 200);
        bike->think = biker_ride;
        bike->direction = 1;
        bike->x_speed = 2.0f;
        world.step(1); // tick 0: no ride yet
        random_seed = seed_where([&](Draws &d) {
            return d.next() % 1000 == c.lane_residue && d.next() % 1000 == c.speed_residue;
        });
        world.step(1); // x 621 > 100 + 520: turns
        ASSERT_EQ(bike->direction, 0);
        EXPECT_FLOAT_EQ(bike->z, float(160.0 + double(c.lane_residue) / 13.888889));
        EXPECT_FLOAT_EQ(bike->x_speed, float(1.7 + double(c.speed_residue) / 1666.6666));
        remove_all_entities();
    }
    scroll_position = 0;
}

TEST_F(EnemyDraws, SteamVentPuffsAgainTwentyTicksAndTheDrawModuloThirtyTwoLater) {
    for (uint32_t residue : {0u, 17u, 31u}) {
        SCOPED_TRACE(residue);
        Entity *vent = world.spawn("Vent", 200, 200, 40);
        vent->base = 40;
        vent->think = steam_vent;
        random_seed = seed_where([&](Draws &d) { return d.next() % 32 == residue; }, 300);
        world.step(2); // its think at tick 1
        ASSERT_EQ(live_entities("Steam").size(), 1u);
        EXPECT_EQ(vent->think_time, 1u + 20u + residue);
        remove_all_entities();
    }
}

} // namespace
