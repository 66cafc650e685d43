// Backgrounds as the display shows them: a level's data/pal.act reaches the
// palette the video layer presents, through the display settings, and the
// display surface is blanked before a background is read.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "gfx/background.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "gfx/sprite_queue.h"
#include "platform/video.h"
#include "resource/pak.h"
#include "support/gif_builder.h"
#include "support/test_support.h"

namespace {

struct ShownBackground : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(sdl_start()) << SDL_GetError(); }
    static void TearDownTestSuite() { sdl_stop(); }

    ScratchDir dir;
    void SetUp() override {
        std::snprintf(pack_path, sizeof pack_path, "%s", "no-such.pak");
        settings_defaults();
        set_frame_pacing(false);
        clear_sprite_queue();
        main_screen = screen_alloc(320, 240);
        mkdir("data", 0755);
        mkdir("data/bgs", 0755);
        // The image's own colours for every entry; pal.act has others.
        write_file("data/bgs/level.gif",
                   make_simple_gif(320, 240, gif_test_pixels(320, 240, 256, 4), 256));
    }
    void TearDown() override {
        release_background();
        clear_sprite_queue();
        screen_free(main_screen);
        main_screen = nullptr;
        settings_defaults();
        set_frame_pacing(true);
        EXPECT_EQ(pak_handles_in_use(), 0);
    }

    // The 256 colours installed on the display surface, as rgb bytes.
    static std::vector<uint8_t> surface_palette() {
        Palette shown{};
        if (!shown_palette(&shown)) return {};
        return std::vector<uint8_t>(shown.rgb, shown.rgb + 768);
    }
    static int32_t shown(int x, int y) { return shown_pixel(x, y); }
    // Every pixel of the display surface in colour `c`.
    static void fill_display(uint8_t c) {
        Screen *full = screen_alloc(display_width(), display_height());
        ASSERT_NE(full, nullptr);
        std::memset(full->pixels, c, size_t(full->width) * size_t(full->height));
        ASSERT_TRUE(present_screen(full));
        screen_free(full);
    }
};

// 384 bytes: entry i is (3 + i, 250 - i, 7), colours the image does not use.
std::string pal_act() {
    std::string bytes;
    for (int i = 0; i < 128; ++i) {
        bytes.push_back(static_cast<char>(3 + i));
        bytes.push_back(static_cast<char>(250 - i));
        bytes.push_back(static_cast<char>(7));
    }
    return bytes;
}

std::vector<uint8_t> palette_bytes(const Palette &p) {
    return std::vector<uint8_t>(p.rgb, p.rgb + 768);
}

TEST_F(ShownBackground, TheLevelPaletteFromPalActIsWhatTheDisplayShows) {
    ASSERT_TRUE(set_video_mode(320, 240));
    write_file("data/pal.act", pal_act());
    // The game palette the display is made from: the image's colours with
    // entries 0-127 from pal.act, colour 0 black.
    std::vector<uint8_t> game = gif_test_colours(256);
    std::string act = pal_act();
    std::memcpy(game.data(), act.data(), act.size());
    game[0] = game[1] = game[2] = 0;
    Palette game_colours{};
    std::memcpy(game_colours.rgb, game.data(), 768);

    struct Case {
        int32_t gamma, brightness;
    } cases[] = {{0, 0}, {60, 0}, {-90, 25}, {0, -40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << " brightness " << c.brightness);
        settings.gamma = c.gamma;
        settings.brightness = c.brightness;
        load_background("data/bgs/level", true);
        ASSERT_EQ(palette_bytes(game_palette), game);
        Palette expected{};
        palette_adjust(&game_colours, c.gamma, c.gamma, c.gamma, c.brightness, c.brightness,
                       c.brightness, &expected);
        EXPECT_EQ(palette_bytes(*display_palette()), palette_bytes(expected));
        EXPECT_EQ(surface_palette(), palette_bytes(expected));
    }
}

TEST_F(ShownBackground, TheDisplayIsBlankedBeforeTheBackgroundIsRead) {
    // A display larger than the 320x240 frame: what lies outside the frame
    // shows only what the blanking left.
    ASSERT_TRUE(set_video_mode(400, 300));
    // Distinct colours on the display, so that colour 9 reads back as 9 and
    // not as the first entry of the same colour (a new display is all black).
    Palette distinct{};
    for (int i = 0; i < 256; ++i) {
        distinct.rgb[i * 3] = static_cast<uint8_t>(i);
        distinct.rgb[i * 3 + 1] = static_cast<uint8_t>(255 - i);
        distinct.rgb[i * 3 + 2] = static_cast<uint8_t>(i * 7);
    }
    set_palette(&distinct);
    write_file("data/pal.act", pal_act());
    struct Case {
        const char *path;
        bool tables;
        bool loads;
    } cases[] = {
        {"data/bgs/level", true, true},
        {"data/bgs/level", false, true},
        {"data/bgs/missing", false, false}, // blanked even though the load then fails
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        fill_display(9);
        ASSERT_EQ(shown(399, 299), 9);
        if (c.loads) {
            load_background(c.path, c.tables);
            ASSERT_NE(background_screen, nullptr);
        } else {
            EXPECT_THROW(load_background(c.path, c.tables), ProgramExit);
        }
        int left = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if ((x >= 320 || y >= 240) && shown(x, y) != 0) ++left;
        EXPECT_EQ(left, 0);
        if (!c.loads) {
            EXPECT_EQ(shown(0, 0), 0);
            EXPECT_EQ(shown(319, 239), 0);
        }
    }
}

} // namespace
