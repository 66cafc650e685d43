// The demo game's tunes: a small step sequencer writes melody, bass, chords
// and drums from a chord progression and a seeded motif, renders them and
// encodes them with the engine's music encoder. Looping tunes wrap their
// tails into their start so the loop point is seamless.
#include "gen.h"
#include "synth.h"

#include "sound/music_encode.h"

#include <algorithm>
#include <memory>

namespace {

// render_note chooses its synthesis by these values. LEAD, BASS, CHORD and BELL take their pitch
// from the note's midi number. The drums ignore it, which is why compose writes 0 there. Only
// LEAD, BASS and CHORD sound for the note's own length; the others have fixed durations.
enum Instrument { LEAD, BASS, CHORD, KICK, SNARE, HAT, OPEN_HAT, BELL };

struct Note {
    int step;   // in sixteenths from the start
    int length; // in sixteenths
    int midi;
    int instrument;
    float velocity;
};

struct Song {
    const char *path;
    const char *title;
    int bpm;
    int bars;
    int root; // MIDI note of the key's root (bass octave + 24 for the lead)
    bool minor;
    // Must not be empty: compose takes the bar number modulo its size.
    std::vector<int> progression; // scale degree of each bar's chord, cycled
    int drums;                    // 0 none, 1 rock, 2 driving, 3 half-time, 4 march
    int bass_style;               // 0 eighths, 1 offbeat, 2 walking
    // Feeds both the motif generator and the noise of the rendered notes, so changing it alters
    // the melody as well as the drum texture.
    uint32_t seed;
    // Decides three things together: whether the mix gets a spare second at its end, whether late
    // samples wrap to the start, and whether the end is faded out.
    bool loop;
    float lead_duty;
    int intro_bars; // bars before the lead enters
};

// A linear congruential generator whose overflow is plain unsigned wrap-around. It returns bits 8
// to 23 of the state, as the lowest bits of such a generator repeat quickly. range() gives 0 to n
// - 1 and needs n above zero.
struct Rng {
    uint32_t s;
    uint32_t next() { return s = s * 1103515245u + 12345u, (s >> 8) & 0xFFFF; }
    int range(int n) { return int(next() % uint32_t(n)); }
};

const int MAJOR[7] = {0, 2, 4, 5, 7, 9, 11};
const int MINOR[7] = {0, 2, 3, 5, 7, 8, 10};

// Turns a scale degree into a MIDI note, for negative degrees too. The octave is rounded down, not
// towards zero, so that d stays within 0 to 6. With a minor root of 45, degree 9 is octave 1, d 2,
// giving 45 + 12 + 3 = 60; degree -1 is octave -1, d 6, giving 45 - 12 + 10 = 43.
int scale_note(const Song &s, int degree) {
    const int *sc = s.minor ? MINOR : MAJOR;
    int oct = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    int d = degree - oct * 7;
    return s.root + oct * 12 + sc[d];
}

// A two-bar motif: onsets and scale-degree offsets from the chord root.
struct Motif {
    int steps[12];
    int lengths[12];
    int degrees[12];
    int count;
};

// Each motif uses the same number of random draws whatever values come up. Adding, removing or
// reordering a draw changes the rest of this motif and those made after it, and so the tunes of
// all seeds.
Motif make_motif(Rng &rng) {
    static const int rhythms[4][8] = {{0, 3, 6, 8, 12, 14, 16, 24},
                                      {0, 2, 4, 8, 10, 16, 20, 22},
                                      {0, 4, 6, 10, 12, 16, 19, 22},
                                      {0, 3, 4, 8, 11, 12, 16, 20}};
    const int *r = rhythms[rng.range(4)];
    Motif m{};
    m.count = 8;
    int degree = 2 * rng.range(3); // start on a chord tone
    for (int i = 0; i < 8; i++) {
        m.steps[i] = r[i];
        int next = i + 1 < 8 ? r[i + 1] : 32;
        // One note in three or so is cut a sixteenth short to leave a small gap. Onsets can be
        // just one step apart, as 3 and 4 in the last rhythm, where the cut would leave 0; the
        // lower bound keeps such a note at 1.
        m.lengths[i] = std::max(1, next - r[i] - (rng.range(3) == 0 ? 1 : 0));
        m.degrees[i] = degree;
        int move = rng.range(7) - 3;
        // A zero move becomes a step of two, so a degree repeats only when the clamp holds it at
        // -2 or 9.
        if (move == 0) move = 2;
        degree = std::clamp(degree + move, -2, 9);
    }
    // Integer division drops the odd part towards zero: 5 becomes 4, and -1 becomes 0.
    m.degrees[7] = (m.degrees[7] / 2) * 2; // phrase ends on a chord tone
    return m;
}

// Writes the score bar by bar, sixteen steps each. The notes are not in strict time order, which
// does no harm because render_note adds each one into the mix at its own position.
std::vector<Note> compose(const Song &s) {
    std::vector<Note> notes;
    Rng rng{s.seed};
    Motif a = make_motif(rng), b = make_motif(rng), c = make_motif(rng);
    int total_bars = s.bars;
    for (int bar = 0; bar < total_bars; bar++) {
        // The chord is a scale degree, not a semitone count, so the bass and the chord tones built
        // on it stay in the key.
        int chord = s.progression[bar % s.progression.size()];
        int base = bar * 16;
        int bass_root = scale_note(s, chord) - 12;
        // Bass.
        for (int k = 0; k < 16; k++) {
            bool hit = false;
            int note = bass_root;
            switch (s.bass_style) {
            case 0:
                hit = k % 2 == 0;
                note = bass_root + (k % 8 == 6 ? 12 : 0);
                break;
            case 1:
                hit = k % 4 == 2 || k == 0;
                note = bass_root + (k == 10 ? 7 : 0);
                break;
            default:
                hit = k % 4 == 0;
                // The product is taken before the remainder, so the four beats walk through
                // offsets 0, 2, 4 and 6 % 5 = 1: root, third, fifth, then second.
                note = scale_note(s, chord + (k / 4) * 2 % 5) - 12;
                break;
            }
            if (hit) notes.push_back({base + k, s.bass_style == 2 ? 4 : 2, note, BASS, 0.9f});
        }
        // Chords: a soft stab pattern on the off-beats.
        if (bar >= s.intro_bars / 2)
            for (int k : {2, 6, 10, 14})
                for (int t = 0; t < 3; t++)
                    notes.push_back({base + k, 1, scale_note(s, chord + 2 * t), CHORD, 0.35f});
        // Drums.
        bool fill = (bar % 4) == 3;
        for (int k = 0; k < 16; k++) {
            switch (s.drums) {
            case 1:
                if (k == 0 || k == 8 || (k == 10 && bar % 2))
                    notes.push_back({base + k, 1, 0, KICK, 1.0f});
                if (k == 4 || k == 12 || (fill && k >= 13))
                    notes.push_back({base + k, 1, 0, SNARE, k >= 13 ? 0.7f : 1.0f});
                if (k % 2 == 0) notes.push_back({base + k, 1, 0, k == 14 ? OPEN_HAT : HAT, 0.6f});
                break;
            case 2:
                if (k % 4 == 0) notes.push_back({base + k, 1, 0, KICK, 1.0f});
                if (k == 4 || k == 12 || (fill && k % 2 == 1 && k > 8))
                    notes.push_back({base + k, 1, 0, SNARE, 0.9f});
                notes.push_back({base + k, 1, 0, HAT, k % 4 == 2 ? 0.8f : 0.4f});
                break;
            case 3:
                if (k == 0 || k == 11) notes.push_back({base + k, 1, 0, KICK, 1.0f});
                if (k == 8) notes.push_back({base + k, 1, 0, SNARE, 1.0f});
                if (k % 4 == 0) notes.push_back({base + k, 1, 0, HAT, 0.5f});
                break;
            case 4:
                if (k % 8 == 0) notes.push_back({base + k, 1, 0, KICK, 0.9f});
                if (k % 4 == 2 || (fill && k > 10)) notes.push_back({base + k, 1, 0, SNARE, 0.6f});
                break;
            default: break;
            }
        }
        // Melody: phrases of A A' B A over eight bars, after the intro.
        if (bar < s.intro_bars) continue;
        // A motif spans two bars, so only even phrase bars start one. Everything that must sound
        // in each bar has to come before these two continues.
        int phrase_bar = (bar - s.intro_bars) % 8;
        if (phrase_bar % 2) continue;
        // The last motif of every second eight-bar phrase is c instead of a. In a 24-bar tune with
        // a 4-bar intro the phrases start at bars 4, 12 and 20, and c is heard from bar 18.
        const Motif &m = phrase_bar == 4                                     ? b
                         : ((bar - s.intro_bars) / 8) % 2 && phrase_bar == 6 ? c
                                                                             : a;
        int shift = phrase_bar == 2 ? 1 : 0;
        for (int i = 0; i < m.count; i++) {
            int st = base + m.steps[i];
            // A motif begun in the last bar would run past the end. Steps rise within a motif, so
            // the first one outside ends the loop: in a 3-bar tune the motif at bar 2 loses its
            // steps from 16 on.
            if (st >= total_bars * 16) break;
            // Uses the chord of the bar in which the note falls, so the second half of a motif
            // follows the next bar's harmony.
            int ch = s.progression[(bar + m.steps[i] / 16) % s.progression.size()];
            int midi = scale_note(s, ch + m.degrees[i] + shift) + 12; // the lead sings an octave up
            notes.push_back({st, m.lengths[i], midi, LEAD, 0.8f});
            // The phrase closes on the tonic whatever the chord: with root 45 this is 45 + 12 + 12
            // = 69. It edits the note just pushed, so it must follow the push directly.
            if (phrase_bar == 6 && i == m.count - 1) notes.back().midi = scale_note(s, 7) + 12;
        }
    }
    // The bell counter-melody doubles the lead an octave up in the second half.
    size_t n = notes.size();
    // The size is taken before the loop so that added bells are not visited, and the loop goes by
    // index because push_back may move the vector's storage. total_bars * 8 is the halfway step,
    // and only notes on a beat are doubled.
    for (size_t i = 0; i < n; i++)
        if (notes[i].instrument == LEAD && notes[i].step >= total_bars * 8 &&
            notes[i].step % 4 == 0)
            notes.push_back({notes[i].step, 1, notes[i].midi + 12, BELL, 0.35f});
    return notes;
}

// Adds one note to the mix. The phases are summed sample by sample instead of computed from t, so
// the vibrato and the kick's falling pitch bend the wave without jumps.
void render_note(std::vector<float> &mix, const Note &n, float step_seconds, const Song &s,
                 uint32_t seed) {
    size_t start = size_t(n.step * step_seconds * MUSIC_RATE);
    float dur = n.length * step_seconds;
    float tail = 0.05f;
    float f = note_hz(float(n.midi));
    Noise noise(seed);
    LowPass lp, lp2;
    float phase = 0, phase2 = 0;
    int length = 0;
    switch (n.instrument) {
    case KICK: length = int(0.25f * MUSIC_RATE); break;
    case SNARE: length = int(0.2f * MUSIC_RATE); break;
    case HAT: length = int(0.05f * MUSIC_RATE); break;
    case OPEN_HAT: length = int(0.18f * MUSIC_RATE); break;
    case BELL: length = int(0.5f * MUSIC_RATE); break;
    default: length = int((dur + tail) * MUSIC_RATE); break;
    }
    for (int i = 0; i < length; i++) {
        float t = float(i) / MUSIC_RATE;
        float v = 0;
        switch (n.instrument) {
        case LEAD: {
            // The vibrato fades in over the first quarter of a second, so short notes stay nearly
            // steady.
            float vib = 1 + 0.006f * std::sin(TAU * 5.5f * t) * std::min(1.0f, t * 4);
            phase += f * vib / MUSIC_RATE;
            phase2 += f * 1.003f / MUSIC_RATE;
            float tone = square_wave(phase, s.lead_duty) * 0.6f + square_wave(phase2, 0.5f) * 0.25f;
            float env = std::min(1.0f, t / 0.008f) *
                        (t < dur ? 0.85f + 0.15f * std::exp(-t * 8) : std::exp(-(t - dur) / 0.02f));
            v = lp.step(tone, 0.45f) * env * 0.22f;
            break;
        }
        case BASS: {
            phase += f / MUSIC_RATE;
            float tone = saw_wave(phase) * 0.7f + square_wave(phase) * 0.3f;
            float env = std::min(1.0f, t / 0.004f) *
                        (t < dur ? std::exp(-t * 3) : std::exp(-(t - dur) / 0.015f));
            v = lp.step(tone, 0.12f + 0.25f * std::exp(-t * 20)) * env * 0.5f;
            break;
        }
        case CHORD: {
            phase += f / MUSIC_RATE;
            v = tri_wave(phase) * env_ad(t, 0.004f, 0.09f) * 0.09f;
            break;
        }
        case BELL: {
            phase += f / MUSIC_RATE;
            phase2 += f * 3.5f / MUSIC_RATE;
            v = (std::sin(TAU * phase) + 0.3f * std::sin(TAU * phase2) * std::exp(-t * 12)) *
                env_ad(t, 0.002f, 0.18f) * 0.12f;
            break;
        }
        case KICK: {
            // The pitch drops from 160 Hz towards 50 Hz; after 0.1 s it is about 53 Hz.
            float kf = 50 + 110 * std::exp(-t * 35);
            phase += kf / MUSIC_RATE;
            v = std::sin(TAU * phase) * env_ad(t, 0.001f, 0.12f) * 0.8f;
            break;
        }
        case SNARE: {
            phase += 190.0f / MUSIC_RATE;
            float body = std::sin(TAU * phase) * env_ad(t, 0.001f, 0.04f) * 0.4f;
            float rattle = lp.step(noise.next(), 0.5f) * env_ad(t, 0.001f, 0.07f) * 0.5f;
            v = body + rattle;
            break;
        }
        case HAT:
        case OPEN_HAT: {
            float x = noise.next();
            // Subtracting the low-passed noise from the noise itself leaves the high part. Both
            // hats share this and differ in decay and length.
            float hp = x - lp.step(x, 0.6f);
            v = hp * env_ad(t, 0.0005f, n.instrument == HAT ? 0.012f : 0.06f) * 0.35f;
            break;
        }
        }
        size_t at = start + size_t(i);
        if (at >= mix.size()) {
            if (!s.loop) break;
            at %= mix.size(); // the tail of the loop sounds at its start
        }
        mix[at] += v * n.velocity;
    }
}

// Samples are counted from the tempo: at 120 bpm a step lasts 0.125 s, so 24 bars of 16 steps give
// 48 s. A looping tune gets exactly this length, as its end must meet its start.
void make_song(const Song &s) {
    float step_seconds = 60.0f / s.bpm / 4.0f;
    size_t total = size_t(s.bars * 16 * step_seconds * MUSIC_RATE);
    if (!s.loop) total += MUSIC_RATE; // room for the last note to ring out
    std::vector<float> mix(total, 0.0f);
    std::vector<Note> notes = compose(s);
    uint32_t seed = s.seed;
    // Each note gets its own noise seed, so repeated hits differ while a rebuild still draws the
    // same sequence.
    for (const Note &n : notes)
        render_note(mix, n, step_seconds, s, seed++);
    // Fades the last half second down to zero at the final sample. A looping tune must not be
    // faded, or the loop point would dip.
    if (!s.loop)
        for (size_t i = 0; i < size_t(MUSIC_RATE / 2) && i < mix.size(); i++)
            mix[mix.size() - 1 - i] *= float(i) / (MUSIC_RATE / 2);
    std::vector<int16_t> pcm = to_pcm(mix, 1.3f);
    std::vector<uint8_t> file;
    if (!music_encode(pcm.data(), pcm.size(), MUSIC_RATE, s.title, "Scrapwick demo band", &file))
        gen_fail("cannot encode %s", s.path);
    write_bytes(s.path, file);
}

} // namespace

void generate_music() {
    // The values are matched to the fields of Song by position, so a new field has to be added
    // here in the same place.
    const Song songs[] = {
        {"data/music/remix.pmx",
         "Neon Knuckles",
         124,
         16,
         45,
         true,
         {0, 5, 3, 4},
         1,
         0,
         101,
         true,
         0.5f,
         2},
        {"data/music/menu.pmx",
         "Pick Your Fists",
         112,
         16,
         48,
         false,
         {0, 4, 5, 3},
         3,
         1,
         202,
         true,
         0.25f,
         2},
        {"data/music/complete.pmx",
         "Round Won",
         140,
         3,
         48,
         false,
         {0, 3, 4},
         4,
         0,
         303,
         false,
         0.5f,
         0},
        {"data/music/gameover.pmx",
         "Lights Out",
         112, // short enough to end inside the game-over screen's 8 seconds
         3,
         45,
         true,
         {0, 5, 4},
         0,
         2,
         404,
         false,
         0.25f,
         0},
        {"data/music/street.pmx",
         "Night Shift",
         128,
         24,
         43,
         true,
         {0, 0, 5, 6, 3, 3, 4, 4},
         2,
         0,
         505,
         true,
         0.5f,
         4},
        {"data/music/harbour.pmx",
         "Low Tide",
         116,
         24,
         50,
         true,
         {0, 3, 6, 4},
         1,
         1,
         606,
         true,
         0.25f,
         4},
        {"data/music/lift.pmx",
         "Going Up",
         132,
         24,
         47,
         false,
         {0, 4, 5, 4},
         2,
         0,
         707,
         true,
         0.5f,
         2},
        {"data/music/palace.pmx",
         "Red Carpet",
         120,
         24,
         41,
         true,
         {0, 6, 5, 4},
         3,
         2,
         808,
         true,
         0.5f,
         4},
        {"data/music/boss.pmx",
         "King of the Block",
         146,
         24,
         40,
         true,
         {0, 1, 0, 6},
         2,
         0,
         909,
         true,
         0.5f,
         2},
        {"data/music/story.pmx",
         "Meanwhile",
         90,
         8,
         45,
         true,
         {0, 5, 3, 4},
         4,
         2,
         1010,
         false,
         0.25f,
         1},
    };
    for (const Song &s : songs)
        make_song(s);
}
