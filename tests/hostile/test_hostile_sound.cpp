// Hostile WAV and music files: chunk and header fields that lie about sizes
// and offsets. Each row ends in a refusal or in the documented sample, with
// no file left open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/audio.h"
#include "resource/pak.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "sound/sample.h"
#include "support/hostile_builder.h"
#include "support/music_builder.h"
#include "support/test_support.h"

namespace {

// Each test runs in its own scratch directory, with pack_path set to a name it never creates. A
// fatal failure in SetUp skips the test body but TearDown still runs, so sound_exit has to cope
// with a sound_init that did not return 1.
struct HostileSound : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        std::snprintf(pack_path, sizeof pack_path, "%s", "none.pak");
        ASSERT_EQ(sound_init(6), 1);
    }
    void TearDown() override { sound_exit(); }
};

const std::string FMT8 = wav_format_body(1, 1, 11025, 8);
// At one channel of 8 bits a byte is a sample, so these ten bytes give the length 10 expected of
// the rows that load.
const std::string TEN = std::string(10, '\x90');

// A third value in a chunk is the size its header states, whatever the body holds: {"data", TEN,
// 11} claims one byte more than the ten that follow.
struct WavCase {
    const char *label;
    std::vector<RiffChunk> chunks;
    int64_t length; // samples of the loaded sample; -1: refused
};

TEST_F(HostileSound, WavChunkSizesThatLie) {
    const WavCase cases[] = {
        {"well-formed", {{"fmt ", FMT8}, {"data", TEN}}, 10},
        {"empty chunk before fmt", {{"LIST", ""}, {"fmt ", FMT8}, {"data", TEN}}, 10},
        {"fmt of size 0", {{"fmt ", "", 0}, {"data", TEN}}, -1},
        {"fmt shorter than 16 bytes", {{"fmt ", FMT8.substr(0, 14)}, {"data", TEN}}, -1},
        {"fmt longer than 16 bytes", {{"fmt ", FMT8 + "xy"}, {"data", TEN}}, 10},
        {"fmt stating more than the file holds", {{"fmt ", FMT8, 0xFFFFFFFF}}, -1},
        {"chunk of size 0xFFFFFFFF before fmt",
         {{"junk", "abc", 0xFFFFFFFF}, {"fmt ", FMT8}, {"data", TEN}},
         -1},
        {"chunk of size 0xFFFFFFFF between fmt and data",
         {{"fmt ", FMT8}, {"junk", "abc", 0xFFFFFFFF}, {"data", TEN}},
         -1},
        {"data of size 0", {{"fmt ", FMT8}, {"data", TEN, 0}}, -1},
        {"data of size 0xFFFFFFFF", {{"fmt ", FMT8}, {"data", TEN, 0xFFFFFFFF}}, -1},
        {"data chunk past the end of the file", {{"fmt ", FMT8}, {"data", TEN, 100}}, -1},
        {"data chunk shorter than stated by one", {{"fmt ", FMT8}, {"data", TEN, 11}}, -1},
        {"no data chunk", {{"fmt ", FMT8}}, -1},
        {"no fmt chunk", {{"data", TEN}}, -1},
        {"data before fmt", {{"data", TEN}, {"fmt ", FMT8}}, -1},
    };
    for (const WavCase &c : cases) {
        SCOPED_TRACE(c.label);
        write_file("s.wav", riff_wave(c.chunks));
        int32_t id = load_sample("s.wav");
        // Checked ahead of the branch, so a refused file must be closed just as a loaded one.
        EXPECT_EQ(pak_handles_in_use(), 0);
        if (c.length < 0) {
            EXPECT_EQ(id, -1);
        } else {
            // Fatal, because a negative id would index sound_samples out of bounds on the next
            // line.
            ASSERT_GE(id, 0);
            EXPECT_EQ(sound_samples[id].length, uint32_t(c.length));
        }
        // Every row writes and loads the same name, so no sample may carry over into the next row.
        release_samples();
    }
    // The RIFF header itself cut short, and a file of nothing.
    for (const std::string &bytes : {std::string("RIFF\x04\x00\x00\x00WAV", 11), std::string()}) {
        // The literal contains zero bytes, so its length of 11 is given outright; without it the
        // string would end after the fifth byte. A complete RIFF header has 12.
        write_file("s.wav", bytes);
        EXPECT_EQ(load_sample("s.wav"), -1);
    }
}

// Builds on the sound fixture and takes it down in reverse: the music stops before sound_exit
// runs.
struct HostileMusic : HostileSound {
    void SetUp() override {
        HostileSound::SetUp();
        ASSERT_EQ(sound_start(), 1);
        audio_pause(); // only the test's own calls mix
    }
    void TearDown() override {
        music_stop();
        HostileSound::TearDown();
    }
    static void mix() {
        // The callback counts in bytes: 32768 values of 16 bits make 65536 bytes, hence the size
        // times two.
        std::vector<int16_t> out(2 * 16384);
        audio_callback(nullptr, reinterpret_cast<uint8_t *>(out.data()), int(out.size() * 2));
    }
};

TEST_F(HostileMusic, DataOffsetsAroundTheEndOfTheFile) {
    const std::string adpcm(40, '\x70');
    // The 160 bytes of header and 40 of data make offset 200 the exact end: 201 is refused, 200
    // opens and has nothing to play.
    const int64_t size = 160 + 40;
    struct Case {
        const char *label;
        int64_t offset;
        bool opens;
    } cases[] = {
        {"offset past the end", size + 1, false},
        {"offset far past the end", 0x7FFFFFFF, false},
        {"offset beyond the 31-bit range", 0x80000000, false},
        {"offset at the end: a stream without data", size, true},
        {"offset inside the header", 4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MusicFileHeader header;
        header.data_offset = c.offset;
        write_file("m.pmx", music_file(header, adpcm));
        ASSERT_EQ(music_open("m.pmx", 64, false), c.opens ? 1 : 0);
        if (!c.opens) {
            EXPECT_EQ(music_stream.handle, -1);
            EXPECT_EQ(pak_handles_in_use(), 0);
            continue;
        }
        // Played through it ends and is released, whatever the offset.
        for (int round = 0; round < 16 && music_stream.handle >= 0; ++round) {
            // An update and a mix take turns, as refilling and playing would. The cap of 16 rounds
            // turns a stream that never ends into a failure instead of a hang.
            music_update();
            mix();
        }
        EXPECT_EQ(music_stream.handle, -1) << "the stream never ended";
        // Looping a stream without data stops at the first attempt to loop.
        if (c.offset == size) {
            ASSERT_EQ(music_open("m.pmx", 64, true), 1);
            // No mix comes between, so this single update has to notice the missing data and close
            // the handle by itself.
            music_update();
            EXPECT_EQ(music_stream.handle, -1);
        }
        music_stop();
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
}

} // namespace
