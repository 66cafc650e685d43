// Music files built in memory for tests: the 160-byte header with every
// field settable (so each refusal can be shown) followed by raw ADPCM bytes.
#pragma once
#include <cstdint>
#include <string>

struct MusicFileHeader {
    std::string identifier = "PMX music"; // written with its NUL when shorter than 16
    std::string artist;                   // 64 characters or more: no NUL in the field
    std::string title;
    uint32_t version = 0x10000;
    uint32_t sample_rate = 44100;
    uint32_t channels = 1;
    int64_t data_offset = -1; // -1: right after the header (160)
};

// The header, then `adpcm` (two 4-bit codes per byte, high nibble first).
std::string music_file(const MusicFileHeader &header, const std::string &adpcm);
