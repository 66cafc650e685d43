/*
 * Builds a music file as a string: a zeroed 160-byte header filled in at fixed offsets, then the
 * sound bytes unchanged.
 */
#include "support/music_builder.h"

#include <cstring>

static void put_field(std::string &out, size_t at, const std::string &text, size_t size) {
    // Longer text is cut at the field size; shorter text keeps the zeros already there.
    std::memcpy(&out[at], text.data(), text.size() < size ? text.size() : size);
}

static void put_u32_at(std::string &out, size_t at, uint32_t value) {
    // Low byte first on any machine: 44100 is 0xAC44 and becomes 44 AC 00 00.
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string music_file(const MusicFileHeader &header, const std::string &adpcm) {
    std::string out(160, '\0');
    put_field(out, 0, header.identifier, 16);
    put_field(out, 16, header.artist, 64);
    put_field(out, 80, header.title, 64);
    put_u32_at(out, 144, header.version);
    put_u32_at(out, 148, header.sample_rate);
    put_u32_at(out, 152, header.channels);
    put_u32_at(out, 156, header.data_offset < 0 ? 160u : static_cast<uint32_t>(header.data_offset));
    return out + adpcm;
}
