// The sprite store's memory budgets: the pixels of one sprite once trimmed,
// and the bytes of all stored sprites with their mirror images. Content past
// either ends with a message naming the sprite, and leaves the store as it
// was.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "support/gif_builder.h"
#include "support/pixel_builder.h"
#include "support/test_support.h"

namespace {

struct SpriteBudgetTest : ::testing::Test {
    void SetUp() override { release_sprites(); }
    void TearDown() override { release_sprites(); }
};

// A width x height bitmap, transparent but for an opaque box of box_width x
// box_height at (left, top).
BitmapPtr boxed(int32_t width, int32_t height, int32_t left, int32_t top, int32_t box_width,
                int32_t box_height) {
    BitmapPtr bitmap(bitmap_alloc(width, height));
    std::memset(bitmap->pixels, 0, size_t(width) * size_t(height));
    for (int32_t y = top; y < top + box_height; ++y)
        std::memset(bitmap->pixels + size_t(y) * size_t(width) + left, 7, size_t(box_width));
    return bitmap;
}

std::string fatal_message(Bitmap *bitmap, const char *name) {
    try {
        sprite_store_add(bitmap, 0, 0, name);
    } catch (const ProgramExit &e) {
        EXPECT_EQ(e.status, 1);
        return e.what();
    }
    return "";
}

TEST_F(SpriteBudgetTest, ASpriteOfMoreThanAMegapixelOnceTrimmedIsRefused) {
    struct Case {
        const char *what;
        int32_t width, height;         // the bitmap
        int32_t box_width, box_height; // its opaque part
        const char *refusal;           // null: stored
    };
    const Case cases[] = {
        {"1024x1024, the most one sprite holds", 1024, 1024, 1024, 1024, nullptr},
        {"2048x512 is as many pixels", 2048, 512, 2048, 512, nullptr},
        {"a wide canvas around a small figure", 4096, 4096, 100, 180, nullptr},
        {"one row too many", 1024, 1025, 1024, 1025,
         "Sprite 'frame' is too large: 1024x1025 pixels once trimmed, at most 1048576 in one "
         "sprite\n"},
        {"a strip", 4096, 300, 4096, 300,
         "Sprite 'frame' is too large: 4096x300 pixels once trimmed, at most 1048576 in one "
         "sprite\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        release_sprites();
        BitmapPtr bitmap = boxed(c.width, c.height, (c.width - c.box_width) / 2,
                                 (c.height - c.box_height) / 2, c.box_width, c.box_height);
        std::string refusal = fatal_message(bitmap.get(), "frame");
        if (!c.refusal) {
            EXPECT_EQ(refusal, "");
            ASSERT_EQ(sprite_count, 1u);
            EXPECT_EQ(sprite_table[0]->width, c.box_width);
            EXPECT_EQ(sprite_table[0]->height, c.box_height);
            EXPECT_GT(sprite_store_bytes, 2u * uint64_t(c.box_width) * uint64_t(c.box_height));
        } else {
            EXPECT_EQ(refusal, c.refusal);
            EXPECT_EQ(sprite_count, 0u);
            EXPECT_EQ(sprite_store_bytes, 0u);
        }
    }
}

// A GIF of a few kilobytes whose one colour covers a 4096x4096 picture: the
// game stops at the sprite and says which file it is.
TEST_F(SpriteBudgetTest, ATinyFileThatDecodesToAHugeSpriteEndsNamingTheFile) {
    ScratchDir dir;
    std::string gif = make_simple_gif(4096, 4096, std::vector<uint8_t>(4096u * 4096u, 1), 2);
    ASSERT_LT(gif.size(), 100000u) << "the fixture is meant to be a small file";
    write_file(dir.file("flood.gif"), gif);
    try {
        load_sprite("flood", 0, 0);
        FAIL() << "the sprite was stored";
    } catch (const ProgramExit &e) {
        EXPECT_STREQ(e.what(), "Sprite 'flood' is too large: 4096x4096 pixels once trimmed, at "
                               "most 1048576 in one sprite\n");
    }
    EXPECT_EQ(sprite_count, 0u);
    // Without a name the message still gives the size.
    BitmapPtr bitmap = boxed(2000, 1000, 0, 0, 2000, 1000);
    EXPECT_EQ(fatal_message(bitmap.get(), nullptr),
              "A sprite is too large: 2000x1000 pixels once trimmed, at most 1048576 in one "
              "sprite\n");
}

uint8_t checker(int32_t x, int32_t y) {
    return uint8_t((x + y) % 2 ? 9 : 0);
}

// Sprites that each fit are stored until the next one would take the store
// past its 512 MB; that one is refused and the store keeps what it had.
TEST_F(SpriteBudgetTest, TheStoreTakesSpritesUpTo512MegabytesInAll) {
    // A checkerboard is the costliest picture per pixel: every opaque pixel
    // is a segment of its own.
    BitmapPtr pattern = make_bitmap_from(1024, 1024, checker);
    BitmapPtr bitmap(bitmap_alloc(1024, 1024));
    auto next = [&] {
        bitmap->width = 1024;
        bitmap->height = 1024;
        std::memcpy(bitmap->pixels, pattern->pixels, 1024u * 1024u);
        return bitmap.get();
    };
    sprite_store_add(next(), 0, 0, "big");
    const uint64_t pair = sprite_store_bytes;
    ASSERT_GT(pair, 2u * 1024u * 1024u);
    const uint64_t fitting = (uint64_t{512} << 20) / pair;
    for (uint64_t i = 1; i < fitting; ++i)
        ASSERT_EQ(sprite_store_add(next(), 0, 0, "big"), int32_t(i));
    EXPECT_EQ(sprite_store_bytes, fitting * pair);
    std::string refusal = fatal_message(next(), "one-too-many");
    EXPECT_EQ(refusal, "Sprite 'one-too-many' does not fit: the sprites would take " +
                           std::to_string((fitting + 1) * pair) +
                           " bytes, more than their 512 MB\n");
    EXPECT_EQ(sprite_count, uint32_t(fitting));
    EXPECT_EQ(sprite_store_bytes, fitting * pair);
    // What still fits is taken.
    BitmapPtr small = make_bitmap({"12", "3."});
    EXPECT_EQ(sprite_store_add(small.get(), 0, 0), int32_t(fitting));
    release_sprites();
    EXPECT_EQ(sprite_store_bytes, 0u);
}

} // namespace
