/*
 * Drives the frame housekeeping by hand: the life of a debug message, the control masks and the
 * volume buttons. The fixture resets the globals these share and installs a scripted clock, so
 * leftover state or real time cannot shift a result. Message tests write tick_count directly, then
 * run a frame or the message update. Mask tests pass held and pressed bits for both players and
 * read back the slots and the combined masks; the volume test sends its buttons through those same
 * masks before applying them.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/fatal.h"
#include "core/settings.h"
#include "front/frame.h"
#include "platform/controls.h"
#include "support/test_support.h"
#include "world/level_run.h"
#include "world/player_slot.h"

namespace {

struct FrameTest : ::testing::Test {
    void SetUp() override {
        use_scripted_clock(0);
        timer_start();
        tick_count = 0;
        level_run.game_paused = false;
        debug_text[0] = '\0';
        debug_expiry = 0;
        std::memset(player_slots, 0, sizeof player_slots);
        settings_defaults();
    }
    void TearDown() override { use_real_clock(); }
    void frame(uint32_t ms) {
        scripted_ms += ms;
        frame_update(FRAME_SCREEN);
    }
};

TEST_F(FrameTest, DebugMessageShowsForOneThousandTicksFromTheNextFrame) {
    tick_count = 50;
    debug_message("hello %d", 7);
    EXPECT_EQ(debug_expiry, -1);
    frame(0); // fixes the expiry at the tick of this frame
    EXPECT_EQ(debug_expiry, 1050);
    EXPECT_STREQ(debug_text, "hello 7");
    // The text still shows at tick 1049 and is gone at 1050: the expiry tick itself is already too
    // late.
    tick_count = 1049;
    update_debug_message();
    EXPECT_TRUE(debug_message_visible());
    tick_count = 1050;
    update_debug_message();
    EXPECT_FALSE(debug_message_visible());
    EXPECT_STREQ(debug_text, "");
}

TEST_F(FrameTest, SecondDebugMessageReplacesTheFirstAndRestartsTheTime) {
    debug_message("first");
    frame(0);
    tick_count = 900;
    debug_message("second");
    debug_message("third");
    // This frame fixes the expiry at 900 + 1000 = 1900, so the first message's end at 1000 no
    // longer counts.
    frame(0);
    EXPECT_STREQ(debug_text, "third");
    EXPECT_EQ(debug_expiry, 1900);
}

TEST_F(FrameTest, DebugMessageIsCutAtTheBufferSize) {
    std::string long_text(5000, 'a');
    debug_message("%s", long_text.c_str());
    // 2047 characters and the terminating zero make 2048 bytes.
    EXPECT_EQ(std::strlen(debug_text), 2047u);
}

TEST_F(FrameTest, LatchedMaskHoldsUntilReleasedOrCleared) {
    const uint32_t none[2] = {0, 0};
    const uint32_t attack[2] = {CONTROL_ATTACK, 0};
    update_control_masks(attack, attack); // pressed this frame
    EXPECT_EQ(player_slots[0].latched, CONTROL_ATTACK);
    EXPECT_EQ(any_pressed, CONTROL_ATTACK);
    update_control_masks(attack, none); // still held
    EXPECT_EQ(player_slots[0].latched, CONTROL_ATTACK);
    EXPECT_EQ(player_slots[0].pressed, 0u);
    player_slots[0].latched &= ~CONTROL_ATTACK; // a consumer takes it
    // Holding alone must not latch the button again, or one press would act twice.
    update_control_masks(attack, none);
    EXPECT_EQ(player_slots[0].latched, 0u);
    // Pressed and released between polls: neither held nor latched.
    update_control_masks(none, attack);
    EXPECT_EQ(player_slots[0].latched, 0u);
    EXPECT_EQ(player_slots[0].held, 0u);
}

TEST_F(FrameTest, MasksOfBothPlayersCombine) {
    const uint32_t held[2] = {CONTROL_LEFT, CONTROL_JUMP};
    const uint32_t pressed[2] = {0, CONTROL_JUMP};
    update_control_masks(held, pressed);
    EXPECT_EQ(any_held, CONTROL_LEFT | CONTROL_JUMP);
    EXPECT_EQ(any_pressed, CONTROL_JUMP);
    EXPECT_EQ(player_slots[1].latched, CONTROL_JUMP);
}

TEST_F(FrameTest, VolumeControlsStayInRange) {
    struct Case {
        int32_t start;
        uint32_t pressed;
        int32_t expected;
    } cases[] = {
        {14, CONTROL_VOLUME_UP, 15},
        {15, CONTROL_VOLUME_UP, 15},
        {1, CONTROL_VOLUME_DOWN, 0},
        {0, CONTROL_VOLUME_DOWN, 0},
        {7, CONTROL_VOLUME_UP | CONTROL_VOLUME_DOWN, 7},
    };
    // Both buttons together cancel out: 7 + 1 - 1 stays 7.
    for (const Case &c : cases) {
        settings.device_volume = c.start;
        const uint32_t held[2] = {c.pressed, 0};
        const uint32_t pressed[2] = {c.pressed, 0};
        update_control_masks(held, pressed);
        apply_volume_controls();
        EXPECT_EQ(settings.device_volume, c.expected) << c.start;
    }
}

} // namespace
