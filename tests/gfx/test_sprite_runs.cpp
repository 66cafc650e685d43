// The run index kept in the block of sprites made by sprite_create: what it
// lists, checked against the bitmap itself, which sprites go without one, and
// each sprite keeping its own through others being made and freed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_runs.h"
#include "support/pixel_builder.h"

namespace {

struct SpriteFree {
    void operator()(Sprite *sprite) const { sprite_free(sprite); }
};
using SpritePtr = std::unique_ptr<Sprite, SpriteFree>;

struct FoundRun {
    int32_t row, x, count;
    bool operator==(const FoundRun &) const = default;
};

// The opaque runs of a bitmap, found by looking at its pixels.
std::vector<FoundRun> runs_of(const Bitmap *bitmap) {
    std::vector<FoundRun> runs;
    for (int32_t r = 0; r < bitmap->height; ++r) {
        const uint8_t *row = bitmap->pixels + size_t(r) * size_t(bitmap->width);
        for (int32_t x = 0; x < bitmap->width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            int32_t start = x;
            while (x < bitmap->width && row[x])
                ++x;
            runs.push_back({r, start, x - start});
        }
    }
    return runs;
}

// Rows with runs of every length class (1-3, 4-7, 8-15, 16-32, 33-64, more),
// an empty row, and runs reaching the right edge.
uint8_t classes_pattern(int32_t x, int32_t y) {
    switch (y % 5) {
    case 0: return (x >= 2 && x < 7) || (x >= 10 && x < 50) ? uint8_t(1 + (x * 7 + y) % 200) : 0;
    case 1: return x < 70 || x == 72 ? uint8_t(3 + x % 100) : 0;
    case 2: return 0;
    case 3: return (x >= 60 && x < 72) || x >= 75 ? uint8_t(200 + x % 50) : 0;
    default: return x % 3 ? uint8_t(9 + x) : 0;
    }
}

TEST(SpriteRuns, ListEveryRunByClassInRowOrderWithItsPixels) {
    BitmapPtr bitmap = make_bitmap_from(100, 23, classes_pattern);
    SpritePtr sprite(sprite_create(bitmap.get(), 0, 0));
    const SpriteRunIndex *index = sprite_run_index(sprite.get());
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->height, 23);
    std::vector<FoundRun> want[RUN_CLASSES];
    for (const FoundRun &run : runs_of(bitmap.get()))
        want[sprite_run_class(run.count)].push_back(run);
    for (int32_t k = 0; k < RUN_CLASSES; ++k) {
        SCOPED_TRACE(k);
        ASSERT_FALSE(want[k].empty()); // the pattern has runs of every class
        ASSERT_EQ(index->count[k], want[k].size());
        const uint8_t *base = reinterpret_cast<const uint8_t *>(sprite.get());
        for (size_t i = 0; i < want[k].size(); ++i) {
            const SpriteRun &run = index->runs[k][i];
            EXPECT_EQ((FoundRun{run.row, run.x, run.count}), want[k][i]) << "run " << i;
            const uint8_t *pixels = bitmap->pixels + size_t(run.row) * 100 + run.x;
            EXPECT_EQ(std::memcmp(base + run.offset, pixels, run.count), 0) << "run " << i;
        }
        // The runs of a band of rows, as a drawer cut at the top or bottom asks.
        for (auto [first_row, rows] :
             {std::pair{0, 23}, {0, 1}, {3, 7}, {22, 1}, {2, 0}, {5, 18}}) {
            RunSpan span = sprite_runs_in_rows(index, k, first_row, rows);
            std::vector<FoundRun> got, band;
            for (const SpriteRun *run = span.begin; run < span.end; ++run)
                got.push_back({run->row, run->x, run->count});
            for (const FoundRun &run : want[k])
                if (run.row >= first_row && run.row < first_row + rows) band.push_back(run);
            EXPECT_EQ(got, band) << "rows " << first_row << " + " << rows;
        }
    }
}

TEST(SpriteRuns, BlankSpritesHaveAnEmptyIndexAndEmptyOrTooLargeOnesNone) {
    // Rows of colour 0 only give an index without runs.
    BitmapPtr empty = make_bitmap_from(5, 5, [](int32_t, int32_t) { return uint8_t(0); });
    SpritePtr blank(sprite_create(empty.get(), 0, 0));
    const SpriteRunIndex *none = sprite_run_index(blank.get());
    ASSERT_NE(none, nullptr);
    for (int32_t k = 0; k < RUN_CLASSES; ++k)
        EXPECT_EQ(none->count[k], 0u);
    // A sprite of no rows at all has nothing to index.
    BitmapPtr nothing = make_bitmap({"..", ".."});
    bitmap_trim(nothing.get(), nullptr, nullptr, nullptr, nullptr);
    SpritePtr empty_sprite(sprite_create(nothing.get(), 3, 4));
    ASSERT_NE(empty_sprite, nullptr);
    EXPECT_EQ(sprite_run_index(empty_sprite.get()), nullptr);
    // A side past 65535 pixels does not fit the index: such sprites walk.
    BitmapPtr wide = make_bitmap_from(70000, 1, [](int32_t x, int32_t) { return uint8_t(x % 2); });
    SpritePtr long_row(sprite_create(wide.get(), 0, 0));
    ASSERT_NE(long_row, nullptr);
    EXPECT_EQ(sprite_run_index(long_row.get()), nullptr);
    // Nor does a picture of more runs than the index takes (here one more row
    // of 1025 single pixels than fit).
    int32_t rows = int32_t(MAX_INDEXED_RUNS / 1025 + 1);
    BitmapPtr noise =
        make_bitmap_from(2050, rows, [](int32_t x, int32_t) { return uint8_t(1 - x % 2); });
    SpritePtr dots(sprite_create(noise.get(), 0, 0));
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(sprite_run_index(dots.get()), nullptr);
    BitmapPtr fewer =
        make_bitmap_from(2050, rows - 1, [](int32_t x, int32_t) { return uint8_t(1 - x % 2); });
    SpritePtr fewer_dots(sprite_create(fewer.get(), 0, 0));
    EXPECT_NE(sprite_run_index(fewer_dots.get()), nullptr);
}

TEST(SpriteRuns, EachSpriteKeepsItsOwnIndexThroughOthersBeingMadeAndFreed) {
    std::vector<BitmapPtr> shapes;
    for (int32_t h = 1; h <= 7; ++h)
        shapes.push_back(make_bitmap_from(30 + h * 9, h, classes_pattern));
    std::vector<SpritePtr> sprites;
    for (int32_t i = 0; i < 3000; ++i)
        sprites.emplace_back(sprite_create(shapes[size_t(i % 7)].get(), 0, 0));
    auto check_all = [&] {
        for (size_t i = 0; i < sprites.size(); ++i) {
            if (!sprites[i]) continue;
            const SpriteRunIndex *index = sprite_run_index(sprites[i].get());
            ASSERT_NE(index, nullptr) << "sprite " << i;
            ASSERT_EQ(index->height, sprites[i]->height) << "sprite " << i;
            const uint8_t *base = reinterpret_cast<const uint8_t *>(sprites[i].get());
            const Bitmap *shape = shapes[i % 7].get();
            // Its own pixels, not another sprite's.
            const SpriteRun &run = index->runs[0][0];
            ASSERT_EQ(std::memcmp(base + run.offset,
                                  shape->pixels + size_t(run.row) * shape->width + run.x,
                                  run.count),
                      0)
                << "sprite " << i;
        }
    };
    check_all();
    // Free in a scattered order and make new ones in the holes.
    for (size_t i = 0; i < sprites.size(); i += 3)
        sprites[i].reset();
    for (size_t i = 1; i < sprites.size(); i += 7)
        sprites[i].reset();
    for (size_t i = 0; i < sprites.size(); i += 6)
        sprites[i].reset(sprite_create(shapes[i % 7].get(), 0, 0));
    check_all();
}

} // namespace
