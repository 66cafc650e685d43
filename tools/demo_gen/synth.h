// Small synthesis kit of the generator: oscillators, envelopes, filters and
// a seeded noise source, shared by the sound effects and the tunes.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

constexpr int SFX_RATE = 22050;
constexpr int MUSIC_RATE = 22050;
constexpr float TAU = 6.2831853f;

struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
    float next() { // -1..1
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state)) / 2147483648.0f;
    }
};

struct LowPass {
    float y = 0;
    float step(float x, float a) { return y += (x - y) * a; } // a 0..1
};

inline float square_wave(float phase, float duty = 0.5f) {
    return phase - std::floor(phase) < duty ? 1.0f : -1.0f;
}
inline float saw_wave(float phase) {
    return 2.0f * (phase - std::floor(phase)) - 1.0f;
}
inline float tri_wave(float phase) {
    float f = phase - std::floor(phase);
    return f < 0.5f ? 4 * f - 1 : 3 - 4 * f;
}
inline float note_hz(float midi) {
    return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f);
}
// Attack-decay envelope: rises over a seconds, then falls exponentially.
inline float env_ad(float t, float a, float d) {
    if (t < 0) return 0;
    if (t < a) return t / a;
    return std::exp(-(t - a) / d);
}

std::vector<int16_t> to_pcm(const std::vector<float> &mix, float gain);
