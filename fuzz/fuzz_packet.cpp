// Fuzz target: network datagrams as they arrive from anyone. The reader
// must turn down what is malformed without reading past the datagram; what
// it takes, the writer must write again (never longer, as its coding is the
// shortest), and that datagram must read back to the same packet and write
// to the same bytes once more. Without its last byte, or with one more, a
// datagram taken is refused. A datagram of another protocol version gives
// exactly its version and type bytes. A hello taken is never shorter than
// the answers a host could give it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "net/packet.h"

namespace {

bool same_name(const char *a, const char *b) {
    return std::strcmp(a, b) == 0;
}

// The fields of `a`'s type are equal in `b`.
bool same_packet(const NetPacket &a, const NetPacket &b) {
    if (a.version != b.version || a.type != b.type || a.session != b.session) return false;
    switch (a.type) {
    case NET_HELLO:
        return a.nonce == b.nonce && a.pack_hash == b.pack_hash && a.pack_size == b.pack_size &&
               same_name(a.warp, b.warp) && same_name(a.hero, b.hero);
    case NET_WELCOME:
        return a.nonce == b.nonce && a.pack_hash == b.pack_hash && a.pack_size == b.pack_size &&
               a.delay == b.delay && a.games_finished == b.games_finished &&
               same_name(a.warp, b.warp) && same_name(a.hero, b.hero);
    case NET_REFUSE:
        return a.nonce == b.nonce && a.reason == b.reason && a.host_version == b.host_version &&
               a.pack_hash == b.pack_hash && a.pack_size == b.pack_size;
    case NET_BYE: return a.reason == b.reason;
    case NET_INPUT: {
        const NetInput &x = a.input, &y = b.input;
        if (x.ack != y.ack || x.first != y.first || x.count != y.count || x.flags != y.flags ||
            x.send_time != y.send_time || x.echo_time != y.echo_time || x.echo_age != y.echo_age)
            return false;
        for (uint32_t i = 0; i < x.count; ++i) {
            if (x.held[i] != y.held[i]) return false;
            if ((x.flags & NET_FLAG_TIME) && x.milliseconds[i] != y.milliseconds[i]) return false;
        }
        if ((x.flags & NET_FLAG_DELAY) && (x.delay_frame != y.delay_frame || x.delay != y.delay))
            return false;
        if ((x.flags & NET_FLAG_CHECK) &&
            (x.check_frame != y.check_frame || x.check_hash != y.check_hash ||
             x.check_ticks != y.check_ticks))
            return false;
        return true;
    }
    }
    return false;
}

void check_names(const NetPacket &p) {
    for (const char *name : {p.warp, p.hero}) {
        size_t length = strnlen(name, NET_NAME_LIMIT + 1);
        if (length > NET_NAME_LIMIT) fuzz_fail("a name read without its end");
        for (size_t i = 0; i < length; ++i)
            if (name[i] < 0x20 || name[i] > 0x7E)
                fuzz_fail("a name read with a byte not printable");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of exactly the input's size, so any read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    static NetPacket packet, again;
    const char *problem = net_decode(bytes.data(), bytes.size(), &packet);
    if (problem == NET_OTHER_VERSION) {
        if (size < NET_HEADER_SIZE || std::memcmp(data, NET_MAGIC, 4) != 0)
            fuzz_fail("another version read from a datagram without the header");
        if (packet.version != data[4] || packet.type != data[5])
            fuzz_fail("another version's version or type not as sent");
        if (packet.version == NET_PROTOCOL_VERSION) fuzz_fail("this version called another");
        return 0;
    }
    if (problem) {
        if (problem[0] == '\0') fuzz_fail("an empty reason");
        return 0;
    }
    if (size > NET_MAX_PACKET) fuzz_fail("a datagram over the limit was read");
    if (packet.version != NET_PROTOCOL_VERSION) fuzz_fail("read with another version");
    if (packet.input.count > NET_MAX_ENTRIES) fuzz_fail("more entries than the table");
    check_names(packet);
    // A host answers a hello with a welcome or a refusal, never with more
    // bytes than it was sent.
    if (packet.type == NET_HELLO && size < NET_HELLO_SIZE) fuzz_fail("a hello shorter than its size");
    if (packet.type == NET_HELLO && size < NET_REFUSE_SIZE) fuzz_fail("a hello shorter than a refusal");
    // The reader ends exactly at the last byte: one byte fewer runs out, one
    // more is left over.
    std::vector<uint8_t> shorter(data, data + size - 1);
    if (!net_decode(shorter.data(), shorter.size(), &again))
        fuzz_fail("a datagram without its last byte was read");
    std::vector<uint8_t> longer(data, data + size);
    longer.push_back(0);
    if (!net_decode(longer.data(), longer.size(), &again))
        fuzz_fail("a datagram with a byte more was read");

    static uint8_t written[NET_MAX_PACKET], rewritten[NET_MAX_PACKET];
    size_t length = net_encode(packet, written, sizeof written);
    if (length == 0) fuzz_fail("the writer refused a packet the reader took");
    if (length > size) fuzz_fail("the writer's datagram is longer than the one read");
    if (net_encode(packet, written, length - 1) != 0)
        fuzz_fail("the writer wrote past the capacity it was given");

    std::vector<uint8_t> copy(written, written + length);
    if (net_decode(copy.data(), copy.size(), &again))
        fuzz_fail("the written datagram does not read back");
    if (!same_packet(packet, again)) fuzz_fail("the written datagram reads back differently");
    if (net_encode(again, rewritten, sizeof rewritten) != length ||
        std::memcmp(written, rewritten, length) != 0)
        fuzz_fail("writing the packet read back gives other bytes");
    return 0;
}
