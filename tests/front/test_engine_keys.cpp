// The engine's own keys in the frame update: the Screenshot control saves
// the presented frame, F9 switches the box view.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "core/fatal.h"
#include "core/globals.h"
#include "front/frame.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/sdl_keys.h"
#include "platform/video.h"
#include "support/png_reader.h"
#include "support/test_support.h"
#include "world/debug_boxes.h"

namespace {

// The tests set hook_held before a frame_update, and hook_previous remembers what the last hook
// call saw. Both outlive a test, so SetUp zeroes them.
uint32_t hook_held = 0;
uint32_t hook_previous = 0;
// Pressed gets just the bits that are down now and were up at the previous call. A control held
// over two calls is therefore held in both but pressed in the first alone, and needs a call with
// it up before it can be pressed again.
void hold_controls(ControlState *states, int) {
    states[0].pressed = hook_held & ~hook_previous;
    states[0].held = hook_held;
    hook_previous = hook_held;
}

struct EngineKeysTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        input_init();
        std::memset(control_states, 0, sizeof control_states);
        main_screen = screen_alloc(SCREEN_WIDTH, SCREEN_HEIGHT);
        // 251 does not divide the row width of 320, so each row starts 69 values further on than
        // the one above (modulo 251), and a shifted or misplaced row shows up in the comparison.
        for (int32_t i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
            main_screen->pixels[i] = static_cast<uint8_t>(i % 251);
        Palette palette{};
        // Entry n becomes the grey (n, n, n): bytes 6 to 8 are all 2, and the last three are 255.
        for (int i = 0; i < 768; ++i)
            palette.rgb[i] = static_cast<uint8_t>(i / 3);
        set_palette(&palette);
        use_scripted_clock(0);
        debug_text[0] = '\0';
        box_view_shown = false;
        hook_held = 0;
        hook_previous = 0;
        set_poll_hook(hold_controls);
    }
    // The hook, the clock and main_screen are global, so they are put back here for the next test;
    // main_screen is nulled so that no pointer to the freed screen remains.
    void TearDown() override {
        set_poll_hook(nullptr);
        use_real_clock();
        screen_free(main_screen);
        main_screen = nullptr;
        input_release();
        SDL_Quit();
    }
};

TEST_F(EngineKeysTest, TheScreenshotControlSavesThePresentedFrameAndSaysWhere) {
    // Copied before the update, so the expected pixels do not depend on what the update does to
    // main_screen.
    std::vector<uint8_t> shown(main_screen->pixels, main_screen->pixels + 320 * 240);
    hook_held = CONTROL_SCREENSHOT;
    frame_update(FRAME_SCREEN);
    EXPECT_STREQ(debug_text, "Screenshot saved as shot0000.png");
    PngImage image;
    ASSERT_TRUE(read_indexed_png(dir.file("shot0000.png"), &image));
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 240);
    EXPECT_EQ(image.pixels, shown);
    EXPECT_EQ(image.palette,
              std::vector<uint8_t>(display_palette()->rgb, display_palette()->rgb + 768));

    // Held on: no new shot until it is pressed again.
    frame_update(FRAME_SCREEN);
    // This update with the control up clears hook_previous; without it the next one would count as
    // still held.
    hook_held = 0;
    frame_update(FRAME_SCREEN);
    hook_held = CONTROL_SCREENSHOT;
    frame_update(FRAME_SCREEN);
    EXPECT_STREQ(debug_text, "Screenshot saved as shot0001.png");
    PngImage second;
    EXPECT_TRUE(read_indexed_png(dir.file("shot0001.png"), &second));
    EXPECT_FALSE(read_indexed_png(dir.file("shot0002.png"), &second));
}

// At -res the display stretches the frame on its way in; the shot is that
// stretch, as the player saw it.
TEST_F(EngineKeysTest, AtResTheScreenshotIsTheStretchedFrame) {
    output_screen = screen_alloc(640, 480);
    ASSERT_NE(output_screen, nullptr);
    std::vector<uint8_t> doubled(640 * 480);
    // Each source pixel fills a 2 by 2 block: x 5, y 3 reads index 1 * 320 + 2 = 322.
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
            doubled[y * 640 + x] = main_screen->pixels[(y / 2) * 320 + x / 2];
    hook_held = CONTROL_SCREENSHOT;
    frame_update(FRAME_SCREEN);
    // Released ahead of the checks, because a failing ASSERT leaves the test early and TearDown
    // does not free output_screen.
    screen_free(output_screen);
    output_screen = nullptr;
    EXPECT_STREQ(debug_text, "Screenshot saved as shot0000.png");
    PngImage image;
    ASSERT_TRUE(read_indexed_png(dir.file("shot0000.png"), &image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    EXPECT_EQ(image.pixels, doubled);
}

TEST_F(EngineKeysTest, F9SwitchesTheBoxViewOnEachPress) {
    // F9 goes through SDL's event queue, not the poll hook. A failing ASSERT in here returns from
    // the lambda only, and the test carries on.
    auto key = [](bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = SDLK_F9;
        ASSERT_EQ(SDL_PushEvent(&e), EVENT_PUSHED);
    };
    key(true);
    frame_update(FRAME_SCREEN);
    EXPECT_TRUE(box_view_shown);
    frame_update(FRAME_SCREEN); // still held
    EXPECT_TRUE(box_view_shown);
    key(false);
    frame_update(FRAME_SCREEN);
    key(true);
    frame_update(FRAME_SCREEN);
    EXPECT_FALSE(box_view_shown);
}

} // namespace
