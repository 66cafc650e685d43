// Damaged files for the hostile-content tests, built piece by piece with
// every size field settable: RIFF files whose chunk sizes lie, and packs
// whose directory entries are written byte by byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One RIFF chunk: its id, the size its header states (-1: the real size)
// and the bytes that follow the header.
struct RiffChunk {
    std::string id;
    std::string bytes;
    int64_t stated_size = -1;
};

// "RIFF", the size of everything after it, "WAVE", then the chunks as given.
std::string riff_wave(const std::vector<RiffChunk> &chunks);
// The 16 bytes of a "fmt " chunk body.
std::string wav_format_body(uint16_t format_tag, uint16_t channels, uint32_t rate, uint16_t bits);

// One directory entry as the pack stores it: entry length, data offset and
// data size, then the name bytes exactly as given (add the zero byte to
// terminate it).
struct RawPackEntry {
    uint32_t entry_length;
    uint32_t data_offset;
    uint32_t data_size;
    std::string name_bytes;
};

// "PACK", version, `data` from offset 8, the entries one after another (each
// at the previous one's start plus the bytes it wrote, whatever its stated
// length), then the trailer holding `directory_offset` (-1: where the first
// entry starts).
std::string raw_pack(const std::string &data, const std::vector<RawPackEntry> &entries,
                     int64_t directory_offset = -1, uint32_t version = 0);
// The entry length a well-formed entry with this name would state.
uint32_t pack_entry_length(const std::string &name_bytes);
