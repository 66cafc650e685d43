// Full screen: the -fullscreen start and Alt+Enter while running.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/sdl_keys.h"
#include "platform/video.h"

namespace {

#ifdef SCRAPWICK_SDL2
// The game's window, full screen at the desktop's own size (no mode change).
bool display_full_screen() {
    // Window ids are probed from 1 up and the first that exists is taken, since a window made anew
    // gets a higher id. The desktop flag is made of several bits, one shared with mode-changing
    // full screen, so the whole mask is compared.
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window *window = SDL_GetWindowFromID(id))
            return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                   SDL_WINDOW_FULLSCREEN_DESKTOP;
    ADD_FAILURE() << "no window";
    return false;
}
#else
bool display_full_screen() {
    SDL_Surface *surface = SDL_GetVideoSurface();
    if (!surface) ADD_FAILURE() << "no display surface";
    return surface && (surface->flags & SDL_FULLSCREEN);
}
#endif

struct FullscreenTest : ::testing::Test {
    ControlState states[2];
    // The bindings are written into the global control_states, so it is cleared before binding and
    // copied afterwards; the tests then poll their own states with the same keys.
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
        // The full-screen wish is kept outside the fixture and would otherwise carry over into the
        // next test.
        set_fullscreen(false);
        input_release();
        SDL_Quit();
    }
    // Only queues the event; nothing reacts until poll_input. The modifier travels in each event,
    // so a Return meant as Alt+Enter must carry KMOD_LALT itself.
    static void key(SdlKey sym, bool down, int mod) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = static_cast<SdlMod>(mod);
        ASSERT_EQ(SDL_PushEvent(&e), EVENT_PUSHED);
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
    // Both releases wait in the queue with the next Return press, and one poll takes them in
    // order, so Alt is up when Return arrives.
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
    EXPECT_TRUE(display_full_screen());
    // The result says that a switch took place, not the new state: true here, although full screen
    // is now off.
    EXPECT_TRUE(toggle_fullscreen());
    EXPECT_FALSE(fullscreen());
    EXPECT_FALSE(display_full_screen());
}

TEST(FullscreenNoDisplay, ToggleWithoutAModeDoesNothing) {
    set_fullscreen(false);
    EXPECT_FALSE(toggle_fullscreen());
    EXPECT_FALSE(fullscreen());
}

} // namespace
