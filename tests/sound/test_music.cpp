/*
 * Checks streamed ADPCM music from the file header to the mixed output. A typical stream test
 * writes a file, opens it, calls music_update to decode it into the four buffers of music_stream,
 * then calls mix to play them, and compares the result with the same bytes decoded in one go.
 * Update and mix are called by hand in a fixed order, so underruns, refills and the release of the
 * file happen at known frames. The decoder, header, volume and announcement tests check the parts
 * around that path. Open files are counted through pak_handles_in_use, which must return to zero
 * once a stream ends, stops or is refused.
 */
#include <cstring>

#include "core/fatal.h"
#include "core/settings.h"
#include "resource/pak.h"
#include "sound_fixture.h"
#include "support/music_builder.h"

namespace {

// Deterministic ADPCM bytes that wander over the whole code range.
std::string noise_bytes(size_t count, uint32_t seed = 12345) {
    // The unsigned product wraps modulo 2^32, so a seed gives the same bytes on every run. Bits 16
    // to 23 are taken because the lowest bits of such a generator repeat after very short periods.
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        out.push_back(static_cast<char>((seed >> 16) & 0xFF));
    }
    return out;
}

// The reference for the stream tests: all bytes decoded in one call from predictor 0 and index 0,
// two samples a byte, so no buffer border can affect it. It uses the decoder under test, so the
// decoder's own correctness rests on the hand-computed cases below.
std::vector<int16_t> decode_fresh(const std::string &bytes) {
    AdpcmState state = {0, 0};
    std::vector<int16_t> out(2 * bytes.size());
    adpcm_decode(&state, reinterpret_cast<const uint8_t *>(bytes.data()),
                 static_cast<int32_t>(bytes.size()), out.data());
    return out;
}

// The base fixture comes up first and goes down last. An output must exist before any test opens
// music, because music_open returns 0 without one. Settings and debug_text are globals that tests
// here change, so both are reset before each test.
struct MusicTest : SoundTest {
    void SetUp() override {
        SoundTest::SetUp();
        open_output_paused();
        settings_defaults();
        debug_text[0] = '\0';
    }
    void TearDown() override {
        music_stop();
        SoundTest::TearDown();
    }
    int32_t open(const std::string &bytes, bool looping, int32_t volume = 64) {
        write_file(dir.file("m.pmx"), bytes);
        return music_open("m.pmx", volume, looping);
    }
    // Lengths are fixed point with 12 fraction bits: a full buffer of 16384 samples is stored as
    // 16384 << 12. Zero marks a buffer that the mixer has emptied and the next update may fill.
    static uint32_t samples_in(int32_t buffer) { return music_stream.lengths[buffer].load() >> 12; }
};

// The high four bits of a byte are decoded first: 0x42 is code 4, then code 2, giving 7 and 12.
// The last column is the step index left behind; in the 0x00 case it would drop below zero and has
// to stay at 0.
TEST(AdpcmDecode, HandComputedCodes) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<int16_t> samples;
        int32_t index_after;
    } cases[] = {
        // Code 7 at step 7: 0 + 7 + 3 + 1; index 0 + 8. Then code 0 at step 16: + 2.
        {{0x70}, {11, 13}, 7},
        {{0x00}, {0, 0}, 0},
        // The sign bit negates the difference.
        {{0xF0}, {-11, -9}, 7},
        // Code 4 at step 7 adds 7 (+0), index 2; code 2 at step 9: 1 + 4 = 5, index 1.
        {{0x42}, {7, 12}, 1},
        // Steps 7, 16, 34, 73: each difference is 1/8 + 1 + 1/2 + 1/4 of its step.
        {{0x77, 0x77}, {11, 41, 104, 240}, 32},
    };
    for (const Case &c : cases) {
        AdpcmState state = {0, 0};
        std::vector<int16_t> out(2 * c.bytes.size());
        adpcm_decode(&state, c.bytes.data(), static_cast<int32_t>(c.bytes.size()), out.data());
        EXPECT_EQ(out, c.samples) << int(c.bytes[0]);
        EXPECT_EQ(state.index, c.index_after) << int(c.bytes[0]);
        // The predictor left in the state is the last sample written, which lets a later call
        // carry on from there.
        EXPECT_EQ(state.predictor, c.samples.back());
    }
}

// Code 7 raises the index by 8, so it reaches its top of 88 after 11 of the 400 samples; the rest
// push against both limits. From 88, code 0 lowers it by 1 a sample, so 200 samples reach 0 after
// 88 and must stay there for the other 112.
TEST(AdpcmDecode, PredictorAndIndexStayInRange) {
    for (uint8_t byte : {uint8_t(0x77), uint8_t(0xFF)}) {
        AdpcmState state = {0, 0};
        std::vector<uint8_t> bytes(200, byte);
        std::vector<int16_t> out(400);
        adpcm_decode(&state, bytes.data(), 200, out.data());
        EXPECT_EQ(state.index, 88);
        EXPECT_EQ(out.back(), byte == 0x77 ? 32767 : -32768);
    }
    AdpcmState state = {0, 88};
    std::vector<uint8_t> down(100, 0x00);
    std::vector<int16_t> out(200);
    adpcm_decode(&state, down.data(), 100, out.data());
    EXPECT_EQ(state.index, 0);
}

struct HeaderCase {
    const char *name;
    MusicFileHeader header;
    bool accepted;
};

TEST_F(MusicTest, HeaderChecks) {
    // Starts from a header that is accepted and changes one field, so a refusal can only come from
    // that field.
    auto with = [](auto change) {
        MusicFileHeader h;
        change(h);
        return h;
    };
    const HeaderCase cases[] = {
        {"plain", MusicFileHeader{}, true},
        {"version 0x10001", with([](MusicFileHeader &h) { h.version = 0x10001; }), false},
        {"version 0", with([](MusicFileHeader &h) { h.version = 0; }), false},
        {"two channels", with([](MusicFileHeader &h) { h.channels = 2; }), false},
        {"no channels", with([](MusicFileHeader &h) { h.channels = 0; }), false},
        {"rate 11024", with([](MusicFileHeader &h) { h.sample_rate = 11024; }), false},
        {"rate 48000", with([](MusicFileHeader &h) { h.sample_rate = 48000; }), false},
        {"rate 44101", with([](MusicFileHeader &h) { h.sample_rate = 44101; }), false},
        {"rate 11025", with([](MusicFileHeader &h) { h.sample_rate = 11025; }), true},
        {"rate 44100", with([](MusicFileHeader &h) { h.sample_rate = 44100; }), true},
        {"other identifier", with([](MusicFileHeader &h) { h.identifier = "PMX musik"; }), false},
        {"identifier without its NUL",
         with([](MusicFileHeader &h) { h.identifier = "PMX music!"; }), false},
        {"lower case identifier", with([](MusicFileHeader &h) { h.identifier = "pmx music"; }),
         false},
        {"data offset past the end", with([](MusicFileHeader &h) { h.data_offset = 500; }), false},
        {"data offset beyond 2 GB", with([](MusicFileHeader &h) { h.data_offset = 0x90000000u; }),
         false},
        {"data offset at the end", with([](MusicFileHeader &h) { h.data_offset = 170; }), true},
    };
    // Each file is 170 bytes, a 160-byte header and 10 of data. An offset of 170 is therefore a
    // valid but empty song, and 500 lies outside. The offset 0x90000000 would turn negative in a
    // signed 32-bit integer, so it tests more than the plain comparison with the file size. A
    // refused file must also give its handle back.
    for (const HeaderCase &c : cases) {
        EXPECT_EQ(open(music_file(c.header, std::string(10, '\x11')), false), c.accepted ? 1 : 0)
            << c.name;
        EXPECT_EQ(music_stream.handle >= 0, c.accepted) << c.name;
        music_stop();
        EXPECT_EQ(pak_handles_in_use(), 0) << c.name;
    }
    // One byte less than the full header.
    EXPECT_EQ(open(music_file(MusicFileHeader{}, "").substr(0, 159), false), 0) << "short header";
    EXPECT_EQ(music_open("missing.pmx", 64, false), 0);
    EXPECT_EQ(pak_handles_in_use(), 0);
}

TEST_F(MusicTest, OpeningNeedsTheOutputAndStopsTheOldMusic) {
    std::string file = music_file(MusicFileHeader{}, noise_bytes(100));
    ASSERT_EQ(open(file, true), 1);
    music_update();
    EXPECT_TRUE(music_stream.playing.load());
    ASSERT_EQ(open(file, false), 1); // replaces the first
    EXPECT_FALSE(music_stream.playing.load());
    EXPECT_EQ(pak_handles_in_use(), 1);
    // Stopping the output closes the music with it. The open that follows finds no output and must
    // return 0 without keeping a handle.
    sound_stop();
    EXPECT_EQ(music_get_info(nullptr, nullptr), 0);
    EXPECT_EQ(pak_handles_in_use(), 0);
    EXPECT_EQ(open(file, false), 0);
    EXPECT_EQ(pak_handles_in_use(), 0);
}

TEST_F(MusicTest, StepFollowsTheFileRate) {
    // The step is the file rate over 44100 in 12-bit fixed point, rounded down: 32000 * 4096 /
    // 44100 = 2972.15, so 2972.
    const uint32_t cases[][2] = {{11025, 1024}, {22050, 2048}, {32000, 2972}, {44100, 4096}};
    for (const auto &c : cases) {
        MusicFileHeader h;
        h.sample_rate = c[0];
        ASSERT_EQ(open(music_file(h, "ab"), false), 1);
        EXPECT_EQ(music_stream.step.load(), c[1]) << c[0];
    }
}

TEST_F(MusicTest, ShortStreamPlaysItsSamplesThenIsReleased) {
    // 22 bytes make 44 samples, far less than a buffer, so the first fill already meets the end of
    // the data.
    std::string data = noise_bytes(22);
    std::vector<int16_t> expected = decode_fresh(data);
    ASSERT_EQ(open(music_file(MusicFileHeader{}, data), false), 1);
    EXPECT_FALSE(music_stream.playing.load()); // nothing sounds before the first update
    EXPECT_EQ(mix(4)[0], 0);

    music_update();
    ASSERT_TRUE(music_stream.playing.load());
    EXPECT_EQ(music_stream.current.load(), 1); // the first buffer after the current one
    EXPECT_EQ(samples_in(1), 44u);
    EXPECT_TRUE(music_stream.end_of_data);

    // Six frames more than the song holds: the mixer has to run dry, output silence and clear
    // playing. It leaves the file open.
    std::vector<int16_t> out = mix(50);
    for (int f = 0; f < 44; ++f) {
        ASSERT_EQ(out[2 * f], output_of(expected[f])) << f;
        ASSERT_EQ(out[2 * f + 1], output_of(expected[f])) << f;
    }
    for (int f = 44; f < 50; ++f)
        EXPECT_EQ(out[2 * f], 0) << f;
    EXPECT_FALSE(music_stream.playing.load());
    EXPECT_EQ(music_get_info(nullptr, nullptr), 1); // still open until the music update

    // Releasing the handle is left to the update, which finds the stream stopped with no data to
    // come.
    music_update();
    EXPECT_EQ(music_stream.handle, -1);
    EXPECT_EQ(music_get_info(nullptr, nullptr), 0);
    EXPECT_EQ(pak_handles_in_use(), 0);
}

TEST_F(MusicTest, LoopingStreamFillsWholeBuffersAndRestartsTheDecoderAtTheSeam) {
    // The song is shorter than a buffer, so the seam falls inside buffer 1. The decoder has to
    // return to predictor 0 and index 0 there; with the state of the song's end carried over, the
    // second round would not match the first.
    std::string data = noise_bytes(5000); // 10000 samples
    std::vector<int16_t> once = decode_fresh(data);
    ASSERT_EQ(open(music_file(MusicFileHeader{}, data), true), 1);
    music_update();
    ASSERT_TRUE(music_stream.playing.load());
    EXPECT_EQ(music_stream.current.load(), 1);
    // Buffers 1, 2, 3, 0 in play order hold the song again and again.
    size_t at = 0;
    // The position in the song runs on across buffers: buffer 2 starts at sample 16384, which is
    // once[6384].
    for (int b : {1, 2, 3, 0}) {
        ASSERT_EQ(samples_in(b), 16384u) << b;
        for (int i = 0; i < 16384; ++i, ++at)
            ASSERT_EQ(music_stream.buffers[b][i], once[at % once.size()]) << b << ":" << i;
    }
    // The first buffer: the song, then its first 6384 samples.
    EXPECT_EQ(music_stream.buffers[1][10000], once[0]);
    EXPECT_EQ(music_stream.buffers[1][16383], once[6383]);
}

TEST_F(MusicTest, LoopingRefillsWhatTheMixerPlayed) {
    std::string data = noise_bytes(3000);
    std::vector<int16_t> once = decode_fresh(data);
    ASSERT_EQ(open(music_file(MusicFileHeader{}, data), true), 1);
    music_update();
    // The 10 extra frames take the mixer past the border, where it sets the length of buffer 1 to
    // zero and moves on to buffer 2.
    mix(16384 + 10); // buffer 1 played and emptied
    EXPECT_EQ(samples_in(1), 0u);
    EXPECT_EQ(music_stream.current.load(), 2);
    music_update();
    // With a song of 6000 samples, sample 65536 of the loop is once[5536], so the refill starts in
    // the middle of the song.
    ASSERT_EQ(samples_in(1), 16384u);
    // Buffer 1 now carries on where buffer 0 ended: 4 x 16384 samples in.
    for (int i = 0; i < 16384; ++i)
        ASSERT_EQ(music_stream.buffers[1][i], once[(4 * 16384 + i) % once.size()]) << i;
}

TEST_F(MusicTest, LoopingFileWithoutDataStops) {
    // The file opens, since data may start at the very end. The first update must then give up
    // instead of rewinding forever in search of a byte.
    ASSERT_EQ(open(music_file(MusicFileHeader{}, ""), true), 1);
    music_update();
    EXPECT_EQ(music_stream.handle, -1);
    EXPECT_FALSE(music_stream.playing.load());
    EXPECT_EQ(pak_handles_in_use(), 0);
}

TEST_F(MusicTest, DataStartsAtTheStatedOffset) {
    MusicFileHeader h;
    h.data_offset = 200;
    std::string data = noise_bytes(30);
    // The 40 filler bytes sit between the 160-byte header and offset 200. Had they been decoded,
    // the first samples would be 11, 41 and 104 and the count would be 140 instead of 60.
    std::string file = music_file(h, std::string(40, '\x77') + data);
    ASSERT_EQ(open(file, false), 1);
    music_update();
    ASSERT_EQ(samples_in(1), 60u);
    std::vector<int16_t> expected = decode_fresh(data);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(music_stream.buffers[1][i], expected[i]) << i;
}

// A stream the main thread did not feed in time stops and starts again with
// the next buffer filled; only the end of the data releases it.
TEST_F(MusicTest, UnderrunResumesWithTheNextFilledBuffer) {
    // Six buffers' worth: the first update takes four and leaves two in the file, so the stop
    // below is an underrun and not the end of the song.
    std::string data = noise_bytes(6 * 8192);
    std::vector<int16_t> all = decode_fresh(data);
    ASSERT_EQ(open(music_file(MusicFileHeader{}, data), false), 1);
    music_update();
    for (int b = 0; b < 4; ++b)
        ASSERT_EQ(samples_in(b), 16384u);
    // The last 5 frames find no filled buffer. Playing is cleared, but the handle stays because
    // data remains.
    mix(4 * 16384 + 5);
    EXPECT_FALSE(music_stream.playing.load());
    EXPECT_GE(music_stream.handle, 0);

    music_update();
    ASSERT_TRUE(music_stream.playing.load());
    int32_t b = music_stream.current.load();
    ASSERT_EQ(samples_in(b), 16384u);
    EXPECT_EQ(music_stream.buffers[b][0], all[4 * 16384]);
    EXPECT_TRUE(music_stream.end_of_data);
    std::vector<int16_t> out = mix(3);
    EXPECT_EQ(out[0], output_of(all[4 * 16384]));

    // Three frames of the last two buffers were already heard, so this asks for three more than
    // are left and reaches the end. Now that end_of_data is set, the next update releases the
    // file.
    mix(2 * 16384);
    EXPECT_FALSE(music_stream.playing.load());
    music_update();
    EXPECT_EQ(music_stream.handle, -1);
}

// The mixer can find a buffer empty just as the main thread finishes filling
// it: it stops there, with the next samples of the song already in that
// buffer. The update that follows resumes with that buffer and fills the
// others after it, so the song goes on in order.
TEST_F(MusicTest, UnderrunResumesWithTheEarliestFilledBufferAfterTheStop) {
    std::string data = noise_bytes(8 * 8192); // eight buffers' worth
    std::vector<int16_t> all = decode_fresh(data);
    ASSERT_EQ(open(music_file(MusicFileHeader{}, data), false), 1);
    music_update(); // buffers 1, 2, 3, 0 hold parts 0 to 3
    mix(4 * 16384 + 5);
    ASSERT_FALSE(music_stream.playing.load());
    ASSERT_EQ(music_stream.current.load(), 1); // stopped where part 4 belongs

    // The fill of buffer 1 with part 4 that the mixer just missed, made as
    // the update makes it: the next bytes of the file, decoded on.
    std::vector<uint8_t> bytes(MUSIC_READ_SIZE);
    // Reading through the stream's own handle and decoder moves both on, so the update below
    // continues with part 5. The length is stored last, as it is what marks the samples as ready.
    ASSERT_EQ(pak_read(music_stream.handle, bytes.data(), MUSIC_READ_SIZE), MUSIC_READ_SIZE);
    adpcm_decode(&music_stream.decoder, bytes.data(), MUSIC_READ_SIZE, music_stream.buffers[1]);
    music_stream.lengths[1].store(static_cast<uint32_t>(2 * MUSIC_READ_SIZE) << 12);

    // If playback resumed at the first buffer this update fills, parts 5 to 7 would be heard
    // before part 4.
    music_update(); // parts 5, 6, 7 go into buffers 2, 3, 0
    ASSERT_TRUE(music_stream.playing.load());
    EXPECT_EQ(music_stream.current.load(), 1);
    std::vector<int16_t> out = mix(4 * 16384);
    for (int f = 0; f < 4 * 16384; ++f)
        ASSERT_EQ(out[2 * f], output_of(all[4 * 16384 + f])) << f;
}

TEST_F(MusicTest, PausedStreamIsNeitherMixedNorRefilled) {
    std::string data = noise_bytes(6 * 8192);
    ASSERT_EQ(open(music_file(MusicFileHeader{}, data), false), 1);
    music_update();
    uint32_t position = music_stream.position.load();
    music_pause(true);
    std::vector<int16_t> out = mix(100);
    for (int16_t v : out)
        ASSERT_EQ(v, 0);
    EXPECT_EQ(music_stream.position.load(), position);

    music_pause(false);
    // One frame more than a buffer holds, so that buffer 1 is emptied and there is something to
    // refill.
    mix(16385);
    EXPECT_EQ(samples_in(1), 0u);
    music_pause(true);
    // A paused stream leaves the empty buffer alone; the same call after the pause ends fills it.
    music_update();
    EXPECT_EQ(samples_in(1), 0u);
    music_pause(false);
    music_update();
    EXPECT_EQ(samples_in(1), 16384u);
}

TEST_F(MusicTest, VolumesScaleEachSideAndLowRatesRepeatSamples) {
    MusicFileHeader h;
    h.sample_rate = 22050;
    std::string data = noise_bytes(100);
    std::vector<int16_t> expected = decode_fresh(data);
    ASSERT_EQ(open(music_file(h, data), false, 128), 1);
    // Replaces the volume given to music_open on both sides. 64 is unity, so the left side is
    // halved and the right is multiplied by 8.
    music_set_volume(32, 512);
    music_update();
    std::vector<int16_t> out = mix(20);
    for (int f = 0; f < 20; ++f) {
        // At 22050 Hz the step is 2048, half a sample a frame, so frames 0 and 1 both play sample
        // 0.
        int32_t v = expected[f / 2];
        ASSERT_EQ(out[2 * f], output_of(v * 32 / 64)) << f;
        ASSERT_EQ(out[2 * f + 1], output_of(v * 512 / 64)) << f;
    }
}

// At a rate whose step is no whole number of samples the position's
// fraction carries from one buffer into the next: the samples played are
// those of one continuous position, 2972/4096 of a sample a frame at 32000 Hz.
TEST_F(MusicTest, ThePositionsFractionCarriesIntoTheNextBuffer) {
    MusicFileHeader h;
    h.sample_rate = 32000;
    // 100 bytes beyond one read give the second buffer 200 samples, enough for the 200 frames
    // taken from it, which advance only about 145.
    std::string data = noise_bytes(MUSIC_READ_SIZE + 100, 777);
    std::vector<int16_t> expected = decode_fresh(data);
    ASSERT_EQ(open(music_file(h, data), false), 1);
    ASSERT_EQ(music_stream.step.load(), 2972u);
    music_update();
    ASSERT_EQ(samples_in(1), uint32_t(MUSIC_BUFFER_SAMPLES));
    ASSERT_EQ(samples_in(2), 200u);
    // 22581 * 2972 is the first position past 16384 samples; then 200
    // frames of the second buffer.
    const int32_t frames = 22581 + 200;
    std::vector<int16_t> out = mix(frames);
    int32_t wrong = 0, first_wrong = -1;
    for (int32_t f = 0; f < frames; ++f) {
        // Frame 22581 lands 1868/4096 past the border. The next frame is at 4840/4096, sample 1 of
        // the new buffer; had the fraction been dropped at the border, it would be at 2972/4096
        // and still play sample 0.
        int32_t v = expected[size_t((int64_t{f} * 2972) >> 12)];
        // Mismatches are counted and reported once with the first frame, as a single slip can put
        // thousands of later frames wrong.
        if (out[2 * size_t(f)] != output_of(v) || out[2 * size_t(f) + 1] != output_of(v)) {
            if (first_wrong < 0) first_wrong = f;
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "from frame " << first_wrong;
}

TEST_F(MusicTest, SetVolumeClamps) {
    // Each side is held to 0 to 512 on its own, and no stream needs to be open for it.
    const int32_t cases[][4] = {{600, -5, 512, 0}, {64, 512, 64, 512}, {0, 513, 0, 512}};
    for (const auto &c : cases) {
        music_set_volume(c[0], c[1]);
        EXPECT_EQ(music_stream.left_volume.load(), c[2]);
        EXPECT_EQ(music_stream.right_volume.load(), c[3]);
    }
}

TEST_F(MusicTest, InfoCopiesArtistAndTitleAtMost63Characters) {
    MusicFileHeader h;
    h.artist = std::string(64, 'A'); // fills the field with no NUL
    h.title = "Tune";
    ASSERT_EQ(open(music_file(h, "xy"), false), 1);
    char artist[64];
    char title[64];
    // Filled with a visible character, so the terminating zero after the 63rd letter can only come
    // from the call.
    std::memset(artist, '#', sizeof artist);
    EXPECT_EQ(music_get_info(artist, title), 1);
    EXPECT_EQ(std::string(artist), std::string(63, 'A'));
    EXPECT_STREQ(title, "Tune");
    EXPECT_EQ(music_get_info(nullptr, title), 1);
    music_stop();
    // Without open music the call returns 0 and leaves the caller's text as it was.
    std::strcpy(title, "kept");
    EXPECT_EQ(music_get_info(artist, title), 0);
    EXPECT_STREQ(title, "kept");
}

TEST_F(MusicTest, PlayMusicAnnouncesTheSong) {
    struct Case {
        const char *artist;
        const char *title;
        const char *message;
    } cases[] = {
        {"The Band", "Song", "Playing \"Song\" by The Band"},
        {"The Band", "", "Playing unknown song by The Band"},
        {"", "Song", "Playing \"Song\" by unknown artist"},
        {"", "", ""},
    };
    settings.show_music_titles = 1;
    for (const Case &c : cases) {
        MusicFileHeader h;
        h.artist = c.artist;
        h.title = c.title;
        write_file(dir.file("song.pmx"), music_file(h, "ab"));
        // Old text tells the two quiet outcomes apart: a song with neither name clears the
        // message, while switched-off titles leave it untouched.
        std::strcpy(debug_text, "old");
        play_music("song.pmx", false);
        EXPECT_GE(music_stream.handle, 0);
        EXPECT_STREQ(debug_text, c.message);
    }
    settings.show_music_titles = 0;
    std::strcpy(debug_text, "old");
    play_music("song.pmx", true);
    EXPECT_TRUE(music_stream.looping);
    EXPECT_STREQ(debug_text, "old");
}

TEST_F(MusicTest, PlayMusicHonoursTheSettings) {
    write_file(dir.file("a.pmx"), music_file(MusicFileHeader{}, "ab"));
    write_file(dir.file("b.pmx"), music_file(MusicFileHeader{}, "cd"));
    settings.music_volume = 300;
    play_music("a.pmx", true);
    ASSERT_GE(music_stream.handle, 0);
    EXPECT_EQ(music_stream.left_volume.load(), 300);

    // With music disabled, play_music returns before it stops anything. The looping flag shows
    // which file is open: a.pmx was started with true, b.pmx is asked for with false.
    settings.music_enabled = 0;
    play_music("b.pmx", false);
    EXPECT_TRUE(music_stream.looping); // still the first file
    EXPECT_EQ(pak_handles_in_use(), 1);

    settings.music_enabled = 1;
    // A file that cannot be opened still ends the music that was playing, and the message names
    // the file.
    play_music("nothing.pmx", false);
    EXPECT_STREQ(debug_text, "Can't play music file 'nothing.pmx'");
    EXPECT_EQ(music_stream.handle, -1);
}

} // namespace
