// The mixer: audio_callback for one 512-frame buffer with six busy channels
// (8- and 16-bit samples at several rates and speeds) and a music stream, and
// the ADPCM music decoding the main thread does. There is no peer: the
// figures are set against the time the buffer lasts (11.6 ms of sound).
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_report.h"
#include "core/globals.h"
#include "platform/audio.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "sound/music_encode.h"
#include "sound/sample.h"
#include "support/pack_builder.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

int main(int argc, char **argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ScratchDir dir;
    // Long samples, so no channel ends while it is timed.
    std::vector<int16_t> tone16(400000);
    std::vector<uint8_t> tone8(400000);
    for (size_t i = 0; i < tone16.size(); ++i) {
        tone16[i] = int16_t(12000 * std::sin(double(i) * 0.031) + 3000 * std::sin(double(i) * 0.17));
        tone8[i] = uint8_t(128 + 90 * std::sin(double(i) * 0.023));
    }
    write_file("hit16.wav", wav_pcm16(tone16, 22050));
    write_file("hit8.wav", wav_pcm8(tone8, 11025));
    std::vector<int16_t> song(441000);
    for (size_t i = 0; i < song.size(); ++i) song[i] = int16_t(9000 * std::sin(double(i) * 0.013) * std::sin(double(i) * 0.0007));
    std::vector<uint8_t> music;
    music_encode(song.data(), song.size(), 44100, "Bench", "Scrapwick", &music);
    write_file("song.pmx", std::string(music.begin(), music.end()));
    std::snprintf(pack_path, sizeof pack_path, "none.pak");

    if (SDL_Init(SDL_INIT_AUDIO) < 0 || !sound_init(6) || !sound_start()) {
        std::printf("no sound output: %s\n", SDL_GetError());
        return 1;
    }
    // The device's own calls would mix into the same accumulator: only the
    // benchmark calls the callback.
    audio_pause();
    int32_t s16 = load_sample("hit16.wav"), s8 = load_sample("hit8.wav");
    if (s16 < 0 || s8 < 0 || !music_open("song.pmx", 64, true)) {
        std::printf("cannot load the sounds\n");
        return 1;
    }
    music_update();
    const int32_t speeds[6] = {100, 150, 80, 100, 120, 200};
    auto start_channels = [&]() {
        for (int32_t c = 0; c < 6; ++c) play_sample(c % 2 ? s8 : s16, 10, 64 - 8 * c, 20 + 7 * c, speeds[c]);
    };
    start_channels();

    static uint8_t buffer[OUTPUT_BUFFER_FRAMES * 4];
    benchmark::RegisterBenchmark("mixer/callback_512_frames_6_channels_music", [&](benchmark::State &state) {
        int64_t calls = 0;
        for (auto _ : state) {
            audio_callback(nullptr, buffer, sizeof buffer);
            benchmark::DoNotOptimize(buffer[100]);
            // Keep every channel and the music busy.
            if (++calls % 64 == 0) {
                state.PauseTiming();
                start_channels();
                music_update();
                state.ResumeTiming();
            }
        }
    });
    static std::vector<uint8_t> adpcm(music.begin() + 160, music.begin() + 160 + 8192);
    static int16_t decoded[16384];
    benchmark::RegisterBenchmark("music/adpcm_decode_16384_samples", [](benchmark::State &state) {
        for (auto _ : state) {
            AdpcmState decoder{0, 0};
            adpcm_decode(&decoder, adpcm.data(), int32_t(adpcm.size()), decoded);
            benchmark::DoNotOptimize(decoded[16000]);
        }
        state.SetItemsProcessed(state.iterations() * 16384);
    });
    // 512 frames last 11.6 ms; under 1 % of that leaves the game its time.
    int status = run_benchmarks(argc, argv,
                                {{"mixer, 512 frames, 6 channels and music (1 % of 11.6 ms)",
                                  "mixer/callback_512_frames_6_channels_music", "", 116100.0},
                                 {"music, one 16384-sample buffer decoded (1 % of 371 ms)",
                                  "music/adpcm_decode_16384_samples", "", 3715000.0}});
    sound_exit();
    SDL_Quit();
    return status;
}
