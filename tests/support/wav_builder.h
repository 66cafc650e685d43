// WAV files built in memory for tests and fixtures: well-formed PCM of any
// channel count and width, plus hooks for the malformed shapes a loader must
// refuse (other format tags, extra chunks, short data).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WavFormat {
    uint16_t format_tag = 1; // 1 = PCM, 0x11 = IMA ADPCM
    uint16_t channels = 1;
    uint32_t sample_rate = 11025;
    uint16_t bits = 16;
    uint32_t fmt_extra = 0; // bytes appended to a 16-byte "fmt " chunk
};

struct WavChunk {
    std::string id; // four characters
    std::string bytes;
};

// A RIFF/WAVE file: the chunks `before_fmt`, then "fmt ", then `between`,
// then "data" holding `data` (its size field says `data_size_field`, or the
// real size when that is -1), then `after`.
std::string wav_file(const WavFormat &format, const std::string &data,
                     const std::vector<WavChunk> &before_fmt = {},
                     const std::vector<WavChunk> &between = {},
                     const std::vector<WavChunk> &after = {}, int64_t data_size_field = -1);

// Plain PCM: 16-bit signed (interleaved when channels > 1) and 8-bit unsigned.
std::string wav_pcm16(const std::vector<int16_t> &samples, uint32_t rate, uint16_t channels = 1);
std::string wav_pcm8(const std::vector<uint8_t> &samples, uint32_t rate, uint16_t channels = 1);
