// Backgrounds (game palette, data/pal.act, colour tables, "Loading...") and
// remap tables built from two images.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "gfx/background.h"
#include "gfx/colour_tables.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "gfx/sprite_queue.h"
#include "platform/video.h"
#include "resource/pak.h"
#include "support/gif_builder.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

// Loads small pictures written by each test and checks what load_background and make_remap leave
// behind. The results live in globals: background_screen, game_palette, the two blend tables,
// main_screen and the sprite queue. SetUp therefore resets settings, queue and pack path before
// each test, and TearDown releases what was loaded and checks that no pak handle stayed open. The
// remap tests derive from the same fixture and add a record of table slots, which they free before
// the shared teardown runs.
struct BackgroundTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        // The pack named here does not exist, so pictures are found as plain files on disk until a
        // test names a real pack.
        std::snprintf(pack_path, sizeof pack_path, "%s", "no-such.pak");
        settings_defaults();
        clear_sprite_queue();
        main_screen = screen_alloc(320, 240);
        mkdir("data", 0755);
        mkdir("data/bgs", 0755);
    }
    void TearDown() override {
        release_background();
        for (int n = 0; n < FONT_COUNT; ++n)
            font_free(n);
        // Queue entries point at glyph sprites, which the loop above has just freed, so none may
        // be left for the next test.
        clear_sprite_queue();
        screen_free(main_screen);
        main_screen = nullptr;
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
};

std::vector<uint8_t> palette_bytes(const Palette &p) {
    return std::vector<uint8_t>(p.rgb, p.rgb + 768);
}

// 384 bytes of pal.act: entry i is (200 - i, 3, 2i), colours the test
// palettes of the images do not have.
std::string pal_act() {
    std::string bytes;
    // At i = 127 the entry is (73, 3, 254), so every value still fits in one byte.
    for (int i = 0; i < 128; ++i) {
        bytes.push_back(static_cast<char>(200 - i));
        bytes.push_back(static_cast<char>(3));
        bytes.push_back(static_cast<char>(i * 2));
    }
    return bytes;
}

TEST_F(BackgroundTest, LevelBackgroundTakesEntries0To127FromPalAct) {
    std::vector<uint8_t> colours = gif_test_colours(256); // what make_simple_gif writes
    std::vector<uint8_t> pixels = gif_test_pixels(320, 240, 256, 9);
    write_file("data/bgs/level1.gif", make_simple_gif(320, 240, pixels, 256));
    // The file is 784 bytes long, more than a full 768-byte palette. A loader that read past entry
    // 127 would put 0x77 into the upper entries and fail the palette comparison below.
    std::string act =
        pal_act() + std::string(400, '\x77'); // bytes after the first 384 are not used
    write_file("data/pal.act", act);

    load_background("data/bgs/level1", true);
    ASSERT_NE(background_screen, nullptr);
    EXPECT_EQ(
        std::vector<uint8_t>(background_screen->pixels, background_screen->pixels + 320 * 240),
        pixels);

    std::vector<uint8_t> expected(colours);
    std::memcpy(expected.data(), act.data(), 384);
    // This has to follow the copy: entry 0 of pal.act is (200, 3, 0), so black is forced after the
    // replacement and not taken from the file.
    expected[0] = expected[1] = expected[2] = 0; // colour 0 is black
    EXPECT_EQ(palette_bytes(game_palette), expected);
    ASSERT_NE(multiply_table, nullptr);
    ASSERT_NE(screen_table, nullptr);
    // The tables are made from the final palette, pal.act included.
    BlendTable *multiply = make_multiply_table(&game_palette);
    BlendTable *screen = make_screen_table(&game_palette);
    EXPECT_EQ(std::memcmp(multiply_table->map, multiply->map, sizeof multiply->map), 0);
    EXPECT_EQ(std::memcmp(screen_table->map, screen->map, sizeof screen->map), 0);
    // These two tables were made only for the comparison and belong to the test, apart from the
    // global ones.
    free_blend_table(multiply);
    free_blend_table(screen);
}

TEST_F(BackgroundTest, TitleBackgroundKeepsTheImagePaletteAndBuildsNoTables) {
    std::vector<uint8_t> colours = gif_test_colours(256, 8);
    write_file("data/bgs/level.gif",
               make_simple_gif(320, 240, gif_test_pixels(320, 240, 256), 256));
    // The title needs its own colour table, which make_simple_gif does not take, so the fixture is
    // filled in by a lambda called on the spot.
    write_file(
        "data/bgs/title.gif", make_gif([&] {
            GifFixture f;
            f.width = 320;
            f.height = 240;
            f.global_colours = colours;
            f.blocks.push_back({0, 0, 320, 240, gif_test_pixels(320, 240, 256, 3), false, {}});
            return f;
        }()));
    // The file stays on disk for both loads, so it is the false flag, not a missing file, that
    // keeps the title's palette intact.
    write_file("data/pal.act", pal_act());
    load_background("data/bgs/level", true); // tables from an earlier level go with it
    // Without this check, the null tables at the end could just mean that none had ever been
    // built.
    ASSERT_NE(multiply_table, nullptr);

    load_background("data/bgs/title", false);
    std::vector<uint8_t> expected(colours);
    expected[0] = expected[1] = expected[2] = 0;
    EXPECT_EQ(palette_bytes(game_palette), expected);
    EXPECT_EQ(multiply_table, nullptr);
    EXPECT_EQ(screen_table, nullptr);
}

TEST_F(BackgroundTest, WithoutPalActTheImagePaletteStays) {
    std::vector<uint8_t> colours = gif_test_colours(256);
    write_file("data/bgs/select.gif",
               make_simple_gif(320, 240, gif_test_pixels(320, 240, 256), 256));
    load_background("data/bgs/select", true);
    std::vector<uint8_t> expected(colours);
    expected[0] = expected[1] = expected[2] = 0;
    EXPECT_EQ(palette_bytes(game_palette), expected);
    // The tables depend on the flag and not on pal.act: here they are built from the image's own
    // palette.
    EXPECT_NE(multiply_table, nullptr);
    EXPECT_NE(screen_table, nullptr);
}

TEST_F(BackgroundTest, NamedColoursComeFromTheImageBeforePalActReplacesIt) {
    // The image has pure red at 5 and white at 6; pal.act has neither.
    std::vector<uint8_t> colours = gif_test_colours(256);
    const uint8_t red[3] = {255, 0, 0}, white[3] = {255, 255, 255};
    // Entries are three bytes wide, so entry 5 starts at byte 15 and entry 6 at byte 18.
    std::memcpy(&colours[15], red, 3);
    std::memcpy(&colours[18], white, 3);
    GifFixture f;
    f.width = 8;
    f.height = 8;
    f.global_colours = colours;
    // All 64 pixels use index 1, so red and white must be found in the colour table even though no
    // pixel shows them.
    f.blocks.push_back({0, 0, 8, 8, std::vector<uint8_t>(64, 1), false, {}});
    write_file("data/bgs/level2.gif", make_gif(f));
    write_file("data/pal.act", pal_act());
    load_background("data/bgs/level2", true);
    EXPECT_EQ(colour_red, 5);
    EXPECT_EQ(colour_white, 6);
    EXPECT_EQ(colour_black, 0);
    // Entry 5 of pal.act is (195, 3, 10), so the red byte is 195 by now while colour_red still
    // holds the index found earlier.
    EXPECT_NE(game_palette.rgb[15], 255); // pal.act has replaced entry 5 since
}

TEST_F(BackgroundTest, DisplayPaletteFollowsTheSettings) {
    write_file("data/bgs/logo.gif", make_simple_gif(320, 240, gif_test_pixels(320, 240, 256), 256));
    settings.gamma = 0;
    settings.brightness = -255; // every colour black
    load_background("data/bgs/logo", false);
    EXPECT_EQ(palette_bytes(*display_palette()), std::vector<uint8_t>(768, 0));
    settings.brightness = 0;
    // The image is loaded again so that the display palette is rebuilt with the new brightness.
    // With gamma and brightness both 0 it equals the game palette exactly.
    load_background("data/bgs/logo", false);
    EXPECT_EQ(palette_bytes(*display_palette()), palette_bytes(game_palette));
}

TEST_F(BackgroundTest, LoadingTextIsQueuedAndDrawnOnTheMainScreen) {
    mkdir("data/sprites", 0755);
    write_file("data/sprites/font.gif", make_test_font_gif(8));
    ASSERT_EQ(font_load(0, "data/sprites/font"), 1);
    // Every pixel of this picture is 0, so it cannot be mistaken for text when lit pixels are
    // counted below.
    write_file("data/bgs/logo.gif",
               make_simple_gif(320, 240, std::vector<uint8_t>(320 * 240, 0), 256));
    // If this entry survived the load, the count below would be 11 and entry 0 would not be the
    // 'L'.
    queue_sprite(0, 0, 1, fonts[0].glyphs['x'], SPRITE_PLAIN, nullptr); // cleared first
    load_background("data/bgs/logo", false);
    // "Loading..." stays queued for the next frame.
    ASSERT_EQ(sprite_queue_count(), 10u);
    EXPECT_EQ(sprite_queue_entry(0)->x, 120);
    EXPECT_EQ(sprite_queue_entry(0)->y, 110);
    EXPECT_EQ(sprite_queue_entry(0)->sprite, fonts[0].glyphs['L']);
    // The glyphs are on main_screen, nowhere else.
    int lit = 0, outside = 0;
    // A non-zero pixel counts as lit from column 120 on in rows 110 to 117, and as outside
    // anywhere else.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (main_screen->pixels[y * 320 + x])
                (x >= 120 && y >= 110 && y < 118 ? lit : outside) += 1;
    EXPECT_GT(lit, 0);
    EXPECT_EQ(outside, 0);
}

TEST_F(BackgroundTest, AMissingBackgroundIsFatal) {
    try {
        load_background("data/bgs/none", false);
        // Reached only if load_background returns; the fatal error is expected to arrive as a
        // ProgramExit exception.
        FAIL() << "no fatal error";
    } catch (const ProgramExit &e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_STREQ(e.what(),
                     "Error loading file 'data/bgs/none' (no file of that name in the pack or on "
                     "disk)");
    }
    // TearDown then calls release_background with no background loaded, so that call has to cope
    // with null.
    EXPECT_EQ(background_screen, nullptr);
}

// ---------------------------------------------------------------------------
// Remap tables

struct RemapRecord {
    // A null slot is free. A new table goes into the first free one, and make_remap returns false
    // when all seven are taken.
    RemapTable *remaps[7];
};

struct RemapTest : BackgroundTest {
    RemapRecord model{};
    void TearDown() override {
        for (RemapTable *&t : model.remaps) {
            // Runs for empty slots too, so remap_free must accept null.
            remap_free(t);
            t = nullptr;
        }
        // The override replaces the base version, so without this call the globals would stay
        // allocated and the handle check would be skipped.
        BackgroundTest::TearDown();
    }
    void write_image(const char *name, int width, int height, const std::vector<uint8_t> &pixels) {
        write_file(name, make_simple_gif(width, height, pixels, 256));
    }
};

TEST_F(RemapTest, TableMapsEachBaseColourToTheRecolouredOne) {
    // 3x2 base, 2x3 recoloured: only the common 2x2 corner counts, rows top
    // to bottom, later positions over earlier ones.
    write_image("base.gif", 3, 2, {1, 2, 9, 1, 3, 9});
    write_image("red.gif", 2, 3, {10, 20, 11, 30, 99, 99});
    // With slot 0 taken, the new table must land in slot 1 and leave slot 2 empty.
    model.remaps[0] = new RemapTable{};
    ASSERT_TRUE(make_remap(&model, "base", "red"));
    EXPECT_EQ(model.remaps[2], nullptr);
    RemapTable *t = model.remaps[1];
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 256; ++i) {
        // The common corner pairs 1 with 10, 2 with 20, 1 with 11 and 3 with 30, so 11 replaces 10
        // for colour 1. Colour 9 lies outside the corner and, like all unpaired colours, maps to
        // itself.
        int expected = i == 1 ? 11 : i == 2 ? 20 : i == 3 ? 30 : i;
        ASSERT_EQ(t->map[i], expected) << "colour " << i;
    }
}

TEST_F(RemapTest, NoTableIsAddedWhenItCannotBeMade) {
    write_image("base.gif", 2, 2, {1, 2, 3, 4});
    write_image("red.gif", 2, 2, {5, 6, 7, 8});
    struct Case {
        const char *what, *base, *recoloured;
        int occupied; // slots already taken
    };
    const Case cases[] = {
        {"same name in another case", "data/Base", "DATA/base", 0},
        {"same file", "base", "base", 0},
        {"every slot taken", "base", "red", 7},
        {"base missing", "nothing", "red", 0},
        {"recoloured missing", "base", "nothing", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 7; ++i)
            model.remaps[i] = i < c.occupied ? new RemapTable{} : nullptr;
        RemapTable *before[7];
        // Comparing the saved pointers afterwards shows that a refused call neither added a table
        // nor replaced one.
        std::memcpy(before, model.remaps, sizeof before);
        EXPECT_FALSE(make_remap(&model, c.base, c.recoloured));
        EXPECT_EQ(std::memcmp(before, model.remaps, sizeof before), 0);
        // Emptying the slots here lets the next case set its own number of occupied ones without
        // leaking these.
        for (RemapTable *&t : model.remaps) {
            remap_free(t);
            t = nullptr;
        }
        // Checked inside the loop so that a handle left open by a failed load is reported under
        // the case that caused it.
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
}

// In a pack, names are found without regard to case: one image named in two
// ways is the same image, and no table is made from it with itself.
TEST_F(RemapTest, OneImageNamedInTwoCasesIsRefusedFromThePack) {
    write_pack("test.pak", {{"chars/base.gif", make_simple_gif(2, 1, {1, 2}, 256)},
                            {"chars/red.gif", make_simple_gif(2, 1, {5, 6}, 256)}});
    // The chars pictures exist only in this pack, so both names must be resolved there. SetUp puts
    // the path back for the next test.
    std::snprintf(pack_path, sizeof pack_path, "%s", "test.pak");
    EXPECT_FALSE(make_remap(&model, "chars/base", "CHARS/BASE"));
    EXPECT_EQ(model.remaps[0], nullptr);
    // The same pack with two images gives its table.
    ASSERT_TRUE(make_remap(&model, "chars/base", "CHARS/RED"));
    // Slot 0 is used because the refused call before it left the slot free.
    ASSERT_NE(model.remaps[0], nullptr);
    EXPECT_EQ(model.remaps[0]->map[1], 5);
    EXPECT_EQ(model.remaps[0]->map[2], 6);
    EXPECT_EQ(pak_handles_in_use(), 0);
}

} // namespace
