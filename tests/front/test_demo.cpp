/*
 * Drives demo recording and playback with a fake time source, a fake sleep and scripted controls,
 * so that a run comes out the same to the millisecond. The fixture installs the fakes and clears
 * the shared game state; a test then moves the source by hand and calls the demo code after each
 * simulated poll, or lets the whole frame update do it. Recordings are checked as raw bytes,
 * playback through the control states, the game's clock and the list of sleeps. A demo has to be
 * finished before its file is read back or the next one starts.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/clock.h"
#include "core/settings.h"
#include "front/demo.h"
#include "front/frame.h"
#include "front/stats.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "support/demo_builder.h"
#include "support/test_support.h"
#include "world/level_run.h"
#include "world/player_slot.h"

namespace {

uint32_t source_ms = 0;
uint32_t read_source() {
    return source_ms;
}

std::vector<uint32_t> sleeps;
// Moves the source forward as a real sleep would, so the next frame's waiting time is measured
// from the end of this one.
void fake_sleep(uint32_t ms) {
    sleeps.push_back(ms);
    source_ms += ms;
}

// What the devices report at each poll of a test; playback must ignore it.
std::vector<uint32_t> device_script;
// These two are the script's position and the held bits of the poll before; the test that installs
// the script resets both at the start of each run.
size_t device_next = 0;
uint32_t device_previous = 0;
// Takes one script entry per poll for the first player and reports nothing held once the script
// has run out. Pressed bits are those not held at the poll before: Right followed by Right and
// Attack gives Attack alone.
void scripted_devices(ControlState *states, int count) {
    uint32_t held = device_next < device_script.size() ? device_script[device_next] : 0;
    device_next += 1;
    for (int i = 0; i < count; ++i) {
        states[i].held = i == 0 ? held : 0;
        states[i].pressed = i == 0 ? held & ~device_previous : 0;
    }
    device_previous = held;
}

// Reads a little-endian value; the bytes go through uint8_t because a plain char may be signed and
// would spread its sign over the high byte. The caller makes sure that at + 1 is inside the
// string.
uint16_t u16_at(const std::string &bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

struct DemoTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        source_ms = 1000;
        sleeps.clear();
        device_script.clear();
        device_next = 0;
        set_demo_source_clock(read_source);
        set_demo_sleep(fake_sleep);
        tick_count = 0;
        level_run.game_paused = false;
        level_run.level_ended = false;
        std::memset(static_cast<void *>(player_slots), 0, sizeof player_slots);
        std::memset(control_states, 0, sizeof control_states);
        settings_defaults();
    }
    // Finishes first, since a test may end or fail with a demo still open, and its file lies in
    // the scratch directory that goes away with the fixture.
    void TearDown() override {
        demo_finish();
        set_poll_hook(nullptr);
        set_demo_source_clock(nullptr);
        set_demo_sleep(nullptr);
        set_millisecond_clock(nullptr);
    }
};

TEST_F(DemoTest, RecordingWritesTheHeaderThenTimeAndHeldBitsPerFrame) {
    ASSERT_TRUE(demo_start_recording(dir.file("run.dem").c_str()));
    EXPECT_EQ(demo_mode(), DEMO_RECORDING);
    timer_start();
    ControlState states[2] = {};
    struct Step {
        uint32_t wait_ms;
        uint32_t p1, p2;
        bool fade; // a fade frame: no poll, the last held bits again
    };
    // The steps cover an ordinary frame, a second player, a fade, a frame without any time passed
    // and one of 70000 ms, more than 16 bits can hold.
    const Step steps[] = {
        {20, CONTROL_RIGHT, 0, false},
        {17, CONTROL_RIGHT | CONTROL_ATTACK, CONTROL_JUMP, false},
        {41, 0, 0, true},
        {0, 0, CONTROL_START, false},
        {70000, CONTROL_VOLUME_DOWN, 0, false}, // longer than a record holds
    };
    uint32_t game_clock = millisecond_clock();
    for (const Step &step : steps) {
        // Time passes before the call, so each record holds the time since the record before it.
        source_ms += step.wait_ms;
        if (step.fade) {
            demo_fade_frame();
        } else {
            states[0].held = step.p1;
            states[1].held = step.p2;
            demo_after_poll(states, 2);
        }
    }
    // The source moved 70078 ms, the game's clock 65613: if it followed the source, the recorded
    // run would see time that its playback cannot give back.
    EXPECT_EQ(millisecond_clock() - game_clock, 20u + 17 + 41 + 0 + 65535)
        << "the game's clock moves by what was recorded, cut like the record";
    ASSERT_TRUE(demo_finish());

    std::string bytes = read_file(dir.file("run.dem"));
    // Eight bytes of magic and five records of three 16-bit values; the fade frame has a record of
    // its own.
    ASSERT_EQ(bytes.size(), 8u + 6 * 5);
    EXPECT_EQ(bytes.substr(0, 8), std::string("SWDEMO1\0", 8));
    // The third record repeats the bits of the second although its step names none, because a fade
    // frame does not poll.
    const uint16_t expected[5][3] = {
        {20, CONTROL_RIGHT, 0},
        {17, CONTROL_RIGHT | CONTROL_ATTACK, CONTROL_JUMP},
        {41, CONTROL_RIGHT | CONTROL_ATTACK, CONTROL_JUMP},
        {0, 0, CONTROL_START},
        {65535, CONTROL_VOLUME_DOWN, 0},
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(u16_at(bytes, 8 + 6 * i), expected[i][0]);
        EXPECT_EQ(u16_at(bytes, 10 + 6 * i), expected[i][1]);
        EXPECT_EQ(u16_at(bytes, 12 + 6 * i), expected[i][2]);
    }
}

TEST_F(DemoTest, PlaybackReplacesTheDevicesAndDerivesPressedFromTheRecords) {
    DemoBuilder demo;
    demo.hold(CONTROL_ATTACK, 2).hold(CONTROL_ATTACK | CONTROL_LEFT, 1, CONTROL_JUMP);
    demo.frames.push_back(DemoFrame{40, {0, CONTROL_JUMP}}); // taken by a fade frame
    demo.hold(CONTROL_ATTACK, 1, CONTROL_JUMP);
    // Shortens the second frame from the builder's 20 ms, so the clock goes from 20 to 27 and
    // shows that each record's own time is used.
    demo.frames[1].milliseconds = 7;
    demo.write(dir.file("play.dem"));
    ASSERT_TRUE(demo_start_playback(dir.file("play.dem").c_str(), DEMO_TIMING));
    EXPECT_EQ(demo_mode(), DEMO_TIMING);

    ControlState states[2] = {};
    struct Expect {
        uint32_t held1, pressed1, held2, pressed2, clock;
    };
    // The clock starts at zero and sums the records. The last poll reads 107, which is 47 plus the
    // fade's 40 and its own 20. The second player's Jump stays held through the fade, so it is not
    // pressed again.
    const Expect polls[] = {
        {CONTROL_ATTACK, CONTROL_ATTACK, 0, 0, 20},
        {CONTROL_ATTACK, 0, 0, 0, 27},
        {CONTROL_ATTACK | CONTROL_LEFT, CONTROL_LEFT, CONTROL_JUMP, CONTROL_JUMP, 47},
        // after the fade frame's record (P1 released): Attack is new again
        {CONTROL_ATTACK, CONTROL_ATTACK, CONTROL_JUMP, 0, 107},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (i == 3) demo_fade_frame();
        states[0].held = states[0].pressed = CONTROL_SPECIAL; // what a live device says
        demo_after_poll(states, 2);
        EXPECT_EQ(states[0].held, polls[i].held1);
        EXPECT_EQ(states[0].pressed, polls[i].pressed1);
        EXPECT_EQ(states[1].held, polls[i].held2);
        EXPECT_EQ(states[1].pressed, polls[i].pressed2);
        EXPECT_EQ(millisecond_clock(), polls[i].clock);
    }
    // Four polls but five frames, as the fade used up a record too.
    EXPECT_EQ(demo_frames_played(), 5u);
    EXPECT_TRUE(sleeps.empty()) << "a time demo never waits";

    // No record left: the program ends as through the menu's Quit; its
    // shutdown prints the time demo's line.
    try {
        demo_after_poll(states, 2);
        ADD_FAILURE() << "the run went on past the demo's end";
    } catch (const ProgramExit &exit) {
        EXPECT_EQ(exit.status, 0);
        EXPECT_NE(std::string(exit.what()).find("Thanks for playing"), std::string::npos);
    }
    // The time demo's line is printed by the finish, so the capture begins before it. Only the
    // start of the line is compared, not the measured time.
    testing::internal::CaptureStdout();
    demo_finish();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("timedemo: 5 frames, ", 0), 0u) << out;
}

TEST_F(DemoTest, PacedPlaybackWaitsOutEachRecordedFrame) {
    DemoBuilder demo;
    demo.hold(0, 3);
    demo.frames[1].milliseconds = 50;
    demo.write(dir.file("paced.dem"));
    ASSERT_TRUE(demo_start_playback(dir.file("paced.dem").c_str(), DEMO_PLAYING));
    ControlState states[2] = {};
    demo_after_poll(states, 2); // even the first frame waits out its 20 ms
    source_ms += 5;             // the game took 5 ms for this frame
    demo_after_poll(states, 2);
    source_ms += 80; // a frame slower than recorded: no wait, no rush
    demo_after_poll(states, 2);
    // The first wait is the full 20 ms, the second 50 - 5 = 45. The third frame took 80 ms against
    // 20 recorded, so nothing is added, not even a sleep of zero.
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{20, 45}));
}

TEST_F(DemoTest, BadDemoFilesAreRefusedWithTheirProblem) {
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // The explicit lengths keep the zero byte that ends the magic. The last two files are 14 bytes
    // long, so the unknown magic is refused for what it says and not for being short.
    const Case cases[] = {
        {"empty", "", "not a demo file"},
        {"short header", std::string("SWDEMO1", 7), "not a demo file"},
        {"other magic", std::string("SWDEMO3\0", 8) + std::string(6, '\0'), "not a demo file"},
        {"second version, header cut", std::string("SWDEMO2\0", 8) + std::string(6, '\0'),
         "its header is cut short"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.file("bad.dem"), c.bytes);
        EXPECT_FALSE(demo_start_playback(dir.file("bad.dem").c_str(), DEMO_TIMING));
        EXPECT_NE(std::string(demo_error()).find(c.message), std::string::npos) << demo_error();
        EXPECT_NE(std::string(demo_error()).find("bad.dem"), std::string::npos);
        EXPECT_EQ(demo_mode(), DEMO_OFF);
    }
    EXPECT_FALSE(demo_start_playback(dir.file("missing.dem").c_str(), DEMO_PLAYING));
    EXPECT_FALSE(demo_start_recording(dir.file("no/such/dir/x.dem").c_str()));
    EXPECT_EQ(demo_mode(), DEMO_OFF);

    // A demo without frames is well formed; it ends at the first frame.
    write_file(dir.file("none.dem"), std::string("SWDEMO1\0", 8));
    EXPECT_TRUE(demo_start_playback(dir.file("none.dem").c_str(), DEMO_PLAYING));
}

// The whole frame update: a run recorded from the devices plays back with
// the same controls, ticks and clock on every frame, whatever the devices
// say during playback.
TEST_F(DemoTest, AFrameUpdateRunPlaysBackExactlyAsRecorded) {
    // One duration for each entry of the device script, with a frame of zero, one of 1 ms and two
    // long ones among them.
    const uint32_t frame_ms[] = {35, 16, 17, 17, 300, 20, 0, 1, 2000, 20, 20, 19, 21};
    device_script = {0,
                     CONTROL_RIGHT,
                     CONTROL_RIGHT,
                     CONTROL_RIGHT | CONTROL_ATTACK,
                     0,
                     CONTROL_JUMP,
                     CONTROL_JUMP,
                     0,
                     CONTROL_START,
                     0,
                     CONTROL_ESC,
                     0,
                     0};
    struct Seen {
        uint32_t ticks, held, pressed, latched, any;
        bool operator==(const Seen &) const = default;
    };
    // Runs the same frames for both passes from the same cleared state. The playback pass
    // overwrites the device script with Special, so the recording pass must come first.
    auto run = [&](bool recording) {
        std::vector<Seen> seen;
        tick_count = 0;
        timer_start();
        device_next = 0;
        device_previous = 0;
        if (!recording) device_script.assign(device_script.size(), CONTROL_SPECIAL);
        set_poll_hook(scripted_devices);
        std::memset(static_cast<void *>(player_slots), 0, sizeof player_slots);
        std::memset(control_states, 0, sizeof control_states);
        for (uint32_t ms : frame_ms) {
            source_ms += recording ? ms : 3; // playback: the real time does not matter
            frame_update(FRAME_SCREEN);
            const PlayerSlot &p1 = player_slots[0];
            seen.push_back({tick_count, p1.held, p1.pressed, p1.latched, any_pressed});
        }
        return seen;
    };
    ASSERT_TRUE(demo_start_recording(dir.file("run.dem").c_str()));
    std::vector<Seen> recorded = run(true);
    ASSERT_TRUE(demo_finish());
    // A 2-second frame runs the capped 100 ticks; others as time gives.
    EXPECT_EQ(recorded[8].ticks - recorded[7].ticks, 100u);
    EXPECT_EQ(recorded[0].ticks, 7u);

    ASSERT_TRUE(demo_start_playback(dir.file("run.dem").c_str(), DEMO_TIMING));
    std::vector<Seen> played = run(false);
    ASSERT_EQ(played.size(), recorded.size());
    for (size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(played[i].ticks, recorded[i].ticks);
        EXPECT_EQ(played[i].held, recorded[i].held);
        EXPECT_EQ(played[i].pressed, recorded[i].pressed);
        EXPECT_EQ(played[i].latched, recorded[i].latched);
        EXPECT_EQ(played[i].any, recorded[i].any);
    }
    testing::internal::CaptureStdout();
    // Both passes had 13 frames, so the next update finds no record and leaves by the exception.
    EXPECT_THROW(frame_update(FRAME_SCREEN), ProgramExit);
    testing::internal::GetCapturedStdout();
}

TEST_F(DemoTest, ARecordingThatCouldNotBeWrittenIsReportedIncomplete) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    ASSERT_TRUE(demo_start_recording("/dev/full"));
    ControlState states[2] = {};
    // 12000 bytes of records, more than a usual 4096-byte stream buffer, so writes can fail during
    // the run as well as at the finish.
    for (int i = 0; i < 2000; ++i)
        demo_after_poll(states, 2);
    EXPECT_FALSE(demo_finish()) << "a full disk is no complete demo";
    // The failure must not stick: the next recording starts afresh and is complete.
    ASSERT_TRUE(demo_start_recording(dir.file("fine.dem").c_str()));
    demo_after_poll(states, 2);
    EXPECT_TRUE(demo_finish());
}

TEST(TimedemoLine, HasTwoDecimalSecondsAndOneDecimalRate) {
    char line[128];
    format_timedemo_line(line, sizeof line, 500, 2000, 1.25);
    EXPECT_STREQ(line, "timedemo: 500 frames, 2000 ticks, 1.25 seconds, 400.0 fps");
    // Zero seconds give a rate of 0.0 instead of a division by zero.
    format_timedemo_line(line, sizeof line, 3, 12, 0.0);
    EXPECT_STREQ(line, "timedemo: 3 frames, 12 ticks, 0.00 seconds, 0.0 fps");
}

} // namespace
