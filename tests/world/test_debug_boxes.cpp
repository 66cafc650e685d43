/*
 * Checks the overlay that outlines body and attack boxes on the screen. entity_screen_box turns a
 * frame's box into view coordinates, using the entity's position, facing and altitude and the
 * global scroll and shake, and draw_entity_boxes paints the outlines in the global colours. The
 * tests compare the rectangles directly, or paint on a screen filled with one ground colour and
 * look at the pixels.
 */
#include <gtest/gtest.h>
#include <vector>

#include "content/level.h"
#include "content/model.h"
#include "gfx/colour_tables.h"
#include "gfx/screen.h"
#include "support/world_builder.h"
#include "world/combat.h"
#include "world/debug_boxes.h"
#include "world/entity.h"
#include "world/level_view.h"

namespace {

// Three different palette indexes, so a pixel shows whether the body outline, the attack outline
// or nothing was drawn there.
constexpr uint8_t WHITE = 15, RED = 4, GROUND = 9;

// Places one Thug at x 100, z 200 with known boxes on frame 0, which the rectangles below are
// worked out from.
struct BoxViewTest : ::testing::Test {
    World world;
    Screen *screen = nullptr;
    Entity *thug = nullptr;
    void SetUp() override {
        world.add(enemy_model("Thug"));
        world.load();
        world.level();
        thug = world.spawn("Thug", 100.0f, 200.0f);
        ASSERT_NE(thug, nullptr);
        // Boxes set on the frame itself: body 20 wide and 40 high above the
        // feet, attack in front at chest height.
        Animation *a = thug->animation;
        a->bbox_on[0] = 1;
        const int32_t body[4] = {-10, -40, 10, 0};
        const int32_t attack[4] = {5, -30, 35, -20};
        std::copy(body, body + 4, a->bboxes[0]);
        std::copy(attack, attack + 4, a->attack_boxes[0]);
        thug->frame = 0;
        colour_white = WHITE;
        colour_red = RED;
        screen = screen_alloc(320, 240);
        std::fill(screen->pixels, screen->pixels + 320 * 240, GROUND);
    }
    // Scroll and shake are globals, so a test that moved the view would shift the boxes of the
    // next one.
    void TearDown() override {
        screen_free(screen);
        scroll_position = 0.0f;
        shake_offset = 0;
    }
    uint8_t at(int x, int y) const { return screen->pixels[y * 320 + x]; }
};

TEST_F(BoxViewTest, BoxesLieWhereTheHitTestPlacesThemInTheView) {
    // Facing right, the attack spans 100 + 5 to 100 + 35; facing left, 100 - 35 to 100 - 5, so the
    // edges swap and left stays the smaller. Altitude 25 moves a box up by 25, scroll 30 moves it
    // left by 30, and shake 3 moves it down by 3.
    struct Case {
        const char *name;
        int32_t direction;
        float altitude, scroll;
        int32_t shake;
        ScreenBox body, attack;
    };
    const Case cases[] = {
        {"facing right", 1, 0.0f, 0.0f, 0, {90, 160, 110, 200}, {105, 170, 135, 180}},
        {"facing left: mirrored", 0, 0.0f, 0.0f, 0, {90, 160, 110, 200}, {65, 170, 95, 180}},
        {"in the air", 1, 25.0f, 0.0f, 0, {90, 135, 110, 175}, {105, 145, 135, 155}},
        {"scrolled and shaken", 1, 0.0f, 30.0f, 3, {60, 163, 80, 203}, {75, 173, 105, 183}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        thug->direction = c.direction;
        thug->altitude = c.altitude;
        scroll_position = c.scroll;
        shake_offset = c.shake;
        ScreenBox body, attack;
        ASSERT_TRUE(entity_screen_box(thug, false, &body));
        ASSERT_TRUE(entity_screen_box(thug, true, &attack));
        EXPECT_EQ(body.left, c.body.left);
        EXPECT_EQ(body.top, c.body.top);
        EXPECT_EQ(body.right, c.body.right);
        EXPECT_EQ(body.bottom, c.body.bottom);
        EXPECT_EQ(attack.left, c.attack.left);
        EXPECT_EQ(attack.top, c.attack.top);
        EXPECT_EQ(attack.right, c.attack.right);
        EXPECT_EQ(attack.bottom, c.attack.bottom);
    }
}

TEST_F(BoxViewTest, OutlinesAreDrawnInTheNamedColours) {
    thug->direction = 1;
    draw_entity_boxes(screen);
    // Body 90..110 x 160..200: its corners and edges, not its inside.
    EXPECT_EQ(at(90, 160), WHITE);
    EXPECT_EQ(at(110, 200), WHITE);
    EXPECT_EQ(at(90, 185), WHITE);
    EXPECT_EQ(at(100, 190), GROUND);
    // Attack 105..135 x 170..180, drawn after the body: it crosses it.
    EXPECT_EQ(at(135, 175), RED);
    EXPECT_EQ(at(120, 170), RED);
    // The attack's left edge runs inside the body box, which shows that the body is not filled in
    // over it.
    EXPECT_EQ(at(105, 172), RED);
    EXPECT_EQ(at(120, 175), GROUND);
    EXPECT_EQ(at(60, 100), GROUND);
}

TEST_F(BoxViewTest, WhatHasNoBoxDrawsNone) {
    ScreenBox box;
    // Each condition is broken alone and then restored, so every refusal has one cause.
    thug->animation->attack_boxes[0][0] = thug->animation->attack_boxes[0][1] = 0;
    thug->animation->attack_boxes[0][2] = thug->animation->attack_boxes[0][3] = 0;
    EXPECT_FALSE(entity_screen_box(thug, true, &box)) << "an all-zero attack box is no attack";
    thug->animation->bbox_on[0] = 0;
    EXPECT_FALSE(entity_screen_box(thug, false, &box)) << "a frame without its body box flag";
    thug->animation->bbox_on[0] = 1;
    thug->frame = thug->animation->frame_count; // past the frames
    EXPECT_FALSE(entity_screen_box(thug, false, &box));
    thug->frame = -1;
    EXPECT_FALSE(entity_screen_box(thug, false, &box));
    thug->frame = 0;
    thug->exists = 0;
    EXPECT_FALSE(entity_screen_box(thug, false, &box));
    draw_entity_boxes(screen);
    // With the entity gone, even its valid body box must leave all the pixels at the ground
    // colour.
    EXPECT_EQ(std::count(screen->pixels, screen->pixels + 320 * 240, GROUND), 320 * 240);
}

TEST_F(BoxViewTest, HugeContentCoordinatesStayClipped) {
    thug->x = 3.0e9f; // beyond any int: the placement saturates
    thug->direction = 1;
    // Adding the largest int32 to a position would overflow in plain integer arithmetic. The box
    // is still reported, but its right edge must stay within 1048576.
    thug->animation->bboxes[0][2] = 2147483647;
    ScreenBox box;
    ASSERT_TRUE(entity_screen_box(thug, false, &box));
    EXPECT_LE(box.right, 1 << 20);
    draw_entity_boxes(screen); // off the screen: nothing to see, nothing broken
    EXPECT_EQ(std::count(screen->pixels, screen->pixels + 320 * 240, GROUND), 320 * 240);
}

} // namespace
