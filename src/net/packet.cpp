/*
 * Turns a NetPacket into datagram bytes and back. net_encode writes the header and leaves the body
 * to write_body; net_decode checks the header and leaves the rest to read_body, and both choose
 * the fields by packet type. Writer and Reader carry the position from call to call, so the order
 * of the calls is the wire layout, and a field moved on one side must move on the other too.
 * Reading reports a problem as a fixed text, with null for none; writing reports one as false.
 */
#include "net/packet.h"

#include <cstring>

// The session compares the pointer it gets from net_decode with this one, not the text, so
// net_decode must return this very pointer.
const char *const NET_OTHER_VERSION = "another protocol version";

namespace {

// The longest run of one held value a run's length byte can say.
constexpr uint32_t MAX_RUN = 255;
// A frame time at or above this is written as the escape byte and a u16.
constexpr uint8_t MS_ESCAPE = 255;
constexpr uint8_t KNOWN_FLAGS = NET_FLAG_TIME | NET_FLAG_DELAY | NET_FLAG_CHECK;

// Relies on the NetRefusal values having no gaps: 1 to 3 pass, 0 and 4 do not.
bool known_refusal(uint8_t reason) {
    return reason >= NET_REFUSE_VERSION && reason <= NET_REFUSE_BUSY;
}

bool known_bye(uint8_t reason) {
    return reason >= NET_BYE_QUIT && reason <= NET_BYE_SILENT;
}

bool printable(uint8_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// The datagram being read: every take checks what remains first.
struct Reader {
    const uint8_t *bytes;
    size_t size;
    size_t at;

    // The takes below do not check for themselves: a caller asks here first for all the bytes it
    // is about to take. That keeps at from passing size, so the subtraction cannot wrap.
    bool has(size_t n) const { return size - at >= n; }
    uint8_t u8() { return bytes[at++]; }
    uint16_t u16() {
        uint16_t v = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t{bytes[at + size_t(i)]} << (8 * i);
        at += 4;
        return v;
    }
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= uint64_t{bytes[at + size_t(i)]} << (8 * i);
        at += 8;
        return v;
    }
};

// A length byte, then that many printable bytes, into `out` (zeroed by the
// caller, so the name ends there).
const char *read_name(Reader &r, char (&out)[NET_NAME_LIMIT + 1]) {
    if (!r.has(1)) return "too short";
    uint8_t length = r.u8();
    if (length > NET_NAME_LIMIT) return "name too long";
    // The length limit was checked above, so the loop stays inside out and leaves its last byte as
    // the terminating zero.
    if (!r.has(length)) return "too short";
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t c = r.u8();
        if (!printable(c)) return "name not printable";
        out[i] = static_cast<char>(c);
    }
    return nullptr;
}

const char *read_input(Reader &r, NetInput &in) {
    if (!r.has(4 + 4 + 2 + 1)) return "too short";
    in.ack = r.u32();
    in.first = r.u32();
    in.count = r.u16();
    in.flags = r.u8();
    // Checked before the loops, as held and milliseconds have room for just this many entries.
    if (in.count > NET_MAX_ENTRIES) return "too many entries";
    if (in.flags & ~KNOWN_FLAGS) return "unknown flags";

    uint32_t covered = 0;
    while (covered < in.count) {
        if (!r.has(3)) return "too short";
        uint16_t held = r.u16();
        uint8_t length = r.u8();
        // Each run must move covered forward, so the loop takes at most count turns.
        if (length == 0) return "empty run";
        // With a count of 5, runs of 3 and 2 fit exactly; a second run of 3 would reach 6 and is
        // refused before anything of it is stored.
        if (covered + length > in.count) return "runs past the count";
        for (uint32_t i = 0; i < length; ++i)
            in.held[covered + i] = held;
        covered += length;
    }

    if (in.flags & NET_FLAG_TIME) {
        for (uint32_t i = 0; i < in.count; ++i) {
            if (!r.has(1)) return "too short";
            uint8_t small = r.u8();
            // A time of 16 is the single byte 16; 300 arrives as 255, 44, 1, the last two being
            // the u16 with its low byte first.
            if (small == MS_ESCAPE) {
                if (!r.has(2)) return "too short";
                in.milliseconds[i] = r.u16();
            } else {
                in.milliseconds[i] = small;
            }
        }
    }

    if (!r.has(4 + 4 + 2)) return "too short";
    in.send_time = r.u32();
    in.echo_time = r.u32();
    in.echo_age = r.u16();
    if (in.flags & NET_FLAG_DELAY) {
        if (!r.has(4 + 1)) return "too short";
        in.delay_frame = r.u32();
        in.delay = r.u8();
    }
    if (in.flags & NET_FLAG_CHECK) {
        if (!r.has(4 + 8 + 4)) return "too short";
        in.check_frame = r.u32();
        in.check_hash = r.u64();
        in.check_ticks = r.u32();
    }
    return nullptr;
}

const char *read_body(Reader &r, NetPacket &p) {
    switch (p.type) {
    case NET_HELLO:
        if (p.session != 0) return "session in a hello";
        if (!r.has(4 + 8 + 8)) return "too short";
        p.nonce = r.u32();
        p.pack_hash = r.u64();
        p.pack_size = r.u64();
        if (const char *problem = read_name(r, p.warp)) return problem;
        if (const char *problem = read_name(r, p.hero)) return problem;
        // Tests the whole datagram, not what is left of it. Header, fixed fields and two names of
        // 127 bytes come to 288, so even the longest names leave padding, and the loop below reads
        // it to the end.
        if (r.size != NET_HELLO_SIZE) return r.size < NET_HELLO_SIZE ? "too short" : "trailing bytes";
        while (r.has(1))
            if (r.u8() != 0) return "padding not zero";
        return nullptr;
    case NET_WELCOME:
        if (!r.has(4 + 8 + 8 + 1 + 4)) return "too short";
        p.nonce = r.u32();
        p.pack_hash = r.u64();
        p.pack_size = r.u64();
        p.delay = r.u8();
        p.games_finished = static_cast<int32_t>(r.u32());
        if (const char *problem = read_name(r, p.warp)) return problem;
        return read_name(r, p.hero);
    case NET_REFUSE:
        if (!r.has(4 + 1 + 1 + 8 + 8)) return "too short";
        p.nonce = r.u32();
        p.reason = r.u8();
        p.host_version = r.u8();
        p.pack_hash = r.u64();
        p.pack_size = r.u64();
        if (!known_refusal(p.reason)) return "unknown reason";
        return nullptr;
    case NET_INPUT: return read_input(r, p.input);
    case NET_BYE:
        if (!r.has(1)) return "too short";
        p.reason = r.u8();
        if (!known_bye(p.reason)) return "unknown reason";
        return nullptr;
    }
    return "unknown type"; // nothing of its body is read
}

// The datagram being written: it stops taking bytes at its limit and
// remembers that it ran out.
struct Writer {
    uint8_t *out;
    size_t limit;
    size_t at;
    bool full;

    // Every other write goes through here, so this is the one bounds check. A larger value may be
    // cut off partway at the limit; full stays set and makes net_encode return 0.
    void u8(uint8_t v) {
        if (at >= limit) {
            full = true;
            return;
        }
        out[at++] = v;
    }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            u8(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// False when the name has no end within the field, is longer than the
// limit or holds anything but printable ASCII.
bool write_name(Writer &w, const char (&name)[NET_NAME_LIMIT + 1]) {
    // A name with no zero in its 128 bytes gives 128 here, which the next line refuses without
    // reading past the array.
    size_t length = strnlen(name, sizeof name);
    if (length > NET_NAME_LIMIT) return false;
    for (size_t i = 0; i < length; ++i)
        if (!printable(static_cast<uint8_t>(name[i]))) return false;
    w.u8(static_cast<uint8_t>(length));
    for (size_t i = 0; i < length; ++i)
        w.u8(static_cast<uint8_t>(name[i]));
    return true;
}

bool write_input(Writer &w, const NetInput &in) {
    if (in.count > NET_MAX_ENTRIES) return false;
    if (in.flags & ~KNOWN_FLAGS) return false;
    w.u32(in.ack);
    w.u32(in.first);
    w.u16(in.count);
    w.u8(in.flags);
    // One run per stretch of one value, broken where the length byte ends.
    for (uint32_t start = 0; start < in.count;) {
        // Held values 5, 5, 5, 8 become the runs (5, 3) and (8, 1), six bytes in all.
        uint32_t end = start + 1;
        while (end < in.count && in.held[end] == in.held[start] && end - start < MAX_RUN)
            ++end;
        w.u16(in.held[start]);
        w.u8(static_cast<uint8_t>(end - start));
        start = end;
    }
    // Values that change each frame cost 3 bytes an entry, and so does each escaped time. 240 such
    // entries need 1440 bytes, more than NET_MAX_PACKET, so net_encode returns 0 and the session
    // tries again with fewer.
    if (in.flags & NET_FLAG_TIME) {
        for (uint32_t i = 0; i < in.count; ++i) {
            if (in.milliseconds[i] < MS_ESCAPE) {
                w.u8(static_cast<uint8_t>(in.milliseconds[i]));
            } else {
                w.u8(MS_ESCAPE);
                w.u16(in.milliseconds[i]);
            }
        }
    }
    w.u32(in.send_time);
    w.u32(in.echo_time);
    w.u16(in.echo_age);
    if (in.flags & NET_FLAG_DELAY) {
        w.u32(in.delay_frame);
        w.u8(in.delay);
    }
    if (in.flags & NET_FLAG_CHECK) {
        w.u32(in.check_frame);
        w.u64(in.check_hash);
        w.u32(in.check_ticks);
    }
    return true;
}

bool write_body(Writer &w, const NetPacket &p) {
    switch (p.type) {
    case NET_HELLO:
        if (p.session != 0) return false;
        w.u32(p.nonce);
        w.u64(p.pack_hash);
        w.u64(p.pack_size);
        if (!write_name(w, p.warp) || !write_name(w, p.hero)) return false;
        // Without the test of full this would never end when the limit is below NET_HELLO_SIZE,
        // because at stops moving there.
        while (w.at < NET_HELLO_SIZE && !w.full)
            w.u8(0);
        return true;
    case NET_WELCOME:
        w.u32(p.nonce);
        w.u64(p.pack_hash);
        w.u64(p.pack_size);
        w.u8(p.delay);
        w.u32(static_cast<uint32_t>(p.games_finished));
        return write_name(w, p.warp) && write_name(w, p.hero);
    case NET_REFUSE:
        if (!known_refusal(p.reason)) return false;
        w.u32(p.nonce);
        w.u8(p.reason);
        w.u8(p.host_version);
        w.u64(p.pack_hash);
        w.u64(p.pack_size);
        return true;
    case NET_INPUT: return write_input(w, p.input);
    case NET_BYE:
        if (!known_bye(p.reason)) return false;
        w.u8(p.reason);
        return true;
    }
    return false; // an unknown type
}

} // namespace

size_t net_encode(const NetPacket &packet, uint8_t *out, size_t capacity) {
    Writer w{out, capacity < NET_MAX_PACKET ? capacity : NET_MAX_PACKET, 0, false};
    for (uint8_t c : NET_MAGIC)
        w.u8(c);
    w.u8(NET_PROTOCOL_VERSION);
    w.u8(packet.type);
    w.u16(0);
    w.u32(packet.session);
    // False means a field out of its range, full means no room. Either way out may already hold
    // part of a datagram, which the caller must not send.
    if (!write_body(w, packet) || w.full) return 0;
    return w.at;
}

const char *net_decode(const uint8_t *bytes, size_t size, NetPacket *out) {
    // Cleared before any check, so names end in a zero, fields of absent flags read as 0, and
    // version and type are 0 when the header is refused early.
    std::memset(out, 0, sizeof *out);
    if (size > NET_MAX_PACKET) return "too large";
    // Covers the magic comparison and all header takes below, which is why none of them asks has.
    if (size < NET_HEADER_SIZE) return "too short";
    if (std::memcmp(bytes, NET_MAGIC, sizeof NET_MAGIC) != 0) return "bad magic";
    Reader r{bytes, size, sizeof NET_MAGIC};
    out->version = r.u8();
    out->type = r.u8();
    // Stands after the type is read, so the caller gets both bytes, and before the reserved field,
    // which another version may use differently.
    if (out->version != NET_PROTOCOL_VERSION) return NET_OTHER_VERSION;
    if (r.u16() != 0) return "reserved not zero";
    out->session = r.u32();
    if (const char *problem = read_body(r, *out)) return problem;
    // The bodies other than HELLO do not look for extra bytes themselves; this one check does it
    // for them.
    if (r.at != size) return "trailing bytes";
    return nullptr;
}
