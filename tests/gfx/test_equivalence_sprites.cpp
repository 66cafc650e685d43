// The fast sprite drawing and depth sort against plain references: the
// benchmark's frame of 500 sprites byte for byte against a per-pixel loop and
// SDL's colour-key blit, runs of every length on every drawing path, every
// fast path against the portable drawer on random sprites, and the sort
// against the selection sort written out step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "gfx/sprite_runs.h"
#ifndef SCRAPWICK_SDL2
#include "support/blit_peer.h"
#endif
#include "support/pixel_builder.h"
#include "support/workload_builder.h"

namespace {

// Lets SpritePtr release a sprite through sprite_free instead of delete. unique_ptr doesn't call
// its deleter on a null pointer, so an empty SpritePtr never reaches sprite_free.
struct SpriteFree {
    void operator()(Sprite *sprite) const { sprite_free(sprite); }
};
using SpritePtr = std::unique_ptr<Sprite, SpriteFree>;

// Every drawing path, the portable one among them, each held against the
// references below.
const SpritePath PATHS[] = {SPRITE_PATH_MASKED, SPRITE_PATH_MASKED_WALK, SPRITE_PATH_RUN_INDEX,
                            SPRITE_PATH_PORTABLE};

// The paths this processor can take; the others are left out.
std::vector<SpritePath> usable_paths() {
    // Keeps the order of PATHS. A path the processor can't take is skipped without a message, so a
    // pass on one machine says nothing about that path.
    std::vector<SpritePath> paths;
    for (SpritePath path : PATHS)
        if (sprite_path_usable(path)) paths.push_back(path);
    return paths;
}

// Returns void because ASSERT_TRUE needs a function that does. A failed assertion leaves only this
// helper: it is recorded, and the caller's loop carries on.
void use_path(SpritePath path) { ASSERT_TRUE(use_sprite_path(path)) << sprite_path_name(path); }

// The sprite queue and the selected path are global and outlive a test. Clearing the queue on both
// sides keeps entries from leaking between tests, and TearDown reselects the fastest path because
// the loops below end on whichever path they tried last.
struct EquivalenceTest : ::testing::Test {
    void SetUp() override { clear_sprite_queue(); }
    void TearDown() override {
        use_sprite_path(fastest_sprite_path());
        clear_sprite_queue();
    }
};

// Copies the pixels, so a frame kept as the reference survives when the same screen is drawn over.
// Relies on rows following each other with no padding.
std::vector<uint8_t> bytes_of(const Screen *screen) {
    return std::vector<uint8_t>(screen->pixels, screen->pixels + size_t(screen->width) * size_t(screen->height));
}

// Where two frames first differ, for a readable failure.
std::string first_difference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want, int32_t width) {
    // Only the common length is compared, and an index is turned back into a position with the row
    // width: at width 320, index 650 is x 10, y 2. Frames that agree that far but differ in length
    // give "sizes differ".
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i])
            return "x " + std::to_string(i % size_t(width)) + ", y " + std::to_string(i / size_t(width)) + ": " +
                   std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
    return got.size() == want.size() ? "none" : "sizes differ";
}

TEST_F(EquivalenceTest, TheBenchmarkFrameMatchesThePerPixelLoopForEveryMethod) {
    SpriteWorkload workload;
    build_sprite_workload(workload);
    // The workload is the one the figures are quoted for.
    EXPECT_NEAR(workload.transparent_share, 0.42, 0.03);
    EXPECT_NEAR(workload.clipped_share, 0.20, 0.01);
    ScreenPtr screen = make_screen(320, 240);
    queue_workload(workload, SPRITE_PLAIN);
    // Taken once, while the plain queue stands, and used for all three methods below, so the order
    // must depend on the depths and not on the method.
    std::vector<int32_t> order = workload_draw_order();
    for (int32_t method : {SPRITE_PLAIN, SPRITE_REMAP, SPRITE_BLEND}) {
        draw_workload_by_pixels(workload, order, method, screen.get());
        // The reference is drawn on the same screen the paths use next, so it has to be copied out
        // before they overwrite it.
        std::vector<uint8_t> want = bytes_of(screen.get());
        for (SpritePath path : usable_paths()) {
            use_path(path);
            // The screen still holds the previous frame. Without the background put back,
            // SPRITE_BLEND would mix with that frame, and a path that missed pixels could pass on
            // what the last one left there.
            std::memcpy(screen->pixels, workload.background->pixels, want.size());
            queue_workload(workload, method);
            draw_sprite_queue(screen.get());
            std::vector<uint8_t> got = bytes_of(screen.get());
            EXPECT_TRUE(got == want) << "method " << method << ", " << sprite_path_name(path)
                                     << ": first difference at " << first_difference(got, want, 320);
        }
    }
}

TEST_F(EquivalenceTest, TheBenchmarkFrameMatchesSdlColourKeyBlits) {
#ifdef SCRAPWICK_SDL2
    // The rest of the body is compiled out with the skip, since blit_peer.h is included only when
    // SCRAPWICK_SDL2 is not defined.
    GTEST_SKIP() << "the colour-key blit peer is SDL 1.2's, which an SDL 2 build does not link";
#else
    SpriteWorkload workload;
    build_sprite_workload(workload, 500, 24, 3);
    ScreenPtr screen = make_screen(320, 240);
    // Only the plain method has a counterpart here: a colour-key blit leaves out one source value
    // and copies the others, with no table to remap or blend them.
    queue_workload(workload, SPRITE_PLAIN);
    std::vector<int32_t> order = workload_draw_order();
    BlitPeer peer = system_blit_peer();
    BlitScene scene;
    ASSERT_TRUE(make_blit_scene(peer, workload, screen.get(), &scene));
    draw_workload_by_blits(workload, order, scene, screen.get());
    std::vector<uint8_t> want = bytes_of(screen.get());
    for (SpritePath path : usable_paths()) {
        use_path(path);
        std::memcpy(screen->pixels, workload.background->pixels, want.size());
        queue_workload(workload, SPRITE_PLAIN);
        draw_sprite_queue(screen.get());
        std::vector<uint8_t> got = bytes_of(screen.get());
        EXPECT_TRUE(got == want) << sprite_path_name(path) << ": first difference at "
                                 << first_difference(got, want, 320);
    }
#endif
}

// Rows holding one run each of every length from 1 to 100, starting at
// every column from 0 to 7, with a second run after a one-pixel gap on
// every third row: the copies of each length class, and a run's neighbour
// close enough for any copy past a run's end to show.
BitmapPtr run_lengths_bitmap() {
    // Wide enough for every row: the run of 100 starts at column 4 and ends at 103, and the second
    // run after the run of 99 ends at column 110.
    const int32_t width = 120;
    std::vector<std::string> rows;
    for (int32_t length = 1; length <= 100; ++length) {
        std::string row(size_t(width), '.');
        // The start follows from the length, so neighbouring lengths begin at different
        // alignments. Length 3 fills columns 3 to 5, leaves column 6 empty and puts its second run
        // in columns 7 to 14.
        int32_t start = length % 8;
        // Values go from 1 to 35 and repeat. None is 0, which would split the run, and neighbours
        // differ, so a copy shifted by a few columns shows.
        for (int32_t k = 0; k < length; ++k) row[size_t(start + k)] = char_from_pixel(uint8_t(1 + (k % 35)));
        if (length % 3 == 0 && start + length + 1 < width)
            for (int32_t k = start + length + 1; k < std::min(width, start + length + 9); ++k) row[size_t(k)] = '#';
        rows.push_back(row);
    }
    return make_bitmap(rows);
}

TEST_F(EquivalenceTest, RunsOfEveryLengthCopyExactlyOnEveryPathWhereverTheyAreCut) {
    BitmapPtr bitmap = run_lengths_bitmap();
    SpritePtr sprite(sprite_create(bitmap.get(), 0, 0));
    RemapTable remap;
    // Source pixel 255 maps to 0 and must still be written: transparency is decided by the source
    // pixel, before the table is applied.
    for (int i = 0; i < 256; ++i) remap.map[i] = uint8_t(255 - i);
    std::unique_ptr<BlendTable> blend(new BlendTable);
    // The source pixel is the high byte of the index and the screen pixel the low byte. Swapping
    // them shows: source 2 over 100 gives 246, source 100 over 2 gives 110.
    for (int i = 0; i < 65536; ++i) blend->map[i] = uint8_t((i >> 8) ^ (i * 5));
    // Each place cuts the runs at other points. At x0 = -61 bitmap columns 0 to 60 are off the
    // screen, so the run of 100 starting at column 4 keeps its last 43 pixels; at x0 = 150 only
    // columns 0 to 49 remain.
    struct Place {
        const char *what;
        int32_t x0, y0;
    } places[] = {
        {"inside", 7, 3},     {"at the left edge", 0, 0},      {"cut at the left", -13, 5},
        {"cut deep left", -61, 0}, {"cut at the right", 150, 20}, {"cut at the right by one", 81, 2},
        {"cut at both sides and the top", -5, -40}, {"cut at the bottom", 3, 150},
        {"cut at the top", 7, -37},
    };
    for (const Place &place : places) {
        for (int32_t method : {SPRITE_PLAIN, SPRITE_REMAP, SPRITE_BLEND}) {
            // A 200-wide screen: runs cut at the right stop inside a row.
            ScreenPtr want = make_screen(200, 200);
            // The background runs from 100 to 128, apart from the 1 to 35 of the long runs, and 29
            // doesn't divide 200, so the pattern shifts from row to row. The paths' screens below
            // must start with the same pattern.
            for (int32_t i = 0; i < 200 * 200; ++i) want->pixels[i] = uint8_t(100 + i % 29);
            for (int32_t r = 0; r < bitmap->height; ++r)
                for (int32_t c = 0; c < bitmap->width; ++c) {
                    uint8_t p = bitmap->pixels[r * bitmap->width + c];
                    int32_t x = place.x0 + c, y = place.y0 + r;
                    // Source pixel 0 is transparent for all three methods, so it is skipped before
                    // any table is looked up.
                    if (!p || x < 0 || y < 0 || x >= 200 || y >= 200) continue;
                    uint8_t &out = want->pixels[y * 200 + x];
                    // For a blend, `out` is read as the background before it is overwritten, so
                    // each screen pixel may be visited only once per sprite.
                    out = method == SPRITE_PLAIN ? p : method == SPRITE_REMAP ? remap.map[p] : blend->map[p * 256 + out];
                }
            for (SpritePath path : usable_paths()) {
                use_path(path);
                ScreenPtr got = make_screen(200, 200);
                for (int32_t i = 0; i < 200 * 200; ++i) got->pixels[i] = uint8_t(100 + i % 29);
                if (method == SPRITE_PLAIN)
                    draw_sprite(place.x0, place.y0, sprite.get(), got.get());
                else if (method == SPRITE_REMAP)
                    draw_sprite_remap(place.x0, place.y0, sprite.get(), got.get(), &remap);
                else
                    draw_sprite_blend(place.x0, place.y0, sprite.get(), got.get(), blend.get());
                // Whole screens are compared, not just the sprite's area, so a write before, after
                // or beside the sprite fails too.
                std::vector<uint8_t> g = bytes_of(got.get()), w = bytes_of(want.get());
                EXPECT_TRUE(g == w) << place.what << ", method " << method << ", " << sprite_path_name(path)
                                    << ": first difference at " << first_difference(g, w, 200);
            }
        }
    }
}

// A linear congruential generator modulo 2^32. The low eight bits are dropped because they repeat
// after short periods. The result lies in 0 to bound - 1, so bound must not be 0. With a fixed
// seed the sprites depend on the sequence of calls, and an added call changes all later ones.
struct Lcg {
    uint32_t state;
    uint32_t next(uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

// Rows of runs and gaps whose lengths fall in every length class of the run
// index, more often near the classes' ends.
BitmapPtr random_bitmap(Lcg &rng, int32_t width, int32_t height) {
    BitmapPtr bitmap = make_bitmap_from(width, height, [](int32_t, int32_t) { return uint8_t(0); });
    static const int32_t CLASS_ENDS[][2] = {{1, 3}, {4, 7}, {8, 15}, {16, 32}, {33, 64}, {65, 200}};
    for (int32_t r = 0; r < height; ++r) {
        uint8_t *row = bitmap->pixels + size_t(r) * size_t(width);
        // Starts after a gap of 0 to 5 pixels, so some rows begin with a run. The body moves x
        // past each run and gap, which is why the loop has no step.
        for (int32_t x = int32_t(rng.next(6)); x < width;) {
            const int32_t *ends = CLASS_ENDS[rng.next(6)];
            uint32_t pick = rng.next(4);
            // A quarter of the picks take the shortest length, a quarter the longest, and the rest
            // any length between them, both included. For {8, 15} that is 8, 15, or 8 plus 0 to 7.
            int32_t length = pick == 0   ? ends[0]
                             : pick == 1 ? ends[1]
                                         : ends[0] + int32_t(rng.next(uint32_t(ends[1] - ends[0] + 1)));
            // Values are 1 to 255, never 0, so a run keeps its chosen length unless the row ends
            // first.
            for (int32_t k = 0; k < length && x < width; ++k, ++x) row[x] = uint8_t(1 + rng.next(255));
            // The gap is 1 to 9 pixels. With a gap of 0 two runs could join into one of another
            // length class.
            x += 1 + int32_t(rng.next(9));
        }
    }
    return bitmap;
}

struct Tables {
    RemapTable remap;
    std::unique_ptr<BlendTable> blend{new BlendTable};
    Tables() {
        // 167 is odd, so the 256 results are all different and a wrong source pixel can't map to
        // the right colour.
        for (int i = 0; i < 256; ++i) remap.map[i] = uint8_t(i * 167 + 13);
        for (int i = 0; i < 65536; ++i) blend->map[i] = uint8_t((i >> 8) * 3 + (i & 255) * 5 + (i >> 11));
    }
};

// Any method other than plain and remap is drawn as a blend.
void draw_with(int32_t method, int32_t x, int32_t y, const Sprite *sprite, Screen *screen, const Tables &tables) {
    if (method == SPRITE_PLAIN)
        draw_sprite(x, y, sprite, screen);
    else if (method == SPRITE_REMAP)
        draw_sprite_remap(x, y, sprite, screen, &tables.remap);
    else
        draw_sprite_blend(x, y, sprite, screen, tables.blend.get());
}

// The screen after drawing the sprite at each place in turn on `path`.
std::vector<uint8_t> drawn_on(SpritePath path, int32_t method, const Sprite *sprite,
                              const std::vector<std::pair<int32_t, int32_t>> &places, int32_t width,
                              int32_t height, const Tables &tables) {
    // The path stays selected after the return. Each call selects its own, so calls can come in
    // any order, and TearDown restores the default.
    use_sprite_path(path);
    ScreenPtr screen = make_screen(width, height);
    for (int32_t i = 0; i < width * height; ++i) screen->pixels[i] = uint8_t(100 + i % 31);
    // Later sprites land on earlier ones, so blends also read pixels drawn before them, and the
    // order of places affects the result.
    for (auto [x, y] : places) draw_with(method, x, y, sprite, screen.get(), tables);
    return bytes_of(screen.get());
}

TEST_F(EquivalenceTest, EveryFastPathDrawsRandomSpritesAsThePortableDrawerDoes) {
    Lcg rng{2024};
    Tables tables;
    const int32_t width = 152, height = 80; // screen widths are whole words
    for (int32_t shape = 0; shape < 60; ++shape) {
        // Every third shape may be up to 190 wide, wider than the screen, so it can be cut on both
        // sides at once; the others stop at 70.
        int32_t w = 1 + int32_t(rng.next(shape % 3 ? 70 : 190)), h = 1 + int32_t(rng.next(40));
        BitmapPtr bitmap = random_bitmap(rng, w, h);
        SpritePtr sprite(sprite_create(bitmap.get(), int32_t(rng.next(uint32_t(w))), int32_t(rng.next(uint32_t(h)))));
        // Hot-spot positions inside, across every edge and corner, and off the screen.
        std::vector<std::pair<int32_t, int32_t>> places;
        // Adding the centre makes the random range apply to the sprite's left and top edges. For w
        // = 50 the left edge falls between -60 and 211 on the 152-wide screen, wholly off it at
        // either extreme.
        for (int32_t i = 0; i < 16; ++i)
            places.push_back({int32_t(rng.next(uint32_t(width + 2 * w + 20))) - w - 10 + sprite->centre_x,
                              int32_t(rng.next(uint32_t(height + 2 * h + 20))) - h - 10 + sprite->centre_y});
        for (int32_t method : {SPRITE_PLAIN, SPRITE_REMAP, SPRITE_BLEND}) {
            std::vector<uint8_t> want = drawn_on(SPRITE_PATH_PORTABLE, method, sprite.get(), places, width, height, tables);
            for (SpritePath path : usable_paths()) {
                std::vector<uint8_t> got = drawn_on(path, method, sprite.get(), places, width, height, tables);
                // Stops at the first mismatch, since the remaining shapes would mostly repeat it.
                ASSERT_TRUE(got == want) << "shape " << shape << " (" << w << "x" << h << "), method " << method
                                         << ", " << sprite_path_name(path) << ": first difference at "
                                         << first_difference(got, want, width);
            }
        }
    }
}

TEST_F(EquivalenceTest, SpritesWithoutARunIndexDrawAlikeOnEveryPath) {
    Tables tables;
    // Wider than the index takes: runs of 1 to 80 pixels over 66000 columns.
    BitmapPtr bitmap = make_bitmap_from(66000, 3, [](int32_t x, int32_t y) {
        // Each 90-column block holds one run, a pixel longer than the block before and back to 1
        // after 80. In row 0 the first block has one pixel and the second two. Phases 80 to 89
        // stay empty, so runs never touch, and each row shifts the blocks by 7.
        int32_t phase = (x + 7 * y) % 90;
        return uint8_t(phase < 80 && phase < 1 + (x / 90 + y) % 80 ? 1 + (x * 13 + y) % 250 : 0);
    });
    SpritePtr sprite(sprite_create(bitmap.get(), 0, 0));
    // A precondition: if an index were built for this width, the loops below would no longer
    // exercise sprites without one.
    ASSERT_EQ(sprite_run_index(sprite.get()), nullptr);
    // On a screen wider still, so it is drawn whole as well as cut.
    const int32_t width = 66100, height = 5;
    // The hot spot is (0, 0), so these are top left corners. The first place shows the sprite
    // whole, the second cuts 30 columns at the left, the third 100 at the right and the top row,
    // and the last 61 at the left and the bottom row.
    std::vector<std::pair<int32_t, int32_t>> places = {{40, 1}, {-30, 0}, {200, -1}, {-61, 3}};
    for (int32_t method : {SPRITE_PLAIN, SPRITE_REMAP, SPRITE_BLEND}) {
        std::vector<uint8_t> want = drawn_on(SPRITE_PATH_PORTABLE, method, sprite.get(), places, width, height, tables);
        for (SpritePath path : usable_paths()) {
            std::vector<uint8_t> got = drawn_on(path, method, sprite.get(), places, width, height, tables);
            EXPECT_TRUE(got == want) << "method " << method << ", " << sprite_path_name(path)
                                     << ": first difference at " << first_difference(got, want, width);
        }
    }
    // The portable drawer reads nothing but the encoding: a block filled by
    // sprite_encode alone (no index in front of it) draws the same there.
    std::vector<uint32_t> block((sprite_size(bitmap.get()) + 3) / 4);
    // The vector owns this memory, so the pointer must not go into a SpritePtr or to sprite_free.
    // Using 32-bit words gives the block word alignment, with its size rounded up to whole words.
    Sprite *encoded = reinterpret_cast<Sprite *>(block.data());
    sprite_encode(0, 0, bitmap.get(), encoded);
    for (int32_t method : {SPRITE_PLAIN, SPRITE_REMAP, SPRITE_BLEND})
        EXPECT_TRUE(drawn_on(SPRITE_PATH_PORTABLE, method, encoded, places, width, height, tables) ==
                    drawn_on(SPRITE_PATH_PORTABLE, method, sprite.get(), places, width, height, tables))
            << "method " << method;
}

// The depth sort exactly as it is defined: every pass scans the remaining
// entries for the first strictly smaller and strictly larger depth than its
// starting candidates.
std::vector<uint32_t> selection_sort_order(const std::vector<uint32_t> &depths) {
    std::vector<uint32_t> index(depths.size());
    for (size_t i = 0; i < index.size(); ++i) index[i] = uint32_t(i);
    if (depths.size() < 2) return index;
    int32_t lo = 0, hi = int32_t(depths.size()) - 1;
    while (lo < hi) {
        // The candidates start at the opposite ends and move only on a strict difference, which
        // fixes the order of equal depths. Depths 5, 1, 5 come out as entries 1, 2, 0: the two
        // fives change places, so the sort is not stable.
        int32_t min_pos = hi, max_pos = lo;
        uint32_t min_z = depths[index[size_t(hi)]], max_z = depths[index[size_t(lo)]];
        for (int32_t i = lo; i <= hi; ++i) {
            uint32_t z = depths[index[size_t(i)]];
            if (z < min_z) {
                min_z = z;
                min_pos = i;
            }
            if (z > max_z) {
                max_z = z;
                max_pos = i;
            }
        }
        // All remaining depths are equal and stay as they are. Going on would swap the two ends,
        // turning equal entries 0, 1 into 1, 0.
        if (min_z == max_z) break;
        std::swap(index[size_t(lo)], index[size_t(min_pos)]);
        // The first swap moved the entry at lo to min_pos. If that was the maximum, it has to be
        // followed there, or the second swap would send the smallest depth to the far end.
        if (max_pos == lo) max_pos = min_pos;
        std::swap(index[size_t(hi)], index[size_t(max_pos)]);
        ++lo;
        --hi;
    }
    return index;
}

TEST_F(EquivalenceTest, TheSortGivesTheSelectionSortsOrderOfEqualDepths) {
    uint32_t state = 12345;
    // The state carries on through all patterns and rounds, so each round of a noisy pattern gets
    // new depths. Patterns that ignore the noise repeat the same ones.
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    struct Pattern {
        const char *what;
        size_t count;
        uint32_t (*depth)(size_t i, uint32_t noise);
    } patterns[] = {
        {"entity depths with many repeats", 500, [](size_t, uint32_t n) { return 160 + n % 73; }},
        {"three depths", 500, [](size_t, uint32_t n) { return n % 3 * 100; }},
        {"two depths", 37, [](size_t, uint32_t n) { return n & 1 ? 0xFFFFFFFFu : 0u; }},
        {"all equal", 500, [](size_t, uint32_t) { return 7u; }},
        {"all different", 500, [](size_t i, uint32_t) { return uint32_t(i * 2654435761u); }},
        {"ascending", 300, [](size_t i, uint32_t) { return uint32_t(i / 3); }},
        {"descending", 300, [](size_t i, uint32_t) { return uint32_t(1000 - i / 2); }},
        {"one depth far above and below", 200,
         [](size_t i, uint32_t) { return i == 7 ? 0xFFFFFFFFu : i == 150 ? 0u : 50u + uint32_t(i % 2); }},
        {"layers of a level and text", 500,
         [](size_t, uint32_t n) {
             // The 160 to 232 of the other branch includes the layer 200, so ties also arise
             // between the two groups. 0xFFFFFFFF must sort last, which needs an unsigned
             // comparison.
             static const uint32_t LAYERS[] = {155, 156, 157, 158, 159, 282, 0xFFFFFFFFu, 10000, 100, 200};
             return n % 3 ? LAYERS[n % 10] : 160 + n % 73;
         }},
        {"two entries", 2, [](size_t i, uint32_t) { return uint32_t(1 - i); }},
        {"three entries, equal ends", 3, [](size_t i, uint32_t) { return i == 1 ? 1u : 5u; }},
    };
    BitmapPtr bitmap = make_bitmap({"1"});
    // All entries share this one sprite. Nothing is drawn, so only x and the depth matter.
    SpritePtr sprite(sprite_create(bitmap.get(), 0, 0));
    for (const Pattern &pattern : patterns) {
        for (int round = 0; round < 3; ++round) {
            std::vector<uint32_t> depths;
            for (size_t i = 0; i < pattern.count; ++i) depths.push_back(pattern.depth(i, next()));
            clear_sprite_queue();
            // The x position names the entry.
            for (size_t i = 0; i < depths.size(); ++i)
                queue_sprite(int32_t(i), 0, depths[i], sprite.get(), SPRITE_PLAIN, nullptr);
            sort_sprite_queue();
            std::vector<uint32_t> got;
            // Reading x back in queue order gives the permutation the sort made, in the form
            // selection_sort_order returns. A dropped entry would show as a shorter list.
            for (uint32_t i = 0; i < sprite_queue_count(); ++i) got.push_back(uint32_t(sprite_queue_entry(i)->x));
            EXPECT_EQ(got, selection_sort_order(depths)) << pattern.what << ", round " << round;
        }
    }
}

} // namespace
