// What a hurt character does besides losing health: it turns to its
// attacker, an enemy hurt while held goes back into the hold once its pain
// has played, and a biker's rider thrown off without health dies with the
// bike's own death sound.
#include <gtest/gtest.h>

#include <string>

#include "content/model.h"
#include "core/clock.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player.h"
#include "world/projectile.h"

namespace {

// Each test puts a few fixture characters in place and calls the damage functions directly, with
// the attacker passed in, so no real attack has to connect first; only the last test goes through
// do_attack. The results are read from the fields the call leaves on the victim, and the world is
// stepped only where pain or flight has to play out. Table-driven tests run their rows in one
// World, so each row ends by removing its entities. Tick count and level flags live outside the
// entities and are set by hand where a test depends on them.
struct HurtRules : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec bike = bare_model("Bike", "enemy");
        bike.subtype = "biker";
        bike.health = 6;
        bike.diesound = "data/sounds/crash.wav";
        bike.with(AnimSpec("pain").delay(10));
        ModelSpec crate = bare_model("Crate", "obstacle");
        crate.health = 3;
        crate.with(AnimSpec("fall").delay(10));
        ModelSpec boxer = enemy_model("Boxer"); // upper: x 0..30 ahead, 60 to 30 above the feet
        boxer.with(AnimSpec("upper").delay(20).hits(3, 0, {0, -60, 30, 30}));
        world.add(player_model("Hero"))
            .add(enemy_model("Thug"))
            .add(enemy_model("K'"))
            .add(bike)
            .add(crate)
            .add(boxer);
        world.load();
        world.level();
    }
    bool playing_anim(Entity *e, int id) { return e->animation == e->model->animations[id]; }
};

TEST_F(HurtRules, HurtCharacterTurnsToItsAttacker) {
    // A player turns right only to an attacker further right; an enemy keeps
    // its facing for an attacker at its very x.
    struct Case {
        bool player;
        int before;
        // Attacker's x minus the victim's, so a positive value puts the attacker on the right. The
        // rows with 0 separate the two rules: facing right (1), a player turns to 0 while an enemy
        // stays at 1.
        float attacker_dx;
        int after;
    } cases[] = {
        {true, 0, 5, 1},  {true, 1, -5, 0},  {true, 1, 0, 0},  {true, 0, 0, 0},
        {false, 0, 5, 1}, {false, 1, -5, 0}, {false, 1, 0, 1}, {false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.player ? "player" : "enemy") + " facing " +
                     std::to_string(c.before) + ", attacker at " + std::to_string(c.attacker_dx));
        if (c.player) {
            Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
            Entity *thug = world.spawn_enemy_at("Thug", 150 + c.attacker_dx, 200);
            hero->direction = c.before;
            player_take_damage(hero, thug, 1, 0, 0);
            EXPECT_EQ(hero->direction, c.after);
        } else {
            Entity *hero = world.spawn_player_at(0, "Hero", 150 + c.attacker_dx, 200);
            Entity *thug = world.spawn_enemy_at("Thug", 150, 200);
            thug->direction = c.before;
            enemy_take_damage(thug, hero, 1, 0, 0);
            EXPECT_EQ(thug->direction, c.after);
        }
        remove_all_entities();
    }
}

TEST_F(HurtRules, EnemyHurtWhileHeldGoesBackIntoTheHoldAfterItsPain) {
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "free");
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        // Cleared before the grab, so in the free case the hero has no state function of its own
        // while the world steps.
        hero->think = nullptr;
        Entity *thug = world.spawn_enemy_at("Thug", 136, 200);
        if (held) player_grab(hero, thug);
        // The holder's own light hit keeps the hold.
        enemy_take_damage(thug, hero, 1, 0, 0);
        // Must hold before the wait below, which would otherwise end at once without any pain
        // having played.
        ASSERT_EQ(thug->think, enemy_pain);
        EXPECT_EQ(thug->link, held ? hero : nullptr);
        world.step_until([&] { return thug->think != enemy_pain; }, 100);
        if (held) {
            EXPECT_EQ(thug->think, enemy_held);
            // The hold shows the pain animation too, so the animation alone cannot tell a held
            // enemy from a hurt one; the think does.
            EXPECT_TRUE(playing_anim(thug, ANIM_PAIN));
            EXPECT_EQ(thug->link, hero);
        } else {
            EXPECT_EQ(thug->think, enemy_main);
            EXPECT_TRUE(playing_anim(thug, ANIM_IDLE));
        }
        remove_all_entities();
    }
}

TEST_F(HurtRules, RiderThrownOffWithoutHealthDiesWithTheBikesSound) {
    // The rider gets the bike's health less three times the damage.
    struct Case {
        int damage;
        int rider_health;
        bool dies;
    } cases[] = {{1, 3, false}, {2, 0, true}, {3, -3, true}};
    // With the bike's health of 6: 6 - 3 = 3 lives, 6 - 6 = 0 already counts as dead, and 6 - 9 =
    // -3 is not raised to 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.damage);
        Entity *hero = world.spawn_player_at(0, "Hero", 0, 200);
        Entity *bike = world.spawn("Bike", 100, 200);
        bike->take_damage = biker_take_damage;
        bike->think = biker_ride;
        ASSERT_GE(bike->model->die_sound, 0);
        // Silences the crash of the row before, which could otherwise pass for this row's sound.
        world.stop_sounds();
        biker_take_damage(bike, hero, c.damage, 0, 0);
        // The test spawns no rider itself, so the one found here was created by the hit on the
        // bike.
        std::vector<Entity *> riders = live_entities("K'");
        ASSERT_EQ(riders.size(), 1u);
        EXPECT_EQ(riders[0]->health, c.rider_health);
        EXPECT_EQ(world.playing(bike->model->die_sound), c.dies);
        remove_all_entities();
    }
}

TEST_F(HurtRules, ObstacleBreaksWhenItsHealthReachesZeroAndDriftsAwayFromItsAttacker) {
    struct Case {
        int damage;
        float attacker_x;
        bool breaks;
        float drift; // per think while it flies
    } cases[] = {{2, 50, false, 0}, {3, 50, true, 1}, {3, 250, true, -1}, {5, 250, true, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.damage) + " from " + std::to_string(c.attacker_x));
        Entity *hero = world.spawn_player_at(0, "Hero", c.attacker_x, 200);
        hero->think = nullptr;
        Entity *crate = world.spawn("Crate", 150, 200);
        crate->take_damage = obstacle_take_damage;
        obstacle_take_damage(crate, hero, c.damage, 0, 0);
        // Health is not held at zero: 5 damage leaves 3 - 5 = -2.
        EXPECT_EQ(crate->health, 3 - c.damage);
        EXPECT_EQ(crate->think == obstacle_flying, c.breaks);
        world.step(2); // its first flight think at tick 1
        // An attacker at 50 stands left of the crate and sends it from 150 to 151, then 152; one
        // at 250 sends it to 149, then 148. The unbroken crate must stay at 150.
        EXPECT_FLOAT_EQ(crate->x, 150 + c.drift);
        world.step(2);
        EXPECT_FLOAT_EQ(crate->x, 150 + 2 * c.drift);
        remove_all_entities();
    }
}

TEST_F(HurtRules, BossDeathSweepsTheStandingButNotThoseAlreadyDown) {
    Entity *hero = world.spawn_player_at(0, "Hero", 50, 200);
    Entity *boss = world.spawn_enemy_at("Thug", 100, 200);
    boss->boss = 1;
    boss->health = 1;
    Entity *standing = world.spawn_enemy_at("Thug", 200, 200);
    Entity *dead = world.spawn_enemy_at("Thug", 250, 200);
    dead->health = 0;
    dead->think = enemy_down;
    // With the clock away from 0, an invulnerability time counted from the current tick would
    // differ from the 0 expected of the dead enemy.
    tick_count = 10;
    enemy_take_damage(boss, hero, 5, 0, 0);
    EXPECT_TRUE(level_run.level_complete);
    // The sweep is ordinary damage of a million taken from the model's 20 health, with no floor at
    // zero.
    EXPECT_EQ(standing->health, 20 - 1000000);
    EXPECT_EQ(standing->think, enemy_knocked_down);
    EXPECT_EQ(dead->health, 0);
    EXPECT_EQ(dead->think, enemy_down);
    EXPECT_EQ(dead->invulnerable_until, 0u);
    // The flag belongs to the global level_run, not to the fixture, so it is put back by hand for
    // whatever runs next.
    level_run.level_complete = false;
}

TEST_F(HurtRules, UpperKnocksDownAStandingPlayerWhoseAttackMeetsIt) {
    // The upper's frame has no power, and the player's body is out of its
    // reach; its punch (x 120..150 facing left, 30 to 20 up) meets it.
    Entity *boxer = world.spawn_enemy_at("Boxer", 100, 200);
    boxer->direction = 1;
    set_animation(boxer, ANIM_UPPER);
    boxer->attacking = 1;
    Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
    hero->direction = 0;
    set_animation(hero, ANIM_ATTACK1);
    tick_count = 6;
    // Together these show that only the clash can explain the damage below. The upper covers x
    // 100..130 at 60 to 30 up, so it shares x 120..130 with the punch and touches it at height 30,
    // which is enough to meet.
    ASSERT_FALSE(hit_test(boxer, hero));
    ASSERT_TRUE(clash_test(boxer, hero));
    do_attack(boxer);
    // The 3 is the damage given to the upper's frame in SetUp; the knock-down follows even though
    // that frame's power is 0.
    EXPECT_EQ(hero->health, 50 - 3);
    EXPECT_EQ(hero->think, player_knocked_down);
    EXPECT_TRUE(playing_anim(hero, ANIM_FALL));
}

} // namespace
