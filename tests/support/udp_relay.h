// A UDP relay on 127.0.0.1 for the network game's tests and benchmark: it
// stands between a guest and a host, and drops, delays, duplicates and
// reorders what passes, from a fixed seed. The guest joins the relay's port;
// the relay forwards to the host's port from a socket of its own and sends
// the host's answers back to the one guest address it learned from the first
// datagram. It runs in a thread of the calling process.
#pragma once
#include <cstdint>

struct UdpRelaySettings {
    double drop = 0.0;      // probability a datagram is lost
    uint32_t delay_ms = 0;  // every datagram waits this long...
    uint32_t jitter_ms = 0; // ...plus 0 to this many ms, uniform (later ones may overtake)
    double duplicate =
        0.0;           // probability a datagram is sent twice (the copy with a delay of its own)
    double swap = 0.0; // probability a datagram changes places with the one queued before it
    uint64_t seed = 1;
    // Probability that a forged copy follows a datagram, made by `forge`
    // from the datagram's bytes (`draw` a random number for it; false: no
    // copy). It leaves from the relay's own sockets, so to the receiver it
    // comes from its peer's address, as a copy an attacker on the path, or
    // one who forges the sender's address, would send.
    double forge_rate = 0.0;
    bool (*forge)(uint8_t way, uint8_t *bytes, uint16_t *size, uint64_t draw) = nullptr;
};

// What the relay did, for each way: [0] guest to host, [1] host to guest.
struct UdpRelayCounters {
    uint64_t received[2];
    uint64_t bytes_received[2];
    uint64_t dropped[2];
    uint64_t duplicated[2];
    uint64_t swapped[2];
    uint64_t overtaken[2]; // sent before a datagram that had arrived earlier
    uint64_t forged[2];    // forged copies queued
    uint64_t sent[2];
    uint64_t overflowed[2]; // lost because the queue was full (a fault of the setting)
    uint64_t send_failed[2];
    // The relay's own account of the time it held what it sent: the least
    // it held one (from its arrival to its going out; a busy machine can
    // only make this longer) and the most it meant to hold one (the
    // delay and jitter drawn for it, or the time it took over in a swap).
    // 0 while nothing was sent.
    uint64_t held_least_us[2];
    uint64_t planned_most_us[2];
};

constexpr uint32_t UDP_RELAY_QUEUE = 2048; // datagrams in flight, both ways together
constexpr uint32_t UDP_RELAY_MAX_DATAGRAM = 2048;

struct UdpRelayState;
struct UdpRelay {
    UdpRelayState *state = nullptr;
};

// Binds a free port on 127.0.0.1 for the guest and starts the relay's thread
// towards 127.0.0.1:`host_port`. The queue is allocated here, once. False when
// a socket cannot be made (or this relay already runs).
bool udp_relay_start(UdpRelay *relay, uint16_t host_port, const UdpRelaySettings &settings);
// The port the guest joins.
uint16_t udp_relay_port(const UdpRelay *relay);
// Stops the thread, closes the sockets and frees the queue; what was still
// queued is lost. Safe to call twice.
void udp_relay_stop(UdpRelay *relay);
// A copy of the counters; callable while the relay runs.
UdpRelayCounters udp_relay_counters(const UdpRelay *relay);
