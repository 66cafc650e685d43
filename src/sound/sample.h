// The 256 sound sample slots and the WAV reader that fills them. Owned here;
// the mixer reads the slots on the audio thread, the sample cache and the
// tool load through load_sample.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t MAX_SAMPLES = 256;
constexpr uint32_t MAX_SAMPLE_LENGTH = 1048575;
constexpr int32_t SAMPLE_PADDING = 8; // silence after the last sample

struct SoundSample {
    uint8_t *data;      // samples, then SAMPLE_PADDING bytes of silence; null: slot free
    uint32_t length;    // samples
    int32_t bits;       // 8 (unsigned, 128 = silence) or 16 (signed little-endian)
    uint32_t frequency; // as the file states it
};

// Written only while the mixer cannot be reading the slot: a slot is filled
// before any channel names it, and cleared only with the output closed.
extern SoundSample sound_samples[MAX_SAMPLES];

// Id 0..255 of the newly loaded sample, or -1 (not initialised, no free slot,
// missing file, not RIFF/WAVE, not PCM mono 8/16-bit, short or empty data,
// no memory).
int32_t load_sample(const char *path);
// Frees every slot. Only with the output closed.
void release_samples();

// What a WAV file's "fmt " chunk says, and where its "data" chunk is.
struct WavInfo {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t sample_rate;
    uint16_t bits;
    uint32_t data_size; // as stored in the "data" chunk header
};

// Reads the RIFF/WAVE header of an open pack handle and walks its chunks:
// every chunk before "fmt " is skipped by exactly its size, 16 bytes of
// "fmt " are read and the rest skipped, then chunks are skipped up to "data".
// On success the handle stands at the first data byte. Nothing of the format
// is judged here beyond the chunk structure.
bool wav_read_header(int32_t handle, WavInfo *info);

// A mono PCM WAV of `bits` (8 or 16) holding `byte_count` bytes of samples;
// with null data only the 44-byte header, sized for `byte_count` to follow.
std::vector<uint8_t> wav_file_bytes(int32_t bits, uint32_t rate, const uint8_t *data,
                                    uint32_t byte_count);
