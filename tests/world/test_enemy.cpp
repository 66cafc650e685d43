/*
 * Checks how enemies, bikers and passers-by behave: each test places entities in a small world,
 * runs it for a counted number of ticks or calls a handler directly, then reads the fields left
 * behind. The think pointer doubles as the state of an entity, so the tests follow a behaviour by
 * comparing it with functions such as enemy_main or enemy_attacking. Timing rests on the first
 * think coming one tick after creation, so step(2) from tick 0 runs ticks 0 and 1 and gives an
 * enemy one think. Loops empty the pool between cases, which also puts the clock back to 0. Random
 * behaviour is checked by ranges, by the number of draws, or by repeated trials that must show
 * both outcomes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "content/level.h"
#include "content/model.h"
#include "core/clock.h"
#include "core/random.h"
#include "platform/controls.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/movement.h"
#include "world/player.h"
#include "world/player_slot.h"

namespace {

// Each model carries just the animation that its tests are about, because the animations a model
// has decide which moves its enemy can choose. Thug gets no addition and so serves as the enemy
// without special moves. Adding an animation to one of these models can change the decisions that
// several tests expect.
struct EnemyTest : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec puncher = enemy_model("Puncher"); // only attack2
        puncher.with(AnimSpec("attack2").delay(20).hits(3));
        ModelSpec boxer = enemy_model("Boxer");
        boxer.with(AnimSpec("attack1").delay(20).hits(2));
        boxer.with(AnimSpec("upper").delay(20).hits(3));
        ModelSpec leaper = enemy_model("Leaper");
        leaper.with(AnimSpec("jumpattack").delay(80).hits(2));
        ModelSpec escaper = enemy_model("Escaper");
        escaper.with(AnimSpec("special").delay(20).hits(2, 1));
        ModelSpec grabber = enemy_model("Grabber");
        grabber.with(AnimSpec("grab").delay(20));
        ModelSpec thrower = enemy_model("Thrower");
        thrower.with(AnimSpec("throw").delay(20));
        ModelSpec bike = bare_model("Bike", "enemy");
        bike.subtype = "biker";
        bike.with(AnimSpec("pain").delay(10));
        world.add(player_model("Hero"))
            .add(enemy_model("Thug"))
            .add(puncher)
            .add(boxer)
            .add(leaper)
            .add(escaper)
            .add(grabber)
            .add(thrower)
            .add(bike)
            .add(bare_model("Walker", "none"));
        world.load();
        world.level();
    }
    // Compares pointers into the model's own animation table, so it tells which animation is set,
    // not which frame it has reached.
    bool playing_anim(Entity *e, int id) { return e->animation == e->model->animations[id]; }
};

// The thug stands to the right of the player but starts out facing right (1). Its first think, on
// tick 1, must turn it left (0).
TEST_F(EnemyTest, FacesTheNearestPlayer) {
    world.spawn_player_at(0, "Hero", 100, 200);
    Entity *thug = world.spawn_enemy_at("Thug", 400, 200);
    thug->direction = 1;
    world.step(2);
    EXPECT_EQ(thug->direction, 0);
}

TEST_F(EnemyTest, EnemyWithOnlyAttackTwoUsesItAfterItsWait) {
    world.spawn_player_at(0, "Hero", 150, 200);
    Entity *puncher = world.spawn_enemy_at("Puncher", 200, 205); // 50 in front, in line
    world.step(2);                                                // first think at tick 1
    ASSERT_EQ(puncher->think, enemy_attack_choice);
    // The think on tick 1 stores an absolute tick in action_time. Taking that 1 away leaves the
    // bare wait, 50 plus a remainder of 0 to 19, hence 50 to 69.
    uint32_t wait = puncher->action_time - 1;
    EXPECT_GE(wait, 50u);
    EXPECT_LT(wait, 70u);
    EXPECT_TRUE(playing_anim(puncher, ANIM_IDLE));
    // Stops before the tick numbered action_time has run, so the enemy must still be waiting.
    // Thinks fall on odd ticks here: with action_time 52 the next one comes on tick 53, which is
    // why two more ticks are run before the attack is expected.
    world.step_until([&] { return tick_count == puncher->action_time; });
    EXPECT_EQ(puncher->think, enemy_attack_choice);
    world.step(2);
    EXPECT_EQ(puncher->think, enemy_attacking);
    EXPECT_TRUE(playing_anim(puncher, ANIM_ATTACK2));
}

TEST_F(EnemyTest, UpperAnswersAJumpingPlayerInFront) {
    // The upper needs three things at once: a model that has the animation, a jumping player, and
    // a distance that is neither too short (10 fails) nor as much as 120 (119 still works).
    struct Case {
        const char *model;
        bool jumping;
        float distance;
        bool upper;
    } cases[] = {
        {"Boxer", true, 50, true},   {"Boxer", false, 50, false},  {"Boxer", true, 10, false},
        {"Boxer", true, 119, true},  {"Boxer", true, 120, false},  {"Puncher", true, 50, false},
    };
    for (const Case &c : cases) {
        Entity *hero = world.spawn_player_at(0, "Hero", 300 - c.distance, 200);
        hero->jumping = c.jumping;
        // Without a think the hero stays as set up; its own state code can't clear the jumping
        // flag before the enemy looks at it.
        hero->think = nullptr;
        Entity *enemy = world.spawn_enemy_at(c.model, 300, 200);
        world.step(2);
        EXPECT_EQ(enemy->think == enemy_attacking && playing_anim(enemy, ANIM_UPPER), c.upper)
            << c.model << " " << c.jumping << " " << c.distance;
        // Cases without an upper at close range must fall back to the ordinary wait before an
        // attack. At 120 the player is too far off for that to be expected, so nothing is claimed
        // about the state there.
        if (!c.upper && c.distance < 80) {
            EXPECT_EQ(enemy->think, enemy_attack_choice) << c.model << " " << c.distance;
        }
        // Also restarts the clock, so the next case has its first think on tick 1 again.
        remove_all_entities();
    }
}

TEST_F(EnemyTest, LeapsAtAPlayerBetweenOneHundredFiftyAndTwoHundredAhead) {
    // The end points 150 and 200 are there to show that both limits are exclusive; only 175 and
    // 199 leap.
    for (float distance : {150.0f, 175.0f, 199.0f, 200.0f}) {
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        hero->think = nullptr;
        Entity *leaper = world.spawn_enemy_at("Leaper", 100 + distance, 200);
        world.step(2);
        bool leaps = distance > 150 && distance < 200;
        EXPECT_EQ(leaper->think == enemy_jump_attack, leaps) << distance;
        if (leaps) {
            EXPECT_TRUE(playing_anim(leaper, ANIM_JUMPATTACK));
            // The speed is negative because the player is on the left. The leap sets its whole
            // motion in this one think, so speed, toss and flags can be read before the enemy has
            // travelled.
            EXPECT_FLOAT_EQ(leaper->x_speed, -1.3f);
            EXPECT_FLOAT_EQ(leaper->toss_speed, 3.5f);
            EXPECT_EQ(leaper->jumping, 1);
            EXPECT_EQ(leaper->attacking, 1);
            world.step_until([&] { return leaper->think == enemy_main; });
            EXPECT_EQ(leaper->jumping, 0);
            // The leap must cover more than 50 pixels. From distance 175 the leaper starts at x
            // 275 and has to come down left of 225.
            EXPECT_LT(leaper->x, 100 + distance - 50);
        }
        remove_all_entities();
    }
}

TEST_F(EnemyTest, FarAwayEnemyAlwaysApproaches) {
    // Beyond 160 pixels every decision approaches; within, some do not.
    int approaches_near = 0;
    // The choice is random, so one trial proves little. At 161 each of the 24 trials must
    // approach, while at 140 the count must end strictly between 0 and 24. The random sequence is
    // not reseeded here, which lets the trials differ.
    for (int trial = 0; trial < 24; ++trial) {
        for (float distance : {161.0f, 140.0f}) {
            Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
            hero->think = nullptr;
            Entity *thug = world.spawn_enemy_at("Thug", 100 + distance, 230); // out of line
            world.step(2);
            if (distance > 160) {
                EXPECT_FLOAT_EQ(thug->x_speed, -1.0f) << trial;
            } else if (thug->x_speed == -1.0f) {
                ++approaches_near;
            }
            EXPECT_EQ(thug->action_time, 1u + 200); // decided at its first think, tick 1
            remove_all_entities();
        }
    }
    EXPECT_LT(approaches_near, 24);
    EXPECT_GT(approaches_near, 0);
}

// The seed after `n` draws from `seed`.
uint32_t seed_after(uint32_t seed, int n) {
    // The global seed is borrowed for the count and put back, so working out an expected value
    // does not itself advance the sequence under test.
    uint32_t saved = random_seed;
    random_seed = seed;
    for (int i = 0; i < n; ++i) random_next();
    uint32_t result = random_seed;
    random_seed = saved;
    return result;
}

// Pins the number of draws as well as the results: one extra or missing draw shifts every later
// random number, so a changed count shows up here even when the behaviour looks the same.
TEST_F(EnemyTest, RandomNumbersAreDrawnOnlyWhereDecisionsNeedThem) {
    struct Case {
        const char *what;
        float distance; // player in front of the enemy, in line
        int draws;
    } cases[] = {
        {"walking decision", 300, 2},   // r1 and r2
        {"attack wait", 40, 1},          // the 50 + r mod 20 wait
    };
    for (const Case &c : cases) {
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        hero->think = nullptr;
        world.spawn_enemy_at("Puncher", 100 + c.distance, 200);
        // Read after both spawns, so that only draws made during the two ticks are counted.
        uint32_t before = random_seed;
        world.step(2);
        EXPECT_EQ(random_seed, seed_after(before, c.draws)) << c.what;
        // The next think of a standing plan draws nothing.
        before = random_seed;
        world.step(2);
        // Only the walking plan is checked for silence on the following think, which comes on tick
        // 3. The row for the attack wait makes no claim about it.
        if (c.draws == 2) {
            EXPECT_EQ(random_seed, before) << c.what;
        }
        remove_all_entities();
    }
    // A knock-down draws one for its toss; pain draws none.
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *thug = world.spawn_enemy_at("Thug", 130, 200);
    uint32_t before = random_seed;
    enemy_take_damage(thug, hero, 1, 0, 0);
    EXPECT_EQ(random_seed, before);
    // Clears what the first hit may have left, so that the second call is judged on its knock-down
    // argument alone. That argument, the fourth, is the only other difference between the two
    // calls.
    thug->invulnerable_until = 0;
    enemy_take_damage(thug, hero, 1, 1, 0);
    EXPECT_EQ(random_seed, seed_after(before, 1));
}

TEST_F(EnemyTest, WalkCycleRunsBackwardsWhileBackingOff) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    hero->think = nullptr;
    Entity *thug = world.spawn_enemy_at("Thug", 240, 230);
    set_animation(thug, ANIM_WALK);
    thug->x_speed = 0.5f; // facing left towards the player, moving right: away
    // Keeps the present plan standing well past the four ticks run here; a fresh decision would
    // overwrite the speeds set by hand.
    thug->action_time = 1000;
    world.step(2);
    EXPECT_EQ(thug->frame_step, -1);
    // Now the speed points towards the player the thug faces, so the walk cycle must run forwards
    // again without the animation being set anew.
    thug->x_speed = -1.0f;
    world.step(2);
    EXPECT_EQ(thug->frame_step, 1);
}

// Runs the same hold twice. Only Escaper has a special, so only it may break the link when the
// time is up; Thug stays in enemy_held.
TEST_F(EnemyTest, HeldEnemyBreaksFreeAfterOneHundredSixtyTicksWithASpecial) {
    for (const char *model : {"Escaper", "Thug"}) {
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        Entity *enemy = world.spawn_enemy_at(model, 128, 200);
        world.step(1);
        // Walking right into an enemy 28 pixels away is what makes the hero take hold of it, so
        // the grab comes about through the controls and not by linking the two by hand.
        world.hold(0, CONTROL_RIGHT);
        world.step(2);
        ASSERT_EQ(enemy->link, hero) << model;
        world.release(0);
        // While an enemy is held, action_time is the tick from which it may break free. The loop
        // below stops just before that tick runs, where the link must still be intact.
        uint32_t free_at = enemy->action_time;
        world.step_until([&] { return tick_count == free_at; });
        EXPECT_EQ(enemy->link, hero) << model;
        world.step(2);
        bool breaks = std::string(model) == "Escaper";
        EXPECT_EQ(enemy->link == nullptr, breaks) << model;
        if (breaks) {
            EXPECT_TRUE(playing_anim(enemy, ANIM_SPECIAL));
            EXPECT_EQ(enemy->think, enemy_attacking);
        } else {
            EXPECT_EQ(enemy->think, enemy_held);
        }
        remove_all_entities();
    }
}

TEST_F(EnemyTest, ReleasedEnemyGoesBackToItsMainState) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *thug = world.spawn_enemy_at("Thug", 128, 200);
    world.step(1);
    world.hold(0, CONTROL_RIGHT);
    world.step(2);
    ASSERT_EQ(thug->think, enemy_held);
    // Clears the link on both sides but leaves the thug's think alone. The thug finds out for
    // itself at its next think, hence the two ticks.
    unlink_entity(hero);
    world.step(2);
    EXPECT_EQ(thug->think, enemy_main);
    EXPECT_TRUE(playing_anim(thug, ANIM_IDLE));
}

TEST_F(EnemyTest, GrabberSeizesAPlayerInFrontAndLetsGoAfterItsGrab) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    hero->think = nullptr;
    Entity *grabber = world.spawn_enemy_at("Grabber", 129, 200);
    grabber->direction = 0;
    // Calls the move directly, with no tick run. Stepping left from 129 brings the grabber up
    // against the hero at 100, and the move reports true because it turned into a grab. Both
    // entities change state inside this one call.
    EXPECT_TRUE(enemy_move(grabber, -1.0f, 0.0f));
    EXPECT_EQ(grabber->link, hero);
    EXPECT_EQ(hero->link, grabber);
    EXPECT_EQ(hero->think, player_held);
    EXPECT_EQ(grabber->think, enemy_grab_end);
    EXPECT_EQ(grabber->attacking, 1);
    EXPECT_EQ(hero->direction, 1); // faces the enemy
    EXPECT_EQ(player_slots[0].opponent, grabber);
    EXPECT_TRUE(playing_anim(hero, ANIM_PAIN));
    hero->think = player_held;
    world.step_until([&] { return grabber->think == enemy_main; });
    EXPECT_EQ(hero->link, nullptr);
    // The end of the grab only cuts the link. The hero needs a think of its own to notice and
    // leave player_held.
    world.step(2);
    EXPECT_EQ(hero->think, player_main);
}

TEST_F(EnemyTest, ThrowerThrowsAPlayerInFrontButNotOneBehind) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *thrower = world.spawn_enemy_at("Thrower", 129, 200);
    // The same move is tried twice and only the facing differs. The first try must leave the hero
    // untouched, or the second would not start from a clean state.
    thrower->direction = 1; // facing away: the player is behind
    EXPECT_FALSE(enemy_move(thrower, -1.0f, 0.0f));
    EXPECT_EQ(hero->think, player_main);
    thrower->direction = 0;
    EXPECT_TRUE(enemy_move(thrower, -1.0f, 0.0f));
    EXPECT_EQ(hero->think, player_knocked_down);
    EXPECT_EQ(hero->projectile, 1);
    EXPECT_EQ(hero->landing_damage, 21);
    EXPECT_EQ(hero->direction, 0);
    // Unlike a grab, a throw leaves no link between the two: the hero flies on its own while the
    // thrower plays out its animation.
    EXPECT_EQ(hero->link, nullptr);
    EXPECT_EQ(thrower->think, enemy_throw_end);
    EXPECT_TRUE(playing_anim(thrower, ANIM_THROW));
    // The 21 points are stored at the throw and taken on landing, so health is read only after the
    // projectile flag has cleared; 29 is what remains.
    world.step_until([&] { return hero->projectile == 0; });
    EXPECT_EQ(hero->health, 29);
    EXPECT_GT(hero->x, 129.0f); // flew backwards over the thrower
}

TEST_F(EnemyTest, KnockedDownEnemyLiesDownAndGetsUp) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *thug = world.spawn_enemy_at("Thug", 130, 200);
    thug->direction = 0;
    enemy_take_damage(thug, hero, 2, 1, 0);
    EXPECT_EQ(thug->think, enemy_knocked_down);
    // The toss has a fixed part of 2.5 and a random part below 1, which is the single draw counted
    // in the random number test.
    EXPECT_GE(thug->toss_speed, 2.5f);
    EXPECT_LT(thug->toss_speed, 3.5f);
    world.step_until([&] { return thug->think == enemy_down; });
    EXPECT_GT(thug->x, 130.0f); // flew away from the attacker it faces
    uint32_t rise_at = thug->action_time;
    // The loop returns after the tick has been counted, so tick_count - 1 is the tick on which the
    // thug lay down. It rests 200 ticks from there.
    EXPECT_EQ(rise_at, tick_count - 1 + 200);
    world.step_until([&] { return thug->think == enemy_rise; });
    // Not an exact match, because the enemy can only act on a tick when it thinks, which may be
    // one later than rise_at.
    EXPECT_GE(tick_count - 1, rise_at);
    world.step_until([&] { return thug->think == enemy_main; });
    EXPECT_TRUE(playing_anim(thug, ANIM_IDLE));
}

TEST_F(EnemyTest, DeadEnemyBlinksAndIsRemovedFourHundredTicksAfterLyingDown) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *thug = world.spawn_enemy_at("Thug", 130, 200);
    enemy_take_damage(thug, hero, 50, 0, 0);
    world.step_until([&] { return thug->think == enemy_down; });
    // Its first think lying there.
    world.step_until([&] { return thug->think == enemy_remove_body; });
    uint32_t lay_down = tick_count - 1;
    EXPECT_EQ(thug->blinking, 1);
    // The removal is timed by think_time itself, not by action_time: the next think is put 400
    // ticks off and its only work is to remove the body. Until that tick has run the entity still
    // exists.
    EXPECT_EQ(thug->think_time, lay_down + 400);
    world.step_until([&] { return tick_count == lay_down + 400; });
    EXPECT_EQ(thug->exists, 1);
    world.step(1);
    EXPECT_EQ(thug->exists, 0);
}

TEST_F(EnemyTest, RemovedBossBodyWinsTheLevelAgain) {
    Entity *boss = world.spawn_enemy_at("Thug", 130, 200);
    boss->boss = 1;
    boss->health = 0;
    enemy_remove_body(boss);
    EXPECT_EQ(boss->exists, 0);
    EXPECT_TRUE(level_run.level_complete);
    // level_run is global and outlives this test, so the flag is lowered again by hand.
    level_run.level_complete = false;
}

TEST_F(EnemyTest, AttackEndsInARetreatOrTheMainState) {
    int retreats = 0;
    // Whether an attack ends in a retreat is random, so both endings must turn up at least once in
    // the 16 trials.
    for (int trial = 0; trial < 16; ++trial) {
        Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
        hero->think = nullptr;
        Entity *puncher = world.spawn_enemy_at("Puncher", 200, 200);
        set_animation(puncher, ANIM_ATTACK2);
        puncher->think = enemy_attacking;
        world.step_until([&] { return puncher->think != enemy_attacking; });
        EXPECT_EQ(puncher->attacking, 0);
        EXPECT_EQ(puncher->action_time, tick_count - 1 + 200);
        if (puncher->think == enemy_retreat) {
            ++retreats;
            EXPECT_TRUE(playing_anim(puncher, ANIM_WALK));
            float before = puncher->x;
            world.step(2);
            // Two ticks hold one think, so the enemy moves one step of 0.5. Its x grows, away from
            // the player at 150, while it keeps facing left.
            EXPECT_FLOAT_EQ(puncher->x, before + 0.5f); // backing away, facing the player
            EXPECT_EQ(puncher->direction, 0);
        } else {
            EXPECT_EQ(puncher->think, enemy_main);
        }
        remove_all_entities();
    }
    EXPECT_GT(retreats, 0);
    EXPECT_LT(retreats, 16);
}

TEST_F(EnemyTest, EnteringEnemyWaitsForTheGround) {
    // A plain spawn sets no behaviour, so the think and damage hooks are given by hand. The start
    // at altitude 30 leaves it still falling after four ticks.
    Entity *thug = world.spawn("Thug", 100, 200, 30);
    thug->think = enemy_enter;
    thug->take_damage = enemy_take_damage;
    world.step(4);
    EXPECT_EQ(thug->think, enemy_enter);
    world.step_until([&] { return thug->think == enemy_main; }, 2000);
    EXPECT_EQ(thug->think, enemy_main);
    Entity *corpse = world.spawn("Thug", 100, 200, 10);
    // With no health left, the same entering state must remove the entity on its way in and not
    // hand it over to enemy_main.
    corpse->health = 0;
    corpse->think = enemy_enter;
    world.step_until([&] { return !corpse->exists; }, 2000);
    EXPECT_EQ(corpse->exists, 0);
}

TEST_F(EnemyTest, BikerRidesAcrossAndTurnsBeyondTheScreen) {
    scroll_position = 100;
    Entity *bike = world.spawn("Bike", 615, 200);
    bike->think = biker_ride;
    bike->direction = 1;
    bike->x_speed = 2.0f;
    // An old attack id, there to show that the turn clears it and the next ride counts as a new
    // attack.
    bike->attack_id = 5;
    world.step(3); // first ride at tick 1, then every tick
    EXPECT_FLOAT_EQ(bike->x, 619);
    EXPECT_EQ(bike->direction, 1);
    // Silences anything already sounding, so that the bike sound checked below must come from the
    // turn.
    world.stop_sounds();
    world.step(1); // x 621 > 100 + 520: turns
    EXPECT_EQ(bike->direction, 0);
    EXPECT_EQ(bike->attack_id, 0);
    EXPECT_GE(bike->z, 160.0f);
    EXPECT_LE(bike->z, 232.0f);
    // The speed is positive although the bike now faces left, so for a riding bike x_speed is a
    // size and direction gives the way. Lane and speed are chosen anew at the turn, hence ranges
    // and not exact values.
    EXPECT_GE(bike->x_speed, 1.7f);
    EXPECT_LE(bike->x_speed, 2.3f);
    EXPECT_TRUE(world.playing(world.sounds().bike));
    EXPECT_EQ(bike->attacking, 1);
}

// Unlike a ridden bike, one in bike_flying does not turn round at the edge: starting at 410 it is
// gone within ten ticks.
TEST_F(EnemyTest, FlyingBikeLeavesTheScreenArea) {
    Entity *bike = world.spawn("Bike", 410, 200);
    bike->think = bike_flying;
    bike->direction = 1;
    world.step(10);
    EXPECT_EQ(bike->exists, 0);
}

TEST_F(EnemyTest, PasserByWalksUntilItLeavesTheWindow) {
    Entity *walker_entity = world.spawn("Walker", 398, 200);
    walker_entity->think = walker;
    walker_entity->x_speed = 1.5f;
    // One think, one step: 398 becomes 399.5, then 401. The think after that finds it outside the
    // window and removes it.
    world.step(2);
    EXPECT_FLOAT_EQ(walker_entity->x, 399.5f);
    world.step(2);
    EXPECT_FLOAT_EQ(walker_entity->x, 401.0f);
    world.step(2);
    EXPECT_EQ(walker_entity->exists, 0);
}

} // namespace
