/*
 * Builds small WAV files in memory, loads them through load_sample and checks the entry each one
 * leaves in the global sound_samples table. A successful load returns the slot index, and a
 * refused one returns -1 without using a slot or keeping a file handle open. The cases cover the
 * chunk walk, the accepted formats, the length limits and the silence after the data. Slots are
 * handed out from 0 upwards, so the expected ids depend on how many loads came before in the same
 * test.
 */
#include <cstring>

#include "core/globals.h"
#include "resource/pak.h"
#include "sound_fixture.h"
#include "support/pack_builder.h"

namespace {

using SampleTest = SoundTest;

// Writes each value low byte first, as WAV data stores it, whatever the byte order of the machine
// running the test.
std::string bytes16(const std::vector<int16_t> &values) {
    std::string out;
    for (int16_t v : values) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    return out;
}

TEST_F(SampleTest, SixteenBitMonoLoadsWithItsRateAndCount) {
    // The ramp runs from -9000 to 19652, so both signs are covered. The index arithmetic is
    // unsigned and wraps for the first values; the cast to 16 bits brings back the negative
    // numbers.
    std::vector<int16_t> values(2205);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int16_t>(i * 13 - 9000);
    std::string file = wav_pcm16(values, 11025);
    int32_t id = load("a.wav", file);
    ASSERT_EQ(id, 0);
    const SoundSample &s = sound_samples[id];
    EXPECT_EQ(s.length, 2205u);
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.frequency, 11025u);
    EXPECT_EQ(std::memcmp(s.data, bytes16(values).data(), 4410), 0);
    EXPECT_EQ(pak_handles_in_use(), 0);
}

// The silence after the samples is what a channel reads if it runs a little
// past the end: 128 for unsigned bytes, 0 for signed words.
TEST_F(SampleTest, PaddingIsSilenceOfTheSampleWidth) {
    int32_t id8 = load8({1, 2, 3});
    int32_t id16 = load16({-1, -1});
    ASSERT_GE(id8, 0);
    ASSERT_GE(id16, 0);
    // Sample data is addressed in bytes whatever its width, so the padding starts at 3 for three
    // bytes and at 4 for two words.
    for (int i = 0; i < SAMPLE_PADDING; ++i) {
        EXPECT_EQ(sound_samples[id8].data[3 + i], 128) << i;
        EXPECT_EQ(sound_samples[id16].data[4 + i], 0) << i;
    }
    EXPECT_EQ(sound_samples[id8].length, 3u);
    EXPECT_EQ(sound_samples[id8].bits, 8);
}

struct ChunkCase {
    const char *name;
    std::vector<WavChunk> before_fmt;
    std::vector<WavChunk> between;
    uint32_t fmt_extra;
};

// Chunks are skipped by exactly their size; an odd-sized chunk gets no pad byte.
TEST_F(SampleTest, ChunkWalkSkipsOtherChunksBySize) {
    const ChunkCase cases[] = {
        {"odd chunk before fmt", {{"LIST", "abc"}}, {}, 0},
        {"two chunks before fmt", {{"JUNK", std::string(10, 'j')}, {"bext", "x"}}, {}, 0},
        {"chunk between fmt and data", {}, {{"fact", "1234"}}, 0},
        {"empty chunk between", {}, {{"cue ", ""}}, 0},
        {"longer fmt chunk", {}, {}, 2},
        {"odd fmt extra and odd chunk after", {}, {{"LIST", "z"}}, 3},
    };
    std::string data = bytes16({100, -200, 300});
    for (const ChunkCase &c : cases) {
        // The extra length enlarges the fmt chunk itself. The loader must step over the surplus
        // bytes to find the next chunk header, and a walk that rounded 3 up to 4 would miss it.
        WavFormat format;
        format.fmt_extra = c.fmt_extra;
        int32_t id = load("c.wav", wav_file(format, data, c.before_fmt, c.between));
        ASSERT_GE(id, 0) << c.name;
        EXPECT_EQ(sound_samples[id].length, 3u) << c.name;
        EXPECT_EQ(std::memcmp(sound_samples[id].data, data.data(), data.size()), 0) << c.name;
    }
}

TEST_F(SampleTest, CountIsCappedAt1048575) {
    // Two bytes over the limit of 2^20 - 1, so a loader that ignored the cap would leave 0x40
    // where the padding belongs.
    std::string data(1048577, '\x40');
    WavFormat format;
    format.bits = 8;
    int32_t id = load("big.wav", wav_file(format, data));
    ASSERT_GE(id, 0);
    EXPECT_EQ(sound_samples[id].length, 1048575u);
    EXPECT_EQ(sound_samples[id].data[1048574], 0x40);
    EXPECT_EQ(sound_samples[id].data[1048575], 128); // padding, not the surplus byte
}

TEST_F(SampleTest, AnOddByteOfSixteenBitDataIsDropped) {
    WavFormat format;
    // Five bytes make two whole samples, and the fifth byte is ignored.
    int32_t id = load("odd.wav", wav_file(format, bytes16({7, 8}) + "\x01"));
    ASSERT_GE(id, 0);
    EXPECT_EQ(sound_samples[id].length, 2u);
}

struct RefusalCase {
    const char *name;
    std::string bytes;
};

std::vector<RefusalCase> refusals() {
    std::string data = bytes16({1, 2, 3, 4});
    std::string good = wav_pcm16({1, 2, 3, 4}, 22050);
    WavFormat stereo;
    stereo.channels = 2;
    WavFormat adpcm;
    adpcm.format_tag = 0x11;
    adpcm.bits = 4;
    // Claiming 16 bits gets this past a check of the sample width, so the format tag alone has to
    // refuse it.
    WavFormat ima16 = adpcm;
    ima16.bits = 16;
    WavFormat bits24;
    bits24.bits = 24;
    WavFormat bits0;
    bits0.bits = 0;
    WavFormat float32;
    float32.format_tag = 3;
    float32.bits = 32;
    std::string not_riff = good;
    not_riff[0] = 'X';
    std::string not_wave = good;
    not_wave[8] = 'A';
    // "fmt " chunk that claims only 14 bytes.
    std::string short_fmt = good;
    short_fmt[16] = 14;
    // A skipped chunk whose size runs past the end of the file.
    std::string runaway = wav_file(WavFormat{}, data, {{"JUNK", "ab"}});
    // Bytes 16 to 19 hold the size of the first chunk, low byte first, so the JUNK chunk now
    // claims 0x7FFFFFFF bytes.
    runaway[16] = '\xFF';
    runaway[17] = '\xFF';
    runaway[18] = '\xFF';
    runaway[19] = '\x7F';
    // "data" before "fmt ": the walk for "fmt " passes over it, then finds no data.
    std::string data_first = std::string("RIFF") + std::string(4, '\0') + "WAVE" + "data" +
                             std::string("\x08\0\0\0", 4) + data + good.substr(12, 24);
    // In the good file the RIFF header takes 12 bytes and the fmt chunk the next 24. Cutting at 12
    // leaves the header only, at 28 breaks off inside fmt, and at 36 ends just before the data
    // chunk. The last argument of wav_file is the data size written in the header, regardless of
    // the bytes that follow.
    return {
        {"stereo", wav_file(stereo, data)},
        {"IMA ADPCM", wav_file(adpcm, data)},
        {"IMA ADPCM claiming 16 bits", wav_file(ima16, data)},
        {"24 bits", wav_file(bits24, data + "xx")},
        {"0 bits", wav_file(bits0, data)},
        {"float", wav_file(float32, data)},
        {"not RIFF", not_riff},
        {"not WAVE", not_wave},
        {"short fmt chunk", short_fmt},
        {"header only", good.substr(0, 12)},
        {"truncated fmt", good.substr(0, 28)},
        {"no data chunk", good.substr(0, 36)},
        {"data before fmt", data_first},
        {"skipped chunk runs past the end", runaway},
        {"empty data", wav_file(WavFormat{}, "")},
        {"one byte of 16-bit data", wav_file(WavFormat{}, "\x01")},
        {"data shorter than its header says", wav_file(WavFormat{}, data, {}, {}, {}, 100)},
        {"data size near 4 GB", wav_file(WavFormat{}, data, {}, {}, {}, 0xFFFFFFF0)},
        {"empty file", ""},
    };
}

TEST_F(SampleTest, MalformedAndUnsupportedFilesAreRefused) {
    for (const RefusalCase &c : refusals()) {
        EXPECT_EQ(load("bad.wav", c.bytes), -1) << c.name;
        EXPECT_EQ(pak_handles_in_use(), 0) << c.name;
    }
    // Nothing was taken: the next good file gets the first slot.
    EXPECT_EQ(load16({5}), 0);
}

TEST_F(SampleTest, MissingFileAndUninitialisedSystemGiveMinusOne) {
    EXPECT_EQ(load_sample("nothing/here.wav"), -1);
    write_file(dir.file("a.wav"), wav_pcm16({1}, 11025));
    sound_exit();
    EXPECT_EQ(load_sample("a.wav"), -1);
}

TEST_F(SampleTest, TwoHundredFiftySixSlotsThenNoMore) {
    write_file(dir.file("a.wav"), wav_pcm8({9}, 11025));
    // The same path takes a new slot each time, as load_sample does no caching of its own.
    for (int i = 0; i < MAX_SAMPLES; ++i)
        ASSERT_EQ(load_sample("a.wav"), i);
    EXPECT_EQ(load_sample("a.wav"), -1);
    EXPECT_EQ(pak_handles_in_use(), 0);
}

TEST_F(SampleTest, ReinitialisingReleasesEverySample) {
    ASSERT_EQ(load16({1, 2}), 0);
    ASSERT_EQ(sound_init(6), 1);
    EXPECT_EQ(sound_samples[0].data, nullptr);
    EXPECT_EQ(load16({1, 2}), 0);
}

TEST_F(SampleTest, LoadsFromThePackWhenNotOnDisk) {
    std::vector<int16_t> values = {11, -12, 13};
    write_pack(dir.file("test.pak"), {{"data/sounds/x.wav", wav_pcm16(values, 22050)}});
    std::snprintf(pack_path, sizeof pack_path, "%s", dir.file("test.pak").c_str());
    int32_t id = load_sample("data/sounds/x.wav");
    // The path is a global, so it is put back before the assertions: a failing ASSERT leaves the
    // test at once, and later tests would then look in the scratch pack.
    std::snprintf(pack_path, sizeof pack_path, "pmx.pak");
    ASSERT_GE(id, 0);
    EXPECT_EQ(sound_samples[id].length, 3u);
    EXPECT_EQ(sound_samples[id].frequency, 22050u);
    EXPECT_EQ(std::memcmp(sound_samples[id].data, bytes16(values).data(), 6), 0);
}

} // namespace
