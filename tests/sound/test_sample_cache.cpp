/*
 * Checks the cache in front of load_sample, which maps a path to the slot its sample was loaded
 * into. A repeated path answers with the old slot, and a failed load uses up neither a cache entry
 * nor a slot. Comparing the returned ids with the number of occupied slots shows whether a call
 * really loaded something.
 */
#include "core/globals.h"
#include "sound/sample_cache.h"
#include "sound_fixture.h"
#include "support/pack_builder.h"

namespace {

using SampleCacheTest = SoundTest;

// A slot is in use exactly when its data pointer is set.
int32_t slots_used() {
    int32_t n = 0;
    for (const SoundSample &s : sound_samples)
        n += s.data != nullptr;
    return n;
}

TEST_F(SampleCacheTest, APathIsLoadedOnce) {
    write_file(dir.file("beep.wav"), wav_pcm8({1, 2, 3}, 11025));
    write_file(dir.file("get.wav"), wav_pcm8({4}, 11025));
    EXPECT_EQ(sound_cache_load("beep.wav"), 0);
    EXPECT_EQ(sound_cache_load("get.wav"), 1);
    EXPECT_EQ(sound_cache_load("beep.wav"), 0);
    EXPECT_EQ(slots_used(), 2);
}

// Through the pack both spellings find the same entry, but the cache keys on
// the exact text.
TEST_F(SampleCacheTest, PathsDifferingInCaseLoadTwice) {
    write_pack(dir.file("p.pak"), {{"data/sounds/beep.wav", wav_pcm8({9}, 11025)}});
    std::snprintf(pack_path, sizeof pack_path, "%s", dir.file("p.pak").c_str());
    int32_t lower = sound_cache_load("data/sounds/beep.wav");
    int32_t upper = sound_cache_load("DATA/SOUNDS/BEEP.WAV");
    std::snprintf(pack_path, sizeof pack_path, "pmx.pak");
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 1);
}

TEST_F(SampleCacheTest, AFailedLoadLeavesTheEntryFree) {
    EXPECT_EQ(sound_cache_load("later.wav"), -1);
    write_file(dir.file("later.wav"), wav_pcm16({5}, 22050));
    EXPECT_EQ(sound_cache_load("later.wav"), 0);
    EXPECT_STREQ(sound_cache[0].path, "later.wav");
    EXPECT_EQ(sound_cache[1].path[0], '\0');
}

TEST_F(SampleCacheTest, SixtyFourPathsThenMinusOneWithoutLoading) {
    // Writes one file more than the cache has entries, so s64.wav exists and its refusal can only
    // come from the full cache.
    for (int i = 0; i <= SOUND_CACHE_ENTRIES; ++i)
        write_file(dir.file("s" + std::to_string(i) + ".wav"), wav_pcm8({1}, 11025));
    for (int i = 0; i < SOUND_CACHE_ENTRIES; ++i)
        ASSERT_EQ(sound_cache_load(("s" + std::to_string(i) + ".wav").c_str()), i);
    EXPECT_EQ(sound_cache_load("s64.wav"), -1);
    EXPECT_EQ(slots_used(), SOUND_CACHE_ENTRIES);
    EXPECT_EQ(sound_cache_load("s63.wav"), 63); // known paths still answer
}

TEST_F(SampleCacheTest, EmptyAndOverlongPathsLoadNothing) {
    // With its terminator this path takes 256 bytes. Prefixing "./" names the same existing file,
    // so the failure of the longer spelling is due to its length alone.
    std::string longest(251, 'x');
    longest += ".wav"; // 255 characters
    write_file(dir.file(longest), wav_pcm8({1}, 11025));
    EXPECT_EQ(sound_cache_load(""), -1);
    EXPECT_EQ(sound_cache_load(nullptr), -1);
    EXPECT_EQ(sound_cache_load(("./" + longest).c_str()), -1); // 257 characters
    EXPECT_EQ(slots_used(), 0);
    EXPECT_EQ(sound_cache_load(longest.c_str()), 0);
    EXPECT_EQ(sound_cache_load(longest.c_str()), 0);
    EXPECT_EQ(slots_used(), 1);
}

// Re-initialising releases every sample; the cache must not keep their ids.
TEST_F(SampleCacheTest, ReinitialisingForgetsTheReleasedSamples) {
    write_file(dir.file("a.wav"), wav_pcm8({1}, 11025));
    write_file(dir.file("b.wav"), wav_pcm8({2}, 11025));
    ASSERT_EQ(sound_cache_load("a.wav"), 0);
    ASSERT_EQ(sound_init(6), 1);
    // The second file now takes slot 0, which the first one had. A stale entry would answer 0 for
    // a.wav and play the wrong sound.
    EXPECT_EQ(sound_cache_load("b.wav"), 0);
    EXPECT_EQ(sound_cache_load("a.wav"), 1);
    EXPECT_EQ(sound_samples[1].data[0], 1);
}

} // namespace
