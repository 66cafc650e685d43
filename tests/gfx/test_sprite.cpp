/*
 * Follows an image from bitmap to sprite: trimming, sizing, run encoding, storage beside its
 * mirror image, and drawing back onto a screen. The encoding tests compare exact 32-bit words,
 * which fixes the layout that sprite_row and the drawing rely on. The store tests share the global
 * sprite_table and flipped_sprite_table, so their fixture empties the store around each test and
 * indexes start again at 0. Fatal errors reach these tests as a ProgramExit exception whose text
 * is compared in full.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "support/gif_builder.h"
#include "support/pixel_builder.h"
#include "support/test_support.h"

namespace {

using Rows = std::vector<std::string>;

// The encoding as 32-bit words (pixel bytes read as little-endian words).
std::vector<int32_t> words_of(const Sprite *sprite, size_t bytes) {
    // bytes must be a multiple of 4 and no more than the sprite's size, because memcpy reads and
    // writes exactly that many.
    std::vector<int32_t> words(bytes / 4);
    std::memcpy(words.data(), sprite, bytes);
    return words;
}

// The first byte is the lowest, so bytes_le(5, 5, 0, 0) is 5 + 5 * 256 = 1285. The bytes are
// widened to uint32_t first because a uint8_t promotes to int, where 128 or more shifted by 24
// does not fit.
int32_t bytes_le(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return int32_t(uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24);
}

struct SpriteFree {
    void operator()(Sprite *sprite) const { sprite_free(sprite); }
};
using SpritePtr = std::unique_ptr<Sprite, SpriteFree>;

// The trailing transparent column takes no space: the row ends after the skip of 1 and the one
// pixel, so the way back is -2, not -3. The pixel count of 0 beside it marks the end.
TEST(SpriteEncode, ThreeByOneExampleByteForByte) {
    BitmapPtr bitmap = make_bitmap({".5."});
    ASSERT_EQ(sprite_size(bitmap.get()), 40u); // 16 + 4 + 12 + 8
    SpritePtr sprite(sprite_create(bitmap.get(), 1, 0));
    EXPECT_EQ(words_of(sprite.get(), 40),
              (std::vector<int32_t>{1, 0, 3, 1, // hot spot, width, height
                                    4,          // row 0 starts right after its offset
                                    1, 1, bytes_le(5, 0, 0, 0), // skip 1, one pixel, padding
                                    -2, 0}));                   // back to the row start
}

TEST(SpriteEncode, RowsEndingOpaqueAndSeveralSegments) {
    BitmapPtr bitmap = make_bitmap({"..55", "12.3", "...."});
    // Row 0: 8 + 4 + end 8; row 1: (8 + 4) + (8 + 4) + end 8; row 2: end 8.
    size_t size = 16 + 12 + 20 + 32 + 8;
    ASSERT_EQ(sprite_size(bitmap.get()), size);
    SpritePtr sprite(sprite_create(bitmap.get(), 0, 0));
    // An offset counts from its own word. The offset words stand at bytes 16, 20 and 24, so 12, 28
    // and 56 lead to bytes 28, 48 and 80. In row 1 the second skip of 1 counts from the end of the
    // first segment, and the closing -4 undoes the sum of all skips and pixels, 0 + 2 + 1 + 1.
    EXPECT_EQ(words_of(sprite.get(), size), (std::vector<int32_t>{0,
                                                                  0,
                                                                  4,
                                                                  3,
                                                                  12,
                                                                  28,
                                                                  56, // self-relative row offsets
                                                                  2,
                                                                  2,
                                                                  bytes_le(5, 5, 0, 0),
                                                                  -4,
                                                                  0,
                                                                  0,
                                                                  2,
                                                                  bytes_le(1, 2, 0, 0),
                                                                  1,
                                                                  1,
                                                                  bytes_le(3, 0, 0, 0),
                                                                  -4,
                                                                  0,
                                                                  0,
                                                                  0}));
    // The offsets lead to the rows through the accessor the drawing uses.
    EXPECT_EQ(sprite_row(sprite.get(), 1)[1], 2);
    EXPECT_EQ(sprite_row(sprite.get(), 2)[0], 0);
}

TEST(SpriteEncode, LongRunsArePaddedToWholeWords) {
    BitmapPtr bitmap = make_bitmap({"123456789"});
    // Nine pixels take 12 bytes. They fill words 7 to 9, after the header (0 to 3), the row offset
    // (4), the skip (5) and the count (6); the closing -9 leaves the padding out.
    ASSERT_EQ(sprite_size(bitmap.get()), 16u + 4 + 8 + 12 + 8);
    SpritePtr sprite(sprite_create(bitmap.get(), 0, 0));
    std::vector<int32_t> words = words_of(sprite.get(), sprite_size(bitmap.get()));
    EXPECT_EQ(words[5], 0);
    EXPECT_EQ(words[6], 9);
    EXPECT_EQ(words[9], bytes_le(9, 0, 0, 0));
    EXPECT_EQ(words[10], -9);
    EXPECT_EQ(words[11], 0);
}

TEST(SpriteEncode, EmptyBitmapsGiveThirtyTwoZeroBytes) {
    BitmapPtr bitmap = make_bitmap({"..", ".."});
    bitmap_trim(bitmap.get(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(bitmap->width, 0);
    EXPECT_EQ(sprite_size(bitmap.get()), 32u);
    EXPECT_EQ(sprite_size(nullptr), 32u);
    // Filled with 0xAA, so a byte that sprite_encode does not write is found.
    std::vector<uint8_t> block(32, 0xAA);
    sprite_encode(7, 9, bitmap.get(), reinterpret_cast<Sprite *>(block.data()));
    EXPECT_EQ(block, std::vector<uint8_t>(32, 0)); // the hot spot is not kept
}

TEST(BitmapTrim, RemovesTransparentBordersAndReportsThem) {
    struct Case {
        Rows in;
        Rows out;
        int32_t left, right, top, bottom;
    } cases[] = {
        {{"....", ".12.", "..3.", "...."}, {"12", ".3"}, 1, 1, 1, 1},
        {{"1...", "...2"}, {"1...", "...2"}, 0, 0, 0, 0},
        {{"....", "....", "..5."}, {"5"}, 2, 1, 2, 0},
        {{".1", ".2", ".."}, {"1", "2"}, 1, 0, 0, 1},
        {{"...", "...", "..."}, {}, 0, 0, 0, 0}, // all transparent: 0x0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in[0] << "...");
        BitmapPtr bitmap = make_bitmap(std::vector<std::string>(c.in));
        // Started at -1 so that a border reported as 0 is told from one not reported.
        int32_t left = -1, right = -1, top = -1, bottom = -1;
        bitmap_trim(bitmap.get(), &left, &right, &top, &bottom);
        EXPECT_EQ(bitmap_rows(bitmap.get()), c.out);
        // An all-transparent case has no row to measure, and its borders are reported as 0, not as
        // the full width and height.
        EXPECT_EQ(bitmap->width, c.out.empty() ? 0 : int32_t(c.out[0].size()));
        EXPECT_EQ(bitmap->height, int32_t(c.out.size()));
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(bottom, c.bottom);
    }
}

TEST(BitmapFlip, MirrorsEveryRow) {
    BitmapPtr bitmap = make_bitmap({"123.", ".45."});
    bitmap_flip(bitmap.get());
    EXPECT_EQ(bitmap_rows(bitmap.get()), (Rows{".321", ".54."}));
}

// Released before the test as well, because other tests in the same program may have left sprites
// in the globals.
struct SpriteStoreTest : ::testing::Test {
    void SetUp() override { release_sprites(); }
    void TearDown() override { release_sprites(); }
};

TEST_F(SpriteStoreTest, StoresTheSpriteAndAMirrorWhoseHotSpotStaysOnItsPixel) {
    // Hot spot (4, 2) of the untrimmed image is the '7'; trimming takes 3
    // columns at the left, 2 at the right and one row at the top.
    BitmapPtr bitmap = make_bitmap({".......", "...12..", "....7..", "...3..."});
    int32_t index = sprite_store_add(bitmap.get(), 4, 2);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(sprite_count, 1u);
    const Sprite *sprite = sprite_table[0];
    const Sprite *mirror = flipped_sprite_table[0];
    EXPECT_EQ(sprite->width, 2);
    EXPECT_EQ(sprite->height, 3);
    EXPECT_EQ(sprite->centre_x, 1); // 4 - 3 columns trimmed
    EXPECT_EQ(sprite->centre_y, 1); // 2 - 1 row trimmed
    EXPECT_EQ(mirror->centre_x, 0); // 3 + 2 - 4 - 1
    EXPECT_EQ(mirror->centre_y, 1);

    ScreenPtr screen = make_screen(8, 4);
    // The hot spot is what lands on (4, 2): the sprite starts at column 4 - 1 = 3 and the mirror
    // at 4 - 0 = 4, both in row 2 - 1 = 1. The '7' is therefore in the same place in both
    // pictures.
    draw_sprite(4, 2, sprite, screen.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"........", "...12...", "....7...", "...3...."}));
    ScreenPtr flipped = make_screen(8, 4);
    draw_sprite(4, 2, mirror, flipped.get());
    EXPECT_EQ(screen_rows(flipped.get()), (Rows{"........", "....21..", "....7...", ".....3.."}));
}

TEST_F(SpriteStoreTest, AnAllTransparentImageIsAnEmptySpriteThatDrawsNothing) {
    BitmapPtr bitmap = make_bitmap({"...", "..."});
    int32_t index = sprite_store_add(bitmap.get(), 5, 6);
    const Sprite *sprite = sprite_table[index];
    EXPECT_EQ(sprite->centre_x, 0);
    EXPECT_EQ(sprite->centre_y, 0);
    EXPECT_EQ(sprite->width, 0);
    EXPECT_EQ(sprite->height, 0);
    // The fill of 9 would reveal even a pixel drawn in colour 0.
    ScreenPtr screen = make_screen(8, 4, 9);
    draw_sprite(0, 0, sprite, screen.get());
    draw_sprite(0, 0, flipped_sprite_table[index], screen.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows(4, "99999999")));
}

TEST_F(SpriteStoreTest, ExtremeHotSpotsSaturateInsteadOfOverflowing) {
    // Trimming removes one column and one row, which the hot spot loses.
    struct Case {
        int32_t x, y;
        int32_t want_x, want_y, want_mirror_x;
    } cases[] = {
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX},
        {INT32_MAX, INT32_MAX, INT32_MAX - 1, INT32_MAX - 1, INT32_MIN + 2},
        {1, 1, 0, 0, 0},
    };
    // The mirror's hot spot is left + width - x - 1, here 1 - x. For INT32_MIN that is 2^31 + 1,
    // held at INT32_MAX; for INT32_MAX it is -2147483646, which still fits as INT32_MIN + 2.
    for (const Case &c : cases) {
        BitmapPtr copy = make_bitmap({"...", ".1.", "..."});
        int32_t index = sprite_store_add(copy.get(), c.x, c.y);
        EXPECT_EQ(sprite_table[index]->centre_x, c.want_x) << c.x;
        EXPECT_EQ(sprite_table[index]->centre_y, c.want_y) << c.y;
        EXPECT_EQ(flipped_sprite_table[index]->centre_x, c.want_mirror_x) << c.x;
    }
}

TEST_F(SpriteStoreTest, TheSprite2001IsAFatalError) {
    // One opaque pixel is the same trimmed or mirrored, so this bitmap can be added again and
    // again.
    BitmapPtr bitmap = make_bitmap({"1"});
    for (uint32_t i = 0; i < MAX_SPRITES; ++i)
        ASSERT_EQ(sprite_store_add(bitmap.get(), 0, 0), int32_t(i));
    // FAIL returns from the test, so the checks after the block run only when ProgramExit was
    // caught.
    try {
        sprite_store_add(bitmap.get(), 0, 0);
        FAIL() << "no fatal error";
    } catch (const ProgramExit &e) {
        EXPECT_STREQ(e.what(), "Too many sprites (max. 2000)");
    }
    try {
        load_sprite("data/sprites/any", 0, 0); // refused before the file is looked at
        FAIL() << "no fatal error";
    } catch (const ProgramExit &e) {
        EXPECT_STREQ(e.what(), "Too many sprites (max. 2000)");
    }
    EXPECT_EQ(sprite_count, MAX_SPRITES);
    release_sprites();
    EXPECT_EQ(sprite_count, 0u);
    EXPECT_EQ(sprite_table[0], nullptr);
    EXPECT_EQ(flipped_sprite_table[1999], nullptr);
}

TEST_F(SpriteStoreTest, LoadSpriteReadsTheImageFileThroughTheImageLoader) {
    ScratchDir dir;
    // A 4x3 GIF whose only opaque pixels are a 2x1 run at (1, 1).
    std::vector<uint8_t> pixels = {0, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0, 0};
    write_file(dir.file("arrow.gif"), make_simple_gif(4, 3, pixels, 16));
    // The hot spot (2, 1) is the pixel with the 4. Trimming takes one column and one row, giving
    // (1, 0) in a 2x1 sprite.
    int32_t index = load_sprite("arrow", 2, 1);
    ASSERT_EQ(index, 0);
    const Sprite *sprite = sprite_table[0];
    EXPECT_EQ(sprite->width, 2);
    EXPECT_EQ(sprite->height, 1);
    EXPECT_EQ(sprite->centre_x, 1);
    EXPECT_EQ(sprite->centre_y, 0);
    ScreenPtr screen = make_screen(4, 1);
    // In the mirror the 4 is at column 0 and is the hot spot, so drawing at x = 2 puts it there
    // with the 3 to its right.
    draw_sprite(2, 0, flipped_sprite_table[0], screen.get());
    EXPECT_EQ(screen_rows(screen.get()), (Rows{"..43"}));

    try {
        load_sprite("data/sprites/missing", 0, 0);
        FAIL() << "no fatal error";
    } catch (const ProgramExit &e) {
        EXPECT_STREQ(e.what(), "Unable to load file 'data/sprites/missing' (may be out of memory)"
                               " (no file of that name in the pack or on disk)");
    }
    // The failed load must leave the arrow as the one stored sprite.
    EXPECT_EQ(sprite_count, 1u);
}

} // namespace
