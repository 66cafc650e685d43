// The title screen and the option screens, driven headless with scripted
// controls: the main menu's wrap-around and quitting, the attract intro,
// value limits, the frequency cycle, the settings kept or dropped on
// leaving, the controls setup's key capture, the difficulty locks.
#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "content/level_order.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "front/menus.h"
#include "gfx/palette.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/sdl_keys.h"
#include "platform/video.h"
#include "sound/music.h"
#include "support/front_fixture.h"
#include "support/gif_builder.h"
#include "support/model_builder.h"
#include "world/level_run.h"
#include "world/player_slot.h"

namespace {

// Queues the buttons for a whole visit to a screen, calls the screen, and checks the result once
// it returns. A tap takes two polls, one pressed and one released, which matters wherever a test
// counts frames or pending polls. Each queue must end with something that leaves the screen.
// on_frame sees a frame before that frame's button has taken effect.
class Menus : public ::testing::Test {
  protected:
    World world;
    FrontFiles files;
    FrameDriver driver{20};

    void SetUp() override {
        settings_defaults();
        any_pressed = 0;
        tick_count = 0;
    }
    bool shown(int x, int y, int font, const std::string &text) {
        return text_on(driver.last_frame.get(), x, y, font, text);
    }
    // Settings as the file holds them.
    Settings saved() {
        // The file is the raw bytes of the structure. Copying the smaller of the two sizes keeps a
        // short or long file from overrunning either side, while the size check still reports it.
        Settings s{};
        std::string bytes = read_file(SETTINGS_FILE);
        EXPECT_EQ(bytes.size(), sizeof s);
        std::memcpy(&s, bytes.data(), std::min(bytes.size(), sizeof s));
        return s;
    }
    // An intro scene whose one frame paints the corner with colour 9.
    void make_intro() {
        // 64 pixels of colour 9 fill the 8 by 8 picture, placed at 0 0, so the first pixel of the
        // screen tells whether the intro is showing.
        RawGif gif;
        gif.header(8, 8, 7).colours(256);
        gif.descriptor(0, 0, 8, 8).image_data(8, lzw_encode(std::vector<uint8_t>(64, 9), 8));
        gif.trailer();
        ContentFiles f;
        f.add("data/anims/intro.gif", gif.bytes);
        f.text("data/scenes/intro.txt", {"animation data/anims/intro.gif 0 0"});
        f.write_files(".");
    }
};

TEST_F(Menus, UpFromStartGameSelectsQuit) {
    bool quit_chosen = false;
    driver.on_frame = [&](int) {
        if (shown(120, 190, 1, "Quit") && shown(120, 160, 0, "Start game")) quit_chosen = true;
    };
    // Start opens the menu and Up wraps from the first item to the last. The idle frames let
    // "Quit" be drawn as selected, in font 1, before the confirm ends the screen.
    driver.tap(CONTROL_START).tap(CONTROL_UP).idle(2).tap(CONTROL_ATTACK);
    title_screen(); // returns: the program would end now
    EXPECT_TRUE(quit_chosen);
    EXPECT_LT(driver.frames, 20);
}

TEST_F(Menus, EscQuitsTheTitleScreenWithTheMenuOpenOrNot) {
    driver.idle(3).tap(CONTROL_ESC);
    title_screen();
    EXPECT_LT(driver.frames, 10);
    // The driver goes on counting from the first visit, so without this reset the limit below
    // would cover both.
    driver.frames = 0;
    bool menu_seen = false;
    driver.on_frame = [&](int) { menu_seen = menu_seen || shown(120, 160, 1, "Start game"); };
    driver.tap(CONTROL_JUMP).idle(3).tap(CONTROL_ESC);
    title_screen();
    EXPECT_TRUE(menu_seen);
    EXPECT_LT(driver.frames, 12);
}

TEST_F(Menus, TheClosedTitleBlinksPressStart) {
    std::vector<bool> blink;
    driver.on_frame = [&](int) { blink.push_back(shown(129, 160, 0, "PRESS START")); };
    driver.idle(60).tap(CONTROL_ESC);
    title_screen();
    // Four ticks a frame: 25 frames shown, 25 hidden.
    int changes = 0;
    // 60 idle frames pass the switches near frames 25 and 50, which makes two changes; the upper
    // limit leaves room for one more at the edge.
    for (size_t i = 1; i < blink.size(); ++i)
        changes += blink[i] != blink[i - 1];
    EXPECT_GE(changes, 2);
    EXPECT_LE(changes, 3);
}

TEST_F(Menus, TheIntroPlaysAtOnceThenAfterEveryFourThousandIdleTicks) {
    make_intro();
    int plays = 0;
    bool in_intro = false;
    driver.on_frame = [&](int) {
        bool now = driver.last_frame->pixels[0] == 9;
        // Counts the moment the intro appears, not each of its frames.
        if (now && !in_intro) ++plays;
        in_intro = now;
    };
    // About 2500 frames of 4 ticks: the intro at once, after 4000 ticks and
    // after 8000 more.
    driver.idle(2500).tap(CONTROL_ESC);
    title_screen();
    EXPECT_EQ(plays, 3);

    // With the menu open, every press puts the intro off again.
    plays = 0;
    in_intro = false;
    driver.idle(5).tap(CONTROL_START); // after the intro's own frames
    // Each round idles 200 frames, or 800 ticks. Twelve rounds pass 9600 ticks in total, far
    // beyond 4000, but no single gap between presses comes near it, so only the opening intro
    // plays.
    for (int i = 0; i < 12; ++i)
        driver.idle(200).tap(CONTROL_DOWN);
    driver.tap(CONTROL_ESC);
    title_screen();
    EXPECT_EQ(plays, 1);
}

TEST_F(Menus, BrightnessStopsAt256AndThePaletteChangesAtOnce) {
    // A flat grey of 100 leaves room to rise, so a brighter display palette shows up in any entry.
    std::memset(game_palette.rgb, 100, sizeof game_palette.rgb);
    settings.brightness = 250;
    uint32_t uploads = palette_uploads();
    std::vector<int> values;
    driver.on_frame = [&](int) { values.push_back(settings.brightness); };
    driver.tap(CONTROL_RIGHT);
    // 21 presses from 250 would reach 271; the value has to stop at 256.
    driver.taps(CONTROL_RIGHT, 20).tap(CONTROL_ESC);
    options_menu();
    EXPECT_EQ(settings.brightness, 256);
    EXPECT_GT(palette_uploads(), uploads);
    EXPECT_GT(display_palette()->rgb[30], 100) << "brighter on the display";
    // After the first Right, the next frame already shows 251.
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values[1], 251);
    EXPECT_EQ(saved().brightness, 256) << "leaving saves";

    settings.gamma = -250;
    // Ten presses from -250 would reach -260; the lower limit is -256.
    driver.tap(CONTROL_DOWN).taps(CONTROL_LEFT, 10).tap(CONTROL_ESC);
    options_menu();
    EXPECT_EQ(settings.gamma, -256);
}

TEST_F(Menus, WindowOffsetStopsAtMinusTwoAndTwenty) {
    for (int i = 0; i < 5; ++i)
        driver.tap(CONTROL_DOWN);
    driver.taps(CONTROL_LEFT, 5);
    bool low = false;
    driver.on_frame = [&](int) {
        if (shown(160, 170, 1, "-2   10-20 needed for some TV's")) low = true;
    };
    // The idle poll gives the lowest value a frame of its own before it rises. From -2 to 20 is 22
    // steps, so 30 presses run well into the upper limit.
    driver.idle(1).taps(CONTROL_RIGHT, 30).tap(CONTROL_ESC);
    options_menu();
    EXPECT_TRUE(low);
    EXPECT_EQ(settings.hud_offset, 20);

    // A value from a modded file is clamped by the next change.
    settings.hud_offset = 50;
    for (int i = 0; i < 5; ++i)
        driver.tap(CONTROL_DOWN);
    // 50 + 1 is cut to 20 in one step; the value does not have to be walked down.
    driver.tap(CONTROL_RIGHT).tap(CONTROL_ESC);
    options_menu();
    EXPECT_EQ(settings.hud_offset, 20);
}

TEST_F(Menus, BackLeavesWithLeftOrRightToo) {
    // Up wraps from the first item to "Back".
    driver.tap(CONTROL_UP).tap(CONTROL_LEFT);
    options_menu();
    EXPECT_LT(driver.frames, 6);
    // The valid mark read from the file shows that leaving this way saves as well.
    EXPECT_EQ(saved().valid, 1);
}

TEST_F(Menus, SoundOptionsLimitsAndSwitches) {
    // Both values start just below their limits so that a few presses go past them: 14 + 3 must
    // stop at 15 and 510 + 4 at 512.
    settings.device_volume = 14;
    settings.effects_volume = 510;
    driver.taps(CONTROL_RIGHT, 3);                   // device volume 15 at most
    driver.tap(CONTROL_DOWN).taps(CONTROL_RIGHT, 4); // effects 512 at most
    driver.tap(CONTROL_DOWN).tap(CONTROL_ATTACK);    // a confirm does not switch music
    driver.tap(CONTROL_RIGHT);                       // switches it off
    driver.tap(CONTROL_DOWN).taps(CONTROL_LEFT, 2);  // music volume 128 - 2
    driver.tap(CONTROL_DOWN).tap(CONTROL_START);     // titles: a confirm switches
    driver.tap(CONTROL_ESC);
    sound_options();
    EXPECT_EQ(settings.device_volume, 15);
    EXPECT_EQ(settings.effects_volume, 512);
    EXPECT_EQ(settings.music_enabled, 0);
    EXPECT_EQ(settings.music_volume, 126);
    EXPECT_EQ(settings.show_music_titles, 1);
    // Esc leaves this screen with the changes kept and written, unlike the sound card screen,
    // where it drops them.
    Settings file = saved();
    EXPECT_EQ(file.music_enabled, 0);
    EXPECT_EQ(file.effects_volume, 512);
}

TEST_F(Menus, TheFrequencyCyclesBothWays) {
    struct Case {
        uint32_t button;
        std::vector<int> rates;
    };
    const Case cases[] = {
        {CONTROL_LEFT, {44100, 22050, 11025, 44100}},
        {CONTROL_RIGHT, {11025, 22050, 44100, 11025}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button == CONTROL_LEFT ? "Left" : "Right");
        settings.sample_rate = c.rates[0];
        std::vector<int> seen;
        driver.on_frame = [&](int) {
            // Records a rate only when it changes, so the list is the start value followed by one
            // entry per tap, including the wrap at the end.
            if (seen.empty() || seen.back() != settings.sample_rate)
                seen.push_back(settings.sample_rate);
        };
        // The rate is changed in the settings on each tap; confirming "Apply" is what makes it
        // survive the Esc that follows.
        driver.taps(c.button, 3).tap(CONTROL_DOWN).tap(CONTROL_DOWN).tap(CONTROL_ATTACK); // Apply
        driver.tap(CONTROL_ESC);
        sound_card_options();
        EXPECT_EQ(seen, c.rates);
        EXPECT_EQ(settings.sample_rate, c.rates.back()) << "applied and saved";
        EXPECT_EQ(saved().sample_rate, c.rates.back());
    }
}

TEST_F(Menus, EscInTheSoundCardScreenKeepsTheOldFrequency) {
    settings.sample_rate = 22050;
    settings.sample_bits = 16;
    // Right raises the rate to 44100, Down and Left turn 16 bits into 8, and Esc must undo both.
    driver.tap(CONTROL_RIGHT).tap(CONTROL_DOWN).tap(CONTROL_LEFT).tap(CONTROL_ESC);
    bool changed = false;
    // Without this, the test would also pass if the taps had never changed anything.
    driver.on_frame = [&](int) { changed = changed || settings.sample_rate == 44100; };
    sound_card_options();
    EXPECT_TRUE(changed);
    EXPECT_EQ(settings.sample_rate, 22050);
    EXPECT_EQ(settings.sample_bits, 16);

    // "Discard" goes back to what was saved on entering; "Back" leaves.
    std::vector<std::pair<int, int>> seen;
    driver.on_frame = [&](int) {
        std::pair<int, int> now{settings.sample_rate, settings.sample_bits};
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    };
    driver.tap(CONTROL_RIGHT).tap(CONTROL_DOWN).tap(CONTROL_ATTACK); // 44100, bits 8
    // From the bits item the first Down reaches "Apply" and the second "Discard", so the changes
    // are dropped without having been applied.
    driver.tap(CONTROL_DOWN).tap(CONTROL_DOWN).tap(CONTROL_ATTACK);  // "Discard"
    driver.tap(CONTROL_DOWN).tap(CONTROL_START);                     // "Back"
    sound_card_options();
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {22050, 16}, {44100, 16}, {44100, 8}, {22050, 16}}));
    // The one poll left is the release half of the last tap.
    EXPECT_EQ(driver.pending(), 1u) << "left on the press of Back";
}

TEST_F(Menus, BitsAlternateAndOddValuesBecomeEight) {
    for (int bits : {16, 8, 12}) {
        SCOPED_TRACE(bits);
        settings.sample_bits = bits;
        int after = 0;
        driver.on_frame = [&](int) {
            // Two pending polls are exactly the Esc tap: the toggle has taken effect and Esc has
            // not yet put the old value back.
            if (driver.pending() == 2) after = settings.sample_bits;
        };
        driver.tap(CONTROL_DOWN).tap(CONTROL_JUMP).tap(CONTROL_ESC);
        sound_card_options();
        // Anything other than 8 goes to 8, so 12 ends there just as 16 does.
        EXPECT_EQ(after, bits == 8 ? 16 : 8);
    }
}

TEST_F(Menus, DifficultyLocksTextsAndChoices) {
    load_level_order_lines({"set Easy", "set Hard", "ifcomplete 1", "set Insane", "ifcomplete 3"});
    settings.games_finished = 0;
    bool texts = false;
    driver.on_frame = [&](int) {
        if (shown(120, 140, 2, "Difficulty") && shown(120, 160, 1, "Easy") &&
            shown(120, 170, 0, "Hard - finish game to unlock") &&
            shown(120, 180, 0, "Insane - finish game 3 times to unlock") &&
            shown(120, 195, 0, "Back"))
            texts = true;
    };
    // The first idle frames draw the list with "Easy" selected, as the text check needs. Then
    // "Hard" and "Insane" are each confirmed while locked, and two Ups lead back to "Easy", whose
    // confirm is the first to return.
    driver.idle(2).tap(CONTROL_DOWN).tap(CONTROL_ATTACK).tap(CONTROL_DOWN).tap(CONTROL_START);
    driver.idle(2).tap(CONTROL_UP).tap(CONTROL_UP).tap(CONTROL_JUMP);
    EXPECT_EQ(difficulty_select(), 0) << "the locked sets did nothing; Easy was taken";
    EXPECT_TRUE(texts);

    driver.on_frame = nullptr;
    // Up from "Easy" wraps to "Back".
    driver.tap(CONTROL_UP).tap(CONTROL_ATTACK);
    EXPECT_EQ(difficulty_select(), -1) << "Back";
    driver.tap(CONTROL_DOWN).tap(CONTROL_ESC);
    EXPECT_EQ(difficulty_select(), -1) << "Esc";

    // Three finished games meet both conditions, 1 and 3, so "Insane" is listed by its bare name
    // and can be chosen.
    settings.games_finished = 3;
    bool open = false;
    driver.on_frame = [&](int) { open = open || shown(120, 180, 1, "Insane"); };
    driver.tap(CONTROL_DOWN).tap(CONTROL_DOWN).tap(CONTROL_ATTACK);
    EXPECT_EQ(difficulty_select(), 2);
    EXPECT_TRUE(open);
}

TEST_F(Menus, BackOnTheDifficultyScreenReturnsToTheTitleWithoutAGame) {
    load_level_order_lines({"set Easy", "file data/levels/none.txt"});
    // Start game, then Back at once (Up wraps to it), then quit.
    driver.tap(CONTROL_START).tap(CONTROL_START).tap(CONTROL_UP).tap(CONTROL_ATTACK);
    driver.idle(2).tap(CONTROL_ESC);
    title_screen();
    EXPECT_EQ(settings.games_finished, 0);
    EXPECT_EQ(credits, 0) << "player select never ran";
    // An empty queue shows that the title screen came back and took the final Esc itself; an
    // earlier return would have left taps behind.
    EXPECT_EQ(driver.pending(), 0u);
}

// Key capture reads real SDL events while the menu itself still follows the scripted buttons, so
// these tests need SDL's video and joystick parts running and the game's input opened on top of
// them. Teardown goes in the opposite order, input first. A test lists its events with at(), and
// its on_frame must push them when their frame comes.
class ControlsSetup : public Menus {
  protected:
    void SetUp() override {
        Menus::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        input_init();
        set_input_source(INPUT_KEY_CODES);
    }
    void TearDown() override {
        input_release();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    }
    // Pushes an SDL event at poll `frame`, to be seen by the next poll.
    std::vector<std::pair<int, SDL_Event>> events;
    void at(int frame, SDL_Event e) { events.emplace_back(frame, e); }
    // Takes the game's own key code and translates it for SDL, so tests can name the same codes
    // that the settings store.
    static SDL_Event key(int sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sdl_key(sym);
        return e;
    }
    static SDL_Event joy_button(int button) {
        SDL_Event e{};
        e.type = SDL_JOYBUTTONDOWN;
        e.jbutton.which = 0;
        e.jbutton.button = static_cast<Uint8>(button);
        e.jbutton.state = SDL_PRESSED;
        return e;
    }
};

TEST_F(ControlsSetup, CapturesAKeyAndOkKeepsIt) {
    // Frame 1 confirms "Move up"; a key pressed in frame 4 is captured.
    driver.tap(CONTROL_ATTACK).idle(4);
    // The confirm takes polls 1 and 2 and the idle stretch polls 3 to 6. The key must fall inside
    // that stretch, while the item waits and before the next scripted button.
    at(4, key('a'));
    bool waiting_shown = false;
    driver.on_frame = [&](int frame) {
        // Frame 3 lies after the confirm and before the key, so the item must still be waiting.
        if (frame == 3) waiting_shown = shown(160, 110, 1, control_key_name(0));
        for (auto &[when, e] : events)
            if (when == frame) SDL_PushEvent(&e);
    };
    // Then down to "OK" (wrapping up twice from the top) and confirm.
    driver.tap(CONTROL_UP).tap(CONTROL_UP).tap(CONTROL_START);
    controls_setup(0);
    EXPECT_TRUE(waiting_shown) << "the item shows code 0 while it waits";
    EXPECT_EQ(settings.keys_p1[0], 'a');
    EXPECT_EQ(saved().keys_p1[0], 'a');
}

TEST_F(ControlsSetup, AKeyInUseChangesPlacesAndCancelDropsEverything) {
    // "Move up" takes the Down arrow, so "Move down" gets the Up arrow.
    driver.tap(CONTROL_ATTACK).idle(4);
    at(4, key(KEY_DOWN));
    int32_t up = 0, down = 0;
    driver.on_frame = [&](int frame) {
        for (auto &[when, e] : events)
            if (when == frame) SDL_PushEvent(&e);
        // The Up tap takes polls 7 and 8 and the confirm of "Cancel" comes at poll 9, so frame 8
        // is the last look at the swapped keys before they are dropped.
        if (frame == 8) {
            up = settings.keys_p1[0];
            down = settings.keys_p1[1];
        }
    };
    driver.tap(CONTROL_UP).tap(CONTROL_ATTACK); // "Cancel"
    controls_setup(0);
    EXPECT_EQ(up, KEY_DOWN);
    EXPECT_EQ(down, KEY_UP);
    EXPECT_EQ(settings.keys_p1[0], KEY_UP) << "Cancel reads the saved keys back";
    EXPECT_EQ(settings.keys_p1[1], KEY_DOWN);
}

TEST_F(ControlsSetup, CapturesAJoystickButtonForPlayerTwo) {
    bool heading = false;
    driver.tap(CONTROL_DOWN).tap(CONTROL_DOWN).tap(CONTROL_DOWN).tap(CONTROL_DOWN); // "Special"
    driver.tap(CONTROL_ATTACK).idle(4);
    // Four Downs take polls 1 to 8 and the confirm 9 and 10, so poll 12 lies in the idle stretch
    // while "Special" waits.
    at(12, joy_button(5));
    driver.on_frame = [&](int frame) {
        heading = heading || shown(60, 90, 2, "Setup controls for player 2");
        for (auto &[when, e] : events)
            if (when == frame) SDL_PushEvent(&e);
    };
    // From "Special" four Ups reach the first item, the fifth wraps to "Cancel" and the sixth
    // reaches "OK".
    driver.tap(CONTROL_UP).tap(CONTROL_UP).tap(CONTROL_UP).tap(CONTROL_UP).tap(CONTROL_UP);
    driver.tap(CONTROL_UP).tap(CONTROL_ATTACK); // "OK"
    controls_setup(1);
    EXPECT_TRUE(heading);
    // SDL counts joystick buttons from 0, so button 5 is the sixth fire button.
    EXPECT_EQ(settings.keys_p2[4], JOY_FIRE_6);
}

TEST_F(ControlsSetup, EscWhileCapturingPutsTheOldKeyBack) {
    for (int i = 0; i < 5; ++i)
        driver.tap(CONTROL_DOWN); // "Attack", at poll 9
    driver.tap(CONTROL_JUMP);     // poll 11: capture
    driver.tap(CONTROL_ESC);      // poll 13: back out
    driver.tap(CONTROL_ESC);      // poll 15: leave
    // Starting at -1 keeps a frame that was never reached apart from the code 0 of a waiting item.
    int32_t capturing = -1, restored = -1;
    driver.on_frame = [&](int frame) {
        // Frame 13 is seen before its Esc acts, so the item still holds 0; by frame 15 the old key
        // is back and the second Esc has not yet left the screen.
        if (frame == 13) capturing = settings.keys_p1[5];
        if (frame == 15) restored = settings.keys_p1[5];
    };
    controls_setup(0);
    EXPECT_EQ(capturing, 0);
    EXPECT_EQ(restored, KEY_LEFT_CONTROL);
    EXPECT_EQ(settings.keys_p1[5], KEY_LEFT_CONTROL);
    EXPECT_EQ(driver.pending(), 0u) << "the first Esc did not leave";
}

} // namespace
