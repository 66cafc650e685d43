// Demo files of the second version: the header that keeps -warp, -hero and
// the pack's hash and size, as the recorder writes it and playback reads it;
// the headers refused; the whole-record rules (a cut last record, a full
// disk) counted from the longer header; and the pack's hash.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/clock.h"
#include "front/demo.h"
#include "platform/controls.h"
#include "support/demo_builder.h"
#include "support/test_support.h"

namespace {

uint32_t source_ms = 0;
uint32_t read_source() {
    return source_ms;
}

// Leaves the source where it is, so paced playback runs through at once; the frame times the tests
// compare come from the records, not from waiting.
void no_sleep(uint32_t) {}

struct DemoHeaderTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        source_ms = 1000;
        set_demo_source_clock(read_source);
        set_demo_sleep(no_sleep);
    }
    // The demo is finished while the fake clock and sleep are still installed, and before the
    // scratch directory with its file goes away.
    void TearDown() override {
        demo_finish();
        set_demo_source_clock(nullptr);
        set_demo_sleep(nullptr);
        set_millisecond_clock(nullptr);
    }
};

// Needs a recording already started. The source moves before each poll, so the time the recorder
// measures is the frame's own, and the file should hold the same frames that were passed in.
void record_frames(const std::vector<DemoFrame> &frames) {
    for (const DemoFrame &frame : frames) {
        ControlState states[2] = {};
        states[0].held = frame.held[0];
        states[1].held = frame.held[1];
        source_ms += frame.milliseconds;
        demo_after_poll(states, 2);
    }
}

// The held bits playback hands out, frame by frame, until the demo's end.
std::vector<DemoFrame> play_all() {
    std::vector<DemoFrame> played;
    // Read before the first poll, so that the first frame's time counts as well.
    uint32_t before = millisecond_clock();
    for (;;) {
        ControlState states[2] = {};
        try {
            demo_after_poll(states, 2);
        } catch (const ProgramExit &) {
            break;
        }
        uint32_t now = millisecond_clock();
        // A frame's time is the difference between two clock readings; it fits 16 bits because a
        // record holds no more.
        played.push_back(DemoFrame{uint16_t(now - before),
                                   {uint16_t(states[0].held), uint16_t(states[1].held)}});
        before = now;
    }
    return played;
}

bool same_frames(const std::vector<DemoFrame> &a, const std::vector<DemoFrame> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].milliseconds != b[i].milliseconds || a[i].held[0] != b[i].held[0] ||
            a[i].held[1] != b[i].held[1])
            return false;
    return true;
}

// Frames of 20, 33 and 20 ms with different held bits, so that records read from a wrong offset or
// in a wrong order do not compare equal.
DemoBuilder three_frames() {
    DemoBuilder demo;
    demo.hold(CONTROL_RIGHT, 1).hold(CONTROL_ATTACK, 1, CONTROL_JUMP).hold(0, 1);
    demo.frames[1].milliseconds = 33;
    return demo;
}

// What the recorder writes, byte for byte against the layout built by hand,
// for options given in full, in part and not at all.
TEST_F(DemoHeaderTest, ARecordingKeepsWarpHeroAndPackInTheSecondVersionsHeader) {
    struct Case {
        const char *warp; // null: not given
        const char *hero;
    };
    // These strings must outlive the cases, which keep only pointers into them. Both have exactly
    // the greatest length that is accepted.
    const std::string longest_warp(DEMO_WARP_LIMIT, 'w'), longest_hero(DEMO_HERO_LIMIT, 'h');
    const Case cases[] = {
        {"data/levels/lift.txt", "Mira"},
        {"data/levels/street.txt", nullptr},
        {nullptr, "rex"},
        {nullptr, nullptr},
        {longest_warp.c_str(), longest_hero.c_str()},
    };
    const DemoBuilder demo = three_frames();
    for (const Case &c : cases) {
        // The file has no mark for an option that was not given: it is written as an empty string
        // of length zero.
        std::string warp = c.warp ? c.warp : "", hero = c.hero ? c.hero : "";
        SCOPED_TRACE(warp + " / " + hero);
        // No two bytes of this hash are alike, so a wrong byte order would show in the comparison.
        // With options passed the second version is written even when both names are null.
        DemoRunOptions options{c.warp, c.hero, 0x0123456789ABCDEFull, 5420588};
        ASSERT_TRUE(demo_start_recording(dir.file("run.dem").c_str(), &options)) << demo_error();
        record_frames(demo.frames);
        ASSERT_TRUE(demo_finish());
        std::string bytes = read_file(dir.file("run.dem"));
        EXPECT_EQ(bytes, demo_v2_bytes(demo, 0x0123456789ABCDEFull, 5420588, warp, hero));
    }
    // Without options, the first version as before.
    ASSERT_TRUE(demo_start_recording(dir.file("plain.dem").c_str()));
    record_frames(demo.frames);
    ASSERT_TRUE(demo_finish());
    EXPECT_EQ(read_file(dir.file("plain.dem")), demo.bytes());
}

// Playback of either version: the header as read, the records after it.
TEST_F(DemoHeaderTest, PlaybackReadsTheHeaderAndPlaysTheRecordsAfterIt) {
    const DemoBuilder demo = three_frames();
    struct Case {
        std::string bytes;
        int32_t version;
        uint32_t size;
        const char *warp, *hero;
        uint64_t hash, pack_size;
    };
    // The header's size is 28 fixed bytes plus both texts: 28 + 20 + 4 = 52 for the first case, 28
    // + 0 + 2 = 30 for the second. A pack size of 1 << 40 would be lost in a 32-bit field.
    const Case cases[] = {
        {demo_v2_bytes(demo, 0xFEDCBA9876543210ull, 77, "data/levels/lift.txt", "Mira"), 2,
         28 + 20 + 4, "data/levels/lift.txt", "Mira", 0xFEDCBA9876543210ull, 77},
        {demo_v2_bytes(demo, 1, 1ull << 40, "", "K'"), 2, 30, "", "K'", 1, 1ull << 40},
        {demo_v2_bytes(demo, 0, 0, "a b", ""), 2, 31, "a b", "", 0, 0},
        {demo.bytes(), 1, 8, "", "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        write_file(dir.file("play.dem"), c.bytes);
        uint32_t frames = 0;
        // The check works on the bytes in memory and returns null when they are well formed, with
        // the number of whole records in the last argument.
        EXPECT_EQ(
            demo_check(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), &frames),
            nullptr);
        EXPECT_EQ(frames, 3u);
        ASSERT_TRUE(demo_start_playback(dir.file("play.dem").c_str(), DEMO_PLAYING))
            << demo_error();
        const DemoHeader &header = demo_played_header();
        EXPECT_EQ(header.version, c.version);
        EXPECT_EQ(header.size, c.size);
        EXPECT_STREQ(header.warp, c.warp);
        EXPECT_STREQ(header.hero, c.hero);
        EXPECT_EQ(header.pack_hash, c.hash);
        EXPECT_EQ(header.pack_size, c.pack_size);
        EXPECT_STREQ(demo_notice(), "");
        // Keeps what is printed at the demo's end out of the test's own output.
        testing::internal::CaptureStdout();
        std::vector<DemoFrame> played = play_all();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(same_frames(played, demo.frames)) << played.size() << " frames played";
        // The reader of demo bytes has to find the same frames as the playback did.
        std::vector<DemoFrame> read;
        ASSERT_TRUE(read_demo(c.bytes, &read));
        EXPECT_TRUE(same_frames(read, demo.frames));
        // Closes this case's demo before the next one starts, and resets the header that playback
        // reports.
        demo_finish();
        EXPECT_EQ(demo_played_header().version, 0) << "no demo, no header";
    }
}

TEST_F(DemoHeaderTest, DamagedHeadersAreRefusedWithTheirProblem) {
    const DemoBuilder demo = three_frames();
    // The layout the offsets below rely on: the warp's length at 24, the hero's at 26, the warp's
    // 10 characters from 28 and the hero's 3 from 38. The header is 41 bytes, the file 59 with its
    // three records.
    const std::string good = demo_v2_bytes(demo, 5, 6, "data/x.txt", "Rex");
    // Returns a changed copy with the value stored low byte first, as the file keeps it; the good
    // bytes stay as they are for the next case.
    auto with_u16 = [&](size_t at, uint16_t value) {
        std::string bytes = good;
        bytes[at] = char(value & 0xFF);
        bytes[at + 1] = char(value >> 8);
        return bytes;
    };
    auto with_byte = [&](size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        const char *name;
        std::string bytes;
        const char *problem;
    };
    // A warp length of 100 is within the limit but runs past the 59 bytes, so the header counts as
    // cut. One above the limit runs past them too and is still reported as too long, so the limits
    // are checked before the file's size. The text cases lie just outside the printable range,
    // which goes from the space, 0x20, to the tilde, 0x7E.
    const Case cases[] = {
        {"the fixed part cut", good.substr(0, 27), "its header is cut short"},
        {"the hero cut", demo_v2_bytes(DemoBuilder{}, 5, 6, "data/x.txt", "Rex").substr(0, 40),
         "its header is cut short"},
        {"lengths past the file", with_u16(24, 100), "its header is cut short"},
        {"warp too long", with_u16(24, DEMO_WARP_LIMIT + 1), "the recorded -warp path is too long"},
        {"hero too long", with_u16(26, DEMO_HERO_LIMIT + 1), "the recorded -hero name is too long"},
        {"a zero in the warp", with_byte(28 + 4, '\0'),
         "the recorded -warp path is not printable text"},
        {"an escape in the warp", with_byte(28, '\x1b'),
         "the recorded -warp path is not printable text"},
        {"DEL in the hero", with_byte(28 + 10, '\x7f'),
         "the recorded -hero name is not printable text"},
        {"a high byte in the hero", with_byte(28 + 12, '\xe9'),
         "the recorded -hero name is not printable text"},
        {"the last control byte in the hero", with_byte(28 + 11, '\x1f'),
         "the recorded -hero name is not printable text"},
        {"a third version", std::string("SWDEMO3\0", 8) + good.substr(8), "not a demo file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.file("bad.dem"), c.bytes);
        EXPECT_FALSE(demo_start_playback(dir.file("bad.dem").c_str(), DEMO_TIMING));
        // The whole message is compared, so the file's name and the wording are both fixed here.
        EXPECT_EQ(std::string(demo_error()),
                  "Demo file '" + dir.file("bad.dem") + "' is damaged: " + c.problem);
        EXPECT_EQ(demo_mode(), DEMO_OFF);
    }
    // The limits themselves, and the edges of printable text, are fine.
    const std::string edge = demo_v2_bytes(demo, 0, 0, " ~" + std::string(DEMO_WARP_LIMIT - 2, 'p'),
                                           std::string(DEMO_HERO_LIMIT, 'n'));
    write_file(dir.file("edge.dem"), edge);
    EXPECT_TRUE(demo_start_playback(dir.file("edge.dem").c_str(), DEMO_TIMING)) << demo_error();
}

TEST_F(DemoHeaderTest, OptionsAHeaderCannotKeepRefuseTheRecording) {
    const std::string long_warp(DEMO_WARP_LIMIT + 1, 'w');
    const std::string long_hero(DEMO_HERO_LIMIT + 1, 'h');
    struct Case {
        const char *warp, *hero;
        const char *problem;
    };
    // The limits appear as numbers in these messages, so changing a limit means changing them too.
    // In the last name the x ends the hex escape before it; a letter from a to f there would be
    // taken into the escape.
    const Case cases[] = {
        {long_warp.c_str(), "Rex", "the -warp path is longer than 127 characters"},
        {"data/levels/lift.txt", long_hero.c_str(), "the -hero name is longer than 63 characters"},
        {"data/levels/\tlift.txt", nullptr, "the -warp path is not printable text"},
        {nullptr, "R\xc3\xa9x", "the -hero name is not printable text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.problem);
        DemoRunOptions options{c.warp, c.hero, 1, 2};
        EXPECT_FALSE(demo_start_recording(dir.file("run.dem").c_str(), &options));
        EXPECT_EQ(std::string(demo_error()),
                  "Unable to record demo file '" + dir.file("run.dem") + "': " + c.problem);
        EXPECT_EQ(demo_mode(), DEMO_OFF);
        struct stat info;
        // The name is the same in every case, so a file left by one refusal would fail this check.
        EXPECT_NE(stat(dir.file("run.dem").c_str(), &info), 0) << "no file is made";
    }
}

// A header whose size is no multiple of a record away from the first
// version's: the cut bytes are counted after it.
TEST_F(DemoHeaderTest, ACutLastRecordIsCountedAfterTheLongerHeader) {
    const DemoBuilder demo = three_frames();
    // The file is 49 bytes long. Counted from the first version's 8 bytes, the remaining 41 would
    // leave 5 over and the uncut file would seem damaged; from 31 the remaining 18 are three
    // records.
    const std::string whole = demo_v2_bytes(demo, 9, 9, "abc", ""); // a 31-byte header
    for (uint32_t cut = 0; cut < 6; ++cut) {
        SCOPED_TRACE(cut);
        // The length is given because the bytes contain zeros. The literal has five of them, the
        // most that can be left of a six-byte record.
        write_file(dir.file("cut.dem"), whole + std::string("\x14\x00\x40\x00\x80", cut));
        EXPECT_EQ(demo_cut_tail(whole.size() + cut, 31), cut);
        ASSERT_TRUE(demo_start_playback(dir.file("cut.dem").c_str(), DEMO_TIMING)) << demo_error();
        if (cut == 0) {
            EXPECT_STREQ(demo_notice(), "");
        } else {
            EXPECT_EQ(std::string(demo_notice()),
                      "Demo file '" + dir.file("cut.dem") +
                          "' ends inside a frame record: its 3 whole records are played, the "
                          "last " +
                          std::to_string(cut) + " bytes are dropped");
        }
        testing::internal::CaptureStdout();
        std::vector<DemoFrame> played = play_all();
        // Finished inside the capture, since a time demo prints its line there.
        demo_finish();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(same_frames(played, demo.frames)) << played.size() << " frames played";
    }
}

// Under a file-size limit inside a record the records that fit after the
// header stay, and the warning counts them from the header's end.
TEST_F(DemoHeaderTest, AFullDiskKeepsTheWholeRecordsAfterTheLongerHeader) {
    const std::string warp = "data/levels/lift.txt", hero = "Mira";
    const long header = 28 + long(warp.size() + hero.size());
    struct Case {
        rlim_t limit;
        long fitting;
    };
    // The header is 52 bytes, so the limits are 84 and 106. The first leaves room for five records
    // and two bytes of a sixth, the second ends exactly after the ninth.
    const Case cases[] = {{rlim_t(header + 6 * 5 + 2), 5}, {rlim_t(header + 6 * 9), 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        const std::string path = dir.file("full.dem");
        // Removes the file of the case before, so that what is read below comes from this child.
        unlink(path.c_str());
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        // The limit and the ignored signal belong to a child process, because a lowered hard limit
        // cannot be raised again without privileges and would hold for the tests after this one.
        pid_t pid = fork();
        if (pid == 0) {
            if (dup2(err[1], 2) < 0) _exit(98);
            // By default the signal ends the process at the limit; ignored, it lets the write fail
            // with "File too large", which the recorder can report.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {c.limit, c.limit};
            // The exit codes from 96 to 98 tell a failed setup from the 1 that an incomplete
            // recording returns.
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(97);
            DemoRunOptions options{warp.c_str(), hero.c_str(), 3, 4};
            if (!demo_start_recording(path.c_str(), &options)) _exit(96);
            DemoBuilder frames;
            // Twenty records are 120 bytes, more than either limit leaves after the header.
            frames.hold(CONTROL_LEFT, 20);
            record_frames(frames.frames);
            // Leaves without running destructors or exit handlers, which belong to the parent's
            // copy of the test and its scratch directory.
            _exit(demo_finish() ? 0 : 1);
        }
        // With this end still open in the parent, the read below would never see the end of the
        // pipe. Reading comes before the wait, so the child cannot block on a full pipe.
        close(err[1]);
        std::string warning;
        char buffer[512];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            warning.append(buffer, size_t(n));
        close(err[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        DemoBuilder expected;
        expected.hold(CONTROL_LEFT, int(c.fitting));
        // The part of a sixth record is gone from the file: the first case keeps 82 bytes, not 84.
        EXPECT_EQ(read_file(path), demo_v2_bytes(expected, 3, 4, warp, hero));
        EXPECT_EQ(warning, "Warning: demo file '" + path +
                               "' could not be written (File too large): the recording ends "
                               "after " +
                               std::to_string(c.fitting) + " frames!\n");
    }
}

TEST_F(DemoHeaderTest, ThePacksHashIsFnv1a64OfEveryByte) {
    std::string big;
    for (int i = 0; i < 200000; ++i) // past any one read
        big.push_back(char((i * 7 + i / 256) & 0xFF));
    struct Case {
        std::string bytes;
        uint64_t hash;
    };
    // An empty file gives the hash's starting value. The last case differs from the one before in
    // its final byte only, so the end of the last read has to count.
    const Case cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
        {big, fnv1a_64(big)},
        {big.substr(0, 199999) + "!", fnv1a_64(big.substr(0, 199999) + "!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        write_file(dir.file("p.pak"), c.bytes);
        // The size starts at 1 so that the empty file shows it is really set to 0.
        uint64_t hash = 0, size = 1;
        ASSERT_TRUE(demo_hash_file(dir.file("p.pak").c_str(), &hash, &size));
        EXPECT_EQ(hash, c.hash);
        EXPECT_EQ(size, c.bytes.size());
    }
    EXPECT_NE(fnv1a_64(big), fnv1a_64(big.substr(0, 199999) + "!"));
    uint64_t hash = 0, size = 0;
    // A missing file fails on opening; a directory may open for reading on Linux and fail only at
    // the read, so that error must be passed on too.
    EXPECT_FALSE(demo_hash_file(dir.file("missing.pak").c_str(), &hash, &size));
    EXPECT_FALSE(demo_hash_file(dir.path.c_str(), &hash, &size)) << "a directory";
}

} // namespace
