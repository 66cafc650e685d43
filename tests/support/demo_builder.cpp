/*
 * Builds demos as a list of frames and turns them into bytes. Every press and pause goes through
 * hold, which stamps the current ms_per_frame on each frame it appends. The second version's file
 * reuses the first version's encoded records behind a longer header, and read_demo goes the other
 * way, from bytes to frames.
 */
#include "support/demo_builder.h"

#include "support/test_support.h"

DemoBuilder &DemoBuilder::hold(uint32_t p1, int count, uint32_t p2) {
    for (int i = 0; i < count; ++i)
        frames.push_back(
            DemoFrame{ms_per_frame, {static_cast<uint16_t>(p1), static_cast<uint16_t>(p2)}});
    return *this;
}

DemoBuilder &DemoBuilder::idle(int count) {
    return hold(0, count);
}

DemoBuilder &DemoBuilder::tap(uint32_t p1, int gap, uint32_t p2) {
    hold(p1, 1, p2);
    return idle(gap);
}

DemoBuilder &DemoBuilder::taps(uint32_t p1, int count, int gap) {
    for (int i = 0; i < count; ++i)
        tap(p1, gap);
    return *this;
}

DemoBuilder &DemoBuilder::shot(int gap) {
    return tap(0x200, gap);
}

// Overwrites only held[1]; player 1's controls and the frame times stay. With from = 5 and three
// frames in p2, the list is first padded to 8 frames, then frames 5 to 7 change.
DemoBuilder &DemoBuilder::second_player(const DemoBuilder &p2, uint32_t from) {
    while (frames.size() < from + p2.frames.size())
        idle();
    for (size_t i = 0; i < p2.frames.size(); ++i)
        frames[from + i].held[1] = p2.frames[i].held[0];
    return *this;
}

std::string DemoBuilder::bytes() const {
    std::string out(DEMO_MAGIC, DEMO_HEADER_SIZE);
    for (const DemoFrame &frame : frames) {
        uint8_t record[DEMO_RECORD_SIZE];
        demo_encode(frame, record);
        out.append(reinterpret_cast<const char *>(record), sizeof record);
    }
    return out;
}

void DemoBuilder::write(const std::string &path) const {
    write_file(path, bytes());
}

bool read_demo(const std::string &bytes, std::vector<DemoFrame> *frames) {
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
    uint32_t count = 0;
    // A nonzero result means failure; returning before the clear leaves the caller's list
    // untouched.
    if (demo_check(data, bytes.size(), &count)) return false;
    frames->clear();
    for (uint32_t i = 0; i < count; ++i)
        frames->push_back(demo_frame_at(data, i));
    return true;
}

namespace {

// Lowest byte first whatever the host's byte order: 0x1234 in 2 bytes becomes 34 12. Higher bits
// are dropped, so warp and hero must stay below 65536 bytes.
void append_le(std::string &out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string demo_v2_bytes(const DemoBuilder &demo, uint64_t pack_hash, uint64_t pack_size,
                          const std::string &warp, const std::string &hero) {
    // The explicit length keeps the zero byte, at which a plain C string would end.
    std::string out("SWDEMO2\0", 8);
    append_le(out, pack_hash, 8);
    append_le(out, pack_size, 8);
    append_le(out, warp.size(), 2);
    append_le(out, hero.size(), 2);
    out += warp;
    out += hero;
    out += demo.bytes().substr(8); // the records after the first version's 8 bytes
    return out;
}

uint64_t fnv1a_64(const std::string &bytes) {
    uint64_t hash = 14695981039346656037ull;
    // Unsigned, so that bytes from 0x80 up do not sign-extend into the upper hash bits.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}
