// The player's holds and air moves: the grab-attack chain and its finisher,
// letting go with jump or a plain attack, escaping by the special, pain
// going back to a hold, jump attacks, the jump frame's hop and the attack
// that carries the player through the air, and one player throwing another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
#include "world/player.h"
#include "world/player_slot.h"

namespace {

// Gives each model a different set of moves, so a test chooses a fallback by choosing a model.
// Cases inside one test share this world, which is why their loops end with remove_all_entities().
struct PlayerRulesTest : ::testing::Test {
    World world;
    void SetUp() override {
        // Every move a fighter may have: two grab attacks, special, both jump attacks.
        ModelSpec brawler = player_model("Brawler");
        brawler.with(AnimSpec("grabattack").delay(10).hits(2))
            .with(AnimSpec("grabattack2").delay(10).hits(5, 1))
            .with(AnimSpec("special").delay(20))
            .with(AnimSpec("jumpattack").delay(40).hits(2))
            .with(AnimSpec("jumpattack2").delay(40).hits(3));
        // Only the first grab attack and the first jump attack.
        ModelSpec grappler = player_model("Grappler");
        grappler.with(AnimSpec("grabattack").delay(10).hits(2))
            .with(AnimSpec("jumpattack").delay(40).hits(2));
        // Nothing to do with a hold but let go by jumping.
        ModelSpec leaper = player_model("Leaper");
        leaper.without("attack3");
        // Attacks that hop at their jump frame and last well past the landing.
        ModelSpec hopper = player_model("Hopper");
        // Frame 0 stays on the ground for 20 ticks, then frame 1 starts the hop and lasts 200. The
        // first part shows that nothing lifts off early; the second outlasts the flight, so the
        // landing happens inside the attack.
        AnimSpec hop_punch("attack1");
        hop_punch.count(2).hits(2);
        hop_punch.delay_per_frame = {20, 200};
        hop_punch.jumpframe = 1;
        AnimSpec hop_special("special");
        hop_special.delay(200).jumpframe = 0;
        hopper.with(hop_punch).with(hop_special);
        world.add(brawler)
            .add(grappler)
            .add(player_model("Plain"))
            .add(leaper)
            .add(hopper)
            .add(enemy_model("Thug"));
        world.load();
        world.level();
    }
    bool playing_anim(const Entity *e, int id) const {
        return e->animation == e->model->animations[id];
    }
    // Runs the world up to and including the tick of e's next think.
    void next_think(Entity *e) {
        // step_until() stops with the think's tick still to run, and the extra step runs it. The
        // test is for equality, so think_time must not lie behind tick_count already.
        world.step_until([&] { return tick_count == e->think_time; });
        world.step(1);
    }
    // Player 0 walks right into `victim` and grabs it.
    void grab_by_walking(Entity *hero, Entity *victim) {
        world.hold(0, CONTROL_RIGHT);
        next_think(hero);
        world.release(0);
        ASSERT_EQ(hero->link, victim);
        ASSERT_EQ(hero->think, player_holding);
    }
};

// Presses attack three times in one hold. The first two play grabattack and return to
// player_holding; the third starts the finisher, drops both links and resets the count. Brawler
// finishes with grabattack2, and Grappler, which has none, with attack3.
TEST_F(PlayerRulesTest, ThirdGrabAttackIsTheFinisherAndLetsGo) {
    struct Case {
        const char *model;
        int finisher;
    } cases[] = {{"Brawler", ANIM_GRABATTACK2}, {"Grappler", ANIM_ATTACK3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        Entity *hero = world.spawn_player_at(0, c.model, 100, 200);
        Entity *thug = world.spawn_enemy_at("Thug", 128, 200);
        world.step(1);
        // If the grab kept this 2, the next grab attack would count as the third. The loop below
        // therefore expects a count of 1, and grabattack rather than the finisher, after the first
        // press.
        hero->combo_count = 2; // two punches of a combination just before
        grab_by_walking(hero, thug);
        // The grab starts the count afresh: two grab attacks that keep the hold.
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
            next_think(hero);
            EXPECT_EQ(player_slots[0].latched & CONTROL_ATTACK, 0u); // the press is used
            world.release(0);
            EXPECT_TRUE(playing_anim(hero, ANIM_GRABATTACK));
            EXPECT_EQ(hero->think, player_grab_attack_end);
            EXPECT_EQ(hero->combo_count, n);
            EXPECT_EQ(hero->attacking, 1);
            EXPECT_EQ(hero->link, thug);
            world.step_until([&] { return hero->think != player_grab_attack_end; }, 200);
            EXPECT_EQ(hero->think, player_holding); // still holding: back to the grab
            EXPECT_TRUE(playing_anim(hero, ANIM_GRAB));
            EXPECT_EQ(hero->attacking, 0);
            EXPECT_EQ(hero->link, thug);
            world.step(30); // past the victim's invulnerability
        }
        world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
        next_think(hero); // the finisher has not hit yet: only the hold lets go
        world.release(0);
        EXPECT_TRUE(playing_anim(hero, c.finisher));
        EXPECT_EQ(hero->think, player_main);
        EXPECT_EQ(hero->attacking, 1);
        EXPECT_EQ(hero->combo_count, 0);
        EXPECT_EQ(hero->link, nullptr);
        EXPECT_EQ(thug->link, nullptr);
        remove_all_entities();
    }
}

// Walks down the fallbacks for leaving a hold: grabattack2 on jump, then attack3, then a plain
// jump. Brawler stops at the first, Plain has only attack3, and Leaper, built without attack3, has
// to jump.
TEST_F(PlayerRulesTest, JumpOrAnAttackWithoutGrabAttacksLetsGoOfTheHold) {
    struct Case {
        const char *name;
        const char *model;
        uint32_t buttons;
        int anim;   // animation started on letting go
        bool jumps; // the hold ends in a jump
    } cases[] = {
        {"jump gives grabattack2", "Brawler", CONTROL_JUMP, ANIM_GRABATTACK2, false},
        {"jump without grabattack2 gives attack3", "Plain", CONTROL_JUMP, ANIM_ATTACK3, false},
        {"attack without grab attacks gives attack3", "Plain", CONTROL_ATTACK, ANIM_ATTACK3, false},
        {"attack and jump together", "Plain", CONTROL_ATTACK | CONTROL_JUMP, ANIM_ATTACK3, false},
        {"jump with neither jumps", "Leaper", CONTROL_JUMP, ANIM_JUMP, true},
        {"attack with neither jumps", "Leaper", CONTROL_ATTACK, ANIM_JUMP, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity *hero = world.spawn_player_at(0, c.model, 100, 200);
        Entity *thug = world.spawn_enemy_at("Thug", 128, 200);
        world.step(1);
        grab_by_walking(hero, thug);
        hero->combo_count = 1; // as after a grab attack
        // Silences earlier sounds, so a jump sound found below was started by letting go.
        world.stop_sounds();
        world.press(0, c.buttons, c.buttons);
        next_think(hero);
        EXPECT_TRUE(playing_anim(hero, c.anim));
        // Both bits are checked even for a single button. With attack and jump pressed together
        // one move answers both, and a bit left over would still be waiting at the next think.
        EXPECT_EQ(player_slots[0].latched & (CONTROL_ATTACK | CONTROL_JUMP), 0u);
        EXPECT_EQ(hero->link, nullptr);
        EXPECT_EQ(thug->link, nullptr);
        EXPECT_EQ(hero->attacking, 1);
        EXPECT_EQ(hero->combo_count, 0);
        if (c.jumps) {
            // The jump is under way within the same think: the hero is already off the floor, and
            // with no direction held it rises straight up at x_speed 0.
            EXPECT_EQ(hero->think, player_air);
            EXPECT_EQ(hero->jumping, 1);
            EXPECT_GT(hero->altitude, 0.0f);
            EXPECT_FLOAT_EQ(hero->x_speed, 0.0f);
            EXPECT_TRUE(world.playing(world.sounds().jump));
        } else {
            EXPECT_EQ(hero->think, player_main);
            EXPECT_EQ(hero->altitude, 0.0f);
        }
        world.release(0);
        remove_all_entities();
    }
}

// The special costs 6 health and must leave at least 1: 7 - 6 = 1 is allowed, while 6 - 6 = 0 is
// refused and leaves even the press latched. The last case has health enough but a model without
// the move.
TEST_F(PlayerRulesTest, SpecialEscapesPainAndHoldsForSixHealth) {
    enum State { PAIN, HELD, HOLDING };
    struct Case {
        const char *name;
        State state;
        const char *model;
        int health;
        bool escapes;
    } cases[] = {
        {"pain, 7 health", PAIN, "Brawler", 7, true},
        {"pain, 6 health", PAIN, "Brawler", 6, false},
        {"held, 7 health", HELD, "Brawler", 7, true},
        {"held, 6 health", HELD, "Brawler", 6, false},
        {"holding, 7 health", HOLDING, "Brawler", 7, true},
        {"holding, 6 health", HOLDING, "Brawler", 6, false},
        {"holding, no special", HOLDING, "Plain", 50, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity *hero = world.spawn_player_at(0, c.model, 100, 200);
        Entity *thug = world.spawn_enemy_at("Thug", 128, 200);
        Entity *other = world.spawn_player_at(1, "Plain", 72, 200);
        world.step(1);
        // Stays null in the pain cases, where comparing hero->link with partner then checks that
        // there is no hold.
        Entity *partner = nullptr;
        ThinkHook state = nullptr;
        if (c.state == PAIN) {
            thug->x = 160; // out of reach
            player_take_damage(hero, thug, 2, 0, 0);
            state = player_pain;
        } else if (c.state == HELD) {
            player_grab(other, hero);
            partner = other;
            state = player_held;
        } else {
            player_grab(hero, thug);
            partner = thug;
            state = player_holding;
        }
        ASSERT_EQ(hero->think, state);
        // Set after the state is entered, so the damage that caused the pain cannot shift the
        // limit being tested.
        hero->health = c.health;
        hero->combo_count = 2;
        world.press(0, CONTROL_SPECIAL, CONTROL_SPECIAL);
        next_think(hero);
        const uint32_t special_left = player_slots[0].latched & CONTROL_SPECIAL;
        world.release(0);
        if (c.escapes) {
            EXPECT_EQ(hero->think, player_main);
            EXPECT_TRUE(playing_anim(hero, ANIM_SPECIAL));
            EXPECT_EQ(hero->health, 1);
            EXPECT_EQ(hero->attacking, 1);
            EXPECT_EQ(hero->combo_count, 0);
            EXPECT_EQ(special_left, 0u); // the press is used
            EXPECT_EQ(hero->link, nullptr);
            if (partner) {
                EXPECT_EQ(partner->link, nullptr); // the other one is free too
            }
        } else {
            EXPECT_EQ(hero->think, state);
            EXPECT_FALSE(playing_anim(hero, ANIM_SPECIAL));
            EXPECT_EQ(hero->health, c.health);
            EXPECT_EQ(hero->link, partner);
            EXPECT_EQ(special_left, CONTROL_SPECIAL); // still pending
        }
        remove_all_entities();
    }
}

// Pain has two ways out, chosen by whether the link still stands when the animation is over: back
// to player_held, or to player_main and idle. The holder's hit hurts without breaking the link, so
// the first case ends held.
TEST_F(PlayerRulesTest, PainEndsInTheHoldWhileStillLinked) {
    struct Case {
        const char *name;
        bool by_holder;
    } cases[] = {{"hurt by the holder's grab attack", true}, {"hurt while free", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity *hero = world.spawn_player_at(0, "Plain", 100, 200);
        Entity *holder = world.spawn_player_at(1, "Grappler", 128, 200);
        Entity *thug = world.spawn_enemy_at("Thug", 180, 200);
        world.step(1);
        if (c.by_holder) player_grab(holder, hero);
        player_take_damage(hero, c.by_holder ? holder : thug, 2, 0, 0);
        ASSERT_EQ(hero->think, player_pain);
        next_think(hero);
        EXPECT_EQ(hero->think, player_pain); // waits for the pain animation
        world.step_until([&] { return hero->think != player_pain; }, 200);
        if (c.by_holder) {
            EXPECT_EQ(hero->think, player_held);
            // A held player shows the pain animation as well, so here only the think hook tells
            // the two states apart.
            EXPECT_TRUE(playing_anim(hero, ANIM_PAIN));
            EXPECT_EQ(hero->link, holder);
            EXPECT_EQ(holder->link, hero);
        } else {
            EXPECT_EQ(hero->think, player_main);
            EXPECT_TRUE(playing_anim(hero, ANIM_IDLE));
            EXPECT_EQ(hero->link, nullptr);
        }
        remove_all_entities();
    }
}

// The attack picks jumpattack2 if down is held and the model has it, else jumpattack, else it
// leaves the jump animation running. The press is used up in each case, even by Plain, which has
// no jump attack.
TEST_F(PlayerRulesTest, AttackInTheAirIsAJumpAttackDownPicksTheSecond) {
    struct Case {
        const char *name;
        const char *model;
        bool down;
        bool drop_in; // coming back after a lost life: not attacking yet
        int anim;
    } cases[] = {
        {"jumpattack", "Brawler", false, false, ANIM_JUMPATTACK},
        {"down gives jumpattack2", "Brawler", true, false, ANIM_JUMPATTACK2},
        {"down without jumpattack2", "Grappler", true, false, ANIM_JUMPATTACK},
        {"no jump attacks keeps the jump", "Plain", false, false, ANIM_JUMP},
        {"dropping in", "Brawler", false, true, ANIM_JUMPATTACK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity *hero = world.spawn_player_at(0, c.model, 100, 200);
        world.step(1);
        if (c.drop_in) {
            // lose_life() puts the hero in player_air as a jump does, but with attacking at 0, so
            // the 1 expected later comes from the attack itself.
            lose_life(hero);
            ASSERT_EQ(hero->attacking, 0);
        } else {
            world.press(0, CONTROL_JUMP, CONTROL_JUMP);
            next_think(hero);
            world.release(0);
        }
        ASSERT_EQ(hero->think, player_air);
        // One think in the air first, so the press arrives in mid-jump and not on the think that
        // took off.
        next_think(hero);
        uint32_t held = CONTROL_ATTACK | (c.down ? CONTROL_DOWN : 0u);
        // Only attack is a new press, latched until a think uses it; down counts by being held.
        world.press(0, CONTROL_ATTACK, held);
        next_think(hero);
        EXPECT_TRUE(playing_anim(hero, c.anim));
        EXPECT_EQ(hero->attacking, 1);
        EXPECT_EQ(player_slots[0].latched & CONTROL_ATTACK, 0u);
        world.release(0);
        world.step_until([&] { return hero->think != player_air; });
        EXPECT_EQ(hero->think, player_main);
        EXPECT_EQ(hero->altitude, 0.0f);
        EXPECT_EQ(hero->attacking, 0); // the landing ends the jump attack
        EXPECT_EQ(hero->jumping, 0);
        EXPECT_TRUE(playing_anim(hero, ANIM_IDLE));
        remove_all_entities();
    }
}

// Follows the whole attack tick by tick. The hop starts when the animation reaches its jump frame;
// off the floor the player moves one pixel a tick the way it faces, and on the floor it does not
// move.
TEST_F(PlayerRulesTest, JumpFrameHopsOnceAndTheAttackCarriesThePlayerEveryTick) {
    struct Case {
        const char *name;
        uint32_t button;
        int anim;
        int jumpframe;
        int direction;
    } cases[] = {
        {"attack1 hops at frame 1, facing right", CONTROL_ATTACK, ANIM_ATTACK1, 1, 1},
        {"special hops at frame 0, facing left", CONTROL_SPECIAL, ANIM_SPECIAL, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity *hero = world.spawn_player_at(0, "Hopper", 150, 200);
        hero->direction = c.direction;
        world.step(1);
        world.press(0, c.button, c.button);
        next_think(hero);
        world.release(0);
        ASSERT_TRUE(playing_anim(hero, c.anim));
        const float sign = c.direction ? 1.0f : -1.0f;
        const float start_x = hero->x;
        int airborne = 0, landed = 0, bad_ticks = 0, early_hop = 0;
        float peak = 0.0f;
        // The punch takes 20 + 200 = 220 ticks, well inside the 400. The limit matters only if the
        // attack never ends, and the check of attacking after the loop then fails.
        for (int i = 0; i < 400 && hero->attacking; ++i) {
            float before = hero->x;
            world.step(1);
            // This can only catch attack1, since no frame comes before a jump frame of 0.
            if (hero->frame < c.jumpframe && hero->altitude != 0.0f) ++early_hop;
            peak = std::max(peak, hero->altitude);
            if (hero->altitude > 0.0f) {
                ++airborne;
                // An exact comparison works for float here, because x starts at 150 and whole
                // steps of 1 are stored without rounding.
                if (hero->x != before + sign) ++bad_ticks; // one pixel forward every tick
            } else {
                if (hero->x != before) ++bad_ticks; // on the ground the attack stands still
                // Requires airborne > 0, so the ground ticks before the hop are not taken for a
                // landing.
                if (airborne > 0 && hero->frame_step != 0) ++landed;
            }
        }
        EXPECT_EQ(early_hop, 0);
        EXPECT_EQ(bad_ticks, 0);
        EXPECT_GT(airborne, 60);
        EXPECT_GT(landed, 0); // back on its feet while the attack still plays
        EXPECT_FLOAT_EQ(hero->x, start_x + sign * static_cast<float>(airborne));
        // One hop of 2.0: about 21 pixels up, not one hop per think.
        EXPECT_NEAR(peak, 21.5f, 0.5f);
        EXPECT_EQ(hero->attacking, 0);
        EXPECT_TRUE(playing_anim(hero, ANIM_IDLE));
        remove_all_entities();
    }
}

// Checks the hold from both sides, then the throw: the grab links the players and ends the
// victim's swing; attack with the direction away cuts the links and sends the victim off as a
// projectile.
TEST_F(PlayerRulesTest, PlayerGrabsAndThrowsAnotherWhoLandsForTen) {
    Entity *hero = world.spawn_player_at(0, "Plain", 100, 200);
    Entity *other = world.spawn_player_at(1, "Plain", 128, 206);
    other->direction = 0; // facing the hero
    other->attacking = 1; // caught mid-swing
    world.step(1);
    grab_by_walking(hero, other);
    EXPECT_EQ(other->link, hero);
    EXPECT_EQ(other->think, player_held);
    EXPECT_TRUE(playing_anim(other, ANIM_PAIN));
    EXPECT_TRUE(playing_anim(hero, ANIM_GRAB));
    EXPECT_EQ(other->attacking, 0);
    EXPECT_EQ(player_slots[0].opponent, other);
    EXPECT_EQ(player_slots[1].opponent, hero);
    // The grab sets the pair 18 to each side of the middle of 100 and 128: 114 - 18 = 96 and 114 +
    // 18 = 132. In z the held player goes to the middle of 200 and 206, and the holder to one
    // more.
    EXPECT_FLOAT_EQ(hero->x, 96);
    EXPECT_FLOAT_EQ(other->x, 132);
    EXPECT_FLOAT_EQ(other->z, 203);
    EXPECT_FLOAT_EQ(hero->z, 204);
    next_think(hero); // the held player stays held
    EXPECT_EQ(other->think, player_held);
    EXPECT_EQ(other->link, hero);

    world.press(0, CONTROL_ATTACK, CONTROL_ATTACK | CONTROL_LEFT); // pushing away
    next_think(hero);
    EXPECT_EQ(player_slots[0].latched & CONTROL_ATTACK, 0u); // the press is used
    world.release(0);
    EXPECT_EQ(hero->link, nullptr);
    EXPECT_EQ(other->link, nullptr);
    EXPECT_TRUE(playing_anim(hero, ANIM_THROW));
    EXPECT_EQ(hero->think, player_throw_end);
    EXPECT_EQ(other->think, player_knocked_down);
    EXPECT_EQ(other->projectile, 1);
    EXPECT_EQ(other->landing_damage, 10);
    EXPECT_EQ(other->direction, 1); // the thrower's
    EXPECT_FLOAT_EQ(other->toss_speed, 4.0f);
    EXPECT_TRUE(playing_anim(other, ANIM_FALL));

    // projectile drops to 0 at the landing, the moment the stored damage is taken: 50 - 10 = 40.
    world.step_until([&] { return other->projectile == 0; });
    EXPECT_EQ(other->health, 40); // landing damage is not halved
    EXPECT_LT(other->x, hero->x); // flew back over the thrower
    EXPECT_EQ(shake_level, 4);
    world.step_until([&] { return other->think == player_main; });
    EXPECT_EQ(other->health, 40); // the bounce costs nothing more
    EXPECT_EQ(hero->think, player_main);
}

} // namespace
