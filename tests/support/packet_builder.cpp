/*
 * Pairs filled-in NetPacket values with their datagram bytes, spelled out field by field rather
 * than produced by a packet encoder. DatagramBytes appends to one string and returns itself, so a
 * chain of calls reads in wire order; its wider writers are built from u8 and put the low byte
 * first. datagram_header starts each chain and empty_packet each kind of packet. The two sides of
 * a sample are written separately, so a field changed in the packet must be changed in the chain
 * as well.
 */
#include "support/packet_builder.h"

#include <cstring>

DatagramBytes &DatagramBytes::u8(uint32_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    return *this;
}

DatagramBytes &DatagramBytes::u16(uint32_t value) {
    // u8 keeps the low eight bits of what it is given, so 0x1234 is appended as 34 12.
    return u8(value).u8(value >> 8);
}

DatagramBytes &DatagramBytes::u32(uint32_t value) {
    return u16(value & 0xFFFF).u16(value >> 16);
}

DatagramBytes &DatagramBytes::u64(uint64_t value) {
    return u32(static_cast<uint32_t>(value)).u32(static_cast<uint32_t>(value >> 32));
}

DatagramBytes &DatagramBytes::name(const std::string &text) {
    // One length byte, then the characters with no terminator; a text over 255 characters would
    // get a length that does not match it.
    return u8(static_cast<uint32_t>(text.size())).raw(text);
}

DatagramBytes &DatagramBytes::raw(const std::string &text) {
    bytes += text;
    return *this;
}

DatagramBytes &DatagramBytes::pad_to(size_t size) {
    if (bytes.size() < size) bytes.append(size - bytes.size(), '\0');
    return *this;
}

DatagramBytes datagram_header(uint8_t type, uint32_t session, uint8_t version) {
    DatagramBytes d;
    // Twelve bytes in all: 4 for the tag, 1 for the version, 1 for the type, 2 zero bytes and 4
    // for the session.
    d.raw("SWNP").u8(version).u8(type).u16(0).u32(session);
    return d;
}

NetPacket empty_packet(uint8_t type) {
    NetPacket p;
    // Clears the arrays and every field a sample does not set, so its expected bytes can write
    // zeros for them.
    std::memset(&p, 0, sizeof p);
    p.version = NET_PROTOCOL_VERSION;
    p.type = type;
    return p;
}

namespace {

void set_name(char (&field)[NET_NAME_LIMIT + 1], const std::string &text) {
    std::memset(field, 0, sizeof field);
    // The text must fit in NET_NAME_LIMIT characters; the field is one longer, so the memset then
    // leaves at least one zero after it.
    std::memcpy(field, text.data(), text.size());
}

} // namespace

std::vector<SampleDatagram> sample_datagrams() {
    std::vector<SampleDatagram> out;

    const std::string warp = "data/levels/l1.txt";
    const std::string hero = " ~Ninja~ "; // space and tilde: the printable edges
    NetPacket hello = empty_packet(NET_HELLO);
    hello.nonce = 0xA1B2C3D4u;
    hello.pack_hash = 0x0123456789ABCDEFull;
    hello.pack_size = 0x0000001122334455ull;
    set_name(hello.warp, warp);
    set_name(hello.hero, hero);
    out.push_back({"hello", hello,
                   datagram_header(NET_HELLO, 0)
                       .u32(0xA1B2C3D4u)
                       .u64(0x0123456789ABCDEFull)
                       .u64(0x0000001122334455ull)
                       .name(warp)
                       .name(hero)
                       .pad_to(NET_HELLO_SIZE)
                       .bytes});

    NetPacket bare_hello = empty_packet(NET_HELLO);
    bare_hello.nonce = 1;
    bare_hello.pack_hash = ~0ull;
    bare_hello.pack_size = 0;
    // Each empty name still costs one byte, its zero length; the rest up to NET_HELLO_SIZE is
    // padding.
    out.push_back({"hello-without-options", bare_hello,
                   datagram_header(NET_HELLO, 0)
                       .u32(1)
                       .u64(~0ull)
                       .u64(0)
                       .u8(0)
                       .u8(0)
                       .pad_to(NET_HELLO_SIZE)
                       .bytes});

    const std::string longest(NET_NAME_LIMIT, 'w');
    NetPacket welcome = empty_packet(NET_WELCOME);
    welcome.session = 0xDEADBEEFu;
    welcome.nonce = 0x01020304u;
    welcome.pack_hash = 0x8877665544332211ull;
    welcome.pack_size = 123456789;
    welcome.delay = 4;
    // A negative value goes out as its 32-bit two's complement: -2 is 0xFFFFFFFE.
    welcome.games_finished = -2;
    set_name(welcome.warp, longest);
    set_name(welcome.hero, "Hero");
    out.push_back({"welcome", welcome,
                   datagram_header(NET_WELCOME, 0xDEADBEEFu)
                       .u32(0x01020304u)
                       .u64(0x8877665544332211ull)
                       .u64(123456789)
                       .u8(4)
                       .u32(0xFFFFFFFEu)
                       .name(longest)
                       .name("Hero")
                       .bytes});

    NetPacket refuse = empty_packet(NET_REFUSE);
    refuse.session = 77;
    refuse.nonce = 0xCAFEF00Du;
    refuse.reason = NET_REFUSE_PACK;
    refuse.host_version = 9;
    refuse.pack_hash = 0xFEDCBA9876543210ull;
    // One past the 32-bit range: the low half is zero, so the size survives only if the high half
    // is carried too.
    refuse.pack_size = 0x100000000ull;
    out.push_back({"refuse", refuse,
                   datagram_header(NET_REFUSE, 77)
                       .u32(0xCAFEF00Du)
                       .u8(NET_REFUSE_PACK)
                       .u8(9)
                       .u64(0xFEDCBA9876543210ull)
                       .u64(0x100000000ull)
                       .bytes});

    // The guest's input: no time, no announcements.
    NetPacket guest = empty_packet(NET_INPUT);
    guest.session = 5;
    NetInput &g = guest.input;
    g.ack = 1000;
    g.first = 1003;
    g.count = 5;
    // On the wire held bits are runs, each a 16-bit value and an 8-bit length: these five frames
    // become 0x0001 twice and 0x0040 three times, and the lengths add up to count.
    const uint16_t guest_held[5] = {0x0001, 0x0001, 0x0040, 0x0040, 0x0040};
    std::memcpy(g.held, guest_held, sizeof guest_held);
    g.send_time = 0x11223344u;
    g.echo_time = 0x55667788u;
    g.echo_age = 0x99AA;
    out.push_back({"input-guest", guest,
                   datagram_header(NET_INPUT, 5)
                       .u32(1000)
                       .u32(1003)
                       .u16(5)
                       .u8(0)
                       .u16(0x0001)
                       .u8(2)
                       .u16(0x0040)
                       .u8(3)
                       .u32(0x11223344u)
                       .u32(0x55667788u)
                       .u16(0x99AA)
                       .bytes});

    // The host's input with every part: time, a delay change and a check.
    NetPacket host = empty_packet(NET_INPUT);
    host.session = 0xFFFFFFFFu;
    NetInput &h = host.input;
    h.ack = 0xFFFFFFF0u;
    h.first = 0xFFFFFFF1u;
    h.count = 4;
    // Together the three flags make 7 in the flags byte. The frame times follow the runs, while
    // the delay change and then the check come after the clocks.
    h.flags = NET_FLAG_TIME | NET_FLAG_DELAY | NET_FLAG_CHECK;
    const uint16_t host_held[4] = {0x0000, 0x01C3, 0x01C3, 0xFFFF};
    // A time below 255 takes one byte; from 255 up, a byte of 255 comes first and the time follows
    // in 16 bits. So 254 stays a single byte, 255 takes three, and 65535 is the largest that fits.
    const uint16_t host_ms[4] = {16, 254, 255, 65535};
    std::memcpy(h.held, host_held, sizeof host_held);
    std::memcpy(h.milliseconds, host_ms, sizeof host_ms);
    h.send_time = 1;
    h.echo_time = 2;
    h.echo_age = 3;
    h.delay_frame = 0x00ABCDEFu;
    h.delay = 15;
    h.check_frame = 0x12345678u;
    h.check_hash = 0xF0E1D2C3B4A59687ull;
    h.check_ticks = 0x87654321u;
    out.push_back({"input-host", host,
                   datagram_header(NET_INPUT, 0xFFFFFFFFu)
                       .u32(0xFFFFFFF0u)
                       .u32(0xFFFFFFF1u)
                       .u16(4)
                       .u8(7)
                       .u16(0x0000)
                       .u8(1)
                       .u16(0x01C3)
                       .u8(2)
                       .u16(0xFFFF)
                       .u8(1)
                       .u8(16)
                       .u8(254)
                       .u8(255)
                       .u16(255)
                       .u8(255)
                       .u16(65535)
                       .u32(1)
                       .u32(2)
                       .u16(3)
                       .u32(0x00ABCDEFu)
                       .u8(15)
                       .u32(0x12345678u)
                       .u64(0xF0E1D2C3B4A59687ull)
                       .u32(0x87654321u)
                       .bytes});

    // Nothing left to repeat: only the acknowledgement and the clocks.
    NetPacket ack_only = empty_packet(NET_INPUT);
    ack_only.session = 5;
    ack_only.input.ack = 42;
    ack_only.input.first = 42;
    // The time flag is set, but with a count of 0 there are no runs and no frame times, so the
    // clocks follow the flags byte directly.
    ack_only.input.flags = NET_FLAG_TIME;
    ack_only.input.send_time = 600;
    out.push_back(
        {"input-no-entries", ack_only,
         datagram_header(NET_INPUT, 5).u32(42).u32(42).u16(0).u8(1).u32(600).u32(0).u16(0).bytes});

    // A check alone, without time or delay.
    NetPacket check = empty_packet(NET_INPUT);
    check.session = 9;
    check.input.count = 1;
    check.input.held[0] = 0x0100;
    // Without the time and delay flags those parts are left out altogether, not sent as zeros; the
    // clocks are still written, and the check follows them.
    check.input.flags = NET_FLAG_CHECK;
    check.input.check_frame = 60;
    check.input.check_hash = 1;
    check.input.check_ticks = 200;
    out.push_back({"input-check-only", check,
                   datagram_header(NET_INPUT, 9)
                       .u32(0)
                       .u32(0)
                       .u16(1)
                       .u8(4)
                       .u16(0x0100)
                       .u8(1)
                       .u32(0)
                       .u32(0)
                       .u16(0)
                       .u32(60)
                       .u64(1)
                       .u32(200)
                       .bytes});

    NetPacket bye = empty_packet(NET_BYE);
    bye.session = 3;
    bye.reason = NET_BYE_QUIT;
    out.push_back({"bye-quit", bye, datagram_header(NET_BYE, 3).u8(NET_BYE_QUIT).bytes});
    // The list already holds a copy of the packet, so the same one can be changed for the next
    // sample; only the reason byte differs.
    bye.reason = NET_BYE_DESYNC;
    out.push_back({"bye-desync", bye, datagram_header(NET_BYE, 3).u8(NET_BYE_DESYNC).bytes});
    bye.reason = NET_BYE_SILENT;
    out.push_back({"bye-silent", bye, datagram_header(NET_BYE, 3).u8(NET_BYE_SILENT).bytes});
    return out;
}
