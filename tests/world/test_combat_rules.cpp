// The rules of a landing hit that the other combat tests leave open: the
// pitch of the hit sound, pain against knock-down for a hurt player, and
// how an enemy picks one of its attacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "content/model.h"
#include "core/clock.h"
#include "core/random.h"
#include "sound/mixer.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/player.h"
#include "world/world_common.h"

namespace {

constexpr int32_t INT_MAX32 = std::numeric_limits<int32_t>::max();
constexpr int32_t INT_MIN32 = std::numeric_limits<int32_t>::min();

// Gives each model the attacks that isolate one rule. Brute's two attacks deal the same damage and
// differ only in power, and Fighter has three attacks to choose from.
struct CombatRulesTest : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec hero = player_model("Hero");
        // Pain needs a second frame so that a flinch starting over can be told from one that
        // carries on.
        hero.anim("pain").count(2);
        ModelSpec brute = enemy_model("Brute");
        brute.with(AnimSpec("attack1").delay(20).hits(5, 0));
        brute.with(AnimSpec("attack2").delay(20).hits(5, 1));
        ModelSpec fighter = enemy_model("Fighter");
        fighter.with(AnimSpec("attack1").delay(20).hits(2))
            .with(AnimSpec("attack2").delay(20).hits(3))
            .with(AnimSpec("attack3").delay(20).hits(4, 1));
        world.add(hero).add(brute).add(fighter);
        world.load();
        world.level();
        tick_count = 10; // nothing is hurt at tick 0
    }
    // Empties the pool for the next case; that also rewinds the tick count.
    void clear() {
        remove_all_entities();
        tick_count = 10;
    }
    // Entities point at their model's animations, so comparing the pointers is enough to identify
    // the move.
    bool playing_anim(const Entity *e, int id) const {
        return e->animation == e->model->animations[id];
    }
    // The channel playing `sample`, or -1.
    int channel_of(int sample) const {
        // A channel keeps its sample number after it falls silent, so a nonzero state is required
        // as well. The values are atomics shared with the mixer, hence the loads.
        for (int c = 0; c < sound_system.channel_count; ++c) {
            if (sound_channels[c].state.load() && sound_channels[c].sample.load() == sample)
                return c;
        }
        return -1;
    }
    // The mixer's step for `sample` asked for at `speed`, found by playing it.
    uint32_t step_at_speed(int sample, int32_t speed) {
        // Asking the mixer for the step avoids repeating its rate arithmetic here. Sounds are
        // stopped before and after, so the trial neither competes with other channels nor stays
        // behind for channel_of to find.
        world.stop_sounds();
        int c = play_sample(sample, 0, 64, 64, speed);
        EXPECT_GE(c, 0);
        // EXPECT_GE records a failure but lets the function run on, so a channel of -1 must not be
        // used as an index.
        uint32_t step = c >= 0 ? sound_channels[c].step.load() : 0;
        world.stop_sounds();
        return step;
    }
};

TEST_F(CombatRulesTest, HitSoundFallsInPitchWithTheDamage) {
    // The speed asked for is 105 minus the damage, so 30 gives 75 and -20 gives 125. For the
    // smallest int32 the true result does not fit, and the largest int32 has to come out instead.
    struct Case {
        int32_t damage;
        int32_t speed; // asked of the mixer
    } cases[] = {
        {0, 105},
        {1, 104},
        {5, 100},
        {30, 75},
        {104, 1},
        {105, 0}, // 0 plays at the sample's own rate
        {-20, 125},
        {INT_MIN32, INT_MAX32}, // a modder's damage: the pitch saturates, it does not wrap
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.damage);
        Entity *brute = world.spawn_enemy_at("Brute", 100, 200);
        brute->direction = 1;
        set_animation(brute, ANIM_ATTACK1);
        // Writes into the model's animation, so the value survives clear(). Each case sets its own
        // before attacking.
        brute->animation->attack_damage[0] = c.damage;
        Entity *hero = world.spawn_player_at(0, "Hero", 120, 200);
        world.stop_sounds();
        do_attack(brute);
        // Health cannot show that the hit landed, since a damage of 0 leaves it unchanged. A
        // landed hit does set the protection time.
        ASSERT_NE(hero->invulnerable_until, 0u) << "the hit did not land";
        int channel = channel_of(world.sounds().beat);
        ASSERT_GE(channel, 0);
        // Read before step_at_speed is called, because that stops every sound and reuses the
        // channels.
        uint32_t step = sound_channels[channel].step.load();
        EXPECT_EQ(step, step_at_speed(world.sounds().beat, c.speed));
        clear();
    }
    // Neighbouring speeds must give different steps, or the comparisons above could not tell a
    // result that is off by one.
    EXPECT_NE(step_at_speed(world.sounds().beat, 104), step_at_speed(world.sounds().beat, 105));
}

TEST_F(CombatRulesTest, ProjectileHitSoundsIndirectAtItsOwnPitchWhateverTheDamage) {
    Entity *thrown = world.spawn_enemy_at("Brute", 100, 200);
    thrown->direction = 1;
    thrown->projectile = 1;
    set_animation(thrown, ANIM_ATTACK1);
    // As a beat, 30 damage would play at speed 75. The projectile's sound is expected at 100
    // whatever the damage is.
    thrown->animation->attack_damage[0] = 30;
    Entity *hero = world.spawn_player_at(0, "Hero", 120, 200);
    world.stop_sounds();
    do_attack(thrown);
    ASSERT_EQ(hero->health, 20);
    EXPECT_EQ(channel_of(world.sounds().beat), -1);
    int channel = channel_of(world.sounds().indirect);
    ASSERT_GE(channel, 0);
    uint32_t step = sound_channels[channel].step.load();
    EXPECT_EQ(step, step_at_speed(world.sounds().indirect, 100));
}

// The game lists a frame's sounds and starts them after its ticks, in the
// order the rules asked for them; a frame played a second time (the sync
// test's) starts none. Without a list (tests, tools) they start at once.
TEST_F(CombatRulesTest, HitSoundsWaitForTheFramesEndOrAreDroppedWhenTheFrameIsPlayedAgain) {
    struct Case {
        WorldEffects how;
        bool heard_before_the_end;
        bool heard_after_the_end;
    } cases[] = {
        {EFFECTS_AT_ONCE, true, true},
        {EFFECTS_LISTED, false, true},
        {EFFECTS_DROPPED, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.how));
        Entity *brute = world.spawn_enemy_at("Brute", 100, 200);
        brute->direction = 1;
        set_animation(brute, ANIM_ATTACK1);
        world.spawn_player_at(0, "Hero", 120, 200);
        world.stop_sounds();
        set_world_effects(c.how);
        do_attack(brute);
        EXPECT_EQ(channel_of(world.sounds().beat) >= 0, c.heard_before_the_end);
        EXPECT_EQ(world_effects_listed(), c.how == EFFECTS_LISTED ? 1 : 0);
        start_world_effects();
        EXPECT_EQ(channel_of(world.sounds().beat) >= 0, c.heard_after_the_end);
        EXPECT_EQ(world_effects_listed(), 0);
        set_world_effects(EFFECTS_AT_ONCE);
        clear();
    }
}

TEST_F(CombatRulesTest, StandingPlayerHitLightlyFlinchesOtherwiseFalls) {
    // A flinch needs all of these at once: no power, feet on the ground, not a blast, and health
    // left over. From 6 a blow of 5 leaves one point and a flinch, while from 5 it leaves none and
    // the player falls.
    struct Case {
        const char *what;
        int32_t health, damage, knockdown, kind;
        float altitude;
        bool already_in_pain;
        bool pain;
    } cases[] = {
        {"light hit", 50, 5, 0, 0, 0, false, true},
        {"light hit leaving one point", 6, 5, 0, 0, 0, false, true},
        {"light hit again while flinching", 50, 5, 0, 0, 0, true, true},
        {"light hit taking the last point", 5, 5, 0, 0, 0, false, false},
        {"hit with power", 50, 5, 1, 0, 0, false, false},
        {"light hit in the air", 50, 5, 0, 0, 30, false, false},
        {"blast", 50, 5, 0, ATTACK_KIND_BLAST, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entity *brute = world.spawn_enemy_at("Brute", 150, 200);
        Entity *hero = world.spawn_player_at(0, "Hero", 120, 200);
        hero->health = c.health;
        hero->altitude = c.altitude;
        hero->jumping = c.altitude > 0 ? 1 : 0;
        // Values that neither outcome would produce by itself. A fall must overwrite both, and a
        // flinch must leave toss_speed at -1.
        hero->landing_damage = 9;
        hero->toss_speed = -1.0f;
        if (c.already_in_pain) {
            set_animation(hero, ANIM_PAIN);
            // Puts the flinch past its first frame, so that frame 0 afterwards proves a restart.
            // Setting the same animation again would otherwise leave nothing to see.
            hero->frame = 1;
            hero->think = player_pain;
        }
        player_take_damage(hero, brute, c.damage, c.knockdown, c.kind);
        EXPECT_EQ(hero->health, c.health - c.damage);
        // Cleared in both outcomes, so a player struck in the air does not go on with the jump.
        EXPECT_EQ(hero->jumping, 0);
        if (c.pain) {
            EXPECT_EQ(hero->think, player_pain);
            EXPECT_TRUE(playing_anim(hero, ANIM_PAIN));
            EXPECT_EQ(hero->frame, 0);                   // the flinch starts over
            EXPECT_FLOAT_EQ(hero->altitude, c.altitude); // not thrown up
            EXPECT_FLOAT_EQ(hero->toss_speed, -1.0f);
        } else {
            EXPECT_EQ(hero->think, player_knocked_down);
            EXPECT_TRUE(playing_anim(hero, ANIM_FALL));
            EXPECT_FLOAT_EQ(hero->toss_speed, 3.0f);
            // A fall lifts the player by half a unit at once, from 0 to 0.5 or from 30 to 30.5,
            // and toss_speed carries on from there.
            EXPECT_FLOAT_EQ(hero->altitude, c.altitude + 0.5f);
            EXPECT_EQ(hero->landing_damage, 0);
            EXPECT_EQ(hero->projectile, c.kind == ATTACK_KIND_BLAST ? 1 : 0);
        }
        clear();
    }
}

TEST_F(CombatRulesTest, AttackFramePowerDecidesBetweenPainAndFall) {
    struct Case {
        int anim;
        bool pain;
    } cases[] = {{ANIM_ATTACK1, true}, {ANIM_ATTACK2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.anim);
        Entity *brute = world.spawn_enemy_at("Brute", 100, 200);
        brute->direction = 1;
        brute->attacking = 1;
        brute->think = nullptr; // it keeps swinging
        set_animation(brute, c.anim);
        Entity *hero = world.spawn_player_at(0, "Hero", 120, 200);
        // Goes through the real attack pass, so the power has to travel from the animation frame
        // to the victim's hook. Both attacks leave 45 health, and only the reaction differs.
        world.step(2); // one attack pass
        EXPECT_EQ(hero->health, 45);
        EXPECT_EQ(hero->think, c.pain ? player_pain : player_knocked_down);
        clear();
    }
}

// The seed after `n` draws from `seed`.
uint32_t seed_after(uint32_t seed, int n) {
    // The generator's state is one global, so it is saved and restored to let a test work out an
    // expected seed without disturbing the sequence in use.
    uint32_t saved = random_seed;
    random_seed = seed;
    for (int i = 0; i < n; ++i)
        random_next();
    uint32_t result = random_seed;
    random_seed = saved;
    return result;
}

// Moves the generator along its fixed sequence to where the next draws,
// taken mod 32, are `residues`.
bool script_draws(const std::vector<uint32_t> &residues) {
    // Tries each position in turn: draw and compare, rewind, then move on by a single draw. With
    // evenly spread draws a pair of residues turns up about once in 1024 positions, far inside the
    // limit. An empty list matches at once and moves nothing.
    for (int position = 0; position < (1 << 22); ++position) {
        uint32_t start = random_seed;
        bool match = true;
        for (uint32_t r : residues) {
            if (random_next() % 32 != r) {
                match = false;
                break;
            }
        }
        // Rewinding before returning leaves the first wanted draw still to come, and on a mismatch
        // it keeps the search from skipping positions.
        random_seed = start;
        if (match) return true;
        random_next();
    }
    return false;
}

// Says which of attack1, attack2 and attack3 can reach the player.
struct RangeSet {
    bool a1, a2, a3;
};

// A Fighter at x 200 deciding on a player 50 to its right, with each attack
// in range or not as `in` says.
Entity *fighter_deciding(World &world, RangeSet in) {
    world.spawn_player_at(0, "Hero", 250, 200)->think = nullptr;
    Entity *fighter = world.spawn_enemy_at("Fighter", 200, 200);
    const int ids[3] = {ANIM_ATTACK1, ANIM_ATTACK2, ANIM_ATTACK3};
    const bool flags[3] = {in.a1, in.a2, in.a3};
    for (int i = 0; i < 3; ++i) {
        Animation *animation = fighter->model->animations[ids[i]];
        // The player stands 50 away. Bounds of 0 and 100 include him, while a minimum of 60 puts
        // him too close.
        animation->range_min = flags[i] ? 0 : 60;
        animation->range_max = 100;
    }
    fighter->think = enemy_attack_choice;
    // The choice is due at the present tick, so one call to enemy_attack_choice decides.
    fighter->action_time = tick_count;
    return fighter;
}

TEST_F(CombatRulesTest, AttackChoiceLetsLaterAttacksWinOnTheirDraws) {
    // A draw below 10 (of 32) for attack2 in range rules out attack1; one
    // for attack3 in range rules out attack2. The first attack left wins.
    struct Case {
        RangeSet in;
        std::vector<uint32_t> draws; // residues mod 32, in the order drawn
        int expected;
    } cases[] = {
        {{true, true, true}, {10, 10}, ANIM_ATTACK1},
        {{true, true, true}, {9, 10}, ANIM_ATTACK2},
        {{true, true, true}, {9, 9}, ANIM_ATTACK3},
        {{true, true, true}, {10, 9}, ANIM_ATTACK1}, // attack3's draw spares attack1
        {{true, true, true}, {16, 0}, ANIM_ATTACK1}, // the whole residue counts, not its low bits
        {{true, true, false}, {9}, ANIM_ATTACK2},
        {{true, true, false}, {10}, ANIM_ATTACK1},
        {{true, false, true}, {9}, ANIM_ATTACK1}, // nothing to rule out attack1
        {{false, true, true}, {31, 9}, ANIM_ATTACK3},
        {{false, true, true}, {0, 10}, ANIM_ATTACK2},
        {{false, true, true}, {0, 25}, ANIM_ATTACK2},
        {{false, false, true}, {0}, ANIM_ATTACK3},
        {{true, false, false}, {}, ANIM_ATTACK1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in.a1 << c.in.a2 << c.in.a3 << " draws "
                                          << ::testing::PrintToString(c.draws));
        Entity *fighter = fighter_deciding(world, c.in);
        // The draws are lined up after the entities exist, so nothing done while spawning can use
        // them up.
        ASSERT_TRUE(script_draws(c.draws));
        uint32_t before = random_seed;
        enemy_attack_choice(fighter);
        EXPECT_EQ(fighter->think, enemy_attacking);
        EXPECT_TRUE(playing_anim(fighter, c.expected));
        // One draw for each of attack2 and attack3 in range, none else.
        EXPECT_EQ(random_seed, seed_after(before, static_cast<int>(c.draws.size())));
        clear();
    }
}

TEST_F(CombatRulesTest, AttackChoiceWithNothingInRangeGoesBackToWalking) {
    Entity *fighter = fighter_deciding(world, {false, false, false});
    uint32_t before = random_seed;
    enemy_attack_choice(fighter);
    EXPECT_EQ(fighter->think, enemy_main);
    EXPECT_TRUE(playing_anim(fighter, ANIM_IDLE));
    // With no attack2 or attack3 in range there is nothing to draw for, so the generator stays
    // where it was.
    EXPECT_EQ(random_seed, before);
}

TEST_F(CombatRulesTest, AttackChoiceWaitsFacingThePlayerUntilItsTick) {
    Entity *fighter = fighter_deciding(world, {true, true, true});
    // Turned away from the player at 250, to show that the enemy keeps facing him while it waits.
    fighter->direction = 0;
    fighter->action_time = tick_count + 1;
    uint32_t before = random_seed;
    enemy_attack_choice(fighter);
    EXPECT_EQ(fighter->think, enemy_attack_choice);
    EXPECT_EQ(fighter->direction, 1);
    // Waiting must not draw, or the number of ticks spent waiting would change the later choice.
    EXPECT_EQ(random_seed, before);
    tick_count += 1;
    enemy_attack_choice(fighter);
    EXPECT_EQ(fighter->think, enemy_attacking);
}

TEST_F(CombatRulesTest, PlayerIsInRangeStrictlyBetweenTheBoundsAhead) {
    Entity *fighter = world.spawn_enemy_at("Fighter", 200, 200);
    Entity *hero = world.spawn_player_at(0, "Hero", 0, 200);
    Animation *attack = fighter->model->animations[ANIM_ATTACK1];
    attack->range_min = 20;
    attack->range_max = 80;
    // Distance is measured in the facing direction and both bounds are excluded. Facing right from
    // 200, the player counts at 220.5 and 279 but not at 220 or 280. Facing left mirrors this, and
    // a player behind is out of range even at a distance of 50.
    struct Case {
        int direction;
        float x;
        bool in;
    } cases[] = {
        {1, 220, false}, {1, 220.5f, true}, {1, 279, true}, {1, 280, false}, {1, 150, false},
        {0, 180, false}, {0, 179.5f, true}, {0, 121, true}, {0, 120, false}, {0, 250, false},
    };
    for (const Case &c : cases) {
        fighter->direction = c.direction;
        hero->x = c.x;
        EXPECT_EQ(in_range(fighter, attack, hero), c.in) << c.direction << " " << c.x;
    }
}

} // namespace
