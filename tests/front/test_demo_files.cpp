// Where the demo module writes files the player did not name (the session's
// demo when a network game goes out of step, under a fixed name in the
// working directory), and where a recording has to stop so that playback
// still takes it.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/clock.h"
#include "front/demo.h"
#include "platform/controls.h"
#include "support/test_support.h"

namespace {

const std::string VICTIM = "someone else's file\n";

bool is_link(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// A link planted under the demo's name or under the temporary name beside
// it is never written through: the file is written whole and plays back.
TEST(DemoFiles, TheSessionDemoNeverWritesThroughAPlantedLink) {
    struct Case {
        const char *name;
        const char *planted;
        const char *target;
        bool target_exists;
    };
    const Case cases[] = {
        {"link at the demo's name", "desync-host.dem", "victim.txt", true},
        {"dangling link at the demo's name", "desync-guest.dem", "made.txt", false},
        {"link at the temporary name", "desync-host.dem.tmp", "victim.txt", true},
    };
    const DemoFrame frames[3] = {{20, {CONTROL_JUMP, 0}}, {21, {0, CONTROL_ATTACK}}, {22, {1, 2}}};
    const DemoRunOptions options{"data/levels/one.txt", "Rex", 0x1234, 99};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (c.target_exists) write_file(c.target, VICTIM);
        ASSERT_EQ(symlink(c.target, c.planted), 0);
        std::string path =
            std::string(c.planted).substr(0, std::string(c.planted).find(".dem") + 4);
        ASSERT_TRUE(demo_write_file(path.c_str(), options, frames, 3));
        if (c.target_exists) {
            EXPECT_EQ(read_file(c.target), VICTIM);
        } else {
            EXPECT_EQ(access(c.target, F_OK), -1) << "the link's target was created";
        }
        EXPECT_FALSE(is_link(path.c_str()));
        uint32_t count = 0;
        auto records = demo_load_records(path.c_str(), &count);
        ASSERT_TRUE(records) << demo_error();
        ASSERT_EQ(count, 3u);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(records[i].milliseconds, frames[i].milliseconds) << i;
            EXPECT_EQ(records[i].held[0], frames[i].held[0]) << i;
            EXPECT_EQ(records[i].held[1], frames[i].held[1]) << i;
        }
    }
}

uint32_t source_ms = 0;
uint32_t read_source() {
    return source_ms;
}

// A recording stops at the size playback accepts, as at a full disk: the
// records that fit stay, the rest are refused with the warning, the
// recording is reported incomplete, and the file plays. The limit is set
// small here; the program's own is DEMO_MAX_FILE_SIZE.
TEST(DemoFiles, ARecordingStopsAtTheSizePlaybackAccepts) {
    struct Case {
        uint64_t limit;
        uint32_t fitting;
    };
    const Case cases[] = {{8 + 6 * 10, 10}, {8 + 6 * 4 + 5, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        ScratchDir dir;
        source_ms = 1000;
        set_demo_source_clock(read_source);
        set_demo_record_limit(c.limit);
        ASSERT_TRUE(demo_start_recording("long.dem"));
        testing::internal::CaptureStderr();
        for (uint32_t i = 0; i < 30; ++i) {
            ControlState states[2] = {};
            states[0].held = static_cast<uint16_t>(i);
            source_ms += 20;
            demo_after_poll(states, 2);
        }
        std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(demo_finish()) << "a recording cut short is reported incomplete";
        set_demo_record_limit(0);
        set_demo_source_clock(nullptr);
        set_millisecond_clock(nullptr);
        EXPECT_EQ(read_file("long.dem").size(), 8 + 6 * c.fitting);
        EXPECT_EQ(warning,
                  "Warning: demo file 'long.dem' could not be written (it has reached the " +
                      std::to_string(c.limit) +
                      " bytes that playback accepts): the recording ends after " +
                      std::to_string(c.fitting) + " frames!\n");
        uint32_t count = 0;
        auto records = demo_load_records("long.dem", &count);
        ASSERT_TRUE(records) << demo_error();
        ASSERT_EQ(count, c.fitting);
        EXPECT_EQ(records[count - 1].held[0], c.fitting - 1);
    }
}

} // namespace
