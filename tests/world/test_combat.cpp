/*
 * Checks what happens when an attack meets a body: box geometry, the attack pass, and the damage
 * hooks of players, enemies, obstacles and bikers. Tests place entities built from a few small
 * models, then call do_attack, which finds victims and reaches their take_damage hook, or call a
 * hook directly to leave geometry out of it. Results are read from the entities and from shared
 * globals such as player_slots, level_run and the hit point variables. Both the swing's attack_id
 * and the victim's invulnerable_until can block a blow, so a test that wants another hit has to
 * deal with whichever applies.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "content/model.h"
#include "core/clock.h"
#include "front/frame.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/movement.h"
#include "world/player.h"
#include "world/player_slot.h"
#include "world/projectile.h"

namespace {

// Holds the models whose health and damage the expectations below are worked out from, so changing
// a number here means redoing sums there. For example, a Thug's fall frame hits for 5, which is
// why a struck Ghoul goes from 20 to 15.
struct CombatTest : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec thug = enemy_model("Thug");
        thug.anim("fall").hits(5);
        ModelSpec knife = bare_model("Knife", "enemy");
        knife.anims[0].no_body().hits(2, 0, {0, -10, 30, 20});
        ModelSpec ghoul = enemy_model("Ghoul");
        ghoul.diesound = "data/sounds/missing.wav"; // fails to load: -1
        ModelSpec boxer = enemy_model("Boxer");
        boxer.with(AnimSpec("upper").delay(20).hits(3, 0, {0, -60, 30, 30}));
        ModelSpec bike = bare_model("Bike", "enemy");
        bike.subtype = "biker";
        bike.health = 12;
        bike.with(AnimSpec("pain").delay(10));
        ModelSpec crate = bare_model("Crate", "obstacle");
        // With 3 health, one swing of 2 leaves the crate a single point and the next one breaks
        // it.
        crate.health = 3;
        crate.with(AnimSpec("fall").delay(10));
        ModelSpec hero = player_model("Hero");
        AnimSpec twice("attack2"); // damaging, harmless, damaging again
        // Three frames of 10 ticks, so 30 ticks play the whole move. The zero in the middle of the
        // damage list separates two damaging frames that would otherwise count as one swing.
        twice.count(3).delay(10).hits(3);
        twice.damage_per_frame = {3, 0, 3};
        hero.with(twice);
        hero.with(AnimSpec("jumpattack").delay(40).hits(2, 0, {0, -10, 20, 10}));
        world.add(hero)
            .add(thug)
            .add(ghoul)
            .add(boxer)
            .add(bike)
            .add(enemy_model("K'"))
            .add(crate)
            .add(bare_model("Apple", "item"))
        .add(knife)
            .add(bare_model("flash", "none"));
        world.load();
    }
    // A player at x facing right, starting attack1 (2 damage, box 0..30 wide,
    // 30 to 20 above the feet).
    Entity *swinging_hero(int index, float x, float z, int anim = ANIM_ATTACK1) {
        Entity *hero = world.spawn_player_at(index, "Hero", x, z);
        hero->attacking = 1;
        set_animation(hero, anim);
        return hero;
    }
    // Direction 0 faces left, so the enemy looks towards a hero placed at a smaller x.
    Entity *enemy(const char *model, float x, float z) {
        Entity *e = world.spawn_enemy_at(model, x, z);
        e->direction = 0;
        return e;
    }
};

TEST_F(CombatTest, BoxesMeetAtOnePixelAndWithinTwelveInDepth) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    set_animation(hero, ANIM_ATTACK1); // attack box x 100..130, y 170..180
    Entity *thug = world.spawn("Thug", 140, 200); // body x 130..150, y 160..200
    // Each case moves the Thug to one side of a limit. At x 140 its body starts at 130, the last
    // column of the attack box, and at 141 it starts at 131 and misses. In depth 12 still hits and
    // 12.5 does not. Raised by 30 its feet are at y 170, the top of the attack box; raised by 31
    // they are at 169, clear of it.
    struct Case {
        float x, z, altitude;
        bool hit;
    } cases[] = {{140, 200, 0, true},     {141, 200, 0, false}, {140, 212, 0, true},
                 {140, 212.5f, 0, false}, {140, 188, 0, true},  {140, 200, 30, true},
                 {140, 200, 31, false}};
    for (const Case &c : cases) {
        thug->x = c.x;
        thug->z = c.z;
        thug->altitude = c.altitude;
        EXPECT_EQ(hit_test(hero, thug), c.hit) << c.x << "," << c.z << "," << c.altitude;
    }
    // The boxes of one entity may well overlap each other, so an attacker has to be excluded as
    // its own victim.
    EXPECT_FALSE(hit_test(hero, hero));
}

TEST_F(CombatTest, HitPointIsTheMiddleOfTheOverlapInFrontOfTheVictim) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    set_animation(hero, ANIM_ATTACK1);
    Entity *thug = world.spawn("Thug", 125, 200); // body 115..135, 160..200
    ASSERT_TRUE(hit_test(hero, thug));
    EXPECT_FLOAT_EQ(hit_x, 122);      // (130 + 115) / 2, truncated
    // One in front of the victim's depth of 200, so that what is spawned at the hit point is not
    // hidden behind the victim.
    EXPECT_FLOAT_EQ(hit_z, 201);
    EXPECT_FLOAT_EQ(hit_altitude, 26); // 201 - (170 + 180) / 2
    // Facing left mirrors the attack box: 70..100.
    hero->direction = 0;
    // At 75 the body covers 65..85, which meets the mirrored box only; the unmirrored 100..130
    // would miss it.
    thug->x = 75;
    EXPECT_TRUE(hit_test(hero, thug));
}

TEST_F(CombatTest, OneHitPerSwingAlthoughThePassRepeats) {
    Entity *hero = swinging_hero(0, 100, 200);
    Entity *crate = world.spawn("Crate", 120, 200);
    crate->take_damage = obstacle_take_damage;
    crate->health = 100; // obstacles have no invulnerability
    // The damaging frame stays up over several passes, yet the crate may lose only 2 points, from
    // 100 to 98. The remembered swing has to stop the repeats here, because an obstacle has no
    // invulnerable time to do it.
    world.step(10);       // the attack pass visits the hero five times
    EXPECT_EQ(crate->health, 98);
    world.step(10);
    EXPECT_EQ(crate->health, 98);
    // A new swing hits again; a harmless frame in between starts a new one too.
    hero->attacking = 1;
    set_animation(hero, ANIM_ATTACK2);
    world.step(30);
    // Two damaging frames of 3 each, with the harmless one between them: 98 - 3 - 3 = 92. Treating
    // the move as a single swing would leave 95.
    EXPECT_EQ(crate->health, 92);
}

TEST_F(CombatTest, VictimIsInvulnerableToOthersForFortyTicks) {
    Entity *p1 = swinging_hero(0, 85, 200);  // attack 85..115
    Entity *p2 = swinging_hero(1, 140, 200); // facing left: attack 110..140
    p2->direction = 0;
    Entity *thug = enemy("Thug", 120, 200); // body 110..130; the players miss each other
    tick_count = 10;
    do_attack(p1);
    do_attack(p2); // same tick
    // Only the first blow counts, 20 - 2. The second player's swing is a different one, so it is
    // the victim's protection that turns it away.
    EXPECT_EQ(thug->health, 18);
    // The tick of the hit plus 40, so 10 + 40.
    EXPECT_EQ(thug->invulnerable_until, 50u);
    // Forgetting the swing makes the next attack a new one, which leaves invulnerability as the
    // only thing that can refuse it.
    p2->attack_id = 0;
    // The limit itself is still protected: a hit at tick 50 fails and one at 51 lands.
    tick_count = 50;
    do_attack(p2);
    EXPECT_EQ(thug->health, 18);
    tick_count = 51;
    do_attack(p2);
    EXPECT_EQ(thug->health, 16);
    // Obstacles are hurt by every attacker.
    Entity *crate = world.spawn("Crate", 120, 200);
    crate->take_damage = obstacle_take_damage;
    crate->health = 100;
    // Both swings are already used up, so they are renewed before the crate is struck. It then
    // loses 2 to each player in the same tick, 100 - 4 = 96.
    p1->attack_id = p2->attack_id = 0;
    do_attack(p1);
    do_attack(p2);
    EXPECT_EQ(crate->health, 96);
}

TEST_F(CombatTest, LandingHitFlashesScoresAndSounds) {
    Entity *hero = swinging_hero(0, 100, 200);
    Entity *thug = enemy("Thug", 120, 200);
    tick_count = 8;
    world.stop_sounds();
    do_attack(hero);
    // The victim remembers the swing that struck it, and that is how the same swing is recognised
    // on a later pass. The id must not be 0, the value the tests use to mean no swing yet.
    EXPECT_EQ(thug->hit_by_id, hero->attack_id);
    EXPECT_NE(hero->attack_id, 0);
    // The combo window closes 100 ticks after the hit at tick 8.
    EXPECT_EQ(hero->combo_time, 108u);
    EXPECT_EQ(player_slots[0].score, 10u); // 5 x damage
    EXPECT_EQ(player_slots[0].opponent, thug);
    EXPECT_EQ(thug->player_index, 0);
    EXPECT_TRUE(world.playing(world.sounds().beat));
    std::vector<Entity *> flashes = live_entities("flash");
    ASSERT_EQ(flashes.size(), 1u);
    // The flash has nobody to clean it up, so it is marked to go when its animation ends.
    EXPECT_EQ(flashes[0]->remove_at_end, 1);
    EXPECT_FLOAT_EQ(flashes[0]->z, 201);
    EXPECT_FLOAT_EQ(flashes[0]->base, flashes[0]->altitude);
    // Pain, facing the attacker, from the hook.
    EXPECT_EQ(thug->think, enemy_pain);
    EXPECT_EQ(thug->animation, thug->model->animations[ANIM_PAIN]);
}

TEST_F(CombatTest, KnifeVanishesOnItsFirstHit) {
    // The knife's box reaches 10 either side of its height of 70, so it covers 60 to 80. With his
    // feet at 50 the hero's body crosses that band.
    Entity *knife = spawn_knife(100, 200, 1); // flies at 70
    ASSERT_NE(knife, nullptr);
    Entity *hero = world.spawn_player_at(0, "Hero", 120, 200);
    hero->altitude = 50; // jumping into it
    world.stop_sounds();
    tick_count = 4;
    do_attack(knife);
    EXPECT_EQ(hero->health, 48);
    EXPECT_EQ(knife->exists, 0);
    EXPECT_TRUE(world.playing(world.sounds().beat)); // attacking, not a projectile
}

TEST_F(CombatTest, ThrownEnemyHurtsEnemiesAndSoundsIndirect) {
    Entity *thrown = enemy("Thug", 100, 200);
    thrown->direction = 1;
    // The projectile flag is what turns an enemy's attack on other enemies. It also selects the
    // indirect sound in place of the beat.
    thrown->projectile = 1;
    set_animation(thrown, ANIM_FALL); // its fall frames attack
    Entity *other = enemy("Ghoul", 120, 200);
    Entity *hero = world.spawn_player_at(0, "Hero", 400, 200);
    (void)hero;
    world.stop_sounds();
    tick_count = 4;
    do_attack(thrown);
    EXPECT_EQ(other->health, 15);
    EXPECT_TRUE(world.playing(world.sounds().indirect));
    EXPECT_FALSE(world.playing(world.sounds().beat));
    // Unlike a knife, a thrown enemy survives the hit it deals.
    EXPECT_EQ(thrown->exists, 1);
}

TEST_F(CombatTest, NothingHurtsOnceTheLevelIsWon) {
    Entity *hero = swinging_hero(0, 100, 200);
    Entity *thug = enemy("Thug", 120, 200);
    // The swing would otherwise land for 2, as it does in the tests above. The flag sits in a
    // global that outlives the fixture, so it is put back at the end.
    level_run.level_complete = true;
    do_attack(hero);
    EXPECT_EQ(thug->health, 20);
    level_run.level_complete = false;
}

TEST_F(CombatTest, PlayersHurtPlayersForHalfAndTimeOverToo) {
    Entity *p1 = swinging_hero(0, 100, 200, ANIM_ATTACK2); // 3 damage
    Entity *p2 = world.spawn_player_at(1, "Hero", 120, 200);
    tick_count = 2;
    do_attack(p1);
    // Damage between players is halved in whole numbers: 3 / 2 is 1, which takes 50 to 49.
    EXPECT_EQ(p2->health, 49); // 3 / 2
    EXPECT_EQ(player_slots[1].opponent, p1);
    EXPECT_EQ(p2->invulnerable_until, 42u);
    // The victim is passed as its own attacker, so the halving for players applies here as well:
    // 1000 costs 500.
    player_take_damage(p1, p1, 1000, 1, 0); // the time-over rule
    EXPECT_EQ(p1->health, 50 - 500);
    EXPECT_EQ(p1->think, player_knocked_down);
    EXPECT_EQ(player_slots[0].opponent, nullptr); // not itself
}

TEST_F(CombatTest, ScoreCapAndExtraLives) {
    // A life is earned for each multiple of 50000 that the score goes past, and reaching one
    // exactly is not enough. From 0, 150001 points pass 50000, 100000 and 150000 and give three
    // lives, while 100000 points pass only the first. The score stops at 999999999, and that last
    // case crosses no multiple.
    struct Case {
        uint32_t before;
        int64_t points;
        uint32_t after;
        int lives;
    } cases[] = {
        {49990, 10, 50000, 0},   {49990, 20, 50010, 1},         {0, 100000, 100000, 1},
        // Landing exactly on 100000 earned nothing; the next addition passes it.
        {100000, 1, 100001, 1},  {100010, 50, 100060, 0},       {999999990, 50, 999999999, 0},
        {0, 150001, 150001, 3},
    };
    for (const Case &c : cases) {
        player_slots[1].score = c.before;
        player_slots[1].lives = 0;
        // Silences a jingle left by the previous case, which would otherwise make a case without a
        // new life look as if it had one.
        world.stop_sounds();
        add_score(3, c.points); // index taken modulo 2
        EXPECT_EQ(player_slots[1].score, c.after) << c.before << "+" << c.points;
        EXPECT_EQ(player_slots[1].lives, c.lives) << c.before << "+" << c.points;
        EXPECT_EQ(world.playing(world.sounds().one_up), c.lives > 0);
    }
}

TEST_F(CombatTest, BossDeathSweepsEveryEnemyAndWinsTheLevel) {
    Entity *hero = world.spawn_player_at(0, "Hero", 0, 200);
    Entity *boss = enemy("Thug", 100, 200);
    boss->boss = 1;
    Entity *a = enemy("Thug", 300, 200);
    Entity *b = enemy("Ghoul", 400, 180);
    Entity *crate = world.spawn("Crate", 500, 200);
    crate->take_damage = obstacle_take_damage;
    // 25 damage against 20 health kills the boss, and its own hook then goes on to strike the
    // other enemies.
    enemy_take_damage(boss, hero, 25, 0, 0);
    EXPECT_TRUE(level_run.level_complete);
    for (Entity *e : {a, b}) {
        // Health far below zero shows that the sweep used an overwhelming blow and not the 25
        // dealt to the boss. Distance and depth play no part: one enemy stands 300 away at another
        // z.
        EXPECT_LT(e->health, -900000);
        EXPECT_EQ(e->think, enemy_knocked_down);
        EXPECT_GT(e->altitude, 0.0f); // tossed
    }
    // The crate has a damage hook too, so it stays whole because it is not an enemy and not for
    // want of a hook.
    EXPECT_EQ(crate->health, 3);
    // The sweep over, the rest of the boss's own hook acts on the boss: a
    // dead enemy always falls.
    EXPECT_EQ(boss->think, enemy_knocked_down);
    level_run.level_complete = false;
}

TEST_F(CombatTest, DeathSoundPlaysSampleZeroByDefaultAndNothingWhenItFailed) {
    Entity *hero = world.spawn_player_at(0, "Hero", 0, 200);
    Entity *thug = enemy("Thug", 100, 200);
    Entity *ghoul = enemy("Ghoul", 200, 200);
    ASSERT_EQ(thug->model->die_sound, 0);
    ASSERT_EQ(ghoul->model->die_sound, -1);
    world.stop_sounds();
    // Calling the hook directly keeps do_attack's own hit sound out of the count. That matters
    // because the default death sample and the beat are both sample 0.
    enemy_take_damage(ghoul, hero, 50, 0, 0);
    EXPECT_EQ(world.playing_count(0), 0);
    enemy_take_damage(thug, hero, 50, 0, 0);
    EXPECT_EQ(world.playing_count(0), 1); // sample 0: the beat, loaded first
}

TEST_F(CombatTest, ObstacleLosesHealthThenBreaksAndReleasesItsItem) {
    Entity *hero = swinging_hero(0, 100, 200);
    Entity *crate = world.spawn("Crate", 120, 200);
    crate->take_damage = obstacle_take_damage;
    std::strcpy(crate->item_name, "Apple");
    tick_count = 2; // nothing is hurt at tick 0 (invulnerable until tick 0)
    do_attack(hero);
    EXPECT_EQ(crate->health, 1);
    // A blow that does not break the crate leaves it without a think function, and no item
    // appears.
    EXPECT_EQ(crate->think, nullptr);
    EXPECT_TRUE(live_entities("Apple").empty());
    EXPECT_EQ(player_slots[0].opponent, crate);
    hero->attack_id = 0; // another swing
    do_attack(hero);
    // The second blow takes the last point, and the item comes out exactly then.
    ASSERT_EQ(live_entities("Apple").size(), 1u);
    EXPECT_EQ(live_entities("Apple")[0]->direction, 1);
    EXPECT_EQ(crate->think, obstacle_flying);
    EXPECT_EQ(crate->blinking, 1);
    EXPECT_FLOAT_EQ(crate->x_speed, 1.0f); // away from the attacker
    EXPECT_EQ(player_slots[0].score, 0u);  // obstacles earn nothing
    // Flying off, it is not broken a second time.
    hero->attack_id = 0;
    do_attack(hero);
    EXPECT_EQ(live_entities("Apple").size(), 1u);
    // It lands and is gone.
    world.level();
    world.step_until([&] { return !crate->exists; });
    EXPECT_EQ(crate->exists, 0);
}

TEST_F(CombatTest, TwoPlayerItemNeedsTwoPlayers) {
    Entity *hero = world.spawn_player_at(0, "Hero", 0, 200);
    for (int players = 1; players <= 2; ++players) {
        if (players == 2) world.spawn_player_at(1, "Hero", 400, 200);
        Entity *crate = world.spawn("Crate", 100, 200);
        std::strcpy(crate->item_name, "Apple");
        crate->item_needs_two_players = 1;
        // 5 damage breaks a crate of 3 in one blow, so the only thing that can hold the item back
        // is the number of players.
        obstacle_take_damage(crate, hero, 5, 0, 0);
        // The first round releases nothing, so the single apple counted in the second round comes
        // from the second crate.
        EXPECT_EQ(live_entities("Apple").size(), players == 2 ? 1u : 0u) << players;
    }
}

TEST_F(CombatTest, EveryBikerHitReleasesTheRider) {
    Entity *hero = world.spawn_player_at(0, "Hero", 0, 200);
    // A blow of 0 must unseat the rider as well. He takes three times the damage from the bike's
    // 12 health, giving 12, 6 and -3 for the three cases.
    for (int damage : {0, 2, 5}) {
        Entity *bike = world.spawn("Bike", 100, 200);
        bike->take_damage = biker_take_damage;
        bike->think = biker_ride;
        // Riders from earlier rounds stay in the world, so only the increase is meaningful.
        size_t riders_before = live_entities("K'").size();
        uint32_t score_before = player_slots[0].score;
        biker_take_damage(bike, hero, damage, 0, 0);
        std::vector<Entity *> riders = live_entities("K'");
        ASSERT_EQ(riders.size(), riders_before + 1) << damage;
        Entity *rider = riders.back();
        EXPECT_EQ(rider->health, 12 - 3 * damage);
        EXPECT_EQ(rider->max_health, 12);
        EXPECT_FLOAT_EQ(rider->x, 100);
        EXPECT_GT(rider->altitude, 10.0f);
        EXPECT_EQ(rider->think, enemy_knocked_down);
        // Once off the bike he is hurt as an ordinary enemy, and cannot release another rider.
        EXPECT_EQ(rider->take_damage, enemy_take_damage);
        EXPECT_EQ(bike->health, 0);
        EXPECT_EQ(bike->think, bike_flying);
        EXPECT_EQ(bike->think_time, tick_count + 2);
        // The score grows by the plain damage, neither tripled like the rider's loss nor
        // multiplied by 5 as for an ordinary enemy.
        EXPECT_EQ(player_slots[0].score, score_before + uint32_t(damage)); // 1 x damage
        // The empty bike releases nobody else.
        biker_take_damage(bike, hero, damage, 0, 0);
        EXPECT_EQ(live_entities("K'").size(), riders_before + 1);
    }
}

TEST_F(CombatTest, BlastKnocksDownAndMakesAProjectile) {
    Entity *hero = world.spawn_player_at(0, "Hero", 0, 200);
    Entity *thug = enemy("Thug", 100, 200);
    // One point of damage and no knockdown would only cause pain, so the fall comes from the blast
    // kind alone.
    enemy_take_damage(thug, hero, 1, 0, ATTACK_KIND_BLAST);
    EXPECT_EQ(thug->projectile, 1);
    EXPECT_EQ(thug->think, enemy_knocked_down);
    Entity *p2 = world.spawn_player_at(1, "Hero", 50, 200);
    player_take_damage(p2, thug, 1, 0, ATTACK_KIND_BLAST);
    EXPECT_EQ(p2->projectile, 1);
    EXPECT_EQ(p2->think, player_knocked_down);
    EXPECT_EQ(p2->direction, 1); // faces the attacker
}

TEST_F(CombatTest, HolderGrabAttackDoesNotFreeTheHeldPlayer) {
    Entity *thug = enemy("Thug", 100, 200);
    Entity *hero = world.spawn_player_at(0, "Hero", 80, 200);
    // A hit without knockdown from the holder must keep this link, or a grab would end at its
    // first blow.
    link_entities(thug, hero);
    player_take_damage(hero, thug, 1, 0, 0);
    EXPECT_EQ(hero->link, thug);
    player_take_damage(hero, thug, 1, 1, 0); // a knock-down frees
    EXPECT_EQ(hero->link, nullptr);
}

TEST_F(CombatTest, UpperKnocksDownWhoseAttackMeetsIt) {
    Entity *boxer = enemy("Boxer", 100, 200);
    boxer->direction = 1;
    set_animation(boxer, ANIM_UPPER); // box x 100..130, 60 to 30 above the feet
    boxer->attacking = 1;
    // A jumping player whose body is out of reach but whose jump attack
    // (x 120..140 facing right, 10 to 0 above its feet) meets the upper.
    Entity *hero = world.spawn_player_at(0, "Hero", 120, 200);
    hero->altitude = 40;
    hero->jumping = 1;
    set_animation(hero, ANIM_JUMPATTACK);
    // Moves the body out of the upper's reach, which ends at 130, so hit_test fails and only the
    // two attack boxes can meet. The jump attack covers heights 40 to 50, inside the upper's 30 to
    // 60.
    hero->animation->bboxes[0][0] = 15; // body x 135..145: beyond the upper
    hero->animation->bboxes[0][2] = 25;
    tick_count = 6;
    EXPECT_FALSE(hit_test(boxer, hero));
    EXPECT_TRUE(clash_test(boxer, hero));
    do_attack(boxer);
    EXPECT_EQ(hero->think, player_knocked_down); // knockdown 1 although power 0
    EXPECT_EQ(hero->health, 47);
    EXPECT_EQ(hero->hit_by_id, 0); // the clash pass leaves it alone
    // These boxes belong to the model's animation, which entities point at and do not copy, so the
    // change is undone.
    hero->animation->bboxes[0][0] = -10;
    hero->animation->bboxes[0][2] = 10;
}

TEST_F(CombatTest, TimeOverHurtsEachPlayerThroughItsOwnHook) {
    Entity *p1 = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *p2 = world.spawn_player_at(1, "Hero", 200, 200);
    p1->health = p2->health = 600;
    level_run.level_timer = 0;
    world.stop_sounds();
    // With player 1 present, running out of time costs both players 500 and restarts the timer
    // without ending the level.
    time_over_rule();
    for (Entity *p : {p1, p2}) {
        EXPECT_EQ(p->health, 100); // 1000 from itself, halved
        EXPECT_EQ(p->think, player_knocked_down);
    }
    EXPECT_FALSE(level_run.level_ended);
    EXPECT_EQ(level_run.level_timer, LEVEL_TIME);
    EXPECT_TRUE(level_run.time_over);
    // Without player 1 the level ends, and player 2 is still hurt.
    remove_entity(p1);
    p2->invulnerable_until = 0;
    time_over_rule();
    EXPECT_TRUE(level_run.level_ended);
    // The second blow comes on top of the first: 100 - 500.
    EXPECT_EQ(p2->health, -400);
    level_run.level_ended = false;
    level_run.time_over = false;
}

} // namespace
