// Sound effects of the demo game, synthesised: the twelve standard sounds and
// the models' own (death cries, swings, throws, shots, breaking wood).
#include "gen.h"
#include "synth.h"

#include <algorithm>
#include <functional>
#include <memory>

// Synthesises the sound effects of the demo game and writes them as 16-bit WAV files. An effect is
// a Voice, a function that returns one sample per call and keeps its oscillator phase and filter
// memory between calls. generate_sounds pairs a path, length, seed and gain with a newly built
// voice; render calls it in time order, fades the end and passes the mix through to_pcm to the
// file writer. Because voices remember the samples before, they must be called once per sample, in
// order, and not be reused for a second sound.
std::vector<int16_t> to_pcm(const std::vector<float> &mix, float gain) {
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); i++) {
        float v = std::tanh(mix[i] * gain); // soft clip
        // tanh stays within -1 to 1, so the product never passes 30000 and fits 16 bits without a
        // clamp. A mix value of 1 with gain 1.4 becomes about 26560.
        out[i] = int16_t(std::lround(v * 30000.0f));
    }
    return out;
}

namespace {

using Voice = std::function<float(float t, Noise &n)>;

void render(const char *path, float seconds, uint32_t seed, float gain, const Voice &voice) {
    std::vector<float> mix(size_t(seconds * SFX_RATE));
    // A new generator from a fixed seed for every sound makes its noise repeatable and independent
    // of the order of the calls.
    Noise noise(seed);
    for (size_t i = 0; i < mix.size(); i++)
        mix[i] = voice(float(i) / SFX_RATE, noise);
    // Short fade at the end so no click remains.
    size_t fade = std::min<size_t>(mix.size(), 200);
    // Works backwards from the last sample, which is multiplied by 0; the factor reaches 199/200
    // at the start of the fade. Sounds shorter than 200 samples are faded over their whole length.
    for (size_t i = 0; i < fade; i++)
        mix[mix.size() - 1 - i] *= float(i) / fade;
    write_wav16(path, to_pcm(mix, gain), SFX_RATE);
}

// A punchy impact: a falling sine thump under a burst of filtered noise.
Voice impact(float pitch, float noise_amount, float length) {
    auto lp = std::make_shared<LowPass>();
    // Counts cycles and is advanced a little per sample, so the wave has no jumps while the pitch
    // changes. It sits behind a pointer because the lambda's own copies are const, and copies of a
    // Voice then share it.
    auto phase = std::make_shared<float>(0.0f);
    return [=](float t, Noise &n) {
        // The pitch starts at 3.5 times its final value and drops fast: for 90 it is 315 Hz at
        // first and about 94 Hz after 0.1 seconds.
        float f = pitch * (1.0f + 2.5f * std::exp(-t * 40));
        *phase += f / SFX_RATE;
        float body = std::sin(TAU * *phase) * env_ad(t, 0.002f, length * 0.5f);
        float crack = lp->step(n.next(), 0.35f) * env_ad(t, 0.001f, length * 0.25f) * noise_amount;
        return body + crack;
    };
}

Voice sweep(float f0, float f1, float length, float duty, float vibrato = 0) {
    auto phase = std::make_shared<float>(0.0f);
    return [=](float t, Noise &) {
        float k = std::min(1.0f, t / length);
        // Glides by equal ratios, which the ear hears as even: from 220 to 520 Hz the halfway
        // point is about 338. Neither end may be 0. Equal ends, as for the beep, give a steady
        // tone.
        float f = f0 * std::pow(f1 / f0, k) * (1 + vibrato * std::sin(TAU * 7 * t));
        *phase += f / SFX_RATE;
        return square_wave(*phase, duty) * 0.5f * env_ad(t, 0.003f, length * 0.6f);
    };
}

Voice arpeggio(std::vector<float> notes, float step, float duty) {
    auto phase = std::make_shared<float>(0.0f);
    return [=](float t, Noise &) {
        // Picks the note by time and stays on the last one: with a step of 0.06, t = 0.13 is note
        // 2. The list must hold at least one note, since size() - 1 would wrap around.
        size_t k = std::min(notes.size() - 1, size_t(t / step));
        float local = t - k * step;
        *phase += note_hz(notes[k]) / SFX_RATE;
        float tone = square_wave(*phase, duty) * 0.4f + std::sin(TAU * *phase * 2) * 0.2f;
        // The last note gets a longer decay to ring out; the others are kept shorter than a step
        // to stay distinct.
        float tail = k + 1 == notes.size() ? env_ad(local, 0.002f, step * 2.5f)
                                           : env_ad(local, 0.002f, step * 0.8f);
        return tone * tail;
    };
}

Voice whoosh(float f0, float f1, float length) {
    auto lp = std::make_shared<LowPass>();
    auto lp2 = std::make_shared<LowPass>();
    return [=](float t, Noise &n) {
        float k = std::min(1.0f, t / length);
        // f0 and f1 are filter settings here, not pitches: 0.1 and 0.5 move the coefficient from
        // 0.07 to 0.27, so the noise grows brighter.
        float a = 0.02f + (f0 + (f1 - f0) * k) * 0.5f;
        float v = lp->step(n.next(), a);
        // Taking away a much slower low-pass removes the rumble and leaves a band of noise.
        float hp = v - lp2->step(v, 0.02f);
        // Half a sine wave swells and dies away; k stops at 1, so the voice stays silent after its
        // length.
        return hp * 2.5f * std::sin(3.14159f * k);
    };
}

Voice cry(float pitch, float drop, float length, float rough) {
    // A vowel-like moan: a buzzy tone through two fixed resonances, falling.
    auto phase = std::make_shared<float>(0.0f);
    auto f1 = std::make_shared<LowPass>();
    auto f2 = std::make_shared<LowPass>();
    return [=](float t, Noise &n) {
        float k = std::min(1.0f, t / length);
        // The pitch falls in a straight line, from 170 to 93.5 Hz for a drop of 0.45, with a 2
        // percent wobble.
        float f = pitch * (1 - drop * k) * (1 + 0.02f * std::sin(TAU * 6 * t));
        *phase += f / SFX_RATE;
        float src = saw_wave(*phase) + rough * n.next();
        float a = f1->step(src, 0.12f);
        // Both filters hear the same source, so their difference is the band between them, mixed
        // in as the second resonance.
        float b = f2->step(src, 0.35f) - a;
        return (a * 1.2f + b * 0.6f) * env_ad(t, 0.02f, length * 0.45f);
    };
}

Voice bike_engine() {
    auto phase = std::make_shared<float>(0.0f);
    auto lp = std::make_shared<LowPass>();
    return [=](float t, Noise &n) {
        float rev = 55 + 45 * std::min(1.0f, t / 0.6f) + 6 * std::sin(TAU * 9 * t);
        *phase += rev / SFX_RATE;
        // The square wave runs at half the phase, an octave below the saw, which gives the engine
        // its growl.
        float v = saw_wave(*phase) * 0.7f + square_wave(*phase * 0.5f) * 0.3f + n.next() * 0.15f;
        return lp->step(v, 0.18f) * env_ad(t, 0.05f, 0.7f) * 1.6f;
    };
}

Voice gunshot() {
    auto lp = std::make_shared<LowPass>();
    auto base = impact(70, 1.4f, 0.35f);
    return [=](float t, Noise &n) {
        float crack = n.next() * env_ad(t, 0.0005f, 0.03f);
        // The inner impact keeps its own phase and filter, so it has to be called exactly once per
        // sample. It draws from the same noise after the crack has taken its value.
        return base(t, n) * 0.8f + lp->step(crack, 0.6f) * 1.5f;
    };
}

Voice wood_break() {
    auto lp = std::make_shared<LowPass>();
    return [=](float t, Noise &n) {
        float v = 0;
        // Four cracks 0.045 seconds apart. Later ones have a negative time at first, so env_ad
        // must be silent before 0.
        for (int k = 0; k < 4; k++)
            v += env_ad(t - k * 0.045f, 0.001f, 0.03f);
        // The knock has a constant pitch, so it can be computed from t directly and needs no
        // running phase.
        float knock = std::sin(TAU * 180 * t) * env_ad(t, 0.002f, 0.08f);
        return lp->step(n.next() * v, 0.45f) * 1.2f + knock * 0.7f;
    };
}

} // namespace

void generate_sounds() {
    const std::string dir = "data/sounds/";
    // The file lengths here exceed the length given to the voice, so the end fade meets little
    // sound. The temporary path string lives until render returns, which keeps its c_str() valid.
    render((dir + "beat1.wav").c_str(), 0.28f, 1, 1.4f, impact(90, 1.0f, 0.22f));
    render((dir + "fall.wav").c_str(), 0.45f, 2, 1.6f, impact(55, 0.6f, 0.4f));
    render((dir + "get.wav").c_str(), 0.45f, 3, 1.1f, arpeggio({72, 76, 79, 84}, 0.06f, 0.5f));
    render((dir + "money.wav").c_str(), 0.4f, 4, 1.1f, arpeggio({88, 93}, 0.07f, 0.25f));
    render((dir + "jump.wav").c_str(), 0.22f, 5, 1.0f, sweep(220, 520, 0.2f, 0.3f));
    render((dir + "indirect.wav").c_str(), 0.3f, 6, 1.2f, impact(70, 0.5f, 0.26f));
    render((dir + "punch.wav").c_str(), 0.16f, 7, 1.2f, whoosh(0.1f, 0.5f, 0.15f));
    render((dir + "1up.wav").c_str(), 0.9f, 8, 1.1f,
           arpeggio({67, 72, 76, 79, 84, 88}, 0.08f, 0.5f));
    render((dir + "timeover.wav").c_str(), 1.2f, 9, 1.0f, sweep(440, 110, 1.1f, 0.5f, 0.03f));
    render((dir + "beep.wav").c_str(), 0.06f, 10, 0.9f, sweep(880, 880, 0.05f, 0.5f));
    render((dir + "beep2.wav").c_str(), 0.18f, 11, 0.9f, arpeggio({81, 88}, 0.05f, 0.5f));
    render((dir + "bike.wav").c_str(), 1.0f, 12, 1.0f, bike_engine());
    // Model sounds.
    render((dir + "die_rex.wav").c_str(), 0.8f, 13, 1.2f, cry(170, 0.45f, 0.75f, 0.1f));
    render((dir + "die_mira.wav").c_str(), 0.7f, 14, 1.2f, cry(300, 0.4f, 0.65f, 0.05f));
    render((dir + "die_tank.wav").c_str(), 0.9f, 15, 1.3f, cry(100, 0.5f, 0.85f, 0.2f));
    render((dir + "die_thug.wav").c_str(), 0.6f, 16, 1.2f, cry(140, 0.55f, 0.55f, 0.25f));
    render((dir + "die_boss.wav").c_str(), 1.4f, 17, 1.4f, cry(80, 0.6f, 1.3f, 0.3f));
    render((dir + "special.wav").c_str(), 0.45f, 18, 1.2f, whoosh(0.05f, 0.6f, 0.42f));
    render((dir + "throw.wav").c_str(), 0.3f, 19, 1.0f, sweep(900, 1400, 0.25f, 0.2f));
    render((dir + "shot.wav").c_str(), 0.5f, 20, 1.4f, gunshot());
    render((dir + "break.wav").c_str(), 0.4f, 21, 1.3f, wood_break());
    render((dir + "swing.wav").c_str(), 0.2f, 22, 1.1f, whoosh(0.08f, 0.35f, 0.18f));
}
