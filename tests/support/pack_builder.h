// Builds pack files in the on-disk format for tests: a list of (name, bytes)
// entries in, the pack's bytes out (or a file written), with the offsets of
// every part so a test can damage one field on purpose.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PackEntry {
    std::string name;  // "/" or "\" separators; stored with "\"
    std::string bytes; // contents
};

struct PackLayout {
    std::string bytes;                   // the whole pack file
    uint32_t directory_offset = 0;       // first directory entry
    std::vector<uint32_t> entry_offsets; // each directory entry, in chain order
    std::vector<uint32_t> data_offsets;  // each entry's contents
    uint32_t trailer_offset = 0;         // the 4 bytes holding directory_offset
};

// Header "PACK" and version 0, the contents one after another, then the
// directory chain in the given order (entry length 12 + name + its zero
// byte), then the trailer.
PackLayout layout_pack(const std::vector<PackEntry> &entries);
std::string build_pack(const std::vector<PackEntry> &entries);
void write_pack(const std::string &path, const std::vector<PackEntry> &entries);

// `path` as the engine opens it from `pack` (pak_open), read whole and
// closed, with test failures when the read or the close goes wrong;
// "<none>" when the open fails.
std::string pack_fetch(const std::string &path, const std::string &pack);

// Little-endian field helpers for damaging a built pack.
void put_u32(std::string &bytes, uint32_t offset, uint32_t value);
uint32_t get_u32(const std::string &bytes, uint32_t offset);
