// Fuzz target: music streams. The input is a music file inside the pack. It
// is played once through without looping, fed and mixed until the stream is
// released, then looped for a while; the artist and title are read back.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "platform/audio.h"
#include "sound/mixer.h"
#include "sound/music.h"

namespace {

int16_t output[2 * 16384];

void mix() {
    audio_callback(nullptr, reinterpret_cast<uint8_t *>(output), int(sizeof output));
}

void start_sound_once() {
    static bool started = false;
    if (started) return;
    started = true;
    if (sound_init(6) != 1 || sound_start() != 1) fuzz_fail("sound output");
    // Only this target's own calls mix: the device thread stays paused.
    audio_pause();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    start_sound_once();
    FuzzPack pack;
    pack.add("data/music/fuzz.pmx", data, size);
    pack.install();

    if (music_open("data/music/fuzz.pmx", 128, false)) {
        char artist[MUSIC_TEXT_SIZE], title[MUSIC_TEXT_SIZE];
        if (music_get_info(artist, title) != 1 || std::strlen(artist) >= MUSIC_TEXT_SIZE ||
            std::strlen(title) >= MUSIC_TEXT_SIZE)
            fuzz_fail("music info");
        // Each round decodes at least 8192 samples ahead and the mix plays
        // 16384 frames at a quarter sample or more each: the data bounds the
        // rounds to the end of the stream.
        size_t limit = 2 * size / 4096 + 16;
        size_t rounds = 0;
        while (music_stream.handle >= 0) {
            music_update();
            mix();
            if (++rounds > limit) fuzz_fail("stream without looping never ended");
        }
    }
    fuzz_expect_no_open_handles("music played through");

    if (music_open("data/music/fuzz.pmx", 600, true)) {
        for (int round = 0; round < 3 && music_stream.handle >= 0; ++round) {
            music_update();
            mix();
        }
        music_stop();
    }
    fuzz_expect_no_open_handles("music looped");
    return 0;
}
