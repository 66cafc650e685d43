/*
 * Assembles a pack front to back in one growing string, so each part's offset is the string's size
 * just before that part is appended. Contents go in before the directory because a directory entry
 * stores where its contents begin. put_u32 and get_u32 reach into finished bytes in the same
 * low-byte-first order.
 */
#include "support/pack_builder.h"

#include <stdexcept>

#include "resource/pak.h"
#include "support/test_support.h"

static void append_u32(std::string &bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char((value >> (8 * i)) & 0xff));
}

void put_u32(std::string &bytes, uint32_t offset, uint32_t value) {
    // Widened first: offset 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits and pass the check.
    if (uint64_t(offset) + 4 > bytes.size()) throw std::out_of_range("put_u32 past the end");
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xff);
}

uint32_t get_u32(const std::string &bytes, uint32_t offset) {
    if (uint64_t(offset) + 4 > bytes.size()) throw std::out_of_range("get_u32 past the end");
    uint32_t value = 0;
    // Without the uint8_t step a signed char 0x80 would extend to 0xFFFFFF80 and spoil the higher
    // bytes.
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

PackLayout layout_pack(const std::vector<PackEntry> &entries) {
    PackLayout layout;
    std::string &out = layout.bytes;
    out = "PACK";
    append_u32(out, 0);
    for (const PackEntry &e : entries) {
        layout.data_offsets.push_back(uint32_t(out.size()));
        out += e.bytes;
    }
    layout.directory_offset = uint32_t(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string name = entries[i].name;
        for (char &c : name)
            if (c == '/') c = '\\';
        layout.entry_offsets.push_back(uint32_t(out.size()));
        // The length counts the entry's three 4-byte fields, the name and its zero byte: 12 + 5 +
        // 1 = 18 for a.txt.
        append_u32(out, uint32_t(12 + name.size() + 1));
        append_u32(out, layout.data_offsets[i]);
        append_u32(out, uint32_t(entries[i].bytes.size()));
        out += name;
        out.push_back('\0');
    }
    layout.trailer_offset = uint32_t(out.size());
    append_u32(out, layout.directory_offset);
    return layout;
}

std::string build_pack(const std::vector<PackEntry> &entries) {
    return layout_pack(entries).bytes;
}

void write_pack(const std::string &path, const std::vector<PackEntry> &entries) {
    write_file(path, build_pack(entries));
}

