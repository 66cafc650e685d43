// The music file writer on its own: the rates it takes, the codes it picks
// (the nearest decoded value, the lowest code of equally near ones), the
// padding of an odd sample count, and the header's text fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/music.h"
#include "sound/music_encode.h"

namespace {

std::vector<uint8_t> encode(const std::vector<int16_t> &samples, int32_t rate = 22050,
                            const char *title = nullptr, const char *artist = nullptr) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(music_encode(samples.data(), samples.size(), rate, title, artist, &out));
    return out;
}

std::vector<uint8_t> data_of(const std::vector<uint8_t> &file) {
    return std::vector<uint8_t>(file.begin() + MUSIC_HEADER_SIZE, file.end());
}

TEST(MusicEncode, RatesFrom11025To44100AreTaken) {
    const int16_t samples[2] = {100, -100};
    struct Case {
        int32_t rate;
        bool taken;
    } cases[] = {{11024, false}, {11025, true}, {44100, true}, {44101, false}, {0, false}};
    for (const Case &c : cases) {
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_EQ(music_encode(samples, 2, c.rate, nullptr, nullptr, &out), c.taken) << c.rate;
        if (!c.taken) {
            EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << "a refusal leaves the output";
            continue;
        }
        MusicHeaderInfo info;
        ASSERT_EQ(out.size(), size_t(MUSIC_HEADER_SIZE) + 1);
        ASSERT_TRUE(music_parse_header(out.data(), &info)) << c.rate;
        EXPECT_EQ(info.sample_rate, uint32_t(c.rate));
        EXPECT_EQ(info.data_offset, uint32_t(MUSIC_HEADER_SIZE));
    }
}

// From the decoder's start (step 7) codes 0 to 7 decode to 0, 1, 3, 4, 7,
// 8, 10 and 11, codes 8 to 15 to the same values negated; the index stays 0
// after codes 0 to 3 and 8 to 11.
TEST(MusicEncode, EachSampleGetsTheNearestCodeAndTheLowestOfATie) {
    struct Case {
        std::vector<int16_t> samples;
        uint8_t byte;
    } cases[] = {
        {{0, 0}, 0x00},   // codes 0 and 8 both give 0
        {{2, 2}, 0x11},   // 2: codes 1 and 2 are 1 off; then 1 + 1 is exact
        {{-1, -1}, 0x90}, // code 9 is -1 exactly; then code 0 adds 0, before code 8
        {{4, 4}, 0x30},   // 4 exactly, then 4 + 0
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> data = data_of(encode(c.samples));
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(int(data[0]), int(c.byte)) << c.samples[0];
    }
}

TEST(MusicEncode, AnOddCountEndsWithTheLastSampleOnceMore) {
    const std::vector<int16_t> odd = {1200, -3000, 500, 7000, -20000};
    std::vector<int16_t> padded = odd;
    padded.push_back(odd.back());
    std::vector<uint8_t> file = encode(odd);
    EXPECT_EQ(file.size(), size_t(MUSIC_HEADER_SIZE) + 3);
    EXPECT_EQ(data_of(file), data_of(encode(padded)));
    EXPECT_EQ(data_of(encode({})).size(), 0u);
}

TEST(MusicEncode, TitleAndArtistAreCutTo63CharactersWithTheirZero) {
    const std::string long_title(70, 'T');
    const std::string artist63(63, 'A');
    std::vector<uint8_t> file = encode({1, 2}, 22050, long_title.c_str(), artist63.c_str());
    auto field = [&](int32_t offset) {
        return std::string(file.begin() + offset, file.begin() + offset + MUSIC_TEXT_SIZE);
    };
    EXPECT_EQ(field(MUSIC_TITLE_OFFSET), std::string(63, 'T') + '\0');
    EXPECT_EQ(field(MUSIC_ARTIST_OFFSET), artist63 + '\0');
    MusicHeaderInfo info;
    ASSERT_TRUE(music_parse_header(file.data(), &info));
    EXPECT_STREQ(info.title, std::string(63, 'T').c_str());
    EXPECT_STREQ(info.artist, artist63.c_str());
}

} // namespace
