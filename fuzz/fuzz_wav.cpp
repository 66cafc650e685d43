// Fuzz target: WAV samples. The input is a WAV file inside the pack, loaded
// into a sample slot; a sample that loads is played on the mixer at three
// speeds and mixed through the audio callback until the channels free up.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "sound/mixer.h"
#include "sound/sample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    FuzzPack pack;
    pack.add("data/sounds/fuzz.wav", data, size);
    pack.install();

    // A fresh sound system each time: no samples, no channels, output closed.
    if (sound_init(6) != 1) fuzz_fail("sound_init");
    int32_t id = load_sample("data/sounds/fuzz.wav");
    fuzz_expect_no_open_handles("load_sample");
    if (id >= 0) {
        const SoundSample &sample = sound_samples[id];
        if (!sample.data || sample.length == 0 || sample.length > MAX_SAMPLE_LENGTH ||
            (sample.bits != 8 && sample.bits != 16))
            fuzz_fail("loaded sample out of its limits");
        // The sample's bytes and their padding are all readable.
        uint32_t bytes = sample.length * uint32_t(sample.bits / 8) + SAMPLE_PADDING;
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < bytes; ++i)
            sum = uint8_t(sum + sample.data[i]);
        (void)sum;

        play_sample(id, 0, 64, 64, 100);
        play_sample(id, 0, 64, 64, 0);
        play_sample(id, 0, 64, 64, 2000000000);
        static int16_t output[2 * 4096];
        // A fixed number of rounds: the file may state any rate, 0 included,
        // and a slow sound need not end within them.
        for (int round = 0; round < 64; ++round)
            audio_callback(nullptr, reinterpret_cast<uint8_t *>(output), int(sizeof output));
    }
    sound_exit();
    return 0;
}
