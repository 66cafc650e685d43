// The pace of a played demo, counted on scripted time: each frame the loop
// shows waits until the record's milliseconds have passed since the previous
// frame was let go, whatever the game took for it; a frame late by up to
// 100 ms is made up by the next waits, a later one is not rushed after. The
// game's clock, and with it the ticks, moves by the recorded time alone.
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

#include "core/clock.h"
#include "core/fatal.h"
#include "core/settings.h"
#include "front/demo.h"
#include "front/frame.h"
#include "platform/input.h"
#include "support/demo_builder.h"
#include "support/test_support.h"
#include "world/level_run.h"
#include "world/player_slot.h"

namespace {

// The real time the demo module reads, and every wait it asked for; a wait
// moves that time on by what was asked.
uint32_t real_ms = 0;
uint32_t read_real() {
    return real_ms;
}
std::vector<uint32_t> waits;
void scripted_wait(uint32_t ms) {
    waits.push_back(ms);
    real_ms += ms;
}

struct DemoPacing : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        real_ms = 1000;
        waits.clear();
        set_demo_source_clock(read_real);
        set_demo_sleep(scripted_wait);
        tick_count = 0;
        level_run = LevelRun{};
        std::memset(static_cast<void *>(player_slots), 0, sizeof player_slots);
        std::memset(control_states, 0, sizeof control_states);
        settings_defaults();
    }
    void TearDown() override {
        demo_finish();
        set_demo_source_clock(nullptr);
        set_demo_sleep(nullptr);
        set_millisecond_clock(nullptr);
    }

    // Plays a demo of these record times, the game working `work[n]` ms of
    // real time before frame n is shown (through the frame update), and
    // returns the ticks each frame ran. The demo ends the program after its
    // last record.
    std::vector<uint32_t> play(const std::vector<uint16_t> &records,
                               const std::vector<uint32_t> &work) {
        DemoBuilder demo;
        demo.idle(int(records.size()));
        for (size_t n = 0; n < records.size(); ++n)
            demo.frames[n].milliseconds = records[n];
        demo.write(dir.file("paced.dem"));
        EXPECT_TRUE(demo_start_playback(dir.file("paced.dem").c_str(), DEMO_PLAYING))
            << demo_error();
        timer_start();
        std::vector<uint32_t> ticks;
        for (size_t n = 0; n < records.size(); ++n) {
            real_ms += n < work.size() ? work[n] : 0;
            uint32_t before = tick_count;
            frame_update(FRAME_SCREEN);
            ticks.push_back(tick_count - before);
        }
        EXPECT_THROW(frame_update(FRAME_SCREEN), ProgramExit) << "the demo had no frame left";
        return ticks;
    }
};

TEST_F(DemoPacing, EachFrameWaitsForItsRecordedTimeLessWhatTheGameTook) {
    struct Case {
        const char *name;
        std::vector<uint16_t> records;
        std::vector<uint32_t> work;
        std::vector<uint32_t> waits;
    } cases[] = {
        // The first frame too: its time runs from the start of playback.
        {"an idle game", {20, 17, 0, 33, 250}, {}, {20, 17, 33, 250}},
        {"5 ms of work a frame", {20, 20, 20, 20}, {5, 5, 5, 5}, {20, 15, 15, 15}},
        {"work as long as the record", {20, 30, 20}, {0, 30, 20}, {20}},
        // 50 ms late at the third frame: the next waits make it up, so the
        // demo ends when its records say.
        {"late by 50 ms", {20, 20, 20, 20, 20, 20}, {0, 0, 70, 0, 0, 0}, {20, 20, 10}},
        // 100 ms late is still made up; 101 ms is not: the pace goes on from
        // the late frame.
        {"late by 100 ms", {20, 20, 20}, {0, 120}, {20}},
        {"late by 101 ms", {20, 20, 20}, {0, 121}, {20, 20}},
        {"late by 130 ms", {20, 20, 20, 20}, {0, 150}, {20, 20, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<uint32_t> ticks = play(c.records, c.work);
        EXPECT_EQ(waits, c.waits);
        // The game saw the recorded time only: a tick every 5 ms of it.
        uint32_t recorded = std::accumulate(c.records.begin(), c.records.end(), 0u);
        EXPECT_EQ(std::accumulate(ticks.begin(), ticks.end(), 0u), recorded / 5);
        TearDown();
    }
}

TEST_F(DemoPacing, AMadeUpDelayEndsTheDemoAtItsRecordedTime) {
    // The records' sum of real time from the first frame's start (after its
    // 3 ms of work), however the late frames fall, as long as none is more
    // than 100 ms behind: frames 10 to 14 and 30 to 32 are let go at once.
    std::vector<uint16_t> records(50, 20);
    std::vector<uint32_t> work(50, 3);
    work[10] = 90;
    work[30] = 60;
    play(records, work);
    EXPECT_EQ(real_ms, 1003u + 50 * 20);
    EXPECT_EQ(waits.size(), 50u - 5 - 3);
}

TEST_F(DemoPacing, TheFadesFramesWaitOutTheirRecordsToo) {
    DemoBuilder demo;
    demo.idle(4);
    demo.frames[1].milliseconds = 30;
    demo.frames[2].milliseconds = 40;
    demo.write(dir.file("fade.dem"));
    ASSERT_TRUE(demo_start_playback(dir.file("fade.dem").c_str(), DEMO_PLAYING));
    ControlState states[2] = {};
    demo_after_poll(states, 2);
    real_ms += 10;
    demo_fade_frame();
    demo_fade_frame();
    real_ms += 25;
    demo_after_poll(states, 2);
    EXPECT_EQ(waits, (std::vector<uint32_t>{20, 20, 40}));
    EXPECT_EQ(demo_frames_played(), 4u);
}

} // namespace
