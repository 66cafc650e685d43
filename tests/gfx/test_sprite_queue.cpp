#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "support/pixel_builder.h"

namespace {

using Rows = std::vector<std::string>;

struct SpriteFree {
    void operator()(Sprite *sprite) const { sprite_free(sprite); }
};
using SpritePtr = std::unique_ptr<Sprite, SpriteFree>;

// One-pixel sprites of colours 1..35, all with the hot spot on their pixel.
struct QueueTest : ::testing::Test {
    std::vector<SpritePtr> dots;
    void SetUp() override {
        clear_sprite_queue();
        for (int c = 0; c <= 35; ++c) {
            std::string row(1, char_from_pixel(uint8_t(c == 0 ? 1 : c)));
            BitmapPtr bitmap = make_bitmap({row});
            dots.emplace_back(sprite_create(bitmap.get(), 0, 0));
        }
    }
    void TearDown() override { clear_sprite_queue(); }
    const Sprite *dot(int colour) { return dots[colour].get(); }
    // Colours of the queue in drawing order.
    std::string order() {
        std::string s;
        for (uint32_t i = 0; i < sprite_queue_count(); ++i) {
            const Sprite *sprite = sprite_queue_entry(i)->sprite;
            for (int c = 1; c <= 35; ++c)
                if (sprite == dot(c)) s += char_from_pixel(uint8_t(c));
        }
        return s;
    }
};

TEST_F(QueueTest, DrawsByAscendingUnsignedDepth) {
    queue_sprite(0, 0, TEXT_DEPTH, dot(1), SPRITE_PLAIN, nullptr); // text, queued first
    queue_sprite(0, 0, 200, dot(2), SPRITE_PLAIN, nullptr);
    queue_sprite(0, 0, uint32_t(-5), dot(3), SPRITE_PLAIN, nullptr); // a "negative" depth
    queue_sprite(0, 0, 0, dot(4), SPRITE_PLAIN, nullptr);
    queue_sprite(0, 0, 0x7FFFFFFF, dot(5), SPRITE_PLAIN, nullptr);
    ScreenPtr screen = make_screen(4, 1);
    draw_sprite_queue(screen.get());
    EXPECT_EQ(order(), "42531");
    // Text lies over everything: its pixel is the one left on the screen.
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"1..."}));
    // Drawing leaves the queue as it is.
    EXPECT_EQ(sprite_queue_count(), 5u);
}

TEST_F(QueueTest, EqualDepthsFollowTheDoubleEndedSelectionSort) {
    struct Case {
        std::vector<uint32_t> depths; // one per colour 1, 2, 3, ...
        std::string expect;
    } cases[] = {
        // Pass 1 swaps the 0 to the front (the maximum, 1 at position 0,
        // follows it to position 2) and that 1 to the back; pass 2 sees only
        // equal depths and stops. A stable sort would give "3124".
        {{1, 1, 0, 1}, "3241"},
        // Two passes move entries of depth 3 and 5 past each other.
        {{5, 3, 5, 1, 3}, "45231"},
        {{7, 7, 7, 7}, "1234"},
        {{4, 3, 2, 1}, "4321"},
        {{1, 2, 3, 4, 5, 6}, "123456"},
        // The minimum is the first of equal smallest depths, the maximum the
        // first of equal largest ones, unless the pass's starting candidate
        // (the last entry for the minimum, the first for the maximum) has it.
        {{0, 0, 5}, "123"},
        {{5, 0, 5}, "231"},
        {{2, 1}, "21"},
        {{9}, "1"},
        // Largest first, then the smallest at the end: both swaps touch position 0.
        {{9, 5, 0}, "321"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expect);
        clear_sprite_queue();
        for (size_t i = 0; i < c.depths.size(); ++i)
            queue_sprite(0, 0, c.depths[i], dot(int(i) + 1), SPRITE_PLAIN, nullptr);
        sort_sprite_queue();
        EXPECT_EQ(order(), c.expect);
    }
}

TEST_F(QueueTest, TheEqualDepthOrderDecidesWhichPixelEndsOnTop) {
    queue_sprite(0, 0, 1, dot(1), SPRITE_PLAIN, nullptr);
    queue_sprite(0, 0, 1, dot(2), SPRITE_PLAIN, nullptr);
    queue_sprite(1, 0, 0, dot(3), SPRITE_PLAIN, nullptr);
    queue_sprite(0, 0, 1, dot(4), SPRITE_PLAIN, nullptr);
    ScreenPtr screen = make_screen(4, 1);
    draw_sprite_queue(screen.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"13.."})); // 1 is drawn last of the three
}

TEST_F(QueueTest, HoldsFiveHundredRequestsAndDropsTheRest) {
    for (int i = 0; i < 500; ++i)
        queue_sprite(0, 0, 10, dot(1), SPRITE_PLAIN, nullptr);
    EXPECT_EQ(sprite_queue_count(), 500u);
    queue_sprite(1, 0, 20, dot(2), SPRITE_PLAIN, nullptr); // the 501st
    EXPECT_EQ(sprite_queue_count(), 500u);
    ScreenPtr screen = make_screen(4, 1);
    draw_sprite_queue(screen.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"1..."}));
    clear_sprite_queue();
    EXPECT_EQ(sprite_queue_count(), 0u);
    queue_sprite(1, 0, 20, dot(2), SPRITE_PLAIN, nullptr);
    EXPECT_EQ(sprite_queue_count(), 1u);
}

TEST_F(QueueTest, DrawsEachEntryWithItsMethodAndIgnoresNullSprites) {
    std::unique_ptr<RemapTable> remap(new RemapTable);
    for (int i = 0; i < 256; ++i)
        remap->map[i] = uint8_t(i + 10);
    std::unique_ptr<BlendTable> blend(new BlendTable);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            blend->map[a * 256 + b] = uint8_t(a + b);
    queue_sprite(0, 0, 1, nullptr, SPRITE_PLAIN, nullptr);
    EXPECT_EQ(sprite_queue_count(), 0u);
    queue_sprite(0, 0, 1, dot(2), SPRITE_REMAP, remap.get()); // 2 -> 12
    queue_sprite(1, 0, 1, dot(3), SPRITE_BLEND, blend.get()); // 3 over 5 -> 8
    queue_sprite(2, 0, 1, dot(4), SPRITE_REMAP, nullptr);     // no table: plain
    queue_sprite(3, 0, 1, dot(6), 77, remap.get());           // unknown method: plain
    EXPECT_EQ(sprite_queue_entry(2)->method, SPRITE_PLAIN);
    EXPECT_EQ(sprite_queue_entry(3)->method, 77);
    ScreenPtr screen = make_screen({"5555"});
    draw_sprite_queue(screen.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"c846"}));
}

} // namespace
