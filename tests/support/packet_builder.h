// Network datagrams written here byte by byte as their layout describes them
// (never through the engine's writer), for the packet tests and the fuzz
// seeds; and a sample of each type with the packet it holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/packet.h"

struct DatagramBytes {
    std::string bytes;
    DatagramBytes &u8(uint32_t value);
    DatagramBytes &u16(uint32_t value);
    DatagramBytes &u32(uint32_t value);
    DatagramBytes &u64(uint64_t value);
    DatagramBytes &name(const std::string &text); // a length byte, then the text
    DatagramBytes &raw(const std::string &text);
    DatagramBytes &pad_to(size_t size); // zero bytes up to `size`
};

// The 12 bytes every datagram starts with.
DatagramBytes datagram_header(uint8_t type, uint32_t session,
                              uint8_t version = NET_PROTOCOL_VERSION);

// A zeroed packet of `type` from this program's version.
NetPacket empty_packet(uint8_t type);

struct SampleDatagram {
    const char *name;
    NetPacket packet;
    std::string bytes;
};
// Every type, with names at their printable edges, a negative games count,
// held runs of several lengths and frame times on both sides of the escape.
std::vector<SampleDatagram> sample_datagrams();
