// Full screen: the -fullscreen start and Alt+Enter while running.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/video.h"

namespace {

struct FullscreenTest : ::testing::Test {
    ControlState states[2];
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        settings_defaults();
        input_init();
        std::memset(states, 0, sizeof states);
        std::memset(control_states, 0, sizeof control_states);
        bind_controls_from_settings();
        std::memcpy(states, control_states, sizeof states);
    }
    void TearDown() override {
        set_fullscreen(false);
        input_release();
        SDL_Quit();
    }
    static void key(SDLKey sym, bool down, SDLMod mod) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
};

TEST_F(FullscreenTest, AltEnterSwitchesAndIsNoStartPress) {
    set_fullscreen(false);
    ASSERT_TRUE(set_video_mode(320, 240));
    key(SDLK_LALT, true, KMOD_LALT);
    key(SDLK_RETURN, true, KMOD_LALT);
    poll_input(states, 2);
    EXPECT_TRUE(fullscreen()) << "Alt+Enter went full screen";
    EXPECT_EQ(display_width(), 320) << "the same mode, full screen";
    EXPECT_FALSE(states[0].held & CONTROL_START) << "the Return of Alt+Enter is no Start";
    EXPECT_TRUE(states[0].held & CONTROL_JUMP) << "Alt itself is still the Jump key";
    key(SDLK_RETURN, false, KMOD_LALT);
    key(SDLK_RETURN, true, KMOD_LALT);
    poll_input(states, 2);
    EXPECT_FALSE(fullscreen()) << "and back to the window";
    key(SDLK_RETURN, false, KMOD_LALT);
    key(SDLK_LALT, false, KMOD_NONE);
    // Return alone is Start as ever.
    key(SDLK_RETURN, true, KMOD_NONE);
    poll_input(states, 2);
    EXPECT_TRUE(states[0].pressed & CONTROL_START);
    EXPECT_FALSE(fullscreen());
}

TEST_F(FullscreenTest, AStartInFullScreenAsksEveryModeForIt) {
    set_fullscreen(true);
    ASSERT_TRUE(set_video_mode(320, 240));
    EXPECT_TRUE(fullscreen());
    SDL_Surface *surface = SDL_GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->flags & SDL_FULLSCREEN);
    EXPECT_TRUE(toggle_fullscreen());
    EXPECT_FALSE(fullscreen());
    ASSERT_NE(SDL_GetVideoSurface(), nullptr);
    EXPECT_FALSE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN);
}

TEST(FullscreenNoDisplay, ToggleWithoutAModeDoesNothing) {
    set_fullscreen(false);
    EXPECT_FALSE(toggle_fullscreen());
    EXPECT_FALSE(fullscreen());
}

} // namespace
