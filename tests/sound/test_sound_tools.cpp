// The sound commands of scrapwick-tool, run as a modder runs them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

#include "sound_fixture.h"
#include "support/music_builder.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool through the shell, so args may contain quoted words such as 'Sine Wave'. Both
// output streams go to fixed files that the next run overwrites, which is why they are read back
// here.
ToolRun run_tool(const ScratchDir &dir, const std::string &args) {
    const char *tool = std::getenv("SCRAPWICK_TOOL");
    if (!tool) throw std::runtime_error("SCRAPWICK_TOOL is not set");
    std::string command = "'" + std::string(tool) + "' " + args + " >'" + dir.file("out.txt") +
                          "' 2>'" + dir.file("err.txt") + "'";
    int raw = std::system(command.c_str());
    ToolRun run;
    // The value from system is a wait status, and its exit code means something only after a
    // normal exit. A tool killed by a signal gives -1, which no test accepts as success or as an
    // orderly refusal.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_file(dir.file("out.txt"));
    run.err = read_file(dir.file("err.txt"));
    return run;
}

// The 16-bit samples of a WAV the tools wrote (a plain 44-byte header).
std::vector<int16_t> wav_samples16(const std::string &bytes) {
    // Both bytes go through uint8_t, or a low byte of 0x80 and above would be sign-extended and
    // overwrite the high one. An odd last byte is ignored.
    std::vector<int16_t> out;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                           static_cast<uint8_t>(bytes[i + 1]) << 8));
    return out;
}

// Reads a little-endian number from its highest byte down. Four bytes must exist from the given
// position on.
uint32_t u32_at(const std::string &bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// Signal power over error power in decibels; 20 means the error holds a hundredth of the power.
// The decoded samples must be at least as many as the signal's. The small floor avoids dividing by
// zero when the two are equal.
double snr_db(const std::vector<int16_t> &signal, const std::vector<int16_t> &decoded) {
    double power = 0, noise = 0;
    for (size_t i = 0; i < signal.size(); ++i) {
        double d = double(signal[i]) - double(decoded[i]);
        power += double(signal[i]) * signal[i];
        noise += d * d;
    }
    return 10.0 * std::log10(power / (noise > 0 ? noise : 1e-9));
}

std::vector<int16_t> sine(uint32_t rate, double hz, double amplitude, size_t count) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return out;
}

struct RoundTripCase {
    const char *name;
    uint32_t rate;
    std::string wav;
    std::vector<int16_t> mono; // what the encoder should hear
};

std::vector<RoundTripCase> round_trips() {
    std::vector<RoundTripCase> cases;
    std::vector<int16_t> s22 = sine(22050, 440, 12000, 22050);
    cases.push_back({"16-bit mono 22050 Hz", 22050, wav_pcm16(s22, 22050), s22});

    std::vector<int16_t> s44 = sine(44100, 1000, 20000, 8820);
    std::vector<int16_t> interleaved;
    std::vector<int16_t> mixed;
    // The right side has half the amplitude of the left, so taking one channel instead of the
    // average would be noticed: 20000 and 10000 mix to 15000.
    for (int16_t v : s44) {
        interleaved.push_back(v);
        interleaved.push_back(static_cast<int16_t>(v / 2));
        mixed.push_back(static_cast<int16_t>((v + v / 2) / 2));
    }
    cases.push_back({"16-bit stereo 44100 Hz", 44100, wav_pcm16(interleaved, 44100, 2), mixed});

    std::vector<int16_t> s11 = sine(11025, 300, 100, 5513); // odd count
    std::vector<uint8_t> bytes;
    std::vector<int16_t> widened;
    // Eight-bit WAV samples are unsigned around 128. An amplitude of 100 keeps them within 28 to
    // 228, and widened by 256 they reach 25600 at most, which fits 16 bits.
    for (int16_t v : s11) {
        bytes.push_back(static_cast<uint8_t>(128 + v));
        widened.push_back(static_cast<int16_t>(v * 256));
    }
    cases.push_back({"8-bit mono 11025 Hz", 11025, wav_pcm8(bytes, 11025), widened});
    return cases;
}

TEST(SoundTools, MusicEncodeThenDecodeKeepsTheSignal) {
    ScratchDir dir;
    for (const RoundTripCase &c : round_trips()) {
        write_file(dir.file("in.wav"), c.wav);
        ToolRun enc =
            run_tool(dir, "music-encode in.wav song.pmx --title 'Sine Wave' --artist Lab");
        ASSERT_EQ(enc.status, 0) << c.name << ": " << enc.err;
        std::string pmx = read_file(dir.file("song.pmx"));
        // The header is followed by one byte for every two samples, rounded up: 5513 samples need
        // 2757 bytes.
        EXPECT_EQ(pmx.size(), 160 + (c.mono.size() + 1) / 2) << c.name;
        EXPECT_EQ(u32_at(pmx, 148), c.rate) << c.name;

        ToolRun dec = run_tool(dir, "music song.pmx out.wav");
        ASSERT_EQ(dec.status, 0) << c.name << ": " << dec.err;
        EXPECT_EQ(dec.out, "artist: Lab\ntitle: Sine Wave\n") << c.name;
        std::string wav = read_file(dir.file("out.wav"));
        EXPECT_EQ(u32_at(wav, 24), c.rate) << c.name;
        std::vector<int16_t> decoded = wav_samples16(wav);
        // Whole bytes decode to an even number of samples, so 5513 come back as 5514. The extra
        // one is cut off before comparing.
        ASSERT_EQ(decoded.size(), (c.mono.size() + 1) / 2 * 2) << c.name;
        decoded.resize(c.mono.size());
        EXPECT_GT(snr_db(c.mono, decoded), 20.0) << c.name;
    }
}

// The decoder the tool uses is the one the game streams with: the encoded
// file plays back through the mixer as it decodes.
TEST(SoundTools, EncodedFileOpensAsGameMusic) {
    ScratchDir dir;
    std::vector<int16_t> s = sine(44100, 500, 8000, 1000);
    write_file(dir.file("in.wav"), wav_pcm16(s, 44100));
    ASSERT_EQ(run_tool(dir, "music-encode in.wav m.pmx").status, 0);
    ASSERT_EQ(run_tool(dir, "music m.pmx out.wav").status, 0);
    std::vector<int16_t> decoded = wav_samples16(read_file(dir.file("out.wav")));
    ASSERT_EQ(sound_init(6), 1);
    ASSERT_EQ(sound_start(), 1);
    // With the device paused, the test calls audio_callback itself and gets a known stretch of
    // output.
    audio_pause();
    set_device_volume(15);
    ASSERT_EQ(music_open("m.pmx", 64, false), 1);
    music_update();
    // 1000 stereo frames of 16-bit samples are the 4000 bytes asked for below. The song is at
    // 44100 Hz, so each frame takes exactly one sample.
    std::vector<int16_t> out(2 * 1000);
    audio_callback(nullptr, reinterpret_cast<uint8_t *>(out.data()), 4000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(out[2 * i], output_of(decoded[i])) << i;
    // There is no fixture here, so the test shuts the sound system down itself.
    sound_exit();
}

// Each file has one fault, and the message must name it. The 60 data bytes are whole units in both
// cases that use them, 20 samples of 24 bits or 10 frames of three 16-bit channels, so the length
// gives no other reason to refuse.
TEST(SoundTools, MusicEncodeRefusesWhatItCannotRead) {
    ScratchDir dir;
    std::vector<int16_t> s(100, 5);
    WavFormat adpcm;
    adpcm.format_tag = 0x11;
    adpcm.bits = 4;
    WavFormat bits24;
    bits24.bits = 24;
    WavFormat three;
    three.channels = 3;
    struct Case {
        const char *name;
        std::string wav;
        std::string args;
        const char *message;
    } cases[] = {
        {"8000 Hz", wav_pcm16(s, 8000), "", "11025 to 44100"},
        {"48000 Hz", wav_pcm16(s, 48000), "", "11025 to 44100"},
        {"IMA ADPCM", wav_file(adpcm, std::string(50, 'x')), "", "not uncompressed PCM"},
        {"24 bits", wav_file(bits24, std::string(60, 'x')), "", "8 and 16 bits"},
        {"three channels", wav_file(three, std::string(60, 'x')), "", "mono and stereo"},
        {"not a WAV", "hello", "", "not a WAV"},
        {"data larger than the file", wav_file(WavFormat{}, "abcd", {}, {}, {}, 4000), "",
         "file holds"},
        {"title too long", wav_pcm16(s, 22050), " --title " + std::string(64, 't'),
         "63 characters"},
    };
    for (const Case &c : cases) {
        write_file(dir.file("in.wav"), c.wav);
        ToolRun run = run_tool(dir, std::string("music-encode in.wav o.pmx") + c.args);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    }
    ToolRun missing = run_tool(dir, "music-encode nothing.wav o.pmx");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing.wav"), std::string::npos);
    // Leaving out the output name also ends with status 1.
    EXPECT_EQ(run_tool(dir, "music-encode in.wav").status, 1);
}

TEST(SoundTools, MusicRefusesABadHeader) {
    ScratchDir dir;
    MusicFileHeader h;
    h.channels = 2;
    write_file(dir.file("two.pmx"), music_file(h, "abcd"));
    ToolRun run = run_tool(dir, "music two.pmx out.wav");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("two.pmx"), std::string::npos) << run.err;
    // The channel count is made valid again so that the offset alone is wrong: 1000 is far past
    // the end of this 164-byte file.
    h.channels = 1;
    h.data_offset = 1000;
    write_file(dir.file("far.pmx"), music_file(h, "abcd"));
    run = run_tool(dir, "music far.pmx out.wav");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("data offset 1000"), std::string::npos) << run.err;
}

// The output has a plain 44-byte header and the same sample bytes, so the extra LIST chunk of the
// second case is not carried over. The data strings are given their length because they may
// contain a zero byte, which would otherwise end them early.
TEST(SoundTools, SoundWritesBackWhatTheLoaderRead) {
    ScratchDir dir;
    struct Case {
        const char *name;
        std::string wav;
        uint16_t bits;
        uint32_t rate;
        std::string data;
    } cases[] = {
        {"8-bit", wav_pcm8({0, 128, 255, 7}, 11025), 8, 11025, std::string("\x00\x80\xff\x07", 4)},
        {"16-bit with a chunk before fmt",
         wav_file(WavFormat{}, std::string("\x01\x02\x03\x04", 4), {{"LIST", "odd"}}), 16, 11025,
         std::string("\x01\x02\x03\x04", 4)},
    };
    for (const Case &c : cases) {
        write_file(dir.file("in.wav"), c.wav);
        ToolRun run = run_tool(dir, "sound in.wav out.wav");
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        std::string out = read_file(dir.file("out.wav"));
        ASSERT_EQ(out.size(), 44 + c.data.size()) << c.name;
        EXPECT_EQ(out.substr(44), c.data) << c.name;
        // In the plain header the channel count is at byte 22, the rate at 24 and the sample width
        // at 34. The low byte is enough for the small values.
        EXPECT_EQ(u32_at(out, 24), c.rate) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(out[34]), c.bits) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(out[22]), 1) << c.name; // mono
    }
    WavFormat stereo;
    stereo.channels = 2;
    write_file(dir.file("st.wav"), wav_file(stereo, "abcd"));
    ToolRun run = run_tool(dir, "sound st.wav out.wav");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("st.wav"), std::string::npos) << run.err;
}

} // namespace
