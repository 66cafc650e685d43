/*
 * Assembles RIFF and pack files in memory, writing integers low byte first and taking the caller's
 * size and offset fields without checking them against the data.
 */
#include "support/hostile_builder.h"

namespace {

void put32(std::string &out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i)));
}

void put16(std::string &out, uint16_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}

} // namespace

// Ids are cut to four bytes but not padded, and no pad byte follows a chunk of odd length.
std::string riff_wave(const std::vector<RiffChunk> &chunks) {
    std::string body = "WAVE";
    for (const RiffChunk &c : chunks) {
        body += c.id.substr(0, 4);
        put32(body, c.stated_size < 0 ? uint32_t(c.bytes.size()) : uint32_t(c.stated_size));
        body += c.bytes;
    }
    std::string file = "RIFF";
    // Counts the bytes really written, so it stays true when chunk sizes lie.
    put32(file, uint32_t(body.size()));
    return file + body;
}

std::string wav_format_body(uint16_t format_tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string body;
    put16(body, format_tag);
    put16(body, channels);
    put32(body, rate);
    uint16_t block = uint16_t(channels * (bits / 8));
    // Two channels of 16 bits at 22050 give blocks of 4 bytes and 88200 bytes per second.
    put32(body, rate * block);
    put16(body, block);
    put16(body, bits);
    return body;
}

uint32_t pack_entry_length(const std::string &name_bytes) {
    return uint32_t(12 + name_bytes.size());
}

std::string raw_pack(const std::string &data, const std::vector<RawPackEntry> &entries,
                     int64_t directory_offset, uint32_t version) {
    std::string pack = "PACK";
    put32(pack, version);
    pack += data;
    // With 10 data bytes this is 18.
    uint32_t first = uint32_t(pack.size());
    for (const RawPackEntry &e : entries) {
        put32(pack, e.entry_length);
        put32(pack, e.data_offset);
        put32(pack, e.data_size);
        pack += e.name_bytes;
    }
    put32(pack, directory_offset < 0 ? first : uint32_t(directory_offset));
    return pack;
}
