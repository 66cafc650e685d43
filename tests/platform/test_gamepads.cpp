// Game controllers on the SDL 2 build, played through SDL's virtual
// joysticks: the standard layout, the stick's dead zone, which player each
// pad plays, pads plugged in and out while the game runs, the mappings a
// user adds, and the controls setup capturing and naming pad buttons.
#ifdef SCRAPWICK_SDL2
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/clock.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/menus.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/sdl_keys.h"
#include "platform/video.h"
#include "support/front_fixture.h"
#include "support/test_support.h"
#include "support/world_builder.h"

namespace {

// ---- virtual devices ----------------------------------------------------

// A virtual joystick of the game controller type gets SDL's own mapping:
// button n is SDL_GameControllerButton n, axis n SDL_GameControllerAxis n.
constexpr int PAD_BUTTON_COUNT = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
constexpr int PAD_AXIS_COUNT = SDL_CONTROLLER_AXIS_MAX;

struct DeviceKind {
    const char *name;
    uint16_t vendor = 0;
    SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    int buttons = PAD_BUTTON_COUNT;
    int axes = PAD_AXIS_COUNT;
    int hats = 0;
};

// An unmappable stick: no game controller type, and a vendor and product,
// so that only a mapping for its GUID makes a pad of it.
DeviceKind odd_stick() {
    return {"Odd Stick", 0x1234, SDL_JOYSTICK_TYPE_UNKNOWN, 6, 2, 1};
}

// Attaches, presses and detaches virtual devices; each is opened here as
// well, so that its buttons can be set before and after the engine opens it.
struct Devices {
    std::vector<SDL_Joystick *> handles;

    SDL_JoystickID attach(const DeviceKind &kind) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(kind.type);
        desc.naxes = static_cast<Uint16>(kind.axes);
        desc.nbuttons = static_cast<Uint16>(kind.buttons);
        desc.nhats = static_cast<Uint16>(kind.hats);
        desc.vendor_id = kind.vendor;
        desc.product_id = kind.vendor ? 0x5678 : 0;
        desc.name = kind.name;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) throw std::runtime_error(SDL_GetError());
        SDL_Joystick *handle = SDL_JoystickOpen(index);
        if (!handle) throw std::runtime_error(SDL_GetError());
        handles.push_back(handle);
        return SDL_JoystickInstanceID(handle);
    }
    static int index_of(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
        return -1;
    }
    void detach(SDL_JoystickID id) {
        int index = index_of(id);
        if (index < 0 || SDL_JoystickDetachVirtual(index) != 0)
            throw std::runtime_error("no such virtual device");
    }
    static void button(SDL_JoystickID id, int button, bool down) {
        SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(id), button, down ? 1 : 0);
    }
    static void axis(SDL_JoystickID id, int axis, int value) {
        SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(id), axis,
                                   static_cast<Sint16>(value));
    }
    static void hat(SDL_JoystickID id, int hat, int value) {
        SDL_JoystickSetVirtualHat(SDL_JoystickFromInstanceID(id), hat, static_cast<Uint8>(value));
    }
    static SDL_JoystickGUID guid(SDL_JoystickID id) {
        return SDL_JoystickGetDeviceGUID(index_of(id));
    }
    void close_all() {
        for (SDL_Joystick *handle : handles)
            SDL_JoystickClose(handle);
        handles.clear();
    }
};

struct QuitRequested {};
[[noreturn]] void throwing_quit() {
    throw QuitRequested{};
}

// SDL with the dummy video driver and its joysticks, the default settings
// bound; input_init is the test's to call (start()), so that devices can be
// there before it.
struct Pads : ::testing::Test {
    Devices devices;

    void SetUp() override {
        sdl_up();
        settings_defaults();
        std::memset(control_states, 0, sizeof control_states);
        set_quit_handler(throwing_quit);
    }
    void TearDown() override {
        set_quit_handler(nullptr);
        SDL_SetEventFilter(nullptr, nullptr);
        sdl_down();
    }
    void sdl_up() {
        // A window of the dummy driver never has the focus, without which
        // SDL holds joystick events back.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void sdl_down() {
        devices.close_all();
        input_release();
        SDL_Quit();
    }
    void start() {
        input_init();
        bind_controls_from_settings();
    }
    void poll() { poll_input(control_states, 2); }
    static uint32_t p1() { return control_states[0].held; }
    static uint32_t p2() { return control_states[1].held; }
};

// ---- the standard layout ------------------------------------------------

// One input of a pad: a button, or an axis moved to a value (0 centres it).
struct PadInput {
    int button;
    int axis;
    int value;
};
PadInput button(SDL_GameControllerButton b) {
    return {b, -1, 0};
}
PadInput stick(SDL_GameControllerAxis a, int value) {
    return {-1, a, value};
}
void set_input(SDL_JoystickID pad, const PadInput &in, bool on) {
    if (in.button >= 0) Devices::button(pad, in.button, on);
    if (in.axis >= 0) Devices::axis(pad, in.axis, on ? in.value : 0);
}

struct LayoutCase {
    const char *what;
    PadInput input;
    uint32_t control; // for the pad's own player
    int32_t code;     // captured by the controls setup
    const char *name; // that code's name; nullptr: nothing captured
};

// With the default keys; Back is Escape, so every player gets Esc.
const LayoutCase LAYOUT[] = {
    {"south", button(SDL_CONTROLLER_BUTTON_A), CONTROL_ATTACK, JOY_FIRE_1, "a"},
    {"east", button(SDL_CONTROLLER_BUTTON_B), CONTROL_JUMP, JOY_FIRE_2, "b"},
    {"west", button(SDL_CONTROLLER_BUTTON_X), CONTROL_SPECIAL, JOY_FIRE_3, "x"},
    {"Start", button(SDL_CONTROLLER_BUTTON_START), CONTROL_START, JOY_FIRE_4, "start"},
    {"d-pad up", button(SDL_CONTROLLER_BUTTON_DPAD_UP), CONTROL_UP, JOY_UP, "dpup"},
    {"d-pad down", button(SDL_CONTROLLER_BUTTON_DPAD_DOWN), CONTROL_DOWN, JOY_DOWN, "dpdown"},
    {"d-pad left", button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), CONTROL_LEFT, JOY_LEFT, "dpleft"},
    {"d-pad right", button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), CONTROL_RIGHT, JOY_RIGHT, "dpright"},
    {"stick left", stick(SDL_CONTROLLER_AXIS_LEFTX, -32768), CONTROL_LEFT, JOY_LEFT, "dpleft"},
    {"stick right", stick(SDL_CONTROLLER_AXIS_LEFTX, 32767), CONTROL_RIGHT, JOY_RIGHT, "dpright"},
    {"stick up", stick(SDL_CONTROLLER_AXIS_LEFTY, -32768), CONTROL_UP, JOY_UP, "dpup"},
    {"stick down", stick(SDL_CONTROLLER_AXIS_LEFTY, 32767), CONTROL_DOWN, JOY_DOWN, "dpdown"},
    {"north, unbound", button(SDL_CONTROLLER_BUTTON_Y), 0, JOY_FIRE_5, "y"},
    {"left shoulder", button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), 0, JOY_FIRE_6, "leftshoulder"},
    {"right shoulder", button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), 0, JOY_FIRE_7, "rightshoulder"},
    {"left stick click", button(SDL_CONTROLLER_BUTTON_LEFTSTICK), 0, JOY_FIRE_8, "leftstick"},
    {"right stick click", button(SDL_CONTROLLER_BUTTON_RIGHTSTICK), 0, JOY_FIRE_9, "rightstick"},
    {"Back", button(SDL_CONTROLLER_BUTTON_BACK), CONTROL_ESC, KEY_ESCAPE, "escape"},
    {"Guide", button(SDL_CONTROLLER_BUTTON_GUIDE), 0, 0, nullptr},
    {"right stick", stick(SDL_CONTROLLER_AXIS_RIGHTX, -32768), 0, 0, nullptr},
    {"left trigger", stick(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767), 0, 0, nullptr},
};

// The first pad plays player 2 through the default keys; the second and
// any further one play player 1 in the same layout.
TEST_F(Pads, EachPadInputForItsPlayer) {
    const SDL_JoystickID pads[] = {devices.attach({"Pad One", 1}), devices.attach({"Pad Two", 2}),
                                   devices.attach({"Pad Three", 3})};
    start();
    poll();
    for (int p = 0; p < 3; ++p) {
        const int player = p == 0 ? 1 : 0;
        for (const LayoutCase &c : LAYOUT) {
            const std::string what = std::string(c.what) + " on pad " + std::to_string(p + 1);
            set_input(pads[p], c.input, true);
            poll();
            const uint32_t other = c.control == CONTROL_ESC ? CONTROL_ESC : 0;
            EXPECT_EQ(control_states[player].held, c.control) << what;
            EXPECT_EQ(control_states[player].pressed, c.control) << what;
            EXPECT_EQ(control_states[1 - player].held, other) << what;
            const int32_t captured = take_last_key();
            EXPECT_EQ(captured, c.code) << what;
            if (c.name) {
                EXPECT_STREQ(control_key_name(captured), c.name) << what;
            }
            set_input(pads[p], c.input, false);
            poll();
            EXPECT_EQ(p1() | p2(), 0u) << what << ", released";
            EXPECT_EQ(take_last_key(), 0) << what << ", released";
        }
    }
}

TEST_F(Pads, TheLeftStickCountsOnlyPastTheDeadZone) {
    const SDL_JoystickID pad = devices.attach({"Pad", 1});
    start();
    const struct {
        int x, y;
        uint32_t held;
    } cases[] = {
        {-JOYSTICK_DEAD_ZONE - 1, 0, CONTROL_LEFT},
        {-JOYSTICK_DEAD_ZONE, 0, 0},
        {JOYSTICK_DEAD_ZONE, 0, 0},
        {JOYSTICK_DEAD_ZONE + 1, 0, CONTROL_RIGHT},
        {0, -JOYSTICK_DEAD_ZONE - 1, CONTROL_UP},
        {0, JOYSTICK_DEAD_ZONE + 1, CONTROL_DOWN},
        {3000, -5000, 0},
        {20000, 20000, CONTROL_RIGHT | CONTROL_DOWN},
        {-20000, -20000, CONTROL_LEFT | CONTROL_UP},
        {-20000, 2000, CONTROL_LEFT},
    };
    for (const auto &c : cases) {
        Devices::axis(pad, SDL_CONTROLLER_AXIS_LEFTX, c.x);
        Devices::axis(pad, SDL_CONTROLLER_AXIS_LEFTY, c.y);
        poll();
        EXPECT_EQ(p2(), c.held) << c.x << ", " << c.y;
    }
    // The d-pad and the stick on one direction: centring one leaves the other.
    Devices::axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    Devices::axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    Devices::button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    Devices::axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    poll();
    Devices::axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    poll();
    EXPECT_EQ(p2(), CONTROL_LEFT);
    Devices::button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    Devices::axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    poll();
    EXPECT_EQ(p2(), CONTROL_LEFT);
    EXPECT_EQ(control_states[1].pressed, 0u) << "left was held all along";
}

// ---- the keyboard beside the pads ---------------------------------------

TEST_F(Pads, TheKeyboardStillPlaysPlayerOne) {
    const SDL_JoystickID first = devices.attach({"Pad One", 1});
    const SDL_JoystickID second = devices.attach({"Pad Two", 2});
    start();
    const struct {
        int32_t key;
        uint32_t p1;
    } keys[] = {
        {KEY_UP, CONTROL_UP},
        {KEY_LEFT, CONTROL_LEFT},
        {KEY_LEFT_CONTROL, CONTROL_ATTACK},
        {KEY_LEFT_ALT, CONTROL_JUMP},
        {KEY_LEFT_SHIFT, CONTROL_SPECIAL},
        {KEY_RETURN, CONTROL_START},
    };
    for (const auto &k : keys) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sdl_key(k.key);
        SDL_PushEvent(&e);
        poll();
        EXPECT_EQ(p1(), k.p1) << k.key;
        EXPECT_EQ(p2(), 0u) << k.key;
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
        poll();
        EXPECT_EQ(p1(), 0u) << k.key;
    }
    // The second pad adds to the keyboard: Left held on the keys, south on
    // the pad, while the first pad's east goes to player 2.
    SDL_Event left{};
    left.type = SDL_KEYDOWN;
    left.key.keysym.sym = sdl_key(KEY_LEFT);
    SDL_PushEvent(&left);
    poll();
    Devices::button(second, SDL_CONTROLLER_BUTTON_A, true);
    Devices::button(first, SDL_CONTROLLER_BUTTON_B, true);
    poll();
    EXPECT_EQ(p1(), CONTROL_LEFT | CONTROL_ATTACK);
    EXPECT_EQ(control_states[0].pressed, CONTROL_ATTACK);
    EXPECT_EQ(p2(), CONTROL_JUMP);
}

TEST_F(Pads, FurtherPadsKeepTheLayoutWhateverPlayerOnesKeys) {
    const int32_t letters[9] = {'w', 's', 'a', 'd', 'q', 'e', 'r', 't', KEY_F12};
    std::memcpy(settings.keys_p1, letters, sizeof letters);
    devices.attach({"Pad One", 1});
    const SDL_JoystickID second = devices.attach({"Pad Two", 2});
    start();
    Devices::button(second, SDL_CONTROLLER_BUTTON_X, true);
    Devices::axis(second, SDL_CONTROLLER_AXIS_LEFTY, 30000);
    poll();
    EXPECT_EQ(p1(), CONTROL_SPECIAL | CONTROL_DOWN);
    EXPECT_EQ(p2(), 0u);
}

// ---- plugging in and out ------------------------------------------------

TEST_F(Pads, PadsThereAtTheStartTakePlacesInTheirOrder) {
    const SDL_JoystickID first = devices.attach({"Pad One", 1});
    const SDL_JoystickID second = devices.attach({"Pad Two", 2});
    start();
    EXPECT_TRUE(gamepad_ready()) << "before any poll";
    // SDL's own announcements of both pads are still queued: they change
    // nothing.
    poll();
    Devices::button(first, SDL_CONTROLLER_BUTTON_A, true);
    Devices::button(second, SDL_CONTROLLER_BUTTON_B, true);
    poll();
    EXPECT_EQ(p2(), CONTROL_ATTACK);
    EXPECT_EQ(p1(), CONTROL_JUMP);
}

TEST_F(Pads, APadPluggedInWhileTheGameRunsPlaysAtOnce) {
    start();
    poll();
    EXPECT_FALSE(gamepad_ready());
    const SDL_JoystickID first = devices.attach({"Pad One", 1});
    poll();
    EXPECT_TRUE(gamepad_ready());
    Devices::button(first, SDL_CONTROLLER_BUTTON_A, true);
    poll();
    EXPECT_EQ(p2(), CONTROL_ATTACK);
    const SDL_JoystickID second = devices.attach({"Pad Two", 2});
    poll();
    Devices::button(second, SDL_CONTROLLER_BUTTON_START, true);
    poll();
    EXPECT_EQ(p1(), CONTROL_START);
    EXPECT_EQ(p2(), CONTROL_ATTACK);
    // A joystick SDL cannot map, too.
    const SDL_JoystickID stick = devices.attach(odd_stick());
    poll();
    Devices::hat(stick, 0, SDL_HAT_DOWN);
    poll();
    EXPECT_EQ(p2(), CONTROL_ATTACK | CONTROL_DOWN);
}

bool dropping_releases = false;

// Drops what a device sends as it goes (SDL's own release and centring),
// leaving the engine nothing but the removal itself.
int drop_releases(void *, SDL_Event *event) {
    if (!dropping_releases) return 1;
    switch (event->type) {
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_JOYBUTTONUP:
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION: return 0;
    default: return 1;
    }
}

TEST_F(Pads, ARemovedDeviceLeavesNothingHeld) {
    for (bool drop : {false, true}) {
        const char *what = drop ? "no release events" : "SDL's release events";
        dropping_releases = false;
        SDL_SetEventFilter(drop_releases, nullptr);
        const SDL_JoystickID first = devices.attach({"Pad One", 1});
        const SDL_JoystickID second = devices.attach({"Pad Two", 2});
        const SDL_JoystickID stick = devices.attach(odd_stick());
        start();
        Devices::button(first, SDL_CONTROLLER_BUTTON_A, true);
        Devices::axis(first, SDL_CONTROLLER_AXIS_LEFTX, -30000);
        Devices::button(second, SDL_CONTROLLER_BUTTON_START, true);
        Devices::button(second, SDL_CONTROLLER_BUTTON_BACK, true);
        Devices::hat(stick, 0, SDL_HAT_UP);
        poll();
        ASSERT_EQ(p2(), CONTROL_ATTACK | CONTROL_LEFT | CONTROL_UP | CONTROL_ESC) << what;
        ASSERT_EQ(p1(), CONTROL_START | CONTROL_ESC) << what;

        dropping_releases = drop;
        devices.detach(first);
        poll();
        EXPECT_EQ(p2(), CONTROL_UP | CONTROL_ESC) << what;
        EXPECT_EQ(p1(), CONTROL_START | CONTROL_ESC) << what;
        devices.detach(second);
        poll();
        EXPECT_EQ(p2(), CONTROL_UP) << what;
        EXPECT_EQ(p1(), 0u) << what;
        EXPECT_TRUE(gamepad_ready()) << what << ": the stick is still there";
        devices.detach(stick);
        poll();
        EXPECT_EQ(p2(), 0u) << what;
        EXPECT_FALSE(gamepad_ready()) << what;

        dropping_releases = false;
        sdl_down();
        sdl_up();
    }
}

TEST_F(Pads, AReturningPadGetsItsPlaceBackUnlessAnotherTookIt) {
    const DeviceKind one{"Pad One", 1}, two{"Pad Two", 2}, three{"Pad Three", 3};
    SDL_JoystickID first = devices.attach(one);
    SDL_JoystickID second = devices.attach(two);
    start();
    poll();
    // Which player a pad's south button reaches.
    auto player_of = [&](SDL_JoystickID pad) {
        Devices::button(pad, SDL_CONTROLLER_BUTTON_A, true);
        poll();
        const uint32_t held[2] = {p1(), p2()};
        Devices::button(pad, SDL_CONTROLLER_BUTTON_A, false);
        poll();
        if (held[0] == CONTROL_ATTACK && held[1] == 0) return 1;
        if (held[1] == CONTROL_ATTACK && held[0] == 0) return 2;
        return 0;
    };
    // Both out, the second back first: each to its own player.
    devices.detach(first);
    devices.detach(second);
    poll();
    second = devices.attach(two);
    poll();
    EXPECT_EQ(player_of(second), 1);
    first = devices.attach(one);
    poll();
    EXPECT_EQ(player_of(first), 2);
    EXPECT_EQ(player_of(second), 1);
    // Another pad comes while the first is out and takes its place.
    devices.detach(first);
    poll();
    const SDL_JoystickID third = devices.attach(three);
    poll();
    EXPECT_EQ(player_of(third), 2);
    first = devices.attach(one);
    poll();
    EXPECT_EQ(player_of(first), 1);
}

// ---- other joysticks ----------------------------------------------------

TEST_F(Pads, UnmappedJoysticksKeepButtonsAxesAndHat) {
    const SDL_JoystickID stick = devices.attach(odd_stick());
    start();
    EXPECT_TRUE(gamepad_ready());
    const struct {
        const char *what;
        int button, axis, value, hat;
        uint32_t p2;
        int32_t code;
    } cases[] = {
        {"button 0", 0, -1, 0, 0, CONTROL_ATTACK, JOY_FIRE_1},
        {"button 1", 1, -1, 0, 0, CONTROL_JUMP, JOY_FIRE_2},
        {"button 2", 2, -1, 0, 0, CONTROL_SPECIAL, JOY_FIRE_3},
        {"button 3", 3, -1, 0, 0, CONTROL_START, JOY_FIRE_4},
        {"button 5", 5, -1, 0, 0, 0, JOY_FIRE_6},
        {"axis 0", -1, 0, -30000, 0, CONTROL_LEFT, JOY_LEFT},
        {"axis 1", -1, 1, 30000, 0, CONTROL_DOWN, JOY_DOWN},
        {"hat", -1, -1, 0, SDL_HAT_UP | SDL_HAT_RIGHT, CONTROL_UP | CONTROL_RIGHT, JOY_UP},
    };
    for (const auto &c : cases) {
        if (c.button >= 0) Devices::button(stick, c.button, true);
        if (c.axis >= 0) Devices::axis(stick, c.axis, c.value);
        if (c.hat) Devices::hat(stick, 0, c.hat);
        poll();
        EXPECT_EQ(p2(), c.p2) << c.what;
        EXPECT_EQ(p1(), 0u) << c.what;
        EXPECT_EQ(take_last_key(), c.code) << c.what;
        if (c.button >= 0) Devices::button(stick, c.button, false);
        if (c.axis >= 0) Devices::axis(stick, c.axis, 0);
        if (c.hat) Devices::hat(stick, 0, SDL_HAT_CENTERED);
        poll();
        EXPECT_EQ(p2(), 0u) << c.what;
    }
}

// In a fresh process the first pad is SDL's joystick number 0, the number
// the joystick path counts its own first joystick by; a pad's raw button 3
// (north) must not also arrive there as joystick button 3 (Start).
TEST_F(Pads, APadsOwnJoystickEventsAreNotCountedAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const SDL_JoystickID pad = devices.attach({"Pad One", 1});
            if (pad >= 2) _exit(3); // not a fresh process: nothing to learn
            start();
            Devices::button(pad, SDL_CONTROLLER_BUTTON_Y, true);
            Devices::axis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 30000);
            poll();
            _exit(p2() == 0 && p1() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Pads, TheHandheldsJoystickKeepsItsButtons) {
    // SDL would map it as a pad; it stays the handheld's own joystick.
    const SDL_JoystickID handheld =
        devices.attach({"GP2X Joystick", 0, SDL_JOYSTICK_TYPE_GAMECONTROLLER, 19});
    const SDL_JoystickID pad = devices.attach({"Pad One", 1});
    start();
    EXPECT_EQ(input_source(), INPUT_HANDHELD_BUTTONS);
    Devices::button(handheld, HANDHELD_A, true);
    Devices::button(handheld, HANDHELD_START, true);
    poll();
    EXPECT_EQ(p1(), CONTROL_ATTACK | CONTROL_START);
    EXPECT_EQ(p2(), 0u);
    EXPECT_EQ(take_last_key(), 0);
    // There every joystick's buttons are the handheld's: the pad's button 13
    // (its d-pad left) is the handheld's B.
    Devices::button(handheld, HANDHELD_A, false);
    Devices::button(handheld, HANDHELD_START, false);
    Devices::button(pad, HANDHELD_B, true);
    poll();
    EXPECT_EQ(p1(), CONTROL_SPECIAL);
    EXPECT_EQ(p2(), 0u);
    EXPECT_EQ(take_last_key(), 0);
}

// ---- mappings -----------------------------------------------------------

// The odd stick mapped with `button` on its button 3: a press of button 3
// then tells the pad from the raw joystick (Start).
std::string odd_stick_mapping(SDL_JoystickGUID guid, const char *button) {
    char text[64];
    SDL_JoystickGetGUIDString(guid, text, sizeof text);
    return std::string(text) + ",Odd Stick," + button + ":b3,start:b0,leftx:a0,lefty:a1,";
}

TEST_F(Pads, MappingsComeFromTheEnvironmentAndFromGamecontrollerdbFiles) {
    SDL_JoystickGUID guid = Devices::guid(devices.attach(odd_stick()));
    // The files' lines name their platform, as SDL's file format asks.
    const std::string south = odd_stick_mapping(guid, "a") + "platform:Linux,";
    const std::string west = odd_stick_mapping(guid, "x") + "platform:Linux,";
    ScratchDir dir;
    char *base_path = SDL_GetBasePath();
    ASSERT_NE(base_path, nullptr);
    const std::string beside_program = std::string(base_path) + "gamecontrollerdb.txt";
    SDL_free(base_path);
    const std::string in_working_dir = dir.file("gamecontrollerdb.txt");
    struct File {
        std::string path, line;
    };
    const struct {
        const char *what;
        std::string environment;
        std::vector<File> files;
        uint32_t p2;
    } cases[] = {
        {"no mapping", "", {}, CONTROL_START},
        {"SDL_GAMECONTROLLERCONFIG", odd_stick_mapping(guid, "a"), {}, CONTROL_ATTACK},
        {"in the working directory", "", {{in_working_dir, south}}, CONTROL_ATTACK},
        {"beside the program", "", {{beside_program, south}}, CONTROL_ATTACK},
        {"both: the working directory's line wins",
         "",
         {{beside_program, south}, {in_working_dir, west}},
         CONTROL_SPECIAL},
    };
    for (const auto &c : cases) {
        bool clash = false;
        for (const File &f : c.files)
            clash = clash || access(f.path.c_str(), F_OK) == 0;
        if (clash) {
            ADD_FAILURE() << c.what << ": a gamecontrollerdb.txt is there already";
            continue;
        }
        sdl_down();
        if (!c.environment.empty()) setenv("SDL_GAMECONTROLLERCONFIG", c.environment.c_str(), 1);
        for (const File &f : c.files)
            write_file(f.path, "# a comment line\n" + f.line + "\n");
        sdl_up();
        const SDL_JoystickID stick = devices.attach(odd_stick());
        start();
        Devices::button(stick, 3, true);
        poll();
        EXPECT_EQ(p2(), c.p2) << c.what;
        unsetenv("SDL_GAMECONTROLLERCONFIG");
        for (const File &f : c.files)
            std::remove(f.path.c_str());
    }
}

// ---- the controls setup -------------------------------------------------

// Runs the option screens on the pads alone: at each poll, after the frame
// is composed, the next step's pad inputs are set for the poll after it; the
// clock moves 20 ms a reading.
class PadScript {
  public:
    using Step = std::function<void()>;
    std::function<void(int)> on_frame;

    PadScript() {
        active = this;
        set_millisecond_clock(clock);
        timer_start();
        set_poll_hook(hook);
        set_frame_pacing(false);
    }
    ~PadScript() {
        set_poll_hook(nullptr);
        set_frame_pacing(true);
        set_millisecond_clock(nullptr);
        active = nullptr;
    }
    PadScript(const PadScript &) = delete;
    PadScript &operator=(const PadScript &) = delete;

    // Presses the button for one poll and releases it for the next.
    PadScript &tap(SDL_JoystickID pad, int button) {
        steps_.push_back([=] { Devices::button(pad, button, true); });
        steps_.push_back([=] { Devices::button(pad, button, false); });
        return *this;
    }
    size_t pending() const { return steps_.size(); }

  private:
    static inline PadScript *active = nullptr;
    static inline uint32_t now = 0;
    std::deque<Step> steps_;
    int frames_ = 0;

    static uint32_t clock() { return now += 20; }
    static void hook(ControlState *, int) {
        PadScript &s = *active;
        if (++s.frames_ > 500) throw std::runtime_error("the screen ran past 500 frames");
        if (s.on_frame) s.on_frame(s.frames_);
        if (!s.steps_.empty()) {
            s.steps_.front()();
            s.steps_.pop_front();
        }
        if (main_screen) screen_clear(main_screen);
    }
};

class PadControlsSetup : public Pads {
  protected:
    World world;
    FrontFiles files;
};

TEST_F(PadControlsSetup, CapturesPadButtonsAndNamesThemAsSdlDoes) {
    const SDL_JoystickID first = devices.attach({"Pad One", 1});
    const SDL_JoystickID second = devices.attach({"Pad Two", 2});
    start();
    PadScript script;
    // Player 2's setup on the first pad: down to "Special" (y 150), south
    // to capture, north is captured; then "Attack" (y 160): Back while
    // capturing puts its key back; "Jump" (y 170) takes the second pad's
    // right shoulder. Three more down to "OK".
    for (int i = 0; i < 4; ++i)
        script.tap(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    script.tap(first, SDL_CONTROLLER_BUTTON_A).tap(first, SDL_CONTROLLER_BUTTON_Y);
    script.tap(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    script.tap(first, SDL_CONTROLLER_BUTTON_A).tap(first, SDL_CONTROLLER_BUTTON_BACK);
    script.tap(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    script.tap(first, SDL_CONTROLLER_BUTTON_A).tap(second, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    for (int i = 0; i < 3; ++i)
        script.tap(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    script.tap(first, SDL_CONTROLLER_BUTTON_B); // east confirms "OK"
    auto shown = [](int y, const char *text) {
        return text_on(main_screen, 160, y, 0, text) || text_on(main_screen, 160, y, 1, text);
    };
    bool north_shown = false, attack_waited = false, attack_back = false, shoulder_shown = false;
    script.on_frame = [&](int) {
        north_shown = north_shown || shown(150, "y");
        attack_waited = attack_waited || settings.keys_p2[5] == 0;
        attack_back =
            attack_back || (attack_waited && settings.keys_p2[5] == JOY_FIRE_1 && shown(160, "a"));
        shoulder_shown = shoulder_shown || shown(170, "rightshoulder");
    };
    controls_setup(1);
    EXPECT_EQ(script.pending(), 0u) << "the screen was left early";
    EXPECT_TRUE(north_shown);
    EXPECT_TRUE(attack_back) << "Back while capturing puts the old key back";
    EXPECT_TRUE(shoulder_shown);
    EXPECT_EQ(settings.keys_p2[4], JOY_FIRE_5);
    EXPECT_EQ(settings.keys_p2[5], JOY_FIRE_1);
    EXPECT_EQ(settings.keys_p2[6], JOY_FIRE_7);
}

} // namespace
#endif
