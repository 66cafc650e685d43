/*
 * Builds a complete music file in memory from mono 16-bit samples. A zero-filled buffer takes the
 * header fields at fixed offsets, then one byte for each pair of samples. Each code is chosen by
 * running the decoder on a copy of the state, so the encoder predicts from the values playback
 * will rebuild, and rounding errors do not pile up.
 */
#include "sound/music_encode.h"

#include <cstring>

#include "sound/music.h"

// Low byte first on any host. The four bytes must already exist, as nothing here grows the vector.
static void put_u32(std::vector<uint8_t> &out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

static void put_text(std::vector<uint8_t> &out, size_t at, const char *text) {
    if (!text) return;
    // At most 63 bytes are copied into the zero-filled 64-byte field, so a terminator always
    // remains.
    size_t n = strnlen(text, MUSIC_TEXT_SIZE - 1);
    std::memcpy(out.data() + at, text, n);
}

// Picks, of all sixteen codes, the one whose decoded value lands nearest the
// sample, and advances the state exactly as the decoder will.
static int32_t encode_one(AdpcmState *state, int32_t sample) {
    int32_t best_code = 0;
    int32_t best_error = INT32_MAX;
    for (int32_t code = 0; code < 16; ++code) {
        AdpcmState trial = *state;
        int32_t value = adpcm_decode_code(&trial, code);
        int32_t error = value > sample ? value - sample : sample - value;
        // Strictly less: on a tie the lower code wins.
        if (error < best_error) {
            best_error = error;
            best_code = code;
        }
    }
    adpcm_decode_code(state, best_code);
    return best_code;
}

bool music_encode(const int16_t *samples, size_t count, int32_t sample_rate, const char *title,
                  const char *artist, std::vector<uint8_t> *out) {
    if (sample_rate < MUSIC_MIN_RATE || sample_rate > MUSIC_MAX_RATE) return false;
    if (count > 0 && !samples) return false;
    size_t data_bytes = (count + 1) / 2;
    // The pack layer addresses resources with signed 32-bit offsets.
    if (data_bytes > static_cast<size_t>(INT32_MAX - MUSIC_HEADER_SIZE)) return false;

    std::vector<uint8_t> file(MUSIC_HEADER_SIZE + data_bytes, 0);
    std::memcpy(file.data(), MUSIC_IDENTIFIER, std::strlen(MUSIC_IDENTIFIER));
    put_text(file, MUSIC_ARTIST_OFFSET, artist);
    put_text(file, MUSIC_TITLE_OFFSET, title);
    put_u32(file, MUSIC_VERSION_OFFSET, MUSIC_VERSION);
    put_u32(file, MUSIC_RATE_OFFSET, static_cast<uint32_t>(sample_rate));
    put_u32(file, MUSIC_CHANNELS_OFFSET, 1);
    put_u32(file, MUSIC_DATA_OFFSET_OFFSET, MUSIC_HEADER_SIZE);

    AdpcmState state = {0, 0};
    for (size_t i = 0; i < data_bytes; ++i) {
        int32_t first = samples[2 * i];
        // With count 3 there are 2 data bytes, and the second one encodes samples[2] twice.
        int32_t second = 2 * i + 1 < count ? samples[2 * i + 1] : first;
        int32_t high = encode_one(&state, first);
        int32_t low = encode_one(&state, second);
        file[MUSIC_HEADER_SIZE + i] = static_cast<uint8_t>((high << 4) | low);
    }
    *out = std::move(file);
    return true;
}
