// Input polling, driven by real SDL events pushed through the queue with the
// dummy video driver.
#include <SDL.h>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/clock.h"
#include "core/fatal.h"
#include "core/settings.h"
#include "front/frame.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/key_names.h"
#include "platform/sdl_keys.h"
#include "support/test_support.h"
#include "world/level_run.h"
#include "world/player_slot.h"

namespace {

// ---- events -------------------------------------------------------------

struct QuitRequested {};

// Throwing meets the noreturn promise and unwinds straight out of the poll, so a test can catch
// the quit as an exception while the process lives on.
[[noreturn]] void throwing_quit() {
    throw QuitRequested{};
}

// The joystick and button numbers are narrowed to eight bits, so 255 is the largest button a test
// can name. The rest of the event stays zero.
SDL_Event button_event(int button, bool down, int which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.which = static_cast<Uint8>(which);
    e.jbutton.button = static_cast<Uint8>(button);
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event key_event(int sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Tests name keys by the engine's own codes. sdl_key turns each into the symbol SDL would
    // deliver, so the same test body works with either SDL numbering.
    e.key.keysym.sym = sdl_key(sym);
    return e;
}

// The value must fit 16 signed bits, so -32768 and 32767 are the full throws of a stick.
SDL_Event axis_event(int axis, int value, int which = 0) {
    SDL_Event e{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.which = static_cast<Uint8>(which);
    e.jaxis.axis = static_cast<Uint8>(axis);
    e.jaxis.value = static_cast<Sint16>(value);
    return e;
}

// The value is a mask of SDL_HAT_ bits rather than a single direction, which is how one event can
// stand for a diagonal.
SDL_Event hat_event(int value, int which = 0, int hat = 0) {
    SDL_Event e{};
    e.type = SDL_JOYHATMOTION;
    e.jhat.which = static_cast<Uint8>(which);
    e.jhat.hat = static_cast<Uint8>(hat);
    e.jhat.value = static_cast<Uint8>(value);
    return e;
}

SDL_Event quit_event() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// The event is taken by value because SDL wants a pointer it may write through. A failed assertion
// returns from this helper only, so the calling test carries on and reports its own mismatches as
// well.
void push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), EVENT_PUSHED) << SDL_GetError();
}
// Events enter the queue in list order, and a whole list is queued before the next poll. That is
// how tests build press and release sequences within one batch.
void push(const std::vector<SDL_Event> &events) {
    for (SDL_Event e : events)
        push(e);
}

SDL_Event press(int button) {
    return button_event(button, true);
}
SDL_Event release(int button) {
    return button_event(button, false);
}
SDL_Event key_down(int sym) {
    return key_event(sym, true);
}
SDL_Event key_up(int sym) {
    return key_event(sym, false);
}

// SDL with the dummy video driver and the joystick subsystem, an empty
// queue, and input freshly opened (no joystick exists here).
struct InputTest : ::testing::Test {
    // These stay apart from control_states, which is where bind_controls_from_settings puts the
    // keys. Tests that depend on bound keys therefore poll control_states directly, while the
    // others use poll() and look at the button masks or the captured key.
    ControlState states[2];

    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        SDL_Event e;
        // Starting SDL can queue events of its own. They are drained here so that the first poll
        // of a test sees nothing but what the test pushed.
        while (SDL_PollEvent(&e)) {
        }
        input_init();
        set_quit_handler(throwing_quit);
        // Zeroed states have nothing held, so the first poll reports each held control as newly
        // pressed, and key code 0 in every slot means unbound.
        std::memset(states, 0, sizeof states);
        std::memset(control_states, 0, sizeof control_states);
        // The settings are global and some tests overwrite their keys, so the defaults are put
        // back for each test. They reach control_states only once a test calls
        // bind_controls_from_settings.
        settings_defaults();
    }
    // The throwing handler goes first so that it cannot outlive the test, and input is released
    // while SDL is still running.
    void TearDown() override {
        set_quit_handler(nullptr);
        input_release();
        SDL_Quit();
    }
    void poll() { poll_input(states, 2); }
};

// ---- the handheld's buttons ---------------------------------------------

struct HandheldTest : InputTest {
    void SetUp() override {
        // The base set-up has to come first: opening input without a joystick selects the key
        // codes, which would undo the choice made on the next line.
        InputTest::SetUp();
        set_input_source(INPUT_HANDHELD_BUTTONS);
    }
};

TEST_F(HandheldTest, EveryButtonMapsToItsControls) {
    // The index is the button number. Buttons 0 to 7 go round the stick from up by way of left, so
    // each odd one is a diagonal and gives two controls.
    const uint32_t expected[] = {
        CONTROL_UP,
        CONTROL_UP | CONTROL_LEFT,
        CONTROL_LEFT,
        CONTROL_DOWN | CONTROL_LEFT,
        CONTROL_DOWN,
        CONTROL_DOWN | CONTROL_RIGHT,
        CONTROL_RIGHT,
        CONTROL_UP | CONTROL_RIGHT,
        CONTROL_START,
        CONTROL_ESC,
        0, // L
        0, // R
        CONTROL_ATTACK,
        CONTROL_SPECIAL,
        CONTROL_JUMP,
        CONTROL_JUMP,
        CONTROL_VOLUME_UP,
        CONTROL_VOLUME_DOWN,
    };
    // All 32 bits of the mask are tried one by one. Those from 18 up have no table entry and must
    // give nothing.
    for (int n = 0; n < 32; ++n) {
        uint32_t want = n < 18 ? expected[n] : 0;
        EXPECT_EQ(handheld_button_controls(1u << n), want) << "button " << n;
    }
    // Every button at once: all but Screenshot, which no button gives.
    EXPECT_EQ(handheld_button_controls(0xFFFFFFFFu), 0xFFFu & ~CONTROL_SCREENSHOT);
}

// The whole batch is applied before the masks are worked out, so only the final state of each
// button counts. Button numbers too large for the 32-bit mask are ignored. Joysticks are not told
// apart here: a release on joystick 0 ends a press made on joystick 1.
TEST_F(HandheldTest, OneBatchOfEventsGivesTheseMasks) {
    struct Case {
        const char *what;
        std::vector<SDL_Event> events;
        uint32_t held;
    } cases[] = {
        {"A", {press(HANDHELD_A)}, CONTROL_ATTACK},
        {"A pressed and released", {press(HANDHELD_A), release(HANDHELD_A)}, 0},
        {"released, pressed again",
         {press(HANDHELD_B), release(HANDHELD_B), press(HANDHELD_B)},
         CONTROL_SPECIAL},
        {"X and Y", {press(HANDHELD_X), press(HANDHELD_Y)}, CONTROL_JUMP},
        {"L, R, stick click",
         {press(HANDHELD_L), press(HANDHELD_R), press(HANDHELD_STICK_CLICK)},
         0},
        {"up-left with right",
         {press(HANDHELD_UP_LEFT), press(HANDHELD_RIGHT)},
         CONTROL_UP | CONTROL_LEFT | CONTROL_RIGHT},
        {"select is Esc", {press(HANDHELD_SELECT)}, CONTROL_ESC},
        {"start", {press(HANDHELD_START)}, CONTROL_START},
        {"volume",
         {press(HANDHELD_VOLUME_UP), press(HANDHELD_VOLUME_DOWN)},
         CONTROL_VOLUME_UP | CONTROL_VOLUME_DOWN},
        {"buttons past the table", {press(31), press(32), press(255)}, 0},
        {"from the second joystick", {button_event(HANDHELD_A, true, 1)}, CONTROL_ATTACK},
        {"released on another joystick",
         {button_event(HANDHELD_A, true, 1), button_event(HANDHELD_A, false, 0)},
         0},
        {"keyboard ignored", {key_down(KEY_LEFT_CONTROL), key_down(KEY_ESCAPE)}, 0},
        {"axes ignored", {axis_event(0, -32768), hat_event(SDL_HAT_UP)}, 0},
    };
    for (const Case &c : cases) {
        set_input_source(INPUT_HANDHELD_BUTTONS); // forget the previous case
        std::memset(states, 0, sizeof states);
        bind_controls_from_settings();
        // Player 2 gets real bindings, Escape and the joystick codes among them. The zero checks
        // below then show that the handheld source ignores those bindings, not merely that there
        // were none.
        states[1] = control_states[1];
        push(c.events);
        poll();
        EXPECT_EQ(states[0].held, c.held) << c.what;
        // Each case starts from a state with nothing held, so everything held after its single
        // poll is also newly pressed.
        EXPECT_EQ(states[0].pressed, c.held) << c.what;
        // Player 2 has no source on the handheld.
        EXPECT_EQ(states[1].held, 0u) << c.what;
        EXPECT_EQ(states[1].pressed, 0u) << c.what;
    }
}

// The pressed mask holds the controls that are held now and were not held at the previous poll.
// Only the first poll has an event to read; the later ones find an empty queue and keep Attack
// held from the remembered button state.
TEST_F(HandheldTest, HeldButtonIsPressedInTheFirstFrameOnly) {
    push(press(HANDHELD_A));
    for (int frame = 0; frame < 3; ++frame) {
        poll();
        EXPECT_EQ(states[0].held, CONTROL_ATTACK) << frame;
        EXPECT_EQ(states[0].pressed, frame == 0 ? CONTROL_ATTACK : 0u) << frame;
    }
    push(release(HANDHELD_A));
    poll();
    EXPECT_EQ(states[0].held, 0u);
    EXPECT_EQ(states[0].pressed, 0u);
}

// X and Y both give Jump, and the control stays held until the last button giving it goes up.
// Letting go of X must not make Jump look newly pressed either.
TEST_F(HandheldTest, ReleasingXLeavesJumpHeldByY) {
    push({press(HANDHELD_X), press(HANDHELD_Y)});
    poll();
    EXPECT_EQ(states[0].held, CONTROL_JUMP);
    EXPECT_EQ(states[0].pressed, CONTROL_JUMP);
    push(release(HANDHELD_X));
    poll();
    EXPECT_EQ(states[0].held, CONTROL_JUMP);
    EXPECT_EQ(states[0].pressed, 0u);
    push(release(HANDHELD_Y));
    poll();
    EXPECT_EQ(states[0].held, 0u);
}

TEST_F(HandheldTest, NewDirectionWhileHoldingAnotherIsPressedAlone) {
    push(press(HANDHELD_UP));
    poll();
    push(press(HANDHELD_UP_RIGHT)); // Up already held: only Right is new
    // Presses are judged by control, not by button. The new button gives Up and Right, Up was held
    // before, and so Right alone remains as pressed.
    poll();
    EXPECT_EQ(states[0].held, CONTROL_UP | CONTROL_RIGHT);
    EXPECT_EQ(states[0].pressed, CONTROL_RIGHT);
}

// The captured key is a key code. Handheld buttons have none to offer, so the capture stays at 0.
TEST_F(HandheldTest, NoButtonSetsTheCapturedKey) {
    push({press(HANDHELD_A), press(HANDHELD_UP)});
    poll();
    EXPECT_EQ(take_last_key(), 0);
}

// ---- the desktop: bound key codes ---------------------------------------

TEST_F(InputTest, WithoutAJoystickTheKeyCodesDriveBothPlayers) {
    EXPECT_FALSE(gamepad_ready());
    EXPECT_EQ(input_source(), INPUT_KEY_CODES);
}

// A mask with several bits binds the lowest one: Screenshot is bit 9 and Special bit 8, so
// together they store at index 8. Zero has no set bit and ends at the last index, 31.
TEST_F(InputTest, BindControlStoresAtTheLowestSetBit) {
    struct Case {
        uint32_t bit;
        int index;
    } cases[] = {
        {CONTROL_SPECIAL, 8}, {CONTROL_ESC, 0}, {CONTROL_SCREENSHOT | CONTROL_SPECIAL, 8},
        {0x80000000u, 31},    {0, 31},          {CONTROL_VOLUME_DOWN, 11},
        {0x40000000u, 30},    {0xFFFFFFFFu, 0},
    };
    for (const Case &c : cases) {
        ControlState state{};
        // Every slot gets its own value first, so a write to any slot but the intended one shows
        // up in the comparison.
        for (int i = 0; i < CONTROL_KEY_COUNT; ++i)
            state.keys[i] = 1000 + i;
        state.held = CONTROL_JUMP;
        state.pressed = CONTROL_JUMP;
        bind_control(&state, c.bit, 304);
        for (int i = 0; i < CONTROL_KEY_COUNT; ++i)
            EXPECT_EQ(state.keys[i], i == c.index ? 304 : 1000 + i) << c.bit << " index " << i;
        // Rebinding also clears both masks, so a control held through the old key does not linger
        // under the new one.
        EXPECT_EQ(state.held, 0u) << c.bit;
        EXPECT_EQ(state.pressed, 0u) << c.bit;
    }
}

TEST_F(InputTest, BindingsComeFromTheSettingsInTheirOrder) {
    // The numbers carry their origin: 100 to 108 belong to player 1 and 200 to 208 to player 2,
    // with the last digit giving the position in the settings.
    for (int k = 0; k < 9; ++k) {
        settings.keys_p1[k] = 100 + k;
        settings.keys_p2[k] = 200 + k;
    }
    bind_controls_from_settings();
    // Control bit index ← position in the settings' nine keys.
    const struct {
        int index;
        int key;
    } order[] = {{4, 0}, {5, 1}, {2, 2}, {3, 3}, {8, 4}, {6, 5}, {7, 6}, {1, 7}, {9, 8}};
    // Special, for example, is bit 8 and takes position 4, so its slot must hold 104 for player 1
    // and 204 for player 2.
    for (int p = 0; p < 2; ++p) {
        // Escape is fixed for both players and has no place among the nine keys in the settings.
        EXPECT_EQ(control_states[p].keys[0], KEY_ESCAPE) << p;
        for (auto o : order)
            EXPECT_EQ(control_states[p].keys[o.index], (p + 1) * 100 + o.key) << p;
        EXPECT_EQ(control_states[p].keys[10], 0) << p; // the volume bits are not bound
        EXPECT_EQ(control_states[p].keys[11], 0) << p;
    }
}

TEST_F(InputTest, KeysOfBothPlayers) {
    // Player 2 plays by joystick codes by default, so keyboard keys are put in their place here.
    // F12 is also player 1's default Screenshot key, which lets one key act for both players at
    // once.
    const int32_t p2_keys[9] = {'w', 's', 'a', 'd', 'q', 'e', 'r', 't', KEY_F12};
    std::memcpy(settings.keys_p2, p2_keys, sizeof p2_keys);
    bind_controls_from_settings();
    struct Case {
        int sym;
        uint32_t p1, p2;
    } cases[] = {
        {KEY_UP, CONTROL_UP, 0},
        {KEY_DOWN, CONTROL_DOWN, 0},
        {KEY_LEFT, CONTROL_LEFT, 0},
        {KEY_RIGHT, CONTROL_RIGHT, 0},
        {KEY_LEFT_SHIFT, CONTROL_SPECIAL, 0},
        {KEY_LEFT_CONTROL, CONTROL_ATTACK, 0},
        {KEY_LEFT_ALT, CONTROL_JUMP, 0},
        {KEY_RETURN, CONTROL_START, 0},
        {KEY_F12, CONTROL_SCREENSHOT, CONTROL_SCREENSHOT},
        {KEY_ESCAPE, CONTROL_ESC, CONTROL_ESC},
        {'w', 0, CONTROL_UP},
        {'d', 0, CONTROL_RIGHT},
        {'q', 0, CONTROL_SPECIAL},
        {'e', 0, CONTROL_ATTACK},
        {'t', 0, CONTROL_START},
        {KEY_KEYPAD_PLUS, CONTROL_VOLUME_UP, 0},
        {KEY_KEYPAD_MINUS, CONTROL_VOLUME_DOWN, 0},
        {'z', 0, 0},
    };
    // The keypad's plus and minus give the volume controls without any binding, and to player 1
    // only. Each case ends with the key released, so the next one again starts with nothing held
    // and its press counts as new.
    for (const Case &c : cases) {
        push(key_down(c.sym));
        poll_input(control_states, 2);
        EXPECT_EQ(control_states[0].held, c.p1) << c.sym;
        EXPECT_EQ(control_states[0].pressed, c.p1) << c.sym;
        EXPECT_EQ(control_states[1].held, c.p2) << c.sym;
        EXPECT_EQ(control_states[1].pressed, c.p2) << c.sym;
        push(key_up(c.sym));
        poll_input(control_states, 2);
        EXPECT_EQ(control_states[0].held | control_states[1].held, 0u) << c.sym;
    }
}

// Left Ctrl is up again by the end of the batch, so Attack appears neither as held nor as pressed.
// Only Up, which is still down, remains.
TEST_F(InputTest, KeyPressedAndReleasedInOneBatchShowsNowhere) {
    bind_controls_from_settings();
    push({key_down(KEY_LEFT_CONTROL), key_up(KEY_LEFT_CONTROL), key_down(KEY_UP)});
    poll_input(control_states, 2);
    EXPECT_EQ(control_states[0].held, CONTROL_UP);
    EXPECT_EQ(control_states[0].pressed, CONTROL_UP);
}

// With the default settings the joystick codes belong to player 2, and player 1 must stay
// untouched throughout. Joysticks 0 and 1 both count, while number 7 is ignored, as are a second
// hat and a third axis. A hat diagonal sets two directions from one event.
TEST_F(InputTest, DefaultJoystickInputsPlayPlayerTwo) {
    bind_controls_from_settings();
    struct Case {
        const char *what;
        SDL_Event down, up;
        uint32_t p2;
    } cases[] = {
        {"fire 1", press(0), release(0), CONTROL_ATTACK},
        {"fire 2", press(1), release(1), CONTROL_JUMP},
        {"fire 3", press(2), release(2), CONTROL_SPECIAL},
        {"fire 4", press(3), release(3), CONTROL_START},
        {"fire 5, unbound", press(4), release(4), 0},
        {"button 6, no code", press(6), release(6), 0},
        {"stick left", axis_event(0, -32768), axis_event(0, 0), CONTROL_LEFT},
        {"stick right", axis_event(0, 32767), axis_event(0, 0), CONTROL_RIGHT},
        {"stick up", axis_event(1, -32768), axis_event(1, 0), CONTROL_UP},
        {"stick down", axis_event(1, 32767), axis_event(1, 0), CONTROL_DOWN},
        {"second joystick", button_event(0, true, 1), button_event(0, false, 1), CONTROL_ATTACK},
        {"hat up-right", hat_event(SDL_HAT_UP | SDL_HAT_RIGHT), hat_event(SDL_HAT_CENTERED),
         CONTROL_UP | CONTROL_RIGHT},
        {"hat down-left", hat_event(SDL_HAT_DOWN | SDL_HAT_LEFT), hat_event(SDL_HAT_CENTERED),
         CONTROL_DOWN | CONTROL_LEFT},
        {"a second hat", hat_event(SDL_HAT_UP, 0, 1), hat_event(SDL_HAT_CENTERED, 0, 1), 0},
        {"a third axis", axis_event(2, -32768), axis_event(2, 0), 0},
        {"joystick never opened", button_event(0, true, 7), button_event(0, false, 7), 0},
    };
    for (const Case &c : cases) {
        push(c.down);
        poll_input(control_states, 2);
        EXPECT_EQ(control_states[0].held, 0u) << c.what;
        EXPECT_EQ(control_states[1].held, c.p2) << c.what;
        EXPECT_EQ(control_states[1].pressed, c.p2) << c.what;
        push(c.up);
        poll_input(control_states, 2);
        EXPECT_EQ(control_states[1].held, 0u) << c.what;
    }
}

// The limit itself still counts as centred, and a direction starts one step beyond it. The same
// rule holds on both axes and both sides.
TEST_F(InputTest, AxisCountsOnlyPastTheDeadZone) {
    bind_controls_from_settings();
    struct Case {
        int axis, value;
        uint32_t p2;
    } cases[] = {
        {0, -JOYSTICK_DEAD_ZONE - 1, CONTROL_LEFT},
        {0, -JOYSTICK_DEAD_ZONE, 0},
        {0, JOYSTICK_DEAD_ZONE, 0},
        {0, JOYSTICK_DEAD_ZONE + 1, CONTROL_RIGHT},
        {1, -JOYSTICK_DEAD_ZONE - 1, CONTROL_UP},
        {1, -2000, 0},
        {1, 3000, 0},
        {1, JOYSTICK_DEAD_ZONE + 1, CONTROL_DOWN},
        {0, 0, 0},
    };
    for (const Case &c : cases) {
        // An axis keeps its last position until a new event moves it. Without this reset the Right
        // of the fourth case would still be held when the fifth pushes the other axis, and the
        // result would be Up and Right.
        input_release(); // both axes centred
        push(axis_event(c.axis, c.value));
        poll_input(control_states, 2);
        EXPECT_EQ(control_states[1].held, c.p2) << c.axis << " " << c.value;
    }
}

TEST_F(InputTest, StickDriftingBackIntoTheDeadZoneReleases) {
    bind_controls_from_settings();
    push(axis_event(0, -20000));
    poll_input(control_states, 2);
    EXPECT_EQ(control_states[1].held, CONTROL_LEFT);
    push({axis_event(0, -25000), axis_event(0, -30000)}); // further out: still held, not new
    poll_input(control_states, 2);
    EXPECT_EQ(control_states[1].held, CONTROL_LEFT);
    EXPECT_EQ(control_states[1].pressed, 0u);
    // No centring event is needed: any value back inside the dead zone ends the direction.
    push(axis_event(0, -1500));
    poll_input(control_states, 2);
    EXPECT_EQ(control_states[1].held, 0u);
    // Straight from one side to the other.
    push(axis_event(0, -20000));
    poll_input(control_states, 2);
    // One motion event has to drop Left and raise Right together. Right was not held at the
    // previous poll, so it counts as newly pressed.
    push(axis_event(0, 20000));
    poll_input(control_states, 2);
    EXPECT_EQ(control_states[1].held, CONTROL_RIGHT);
    EXPECT_EQ(control_states[1].pressed, CONTROL_RIGHT);
}

// Each hat and each stick is remembered separately for each joystick, and a direction is held
// while at least one of them points that way. With a single shared flag, centring the stick would
// cancel the hat.
TEST_F(InputTest, SourcesOfOneDirectionDoNotReleaseEachOther) {
    bind_controls_from_settings();
    // Hat and stick of one joystick.
    push({hat_event(SDL_HAT_LEFT), axis_event(0, -20000), axis_event(0, 0)});
    poll_input(control_states, 2);
    EXPECT_EQ(control_states[1].held, CONTROL_LEFT);
    push(hat_event(SDL_HAT_CENTERED));
    poll_input(control_states, 2);
    EXPECT_EQ(control_states[1].held, 0u);
    // Two joysticks: centring one leaves the other's direction.
    push({axis_event(1, -20000, 0), axis_event(1, -20000, 1), axis_event(1, 0, 0)});
    // Joystick 0 has gone up and back to centre within the batch, so Up is now held by joystick 1
    // alone.
    poll_input(control_states, 2);
    EXPECT_EQ(control_states[1].held, CONTROL_UP);
    push(axis_event(1, 0, 1));
    poll_input(control_states, 2);
    EXPECT_EQ(control_states[1].held, 0u);
}

// Bindings can hold any 32-bit number, so codes outside the range from 0 to just below
// KEY_CODE_LIMIT must read as not down. The controls with intact bindings go on working beside
// them.
TEST_F(InputTest, CorruptKeyCodesNeverReadAsDown) {
    settings.keys_p1[0] = -5;             // up
    settings.keys_p1[1] = 100000;         // down
    settings.keys_p1[2] = INT32_MIN;      // left
    settings.keys_p1[3] = INT32_MAX;      // right
    settings.keys_p1[4] = 0;              // special: unbound
    settings.keys_p1[5] = KEY_CODE_LIMIT; // attack: one past the joystick codes
    bind_controls_from_settings();
    // An unknown key arrives as symbol 0, the code of every unbound control.
    push({key_down(0), key_down(KEY_LEFT_ALT), press(0), axis_event(1, 30000)});
    poll_input(control_states, 2);
    // Special is bound to 0, and symbol 0 was just pressed, yet Special must not show. Jump does,
    // because its default key is still in place.
    EXPECT_EQ(control_states[0].held, CONTROL_JUMP);
    EXPECT_EQ(control_states[1].held, CONTROL_ATTACK | CONTROL_DOWN);
}

// The capture records press events as they arrive, not what is down at the end. A key pressed and
// released within one batch is therefore still captured, though it never shows in the held mask.
// Stick and hat directions count as presses with the joystick codes.
TEST_F(InputTest, NewestPressOfThePollIsTheCapturedKey) {
    struct Case {
        const char *what;
        std::vector<SDL_Event> events;
        int32_t key;
    } cases[] = {
        {"nothing", {}, 0},
        {"a key", {key_down('a')}, 'a'},
        {"newest of two keys", {key_down('a'), key_down('b')}, 'b'},
        {"key pressed and released", {key_down('c'), key_up('c')}, 'c'},
        {"escape", {key_down(KEY_ESCAPE)}, KEY_ESCAPE},
        {"unknown key", {key_down(0)}, 0},
        {"joystick button 2", {press(1)}, JOY_FIRE_2},
        {"joystick button 6", {press(5)}, JOY_FIRE_6},
        {"button without code", {press(9)}, 0},
        {"stick up", {axis_event(1, -20000)}, JOY_UP},
        {"stick within the dead zone", {axis_event(1, -200)}, 0},
        {"hat right", {hat_event(SDL_HAT_RIGHT)}, JOY_RIGHT},
        {"second joystick left", {axis_event(0, -20000, 1)}, JOY_LEFT},
        {"key, then joystick", {key_down('x'), press(0)}, JOY_FIRE_1},
    };
    for (const Case &c : cases) {
        // A key left down by an earlier case would make its next press look like a repeat, and
        // repeats are not captured.
        input_release(); // nothing down
        push(c.events);
        poll();
        EXPECT_EQ(take_last_key(), c.key) << c.what;
        // Taking the key also clears it, so a second call finds nothing.
        EXPECT_EQ(take_last_key(), 0) << c.what;
    }
}

TEST_F(InputTest, CapturedKeyLastsOnlyUntilTheNextPoll) {
    push(key_down(KEY_RETURN)); // e.g. the press that opened the capture
    poll();
    // Each poll starts the capture afresh, so the Return that the first poll found is dropped here
    // because nobody took it.
    poll(); // Return still held, nothing new
    EXPECT_EQ(take_last_key(), 0);
    push(hat_event(SDL_HAT_UP));
    poll();
    // The Up captured by the poll before this is lost as well, since nobody took it. Repeating the
    // position changes nothing and captures nothing.
    push(hat_event(SDL_HAT_UP)); // the same position again is no new press
    poll();
    EXPECT_EQ(take_last_key(), 0);
    // Return was never released since the first line of this test, so it is still remembered as
    // down.
    push(key_down(KEY_RETURN)); // a repeat while held is no new press
    poll();
    EXPECT_EQ(take_last_key(), 0);
}

TEST_F(InputTest, ReleaseForgetsWhatWasDown) {
    bind_controls_from_settings();
    push({key_down(KEY_UP), press(0)});
    poll_input(control_states, 2);
    ASSERT_EQ(control_states[0].held, CONTROL_UP);
    ASSERT_EQ(control_states[1].held, CONTROL_ATTACK);
    // No release events are ever sent for the key and the button. Everything remembered as down
    // has to be forgotten by this call, or both controls would come back as held after reopening.
    input_release();
    EXPECT_FALSE(gamepad_ready());
    input_init();
    poll_input(control_states, 2);
    EXPECT_EQ(control_states[0].held, 0u);
    EXPECT_EQ(control_states[1].held, 0u);
}

TEST_F(InputTest, KeyNames) {
    struct Case {
        int32_t code;
        std::string name;
    } cases[] = {
#ifdef SCRAPWICK_SDL2
        // SDL 2 names the joystick codes by the pad buttons that give them.
        {323, "a"},
        {324, "b"},
        {325, "x"},
        {326, "start"},
        {327, "dpup"},
        {328, "dpdown"},
        {329, "dpleft"},
        {330, "dpright"},
        {331, "y"},
        {332, "leftshoulder"},
        {333, "rightshoulder"},
        {334, "leftstick"},
        {335, "rightstick"},
#else
        {323, "JOY Fire 1"},
        {324, "JOY Fire 2"},
        {325, "JOY Fire 3"},
        {326, "JOY Fire 4"},
        {327, "JOY_UP"},
        {328, "JOY_DOWN"},
        {329, "JOY_LEFT"},
        {330, "JOY_RIGHT"},
        {331, "JOY Fire 5"},
        {332, "JOY Fire 6"},
        {333, "JOY Fire 7"},
        {334, "JOY Fire 8"},
        {335, "JOY Fire 9"},
#endif
        {13, "return"},
        {273, "up"},
        {304, "left shift"},
        {270, "[+]"},
        {256, "[0]"},
        {92, "\\"},
        {160, "world 0"},
        {293, "f12"},
        {0, "unknown key"},
        {1, "unknown key"},
        {297, "unknown key"},
        {KEY_CODE_LIMIT, "unknown key"},
        {-1, "unknown key"},
        {100000, "unknown key"},
        {INT32_MAX, "unknown key"},
        {INT32_MIN, "unknown key"},
    };
    for (const Case &c : cases) {
        const char *name = control_key_name(c.code);
        // A code without a name still yields text, never null. This is asserted first because
        // comparing a null pointer with a std::string is undefined.
        ASSERT_NE(name, nullptr) << c.code;
        EXPECT_EQ(name, c.name) << c.code;
    }
    EXPECT_FALSE(std::string(control_key_name(13)).empty());
}

#ifdef SCRAPWICK_SDL2
// SDL 2 numbers its keys its own way: each arrives as the engine's code, the
// one settings.sav stores, so a file from the SDL 1.2 build keeps its keys.
TEST_F(InputTest, SdlTwoKeysArriveAsTheEngineCodes) {
    // Each code makes a round trip: key_down turns it into SDL 2's symbol and the poll has to turn
    // it back into the same code, both for the key state and for the capture.
    for (const SdlKeyPair &pair : SDL2_KEYS) {
        input_release();
        push(key_down(pair.code));
        poll();
        EXPECT_TRUE(keyboard_key_down(pair.code)) << pair.code;
        EXPECT_EQ(take_last_key(), pair.code) << pair.code;
        push(key_up(pair.code));
        poll();
        EXPECT_FALSE(keyboard_key_down(pair.code)) << pair.code;
    }
    // A key SDL 1.2 never had is no key at all.
    input_release();
    SDL_Event e = key_event(0, true);
    // The raw SDL symbol is written over the converted one, because this key has no engine code to
    // start from.
    e.key.keysym.sym = SDLK_AUDIONEXT;
    push(e);
    poll();
    EXPECT_EQ(take_last_key(), 0);
}

TEST_F(InputTest, AHeldKeysRepeatsAreNoPresses) {
    SDL_Event repeat = key_down(KEY_RETURN);
    // SDL 2 marks the events of auto-repeat this way. No real press came before it, so a poll that
    // counted repeats would show the key as down.
    repeat.key.repeat = 1;
    push(repeat);
    poll();
    EXPECT_FALSE(keyboard_key_down(KEY_RETURN));
    EXPECT_EQ(take_last_key(), 0);
}
#else
// The names the controls setup shows on every build are SDL 1.2's own.
TEST(InputNames, TheKeyNameTableIsSdlOnePointTwos) {
    // The range stops before the joystick codes, which are the engine's own and unknown to SDL. A
    // null entry in the table stands for a key SDL calls "unknown key".
    for (int32_t code = 0; code < KEY_JOY_FIRST; ++code) {
        const char *name = SDL_GetKeyName(static_cast<SDLKey>(code));
        const char *table = keyboard_key_name(code);
        EXPECT_STREQ(table ? table : "unknown key", name) << code;
    }
}
#endif

// Letter case does not matter and more text may follow the name, but a shortened name does not
// match. A null name is accepted and means no handheld.
TEST(InputNames, HandheldJoystickIsRecognisedByName) {
    struct Case {
        const char *name;
        bool handheld;
    } cases[] = {
        {"GP2X", true}, {"gp2x joystick", true}, {"GP2", false}, {"USB Gamepad", false},
        {"", false},    {nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_handheld_joystick_name(c.name), c.handheld) << (c.name ? c.name : "(null)");
}

// ---- the quit request ---------------------------------------------------

TEST_F(InputTest, QuitRequestRunsTheQuitHandler) {
    // A key press comes before the quit in the same batch, so the poll has to read past it to
    // reach the quit.
    push({key_down(KEY_UP), quit_event()});
    EXPECT_THROW(poll(), QuitRequested);
}

// The exit code tells the paths apart: 3 means that the exit handler ran, 4 that the poll
// returned, and 0 that the quit ended the process by itself. _exit skips the cleanup of the test
// program in the child process.
[[noreturn]] void saving_exit(int, const char *) {
    settings_save();
    _exit(3);
}

TEST_F(InputTest, QuitRequestEndsTheProcessWithoutSaving) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must share this working directory
    ScratchDir dir;
    // The block runs in a child process, so the handlers it replaces and the exit leave this
    // process as it was.
    EXPECT_EXIT(
        {
            set_quit_handler(nullptr);
            set_exit_handler(saving_exit); // the shutdown sequence, which saves
            push(quit_event());
            poll();
            _exit(4); // the quit did not end the process
        },
        ::testing::ExitedWithCode(0), "");
    // access returns 0 for a file that exists, so any other result means that no settings were
    // written.
    EXPECT_NE(access(dir.file("settings.sav").c_str(), F_OK), 0) << "settings were saved";
}

// ---- through the frame update -------------------------------------------

struct InputFrameTest : HandheldTest {
    void SetUp() override {
        HandheldTest::SetUp();
        // The scripted clock has to be in place before the timer starts, so that the timer counts
        // from 0 and not from real time. The globals below carry over between tests and are reset
        // for the same clean start.
        use_scripted_clock(0);
        timer_start();
        tick_count = 0;
        level_run.game_paused = false;
        std::memset(player_slots, 0, sizeof player_slots);
    }
    void TearDown() override {
        use_real_clock();
        HandheldTest::TearDown();
    }
    // The scripted clock moves on 20 ms before each update, so frames pass without real waiting.
    // The update polls the input itself and puts the result in player_slots.
    void frame() {
        scripted_ms += 20;
        frame_update(FRAME_SCREEN);
    }
};

// A latched bit is set by a new press, stays while the control is held and goes when it is
// released or a consumer clears it. It behaves like latched or pressed, masked by held, so a brief
// press can wait several frames for its consumer.
TEST_F(InputFrameTest, LatchedBitLastsWhileHeldUntilTaken) {
    push(press(HANDHELD_A));
    frame();
    EXPECT_EQ(player_slots[0].pressed, CONTROL_ATTACK);
    EXPECT_EQ(player_slots[0].latched, CONTROL_ATTACK);
    EXPECT_EQ(any_pressed, CONTROL_ATTACK);
    frame(); // still held: latched stays although nothing is newly pressed
    EXPECT_EQ(player_slots[0].pressed, 0u);
    EXPECT_EQ(player_slots[0].held, CONTROL_ATTACK);
    EXPECT_EQ(player_slots[0].latched, CONTROL_ATTACK);
    EXPECT_EQ(any_pressed, 0u);
    player_slots[0].latched &= ~CONTROL_ATTACK; // a consumer takes it
    // Attack is still held but not newly pressed, so the bit stays cleared. One press can be taken
    // only once.
    frame();
    EXPECT_EQ(player_slots[0].latched, 0u);
    EXPECT_EQ(player_slots[0].held, CONTROL_ATTACK);
    push(release(HANDHELD_A));
    frame();
    EXPECT_EQ(player_slots[0].held, 0u);
    EXPECT_EQ(player_slots[0].latched, 0u);
}

TEST_F(InputFrameTest, LatchedBitDropsWhenReleasedUntaken) {
    push(press(HANDHELD_B));
    frame();
    ASSERT_EQ(player_slots[0].latched, CONTROL_SPECIAL);
    // Special was latched and Jump is new. Masking both with what is now held, Jump alone, drops
    // Special although nobody took it.
    push({release(HANDHELD_B), press(HANDHELD_X)});
    frame();
    EXPECT_EQ(player_slots[0].latched, CONTROL_JUMP);
    EXPECT_EQ(any_held, CONTROL_JUMP);
}

// Latching does not rescue a tap that starts and ends between two frames, because the poll sees
// only the final state of the button.
TEST_F(InputFrameTest, TapBetweenTwoFramesLeavesNoTrace) {
    push({press(HANDHELD_A), release(HANDHELD_A)});
    frame();
    EXPECT_EQ(player_slots[0].held, 0u);
    EXPECT_EQ(player_slots[0].pressed, 0u);
    EXPECT_EQ(player_slots[0].latched, 0u);
    EXPECT_EQ(any_pressed, 0u);
}

TEST_F(InputFrameTest, VolumeButtonsReachTheDeviceVolume) {
    settings.device_volume = 10;
    push(press(HANDHELD_VOLUME_UP));
    frame();
    // The volume follows the pressed mask, so two frames with the button down raise it by one
    // step, from 10 to 11.
    frame(); // held, not pressed again
    EXPECT_EQ(settings.device_volume, 11);
    push({release(HANDHELD_VOLUME_UP), press(HANDHELD_VOLUME_DOWN)});
    frame();
    EXPECT_EQ(settings.device_volume, 10);
}

TEST_F(InputFrameTest, KeypadVolumeOnTheDesktop) {
    // The fixture starts on the handheld's buttons, where the keyboard is ignored, so the source
    // is switched before any key is pushed.
    set_input_source(INPUT_KEY_CODES);
    bind_controls_from_settings();
    settings.device_volume = 5;
    push(key_down(KEY_KEYPAD_PLUS));
    frame();
    EXPECT_EQ(settings.device_volume, 6);
    // Swapping the keys within one batch makes volume down a new press in the next frame, which
    // takes the level from 6 back to 5.
    push({key_up(KEY_KEYPAD_PLUS), key_down(KEY_KEYPAD_MINUS)});
    frame();
    EXPECT_EQ(settings.device_volume, 5);
}

} // namespace
