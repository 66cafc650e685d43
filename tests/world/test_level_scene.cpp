// The level scene drawn into main_screen and onto the sprite queue:
// background tiles per direction and rock, water, panels by layer and depth,
// holes, front panels, the shake offset with the rock bob, neon cycling,
// shake decay, and images that could divide by zero.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "content/level.h"
#include "content/panels.h"
#include "core/clock.h"
#include "core/globals.h"
#include "gfx/background.h"
#include "gfx/colour_tables.h"
#include "gfx/effects.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "support/level_fixture.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_scene.h"
#include "world/level_view.h"

namespace {

// Loads a level, draws one frame of its scene for a chosen scroll and tick, and checks the result
// in two places. Background and water are read back as pixels of main_screen, which starts filled
// with 0xEE so that an untouched pixel can be told from a drawn one. Panels, front panels and
// holes are read as sprite queue entries, found by their depth. Tests set the level fields and
// globals first and then call draw(), which runs the step and the drawing together. The hole and
// shadow sprite ids are globals that outlive a test, so TearDown puts them back.
struct Scene : ::testing::Test {
    LevelFixture run;
    Level *level = nullptr;
    int32_t saved_hole = sprite_hole, saved_shadow = shadow_sprites[1];
    void TearDown() override {
        sprite_hole = saved_hole;
        shadow_sprites[1] = saved_shadow;
    }
    // A sprite of the store (holes and shadows are drawn from there).
    static int32_t stored_sprite(int32_t width, int32_t height, uint8_t colour) {
        Bitmap *bitmap = bitmap_alloc(width, height);
        // A failed allocation gives -1, the same id HolesUseTheHoleSprite uses for having no hole
        // sprite.
        if (!bitmap) return -1;
        std::memset(bitmap->pixels, colour, size_t(width) * size_t(height));
        int32_t id = sprite_store_add(bitmap, 0, 0);
        bitmap_free(bitmap);
        return id;
    }
    void SetUp() override {
        run.world.load();
        level = &run.world.level();
        // Eight positions run through panels 0, 1, 2, 3 twice, so a position and its panel differ
        // from position 4 on.
        level->numorder = 8;
        for (int i = 0; i < 8; ++i)
            level->order[i] = i % 4;
        std::memset(main_screen->pixels, 0xEE, size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
    }
    // The queue is emptied first, so a test finds the entries of this frame alone. main_screen is
    // not refilled here: a test that draws several times and looks for untouched pixels has to
    // write 0xEE again itself.
    void draw(float s, uint32_t t = 0) {
        scroll_position = s;
        tick_count = t;
        clear_sprite_queue();
        step_level_scene();
        draw_level_scene();
    }
    // Panels 0..3 of `width`, each with a normal layer of its own colour.
    std::vector<Sprite *> four_panels(int32_t width) {
        std::vector<Sprite *> normals;
        for (int i = 0; i < 4; ++i) {
            normals.push_back(solid_sprite(width, 20, uint8_t(10 + i)));
            put_panel(i, normals.back(), nullptr, nullptr);
        }
        // The layout's period is set apart from the sprites' own width, so a test may change it
        // afterwards without making new panels.
        panel_width = width;
        return normals;
    }
    // The index found is also the panel number, because four_panels pushes the sprites in panel
    // order. A sprite from elsewhere gives -1.
    static int panel_of(const SpriteQueueEntry &entry, const std::vector<Sprite *> &sprites) {
        for (size_t i = 0; i < sprites.size(); ++i)
            if (entry.sprite == sprites[i]) return int(i);
        return -1;
    }
};

// The start is half the scroll, wrapped to the tile: 1500 gives 750, and 750 % 512 = 238. Rock
// adds a column every 6 ticks, so scroll 100 at tick 600 gives 50 + 100 = 150, but only on
// horizontal levels. 101.5 halved is 50.75, which would be cut to 50 without the added half. Going
// up runs the picture the other way: 81 gives 40, and the top row is 100 - 40 = 60.
TEST_F(Scene, BackgroundTilesFollowHalfTheScroll) {
    struct Case {
        const char *name;
        int32_t direction, rock;
        float s, v;
        uint32_t t;
        int32_t width, height;
        int32_t first_column; // shown at screen x 0 (horizontal) or first row at y 0 (vertical)
    } cases[] = {
        {"right", DIRECTION_RIGHT, 0, 100.0f, 0, 0, 512, 64, 50},
        {"right rocking at 600", DIRECTION_RIGHT, 1, 100.0f, 0, 600, 512, 64, 150},
        {"left", DIRECTION_LEFT, 0, 1500.0f, 0, 0, 512, 64, 750 % 512},
        {"a half is added first", DIRECTION_RIGHT, 0, 101.5f, 0, 0, 512, 64, 51},
        {"down", DIRECTION_DOWN, 0, 0, 81.0f, 0, 320, 100, 40},
        {"down rock ignored", DIRECTION_DOWN, 1, 0, 81.0f, 600, 320, 100, 40},
        {"up", DIRECTION_UP, 0, 0, 81.0f, 0, 320, 100, 100 - 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        level->direction = c.direction;
        level->rock = c.rock;
        vertical_scroll = c.v;
        install_marked_background(c.width, c.height);
        draw(c.s, c.t);
        if (c.direction == DIRECTION_RIGHT || c.direction == DIRECTION_LEFT) {
            EXPECT_EQ(shown_column(0), c.first_column);
            EXPECT_EQ(shown_column(100), (c.first_column + 100) % c.width);
            // The next tile follows seamlessly and the last one reaches the edge.
            int32_t seam = c.width - c.first_column;
            // Only the left case gets here: its tile ends at 512 - 238 = 274, on screen. For the
            // other horizontal cases the seam lies past column 319, for example 512 - 50 = 462.
            if (seam < SCREEN_WIDTH) {
                EXPECT_EQ(shown_column(seam), 0);
            }
            EXPECT_EQ(shown_column(319), (c.first_column + 319) % c.width);
        } else {
            EXPECT_EQ(shown_row(0), c.first_column);
            EXPECT_EQ(shown_row(30), (c.first_column + 30) % c.height);
            // The picture of 100 rows has to repeat to fill the screen: from row 40, screen row
            // 239 shows (40 + 239) % 100 = 79.
            EXPECT_EQ(shown_row(239), (c.first_column + 239) % c.height);
        }
    }
}

TEST_F(Scene, NegativeScrollIsSetToZero) {
    install_marked_background(512, 64);
    draw(-30.0f);
    // The global itself is corrected, not just a value used for drawing, so whatever reads the
    // scroll after the scene sees 0 as well.
    EXPECT_FLOAT_EQ(scroll_position, 0.0f);
    EXPECT_EQ(shown_column(0), 0);
}

TEST_F(Scene, WaterFillsTheBandUnderTheBackgroundByWaveOrPerspective) {
    Bitmap *texture = bitmap_alloc(32, 8);
    ASSERT_NE(texture, nullptr);
    // 29 does not divide the width of 32, so each row starts 3 values further on than the one
    // above, and a wrong row or column shows up. The values stay within 100..128, clear of the
    // 0xEE marker.
    for (int i = 0; i < 32 * 8; ++i)
        texture->pixels[i] = uint8_t(100 + i % 29);
    water_texture = texture; // the level release frees it
    make_wave_table(3.0f);
    // With 100 background rows the water gets rows 100 to 159, the 60 rows passed to the expected
    // drawing below.
    install_marked_background(320, 100);
    Screen *expected = screen_alloc(SCREEN_WIDTH, SCREEN_HEIGHT);
    ASSERT_NE(expected, nullptr);
    struct Case {
        int32_t rock;
        float s;
        uint32_t t;
    } cases[] = {{0, 0.0f, 0}, {0, 77.0f, 413}, {1, 77.0f, 413}, {1, 0.0f, 6000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rock " << c.rock << " S " << c.s << " T " << c.t);
        level->rock = c.rock;
        std::memset(main_screen->pixels, 0xEE, size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
        // Both screens start from the same fill, so comparing whole rows also catches a pixel that
        // only one of them drew.
        std::memset(expected->pixels, 0xEE, size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
        if (c.rock) {
            // Each term is cut to a whole number before the sum: scroll 77 at tick 413 gives 38 +
            // 68 = 106, where adding first would give 107.
            int32_t offset = (int32_t(c.s * 0.5f) + int32_t(c.t / 6)) * 256;
            draw_perspective(expected, 0, 100, 320, 60, offset, 10, texture);
        } else {
            draw_wave(expected, 0, 100, 320, 60, int32_t(c.s * 0.5f), 0, texture, int32_t(c.t), 5);
        }
        draw(c.s, c.t);
        for (int32_t y = 100; y < 160; ++y)
            ASSERT_EQ(std::memcmp(main_screen->pixels + y * 320, expected->pixels + y * 320, 320),
                      0)
                << "row " << y;
        // Nothing below row 159.
        for (int32_t y = 160; y < 240; ++y)
            ASSERT_EQ(main_screen->pixels[y * 320 + 5], 0xEE);
    }
    screen_free(expected);
}

TEST_F(Scene, BackgroundOf160RowsOrMoreLeavesNoWater) {
    Bitmap *texture = bitmap_alloc(16, 4);
    ASSERT_NE(texture, nullptr);
    std::memset(texture->pixels, 200, 16 * 4);
    water_texture = texture;
    // The water band ends at row 160. A background of exactly 160 rows leaves it no rows, and one
    // of 200 would make its height negative.
    for (int32_t height : {160, 200}) {
        install_marked_background(320, height);
        std::memset(main_screen->pixels, 0xEE, size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
        draw(0.0f);
        for (int32_t y = height; y < 240; ++y)
            ASSERT_EQ(main_screen->pixels[y * 320 + 40], 0xEE);
        // The texture is one flat colour, 200, so a single such pixel within the background's rows
        // would mean that water was drawn over it.
        for (int32_t y = 0; y < height && y < 240; ++y)
            ASSERT_NE(main_screen->pixels[y * 320 + 40], 200);
    }
}

TEST_F(Scene, PanelsAreLaidOutByThePanelWidthFromTheScroll) {
    std::vector<Sprite *> normals = four_panels(256);
    draw(300.0f);
    std::vector<SpriteQueueEntry> queued = queued_at_depth(DEPTH_PANEL);
    ASSERT_EQ(queued.size(), 2u); // position 3 would start at 468
    // Position 1 starts at 256 - 300 = -44 and position 2 at 512 - 300 = 212. Position 0 ended at
    // 256, left of the screen, and is not queued.
    EXPECT_EQ(queued[0].x, -44);
    EXPECT_EQ(panel_of(queued[0], normals), 1);
    EXPECT_EQ(queued[1].x, 212);
    EXPECT_EQ(panel_of(queued[1], normals), 2);
    for (const SpriteQueueEntry &e : queued) {
        EXPECT_EQ(e.y, -4); // no shake: the offset's resting value
        EXPECT_EQ(e.method, SPRITE_PLAIN);
    }
}

TEST_F(Scene, PanelsStopAtTheLayoutsEndAndAtTheScreensEdge) {
    std::vector<Sprite *> normals = four_panels(100);
    // x is position * 100 - scroll. At 650 the first visible position is 6, at 600 - 650 = -50,
    // and the row ends after position 7 even though there is room for more: the layout does not
    // start over.
    struct Case {
        float s;
        int32_t numorder;
        std::vector<int32_t> xs;
    } cases[] = {
        {0.0f, 8, {0, 100, 200, 300}}, // x = 320 would still be drawn, 400 not
        {20.0f, 8, {-20, 80, 180, 280}},
        {0.0f, 2, {0, 100}},    // the layout ends first
        {650.0f, 8, {-50, 50}}, // positions 6 and 7 are the last
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s);
        level->numorder = c.numorder;
        draw(c.s);
        std::vector<int32_t> xs;
        for (const SpriteQueueEntry &e : queued_at_depth(DEPTH_PANEL))
            xs.push_back(e.x);
        EXPECT_EQ(xs, c.xs);
    }
    // Exactly 320 is still on screen.
    level->numorder = 8;
    // Position 4 falls at 4 * 80 = 320, one past the last column, and is still queued, so the
    // limit is inclusive. Position 5, at 400, is not.
    panel_width = 80;
    draw(0.0f);
    EXPECT_EQ(queued_at_depth(DEPTH_PANEL).back().x, 320);
}

TEST_F(Scene, VerticalLevelsLayPanelsFromTheStart) {
    std::vector<Sprite *> normals = four_panels(256);
    level->direction = DIRECTION_UP;
    // The horizontal scroll of 300 has no effect here: position 0 stays at x 0, where a level
    // going right would start with panel 1 at -44.
    draw(300.0f);
    std::vector<SpriteQueueEntry> queued = queued_at_depth(DEPTH_PANEL);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].x, 0);
    EXPECT_EQ(panel_of(queued[0], normals), 0);
    EXPECT_EQ(queued[1].x, 256);
}

TEST_F(Scene, EachPanelLayerHasItsDepthAndMethod) {
    Sprite *neon = solid_sprite(64, 10, 130);
    Sprite *glow = solid_sprite(64, 10, 40);
    put_panel(0, nullptr, neon, glow); // no normal layer
    panel_width = 64;
    level->numorder = 1;
    level->order[0] = 0;
    draw(0.0f);
    EXPECT_TRUE(queued_at_depth(DEPTH_PANEL).empty());
    std::vector<SpriteQueueEntry> screen_layer = queued_at_depth(DEPTH_PANEL_SCREEN);
    std::vector<SpriteQueueEntry> neon_layer = queued_at_depth(DEPTH_PANEL_NEON);
    ASSERT_EQ(screen_layer.size(), 1u);
    ASSERT_EQ(neon_layer.size(), 1u);
    EXPECT_EQ(screen_layer[0].sprite, glow);
    EXPECT_EQ(neon_layer[0].sprite, neon);
    EXPECT_EQ(neon_layer[0].method, SPRITE_REMAP);
    EXPECT_EQ(neon_layer[0].table, static_cast<const void *>(neon_table));
    // The screen layer blends when the level has its table, else draws plain.
    if (screen_table) {
        EXPECT_EQ(screen_layer[0].method, SPRITE_BLEND);
        EXPECT_EQ(screen_layer[0].table, screen_table);
    } else {
        EXPECT_EQ(screen_layer[0].method, SPRITE_PLAIN);
    }
    // Drawn, the neon layer goes through the cycled table.
    neon_table[130] = 131;
    draw_sprite_queue(main_screen);
    EXPECT_EQ(main_screen->pixels[5 * 320 + 5], 131);
}

// The offset is shake - 4 - bob. The bob comes from a cycle of 32 steps of 25 ticks: tick 1100 is
// step 44, and 44 % 32 = 12 gives the same 9 as tick 300. With shake 2 at tick 125 it is 2 - 4 - 6
// = -8.
TEST_F(Scene, ShakeOffsetAndTheRockBob) {
    std::vector<Sprite *> normals = four_panels(256);
    sprite_hole = stored_sprite(8, 4, 9);
    struct Case {
        int32_t rock, shake;
        uint32_t t;
        int32_t offset;
    } cases[] = {
        {0, 0, 0, -4},
        {0, 3, 0, -1},
        {0, 4, 0, 0},
        {1, 0, 0, -4 - 2},
        {1, 0, 24, -4 - 2},
        {1, 0, 25 * 3, -4 - 4},
        {1, 0, 25 * 12, -4 - 9},
        {1, 0, 25 * 26, -4 - 0},
        {1, 0, 25 * 31, -4 - 1},
        {1, 0, 800 + 25 * 12, -4 - 9}, // one cycle every 800 ticks
        {1, 2, 25 * 5, 2 - 4 - 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rock " << c.rock << " shake " << c.shake << " T " << c.t);
        level->rock = c.rock;
        level->holes[0] = 400;
        level->numholes = 1;
        shake_level = c.shake;
        // Without this the step could lower shake_level before the offset is worked out, and the
        // expected values would be one too low.
        shake_decay_tick = 0xFFFFFFFFu; // no decay in this test
        draw(300.0f, c.t);
        EXPECT_EQ(shake_offset, c.offset);
        EXPECT_EQ(queued_at_depth(DEPTH_PANEL)[0].y, c.offset);
        std::vector<SpriteQueueEntry> holes = queued_at_depth(DEPTH_HOLE);
        ASSERT_EQ(holes.size(), 1u);
        EXPECT_EQ(holes[0].y, c.offset + 199);
        EXPECT_EQ(holes[0].x, 100);
    }
}

TEST_F(Scene, HolesUseTheHoleSprite) {
    sprite_hole = -1; // none loaded: nothing queued, nothing read
    level->numholes = 2;
    level->holes[0] = 50;
    level->holes[1] = 1000;
    draw(0.0f);
    EXPECT_TRUE(queued_at_depth(DEPTH_HOLE).empty());
    // The id is read afresh at each draw, so a sprite stored between two frames is used from the
    // next one on.
    sprite_hole = stored_sprite(8, 4, 9);
    draw(10.0f);
    std::vector<SpriteQueueEntry> holes = queued_at_depth(DEPTH_HOLE);
    ASSERT_EQ(holes.size(), 2u); // every hole is queued; the queue clips
    EXPECT_EQ(holes[0].x, 40);
    EXPECT_EQ(holes[1].x, 990);
    EXPECT_EQ(holes[0].sprite, sprite_table[sprite_hole]);
    EXPECT_EQ(holes[0].method, SPRITE_PLAIN);
}

TEST_F(Scene, EntityWithItsShadowAndMirrorImageAmongTheLayers) {
    // The entity's frame sprite is in the store; any stored sprite serves as the shadow.
    run.world.add(bare_model("Thug", "enemy")).load();
    // With the scroll at 100 the body lands at x 150 - 100 = 50, and at y 200 - 4 = 196 through
    // the resting offset.
    Entity *e = run.world.spawn("Thug", 150.0f, 200.0f);
    ASSERT_NE(e, nullptr);
    e->model->shadow = 1;
    shadow_sprites[1] = e->sprite;
    level->mirror = 1;
    four_panels(256);
    draw(100.0f); // sets the offset that the entities use on the next frame
    clear_sprite_queue();
    queue_entities();
    // The two calls are written out because draw() would empty the queue and lose the entities
    // just queued.
    step_level_scene();
    draw_level_scene();
    std::vector<SpriteQueueEntry> body = queued_at_depth(200);
    std::vector<SpriteQueueEntry> shadow = queued_at_depth(157);
    std::vector<SpriteQueueEntry> mirror = queued_at_depth(100);
    ASSERT_EQ(body.size(), 1u);
    ASSERT_EQ(shadow.size(), 1u);
    ASSERT_EQ(mirror.size(), 1u);
    EXPECT_EQ(body[0].x, 50);
    EXPECT_EQ(body[0].y, 196);
    EXPECT_EQ(shadow[0].y, 196);
    EXPECT_EQ(mirror[0].y, 106);
    // The mirror image lies under the panels, the shadow over them, the body over all.
    sort_sprite_queue();
    std::vector<uint32_t> depths;
    for (uint32_t i = 0; i < sprite_queue_count(); ++i)
        depths.push_back(sprite_queue_entry(i)->z);
    // At scroll 100 two panels are on screen, at -100 and 156, hence DEPTH_PANEL twice.
    std::vector<uint32_t> expected = {100u, DEPTH_PANEL, DEPTH_PANEL, 157u, 200u};
    EXPECT_EQ(depths, expected);
}

// Each drop moves the timer on: due at 0, then 8, then 16. Ticks 5 and 7 come too early and change
// nothing. At tick 60 the level is already 0 and stays there.
TEST_F(Scene, ShakeDropsOneStepAtMostEveryEightTicks) {
    shake_level = 4;
    shake_decay_tick = 0;
    struct Step {
        uint32_t t;
        int32_t level_after;
    } steps[] = {{0, 3}, {5, 3}, {7, 3}, {8, 2}, {9, 2}, {15, 2}, {16, 1}, {30, 0}, {60, 0}};
    for (const Step &s : steps) {
        draw(0.0f, s.t);
        EXPECT_EQ(shake_level, s.level_after) << "T " << s.t;
    }
    // A fresh raise decays from where the last decay left the timer.
    raise_shake(2);
    draw(0.0f, 61);
    EXPECT_EQ(shake_level, 1);
}

// Entry 128 + i becomes 128 + (i + phase) % 8, so phase 6 starts with 134, 135, 128. The table is
// written with the current phase, and only then does the phase go on by 2, wrapping at 8.
TEST_F(Scene, NeonEntriesAdvanceTwoStepsEvery66Ticks) {
    four_panels(64);
    struct Case {
        int32_t phase;
        std::vector<int> entries;
    } cases[] = {
        {0, {128, 129, 130, 131, 132, 133, 134, 135}},
        {2, {130, 131, 132, 133, 134, 135, 128, 129}},
        {6, {134, 135, 128, 129, 130, 131, 132, 133}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phase);
        neon_phase = c.phase;
        next_neon_tick = 0;
        draw(0.0f, 1000);
        std::vector<int> entries(neon_table + 128, neon_table + 136);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(neon_phase, (c.phase + 2) % 8);
        EXPECT_EQ(next_neon_tick, 1066u);
        EXPECT_EQ(neon_table[127], 127); // only 128..135 ever change
        EXPECT_EQ(neon_table[136], 136);
    }
    // Not before its tick.
    neon_phase = 0;
    draw(0.0f, 1065);
    EXPECT_EQ(neon_table[128], 134);
    draw(0.0f, 1066);
    EXPECT_EQ(neon_table[128], 128);
}

// Scroll 250 becomes 350, so the first visible place is number 3, at 300 - 350 = -50. Front panels
// repeat without end: place 5 shows panel 0 again, and scroll 1000 becomes 1400, place 14, which
// is panel 14 % 5 = 4. On vertical levels the scroll is ignored.
TEST_F(Scene, FrontPanelsPassAtOneAndFourTenthsTheScroll) {
    std::vector<Sprite *> fronts;
    for (int i = 0; i < 5; ++i) {
        fronts.push_back(solid_sprite(100, 30, uint8_t(50 + i)));
        put_front_panel(fronts.back());
    }
    struct Case {
        int32_t direction;
        float s;
        std::vector<std::pair<int32_t, int>> expected; // x and panel
    } cases[] = {
        {DIRECTION_RIGHT, 250.0f, {{-50, 3}, {50, 4}, {150, 0}, {250, 1}}},
        {DIRECTION_RIGHT, 0.0f, {{0, 0}, {100, 1}, {200, 2}, {300, 3}}},
        {DIRECTION_LEFT, 1000.0f, {{0, 4}, {100, 0}, {200, 1}, {300, 2}}},
        {DIRECTION_DOWN, 250.0f, {{0, 0}, {100, 1}, {200, 2}, {300, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s);
        level->direction = c.direction;
        draw(c.s);
        std::vector<std::pair<int32_t, int>> got;
        for (const SpriteQueueEntry &e : queued_at_depth(DEPTH_FRONT_PANEL)) {
            int index = -1;
            for (size_t i = 0; i < fronts.size(); ++i)
                if (fronts[i] == e.sprite) index = int(i);
            got.push_back({e.x, index});
            EXPECT_EQ(e.y, -4);
        }
        EXPECT_EQ(got, c.expected);
    }
    // With two front panels the same place starts with panel 3 mod 2.
    front_panel_table.count = 2;
    level->direction = DIRECTION_RIGHT;
    draw(250.0f);
    EXPECT_EQ(queued_at_depth(DEPTH_FRONT_PANEL)[0].sprite, fronts[1]);
    // The table still holds five sprites; only the count was lowered for the check above.
    front_panel_table.count = 5;
}

TEST_F(Scene, ImagesWithNothingToStepByAreSkipped) {
    // A background screen, front panel and panel period of width 0 can only
    // come from a record made by hand; the drawing must not divide by them.
    Screen empty_background{0, 0, nullptr};
    Screen *saved = background_screen;
    background_screen = &empty_background;
    four_panels(64);
    // This has to follow four_panels, which sets the period to 64.
    panel_width = 0;
    Sprite *flat = solid_sprite(4, 4, 3);
    // The sprite is made with a real size and only then given width 0, so its pixels exist and the
    // width alone is wrong.
    flat->width = 0;
    put_front_panel(flat);
    level->numholes = 0;
    // Horizontal levels step through the background by its width and vertical ones by its height,
    // so both kinds of direction are drawn.
    for (int32_t direction : {DIRECTION_RIGHT, DIRECTION_DOWN, DIRECTION_UP}) {
        level->direction = direction;
        draw(123.0f, 50);
    }
    EXPECT_TRUE(queued_at_depth(DEPTH_PANEL).empty());
    EXPECT_TRUE(queued_at_depth(DEPTH_FRONT_PANEL).empty());
    EXPECT_EQ(main_screen->pixels[0], 0xEE);
    // background_screen points at a local of this test, so it has to be put back before the
    // function returns.
    background_screen = saved;
}

TEST_F(Scene, OrderEntriesOutsideThePanelTableAreSkipped) {
    std::vector<Sprite *> normals = four_panels(100);
    level->order[0] = 7; // only four panels exist
    level->order[1] = -1;
    level->order[2] = 2;
    level->numorder = 3;
    draw(0.0f);
    std::vector<SpriteQueueEntry> queued = queued_at_depth(DEPTH_PANEL);
    ASSERT_EQ(queued.size(), 1u);
    // A skipped entry still takes up its place: position 2 stays at 2 * 100 = 200 and does not
    // move up to 0.
    EXPECT_EQ(queued[0].x, 200);
    EXPECT_EQ(panel_of(queued[0], normals), 2);
}

TEST_F(Scene, NothingWithoutALevel) {
    // The fixture's level pointer must not be used from here on.
    release_level();
    install_marked_background(320, 64);
    clear_sprite_queue();
    step_level_scene();
    draw_level_scene();
    EXPECT_EQ(sprite_queue_count(), 0u);
    // Row 10 lies within the 64 rows of the installed background, so the marker would be gone if
    // the background had been drawn.
    EXPECT_EQ(main_screen->pixels[10 * 320 + 3], 0xEE);
}

} // namespace
