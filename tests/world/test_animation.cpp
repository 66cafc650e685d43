/*
 * Checks how an entity's animation starts, advances, loops, ends and fails, by loading small
 * models through the fixture world and stepping it tick by tick. Entering a frame applies that
 * frame's move to x and may play the animation's sound, so x, the frame number and the mixer
 * together show which frames were entered. Ticks count from 0, so a frame due at tick 10 needs
 * step(11), which runs ticks 0 to 10. The last test builds a world of its own to check the text of
 * a fatal error raised from combat code.
 */
#include <gtest/gtest.h>

#include "content/model.h"
#include "core/clock.h"
#include "support/model_builder.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/entity.h"

namespace {

// GoogleTest builds a new fixture for each TEST_F, so every test starts from freshly loaded models
// and a tick count of 0.
struct AnimationTest : ::testing::Test {
    World world;
    int step_sound = -1;
    void SetUp() override {
        ModelSpec m = bare_model("Dancer", "none");
        // walk: three frames moving 2, 3 and 4 pixels, sound on frame 0.
        AnimSpec walk("walk");
        walk.count(3).delay(10).looping().with_sound("data/sounds/step.wav", 0);
        // The moves differ so that x tells which frames were entered: facing right from 100, x
        // becomes 102, 105, then 109.
        walk.move_per_frame = {2, 3, 4};
        m.with(walk);
        // pain: two frames, the second with delay 0 (stops there).
        AnimSpec pain("pain");
        pain.count(2).delay(10);
        pain.delay_per_frame = {10, 0};
        m.with(pain);
        m.with(AnimSpec("fall").count(2).delay(6)); // one-shot
        AnimSpec rise("rise");
        rise.count(4).delay(4).with_sound("data/sounds/step.wav", 2);
        m.with(rise);
        // The model must be complete and added before load(), which writes the model files and
        // reads them back.
        world.add(m);
        world.load();
    }
    // Direction 1 makes a positive move increase x; the sums in the tests start from x = 100.
    Entity *dancer(float x = 100) {
        Entity *e = world.spawn("Dancer", x, 200);
        e->direction = 1;
        return e;
    }
    int step_id(Entity *e) { return e->model->animations[ANIM_WALK]->sound_id; }
};

TEST_F(AnimationTest, SetAnimationOfTheCurrentOneChangesNothing) {
    Entity *e = dancer();
    set_animation(e, ANIM_WALK);
    EXPECT_FLOAT_EQ(e->x, 102);
    EXPECT_TRUE(world.playing(step_id(e)));
    world.step(11); // frame 1 reached at tick 10
    world.stop_sounds();
    // 5 is a marker outside walk's frames 0 to 2. Had the second call restarted the walk, the
    // frame would be 0, x would be 107 and the silenced sound would be playing again.
    e->event_frame = 5;
    set_animation(e, ANIM_WALK);
    EXPECT_EQ(e->frame, 1);
    EXPECT_FLOAT_EQ(e->x, 105);
    EXPECT_EQ(e->event_frame, 5);
    EXPECT_FALSE(world.playing(step_id(e)));
}

TEST_F(AnimationTest, RestartBeginsAgainWithMoveAndSoundButKeepsEventFrame) {
    Entity *e = dancer();
    set_animation(e, ANIM_WALK);
    world.step(11);
    world.stop_sounds();
    e->event_frame = 1;
    // Unlike set_animation, this enters frame 0 even when the walk is already current. The tick
    // count is 11 here, so the next frame falls due at 21.
    restart_animation(e, ANIM_WALK);
    EXPECT_EQ(e->frame, 0);
    EXPECT_EQ(e->frame_time, tick_count + 10);
    EXPECT_FLOAT_EQ(e->x, 107); // 102 + 3 + 2 again
    EXPECT_EQ(e->event_frame, 1);
    EXPECT_TRUE(world.playing(step_id(e)));
    EXPECT_EQ(e->frame_step, 1);
}

TEST_F(AnimationTest, EachArrivalMovesInTheFacingOfThatMoment) {
    Entity *e = dancer();
    set_animation(e, ANIM_WALK); // +2
    e->direction = 0;
    world.step(11); // frame 1 at tick 10: -3
    EXPECT_FLOAT_EQ(e->x, 99);
    e->direction = 1;
    world.step(10); // frame 2: +4
    EXPECT_FLOAT_EQ(e->x, 103);
    world.step(10); // wraps to frame 0: +2
    EXPECT_EQ(e->frame, 0);
    EXPECT_FLOAT_EQ(e->x, 105);
}

TEST_F(AnimationTest, SoundPlaysOnArrivalAtItsFrameOnly) {
    Entity *e = dancer();
    // With 4 ticks a frame, frame 1 is due at tick 4 and frame 2 at tick 8, which are the last
    // ticks run by step(5) and the following step(4).
    set_animation(e, ANIM_RISE); // sound on frame 2
    int id = e->animation->sound_id;
    EXPECT_FALSE(world.playing(id));
    world.step(5); // frame 1
    EXPECT_FALSE(world.playing(id));
    world.step(4); // frame 2
    EXPECT_TRUE(world.playing(id));
    // Sample 0 never plays as an animation sound.
    world.stop_sounds();
    e->animation->sound_id = 0;
    // Moving the sound to frame 0 makes the restart arrive on the sound's frame at once; otherwise
    // the silence would prove nothing about sample 0.
    e->animation->sound_frame = 0;
    restart_animation(e, ANIM_RISE);
    EXPECT_FALSE(world.playing(0));
}

TEST_F(AnimationTest, ZeroDelayFrameStopsWithoutEnding) {
    Entity *e = dancer();
    set_animation(e, ANIM_PAIN);
    world.step(20);
    EXPECT_EQ(e->frame, 1);
    EXPECT_EQ(e->frame_time, 10u); // met at tick 10, never again
    world.step(500);
    EXPECT_EQ(e->frame, 1);
    EXPECT_EQ(e->frame_step, 1); // still "playing"
}

TEST_F(AnimationTest, OneShotEndsOnItsLastFrameAndRemoveAtEndRemoves) {
    Entity *e = dancer();
    Entity *flash = dancer();
    set_animation(e, ANIM_FALL);
    set_animation(flash, ANIM_FALL);
    flash->remove_at_end = 1;
    world.step(7); // frame 1 at tick 6
    EXPECT_EQ(e->frame_step, 1);
    EXPECT_EQ(flash->exists, 1);
    world.step(6); // tick 12 would step past the last frame
    EXPECT_EQ(e->frame, 1);
    EXPECT_EQ(e->frame_step, 0);
    EXPECT_EQ(flash->exists, 0);
}

TEST_F(AnimationTest, WalkingBackwardsWrapsToTheLastFrame) {
    Entity *e = dancer();
    set_animation(e, ANIM_WALK);
    // A negative step only changes which frame comes next: from 0 it wraps to 2, and that frame's
    // move of 4 still follows the facing, so x grows.
    e->frame_step = -1;
    world.step(11);
    EXPECT_EQ(e->frame, 2);
    EXPECT_FLOAT_EQ(e->x, 106); // 100 + 2 + 4
}

TEST_F(AnimationTest, AnimationWithoutFramesEndsAtOnce) {
    Entity *e = dancer();
    Animation *empty = e->model->animations[ANIM_FALL];
    int saved = empty->frame_count;
    // This edits the loaded model, not the entity, so it must come before set_animation reads the
    // count, and the saved value is put back at the end.
    empty->frame_count = 0;
    set_animation(e, ANIM_FALL);
    EXPECT_EQ(e->frame_step, 0);
    EXPECT_EQ(e->sprite, -1);
    EXPECT_FLOAT_EQ(e->x, 100);
    e->remove_at_end = 1;
    world.step(2);
    EXPECT_EQ(e->exists, 0);
    empty->frame_count = saved;
}

TEST_F(AnimationTest, BadStartsEndTheProgram) {
    Entity *e = dancer();
    EXPECT_EQ(fatal_message_of([] { set_animation(nullptr, 0); }),
              "FATAL: tried to set animation with invalid address (no such object)");
    EXPECT_EQ(fatal_message_of([&] { set_animation(e, 22); }),
              "FATAL: tried to set animation with invalid index (22)");
    EXPECT_EQ(fatal_message_of([&] { restart_animation(e, -1); }),
              "FATAL: tried to set animation with invalid index (-1)");
    // A missing slot: the specified text first, then the file, the
    // animation by name and what asked for it (here the test's lambda).
    std::string missing = fatal_message_of([&] { set_animation(e, ANIM_JUMP); });
    // rfind with position 0 can only match at the start, so this is a prefix test. What follows
    // the opening bracket is left unchecked.
    EXPECT_EQ(missing.rfind("FATAL: tried to set animation with invalid address (Dancer, 2): model "
                            "file '" +
                                std::string("data/chars/Dancer.txt") +
                                "' has no 'jump' animation, asked for by operator() (",
                            0),
              0u)
        << missing;
}

// An enemy without pain ends the game at its first hit: the message says
// which model file lacks which animation, and which rule of the world wanted it.
TEST(AnimationMissing, TheFatalNamesTheModelFileTheAnimationAndTheBehaviourThatAsked) {
    World world;
    world.add(bare_model("Goon", "enemy"));
    world.load();
    Entity *goon = world.spawn_enemy_at("Goon", 100, 200);
    // The second Goon serves as the attacker in the enemy_take_damage call below.
    Entity *other = world.spawn_enemy_at("Goon", 120, 200);
    ASSERT_TRUE(goon && other);
    std::string message = fatal_message_of([&] { enemy_take_damage(goon, other, 1, 0, 0); });
    std::string head =
        "FATAL: tried to set animation with invalid address (Goon, 4): model file '" +
        std::string("data/chars/Goon.txt") +
        "' has no 'pain' animation, asked for by enemy_take_damage "
        "(world/combat.cpp:";
    ASSERT_EQ(message.rfind(head, 0), 0u) << message;
    // The prefix assertion above must stop the test first, since substr throws when the message is
    // shorter than the head. What remains should look like "57)".
    std::string line = message.substr(head.size());
    // Two characters mean at least one digit before the bracket; a lone ")" would leave an empty
    // string, which passes the digit check below.
    ASSERT_GE(line.size(), 2u) << message;
    EXPECT_EQ(line.back(), ')') << message;
    line.pop_back();
    EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << message;
}

} // namespace
