// The music file writer: encodes mono 16-bit PCM held in memory as a music
// file (the 160-byte header, then 4-bit IMA ADPCM codes, high nibble first)
// that the music stream decodes. Used by scrapwick-tool music-encode and by
// the demo content generator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t MUSIC_MIN_RATE = 11025;
constexpr int32_t MUSIC_MAX_RATE = 44100;

// Appends nothing and returns false when the rate is outside 11025..44100 or
// the sample count would not fit the format. Otherwise replaces *out with the
// whole file. title and artist may be null; each is cut to 63 characters.
// An odd sample count is padded with one repeat of the last sample, since
// every data byte carries two codes.
bool music_encode(const int16_t *samples, size_t count, int32_t sample_rate, const char *title,
                  const char *artist, std::vector<uint8_t> *out);
