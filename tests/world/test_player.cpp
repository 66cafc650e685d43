/*
 * Drives players through simulated controls and ticks and checks which state they end up in. A
 * press reaches the player's slot, the next think reads it from there, and the outcome shows in
 * the entity's animation, speed and think function, which serves as its state. Slots, credits, the
 * scroll position and level_run are globals that outlive a single entity, so tests with several
 * cases set the ones they depend on anew for each case. Several checks depend on exact ticks, so
 * the number of steps before them must not be changed casually.
 */
#include <gtest/gtest.h>

#include "content/level.h"
#include "content/model.h"
#include "core/clock.h"
#include "platform/controls.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/level_view.h"
#include "world/movement.h"
#include "world/player.h"
#include "world/player_slot.h"

namespace {

// The models differ just where the player's choices do. Dasher has the two special animations that
// Hero lacks, and the items carry their effect in health, in score or in nothing but their name.
struct PlayerTest : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec dasher = player_model("Dasher");
        // Only this model has a free special, so the same key sequence can be tried with and
        // without one.
        dasher.with(AnimSpec("freespecial").delay(20).hits(5, 1));
        dasher.with(AnimSpec("special").delay(20).hits(6, 1));
        ModelSpec money = bare_model("Cash", "item");
        money.health = 0;
        money.score = 100;
        ModelSpec food = bare_model("Food", "item");
        // An item's health is the amount it heals, not what it can endure: 30 becomes 40.
        food.health = 10;
        ModelSpec clock = bare_model("TIME", "item"); // the name is compared without case
        clock.health = 0;
        ModelSpec life = bare_model("Star1up", "item");
        // With no health and no score, only the name is left to mark this as an extra life.
        life.health = 0;
        world.add(player_model("Hero"))
            .add(dasher)
            .add(enemy_model("Thug"))
            .add(money)
            .add(food)
            .add(clock)
            .add(life)
            .add(bare_model("Crate", "obstacle"));
        world.load();
        world.level();
    }
    Entity *anim_of(Entity *e, int id) {
        return e->animation == e->model->animations[id] ? e : nullptr;
    }
    // Compares pointers into the model's animation table, so the frame being shown does not
    // matter.
    bool playing_anim(Entity *e, int id) { return e->animation == e->model->animations[id]; }
    // Steps until the player's next think has run (thinks come on odd ticks here).
    void think(int n = 1) { world.step(2 * n); }
};

TEST_F(PlayerTest, AttackPressStartsTheCombinationWithItsSound) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    // One step takes tick_count from 0 to 1, so the think falls on the first of the two ticks that
    // follow.
    world.step(1);
    world.stop_sounds();
    // The first mask holds the keys newly pressed, the second the keys held down. The press stays
    // latched in the slot until a think uses it up.
    world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
    think();
    EXPECT_TRUE(playing_anim(hero, ANIM_ATTACK1));
    EXPECT_EQ(hero->attacking, 1);
    EXPECT_EQ(player_slots[0].latched & CONTROL_ATTACK, 0u); // the press is used
    EXPECT_TRUE(world.playing(world.sounds().punch));
}

TEST_F(PlayerTest, CombinationRunsOnWhileHitsLand) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *crate = world.spawn("Crate", 120, 200); // something to land on
    crate->take_damage = obstacle_take_damage;
    // Enough health to survive every blow, because the combination goes on only while there is
    // something to hit.
    crate->health = 1000;
    world.step(1);
    // The first two hits both use attack1, then come attack2 and attack3, and the fifth starts
    // over.
    int expected[] = {ANIM_ATTACK1, ANIM_ATTACK1, ANIM_ATTACK2, ANIM_ATTACK3, ANIM_ATTACK1};
    for (int id : expected) {
        world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
        think();
        world.release(0);
        EXPECT_TRUE(playing_anim(hero, id)) << id;
        world.step_until([&] { return hero->attacking == 0; });
        // One more think after the attack has ended, so that the player is back in the normal
        // state before the next press.
        think();
    }
    // A press long after the last hit starts again at attack1.
    world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
    think();
    world.release(0);
    world.step_until([&] { return hero->attacking == 0; });
    // The presses so far end with a first attack1. The next in the series would be attack1 as
    // well, so the animation alone does not prove the restart; the combo_count of 0 checked below
    // does.
    world.step(300);
    world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
    think();
    EXPECT_TRUE(playing_anim(hero, ANIM_ATTACK1));
    EXPECT_EQ(hero->combo_count, 0);
}

// Tap right twice, then attack within 50 ticks of the second tap.
void double_tap_then_attack(World &world) {
    // The two presses are 4 ticks apart, which counts as a double tap. Every step of 2 ticks
    // contains one think, so no press or release is missed.
    world.press(0, CONTROL_RIGHT, CONTROL_RIGHT);
    world.step(2);
    world.release(0);
    world.step(2);
    world.press(0, CONTROL_RIGHT, CONTROL_RIGHT);
    world.step(2);
    // Right stays held while attack and special are pressed together, so the dash has a direction
    // to go in.
    world.press(0, CONTROL_ATTACK | CONTROL_SPECIAL, CONTROL_RIGHT | CONTROL_ATTACK | CONTROL_SPECIAL);
    world.step(2);
}

// The special pressed with the attack is refused at 6 health or less, so the
// press is still pending when the dash comes.

TEST_F(PlayerTest, DashAttackIsTheFreeSpecial) {
    Entity *dasher = world.spawn_player_at(0, "Dasher", 100, 200);
    dasher->health = 6;
    world.step(1);
    double_tap_then_attack(world);
    EXPECT_TRUE(playing_anim(dasher, ANIM_FREESPECIAL));
    EXPECT_EQ(dasher->attacking, 1);
    EXPECT_EQ(player_slots[0].latched & CONTROL_SPECIAL, 0u); // discarded with it
    // The free special costs nothing, whereas the normal special takes 6 health.
    EXPECT_EQ(dasher->health, 6);
}

TEST_F(PlayerTest, DashWithoutFreeSpecialIsADoubleSpeedJump) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    hero->health = 6;
    world.step(1);
    world.stop_sounds();
    double_tap_then_attack(world);
    EXPECT_TRUE(playing_anim(hero, ANIM_JUMP));
    EXPECT_EQ(hero->think, player_air);
    // Twice the speed of a plain jump, which JumpAndLanding finds to be 1.
    EXPECT_FLOAT_EQ(hero->x_speed, 2.0f);
    EXPECT_GT(hero->altitude, 0.0f);
    EXPECT_EQ(hero->jumping, 1);
    EXPECT_TRUE(world.playing(world.sounds().jump));
}

TEST_F(PlayerTest, TapsTooFarApartGiveAPlainAttack) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    world.step(1);
    world.press(0, CONTROL_RIGHT, CONTROL_RIGHT);
    world.step(2);
    world.release(0);
    // Together with the 2 ticks before the release this puts 62 ticks between the two presses, too
    // many for a double tap. The attack itself still follows the second tap as closely as in the
    // dash tests.
    world.step(60);
    world.press(0, CONTROL_RIGHT, CONTROL_RIGHT);
    world.step(2);
    world.press(0, CONTROL_ATTACK, CONTROL_ATTACK | CONTROL_RIGHT);
    world.step(2);
    EXPECT_TRUE(playing_anim(hero, ANIM_ATTACK1));
}

TEST_F(PlayerTest, SpecialNeedsMoreThanSixHealth) {
    for (int health : {6, 7}) {
        Entity *dasher = world.spawn_player_at(0, "Dasher", 100, 200);
        dasher->health = health;
        world.step(1);
        world.press(0, CONTROL_SPECIAL, CONTROL_SPECIAL);
        think();
        EXPECT_EQ(playing_anim(dasher, ANIM_SPECIAL), health == 7) << health;
        // The special costs 6 health and must leave the player alive: 7 goes down to 1, while at 6
        // it is refused and nothing is taken.
        EXPECT_EQ(dasher->health, health == 7 ? 1 : 6);
        world.release(0);
        remove_all_entities();
    }
}

TEST_F(PlayerTest, ChargedAttackNeedsMoreThanFourHundredTicks) {
    // Held from the press at tick T for `held` ticks: the first think after
    // letting go decides.
    for (int held : {399, 401}) {
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        world.step(1);
        world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
        think(); // the press's own attack1 at tick T
        uint32_t pressed_at = hero->action_time;
        ASSERT_NE(pressed_at, 0u);
        // Holding without a new press keeps the charge running from the first press and starts no
        // second attack.
        world.hold(0, CONTROL_ATTACK);
        world.step_until([&] { return tick_count == pressed_at + uint32_t(held); });
        world.release(0);
        // Covers the next think, one tick after the release. For 399 that is exactly 400 ticks
        // after the press, which is not enough; for 401 it is 402, and the charged attack comes.
        world.step(3);
        EXPECT_EQ(playing_anim(hero, ANIM_ATTACK3), held == 401) << held;
        // The charge time is cleared whether or not it was long enough, so a short hold does not
        // count towards a later one.
        EXPECT_EQ(hero->action_time, 0u);
        remove_all_entities();
    }
}

// The pickup takes precedence over the attack: an enemy within reach keeps its full 20 health. The
// starting timer of 123 is a value that no pickup produces, so a reset to LEVEL_TIME stands out.
TEST_F(PlayerTest, AttackNextToAnItemPicksItUp) {
    struct Case {
        const char *item;
        uint32_t score;
        int health;
        int lives;
        int32_t timer;
        bool one_up;
    } cases[] = {
        {"Cash", 100, 30, 3, 123, false},
        {"Food", 0, 40, 3, 123, false},
        {"TIME", 0, 30, 3, LEVEL_TIME, false},
        {"Star1up", 0, 30, 4, 123, true},
    };
    for (const Case &c : cases) {
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        hero->health = 30;
        Entity *item = world.spawn(c.item, 110, 205);
        Entity *thug = world.spawn_enemy_at("Thug", 120, 200); // in reach of attack1
        player_slots[0].score = 0;
        player_slots[0].lives = 3;
        level_run.level_timer = 123;
        world.step(1);
        world.stop_sounds();
        world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
        think();
        world.release(0);
        EXPECT_TRUE(playing_anim(hero, ANIM_GET)) << c.item;
        EXPECT_EQ(hero->getting, 1);
        EXPECT_EQ(player_slots[0].score, c.score) << c.item;
        EXPECT_EQ(hero->health, c.health) << c.item;
        EXPECT_EQ(player_slots[0].lives, c.lives) << c.item;
        EXPECT_EQ(level_run.level_timer, c.timer) << c.item;
        EXPECT_EQ(world.playing(world.sounds().one_up), c.one_up) << c.item;
        EXPECT_EQ(player_slots[0].opponent, item);
        // A used item is moved far out of reach in depth instead of being removed at once. It goes
        // on existing for about 600 ticks, during which the slot's opponent can still point at it.
        EXPECT_FLOAT_EQ(item->z, 100000);
        EXPECT_EQ(thug->health, 20); // no attack was made
        world.step(597);
        EXPECT_EQ(item->exists, 1) << c.item;
        world.step(4);
        EXPECT_EQ(item->exists, 0) << c.item;
        remove_all_entities();
    }
}

TEST_F(PlayerTest, FoodHealsUpToTheModelsHealth) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    // 45 + 10 would be 55; the model's health of 50 is the limit.
    hero->health = 45;
    world.spawn("Food", 100, 200);
    world.step(1);
    world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
    think();
    EXPECT_EQ(hero->health, 50);
}

TEST_F(PlayerTest, DiagonalWalkMovesInDepthFirst) {
    // An obstacle to the left that touches at the start but no longer once the
    // player has stepped up by half its speed.
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    // At z 200 the crate is 11.6 away in depth and 25 in x, so it touches and would block the step
    // to the left. After the half step up to 199.5 the distance is 12.1, over the limit of 12.
    // Moving in x first would leave the player at 100.
    world.spawn("Crate", 75, 211.6f);
    world.step(1);
    world.hold(0, CONTROL_UP | CONTROL_LEFT);
    think();
    EXPECT_FLOAT_EQ(hero->z, 199.5f);
    EXPECT_FLOAT_EQ(hero->x, 99.0f); // x after z: not blocked
    EXPECT_EQ(hero->direction, 0);
    EXPECT_TRUE(playing_anim(hero, ANIM_WALK));
    world.release(0);
    think();
    EXPECT_TRUE(playing_anim(hero, ANIM_IDLE));
}

TEST_F(PlayerTest, EachWalkingDirectionShowsTheWalkAndNoneShowsIdle) {
    struct Case {
        const char *what;
        uint32_t held;
        int anim;
    } cases[] = {
        {"up", CONTROL_UP, ANIM_WALK},     {"down", CONTROL_DOWN, ANIM_WALK},
        {"left", CONTROL_LEFT, ANIM_WALK}, {"right", CONTROL_RIGHT, ANIM_WALK},
        {"nothing held", 0u, ANIM_IDLE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        world.step(1);
        // Starts from the opposite animation, so that the expected one can only come from the
        // think.
        set_animation(hero, c.anim == ANIM_IDLE ? ANIM_WALK : ANIM_IDLE);
        world.hold(0, c.held);
        think();
        EXPECT_TRUE(playing_anim(hero, c.anim));
        world.release(0);
        remove_all_entities();
    }
}

TEST_F(PlayerTest, JumpAndLanding) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    world.step(1);
    world.press(0, CONTROL_JUMP, CONTROL_JUMP | CONTROL_LEFT);
    think();
    EXPECT_EQ(hero->think, player_air);
    EXPECT_FLOAT_EQ(hero->x_speed, -1.0f);
    EXPECT_EQ(hero->direction, 0);
    // The key is let go right after take-off. The sideways speed is fixed by then and carries the
    // player more than 70 pixels before landing.
    world.release(0);
    world.step_until([&] { return hero->think == player_main; });
    EXPECT_EQ(hero->altitude, 0.0f);
    EXPECT_EQ(hero->jumping, 0);
    EXPECT_TRUE(playing_anim(hero, ANIM_IDLE));
    EXPECT_LT(hero->x, 100.0f - 70.0f); // carried along all the way
}

// A player thrown by an enemy: airborne projectile with 21 landing damage.
Entity *thrown_player(World &world) {
    Entity *hero = world.spawn_player_at(0, "Hero", 150, 200);
    hero->direction = 0;
    // The toss lifts the player off the floor at once; otherwise the first think could already
    // take it for landed.
    toss(hero, 4.0f);
    hero->projectile = 1;
    hero->landing_damage = 21;
    hero->think = player_knocked_down;
    set_animation(hero, ANIM_FALL);
    return hero;
}

TEST_F(PlayerTest, JumpAndUpOnLandingLandsOnTheFeet) {
    Entity *hero = thrown_player(world);
    world.hold(0, CONTROL_JUMP | CONTROL_UP);
    // The projectile flag is cleared in the think that handles the landing, so this stops right
    // after it.
    world.step_until([&] { return hero->projectile == 0; });
    EXPECT_EQ(hero->health, 50);
    EXPECT_TRUE(playing_anim(hero, ANIM_LAND));
    EXPECT_EQ(hero->think, player_land_end);
    EXPECT_EQ(hero->direction, 1); // turned the other way
    EXPECT_GT(hero->x, 150.0f);    // flew away from its facing, 2.5 a think
    EXPECT_EQ(shake_level, 0);
    world.release(0);
    world.step_until([&] { return hero->think == player_main; });
    EXPECT_TRUE(playing_anim(hero, ANIM_IDLE));
}

TEST_F(PlayerTest, LandingWithoutRecoveryHurtsShakesAndBounces) {
    Entity *hero = thrown_player(world);
    // The keys are left alone here, so the landing costs the full damage: 50 - 21 = 29.
    world.step_until([&] { return hero->projectile == 0; });
    EXPECT_EQ(hero->health, 29);
    EXPECT_EQ(shake_level, 4);
    // Landed hard (toss_speed below -2): it bounced.
    EXPECT_FLOAT_EQ(hero->toss_speed, 1.0f);
    world.step_until([&] { return hero->think == player_rise; });
    world.step_until([&] { return hero->think == player_main; });
    // step_until returns after the tick has been counted on, so the think that set this ran at
    // tick_count - 1. The protection lasts 40 ticks from there.
    EXPECT_EQ(hero->invulnerable_until, tick_count - 1 + 40);
}

TEST_F(PlayerTest, LosingALifeComesBackAndKnocksStandingEnemiesDown) {
    scroll_position = 200;
    Entity *hero = world.spawn_player_at(0, "Hero", 300, 200);
    Entity *standing = world.spawn_enemy_at("Thug", 400, 200);
    Entity *holding = world.spawn_enemy_at("Thug", 420, 200);
    Entity *other = world.spawn_player_at(1, "Hero", 440, 200);
    // An enemy that is linked to someone is left out of the knockdown, and so is one with no
    // health left. Both keep their think, while the free enemy is tossed.
    link_entities(holding, other);
    Entity *dead = world.spawn_enemy_at("Thug", 460, 200);
    dead->health = 0;
    hero->health = 0;
    level_run.level_timer = 50;
    player_slots[0].lives = 3;
    // Called directly, without a step, so the values below are exactly those the call leaves
    // behind. The player reappears in the air, 20 to the right of the scroll position of 200, and
    // falls in from altitude 300.
    lose_life(hero);
    EXPECT_EQ(player_slots[0].lives, 2);
    EXPECT_EQ(hero->exists, 1);
    EXPECT_FLOAT_EQ(hero->x, 220);
    EXPECT_FLOAT_EQ(hero->z, 186);
    EXPECT_FLOAT_EQ(hero->altitude, 300);
    EXPECT_EQ(hero->health, 50);
    EXPECT_EQ(hero->think, player_air);
    EXPECT_EQ(standing->think, enemy_knocked_down);
    EXPECT_GT(standing->altitude, 0.0f);
    EXPECT_EQ(holding->think, enemy_main);
    EXPECT_EQ(dead->think, enemy_main);
    EXPECT_EQ(level_run.level_timer, LEVEL_TIME);
    // Scrolling left, the player comes back on the right.
    world.level().direction = DIRECTION_LEFT;
    // This uses up a second life, which the 3 given above allow. The player now appears at 200 +
    // 290 = 490 and faces left.
    lose_life(hero);
    EXPECT_FLOAT_EQ(hero->x, 490);
    EXPECT_EQ(hero->direction, 0);
}

// When the last player is gone the timer depends on the credits: 4000 with some left to continue,
// 200 with none. While another player is still in the game it keeps its 777.
TEST_F(PlayerTest, LastLifeRemovesThePlayerAndShortensTheTimer) {
    struct Case {
        bool other_player;
        int credits;
        int32_t timer;
    } cases[] = {{false, 2, 4000}, {false, 0, 200}, {true, 0, 777}};
    for (const Case &c : cases) {
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        if (c.other_player) world.spawn_player_at(1, "Hero", 200, 200);
        player_slots[0].lives = 1;
        credits = c.credits;
        level_run.level_timer = 777;
        lose_life(hero);
        EXPECT_EQ(hero->exists, 0);
        EXPECT_EQ(player_slots[0].entity, nullptr);
        EXPECT_EQ(level_run.level_timer, c.timer);
        remove_all_entities();
    }
}

TEST_F(PlayerTest, DeadPlayerLosesALifeFourHundredTicksAfterSettling) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    hero->health = 0;
    hero->think = player_knocked_down;
    toss(hero, 0.5f);
    world.step_until([&] { return hero->think == player_dead; });
    EXPECT_EQ(hero->blinking, 1);
    uint32_t due = hero->action_time;
    // The think that settled the player ran one tick before the current count, and the 400 ticks
    // start there.
    EXPECT_EQ(due, tick_count - 1 + 400);
    // Stops before tick `due` itself has run, so the life is still there; the next two ticks
    // include the think that takes it.
    world.step_until([&] { return tick_count == due; });
    EXPECT_EQ(player_slots[0].lives, 3);
    world.step(2);
    EXPECT_EQ(player_slots[0].lives, 2);
    EXPECT_EQ(hero->blinking, 0);
}

TEST_F(PlayerTest, WalkingIntoAnEnemyGrabsIt) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *thug = world.spawn_enemy_at("Thug", 128, 206);
    world.step(1);
    world.hold(0, CONTROL_RIGHT);
    think();
    EXPECT_EQ(hero->link, thug);
    EXPECT_EQ(thug->link, hero);
    EXPECT_EQ(hero->think, player_holding);
    EXPECT_EQ(thug->think, enemy_held);
    EXPECT_EQ(thug->action_time, tick_count - 2 + 160); // the think ran at tick 1
    // The grab lines the pair up around their middle: in x (100 + 128) / 2 = 114, with 18 to each
    // side giving 96 and 132. In depth the enemy goes to the middle, 203, and the player one
    // further, to 204.
    EXPECT_FLOAT_EQ(thug->z, 203);
    EXPECT_FLOAT_EQ(hero->z, 204);
    EXPECT_FLOAT_EQ(hero->x, 96);
    EXPECT_FLOAT_EQ(thug->x, 132);
    EXPECT_EQ(hero->direction, 1);
    EXPECT_TRUE(playing_anim(hero, ANIM_GRAB));
    EXPECT_TRUE(playing_anim(thug, ANIM_PAIN));
    EXPECT_EQ(player_slots[0].opponent, thug);
}

TEST_F(PlayerTest, PushingAwayForAHundredTicksLetsGo) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *thug = world.spawn_enemy_at("Thug", 128, 200);
    world.step(1);
    world.hold(0, CONTROL_RIGHT);
    think();
    ASSERT_EQ(hero->link, thug);
    think(); // still pushing towards it: the release time moves on
    world.hold(0, CONTROL_LEFT);
    // The last think that pushed towards the enemy ran at tick 3. These 98 ticks end with the
    // think at 101, just short of a hundred; the 4 after them include the one at 103.
    world.step(98);
    EXPECT_EQ(hero->link, thug);
    world.step(4);
    EXPECT_EQ(hero->link, nullptr);
    EXPECT_EQ(hero->think, player_main);
}

TEST_F(PlayerTest, ThrowingAHeldEnemyHurtsItOnLandingForTheThrower) {
    // Uses the second player, so that the points are seen to go to the thrower's slot and not
    // simply to the first.
    Entity *hero = world.spawn_player_at(1, "Hero", 100, 200);
    Entity *thug = world.spawn_enemy_at("Thug", 128, 200);
    world.step(1);
    world.hold(1, CONTROL_RIGHT);
    think();
    ASSERT_EQ(hero->link, thug);
    // Left is away from the held enemy, so attack throws it backwards over the player.
    world.press(1, CONTROL_ATTACK, CONTROL_ATTACK | CONTROL_LEFT);
    think();
    EXPECT_EQ(hero->link, nullptr);
    EXPECT_TRUE(playing_anim(hero, ANIM_THROW));
    EXPECT_EQ(thug->projectile, 1);
    EXPECT_EQ(thug->landing_damage, 21);
    EXPECT_EQ(thug->think, enemy_knocked_down);
    EXPECT_EQ(thug->direction, 1);
    world.release(1);
    uint32_t score_before = player_slots[1].score;
    world.step_until([&] { return thug->projectile == 0; });
    // The landing takes 21 from 20 health and the result is not cut off at 0. The score counts the
    // full 21 too, not just the health that was left.
    EXPECT_EQ(thug->health, -1);
    EXPECT_EQ(player_slots[1].score, score_before + 21);
    EXPECT_LT(thug->x, 100.0f); // flew back over the thrower
    EXPECT_EQ(shake_level, 4);
}

TEST_F(PlayerTest, ThrownBossDiesOnLandingAndWinsTheLevel) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *boss = world.spawn_enemy_at("Thug", 128, 200);
    boss->boss = 1;
    // Exactly the landing damage, so the boss ends at 0, which already counts as beaten.
    boss->health = 21;
    world.step(1);
    world.hold(0, CONTROL_RIGHT);
    think();
    world.press(0, CONTROL_ATTACK, CONTROL_ATTACK | CONTROL_LEFT);
    think();
    world.release(0);
    world.step_until([&] { return boss->projectile == 0; });
    EXPECT_EQ(boss->health, 0);
    EXPECT_TRUE(level_run.level_complete);
    (void)hero;
    // level_run is global, so the finished state is cleared for whatever runs after this.
    level_run.level_complete = false;
}

} // namespace
