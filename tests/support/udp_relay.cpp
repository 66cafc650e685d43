/*
 * Forwards datagrams between one guest and a host on loopback, and on the way delays, drops,
 * duplicates, swaps or forges them by seeded chance. A single thread runs relay_loop: read_side
 * takes what has arrived, take_datagram decides its fate and queues copies in slots, and send_due
 * sends them when their time comes. Way 0 is guest to host, way 1 host to guest. The slots and the
 * random state are used by that thread alone once it runs, so they need no lock; the counters are
 * shared with callers under counters_lock, and stop is atomic.
 */
#include "support/udp_relay.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// One queued copy. While used is false the other fields mean nothing, and the slot may be taken
// again.
struct Slot {
    bool used;
    uint8_t way;
    uint16_t size;
    uint64_t due_us;
    uint64_t queued_us; // when it arrived
    uint64_t arrival;   // order of arrival, for telling an overtaking datagram
    uint8_t data[UDP_RELAY_MAX_DATAGRAM];
};

// Steady time, so a change of the system clock cannot release or hold back queued datagrams.
uint64_t now_us() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// splitmix64: small, seeded, the same sequence on every machine.
uint64_t next_random(uint64_t *state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A number from 0 up to but not including 1: the shift keeps 53 bits, which a double holds
// exactly, and the factor is 1 / 2^53. Tested with <, a rate of 0 therefore never fires and a rate
// of 1 always does.
double next_unit(uint64_t *state) {
    return double(next_random(state) >> 11) * (1.0 / 9007199254740992.0);
}

int udp_socket_on_loopback() {
    // Non-blocking, because read_side reads until recvfrom fails; a blocking socket would hang the
    // thread there and stall both the sending and the stop.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Room for a burst while the thread is not scheduled: what the system
    // drops here would count as neither passed nor dropped.
    int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; bound_port finds out which.
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t bound_port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

} // namespace

// Allocated by udp_relay_start and freed by udp_relay_stop, after the thread that uses it has been
// joined.
struct UdpRelayState {
    UdpRelaySettings settings;
    int guest_side = -1; // the port the guest joins
    int host_side = -1;  // the relay's own address as the host sees it
    sockaddr_in host{};
    sockaddr_in guest{};
    bool guest_known = false;
    uint64_t random;
    uint64_t arrivals = 0;
    int32_t last_queued[2] = {-1, -1}; // the latest slot queued each way, for swaps
    Slot *slots = nullptr;
    std::atomic<bool> stop{false};
    std::thread thread;
    mutable std::mutex counters_lock;
    UdpRelayCounters counters{};
};

namespace {

int32_t free_slot(UdpRelayState *relay) {
    for (uint32_t i = 0; i < UDP_RELAY_QUEUE; ++i)
        if (!relay->slots[i].used) return int32_t(i);
    return -1;
}

// The fixed delay plus a random share of the jitter, in microseconds: delay_ms 20, jitter_ms 10
// and a draw of 0.25 give 20000 + 2500 = 22500.
uint64_t delay_us(UdpRelayState *relay) {
    uint64_t delay = uint64_t(relay->settings.delay_ms) * 1000;
    if (relay->settings.jitter_ms)
        delay += uint64_t(next_unit(&relay->random) * double(relay->settings.jitter_ms) * 1000.0);
    return delay;
}

// Queues one copy; false when the queue is full.
bool queue_copy(UdpRelayState *relay, uint8_t way, const uint8_t *bytes, uint16_t size,
                uint64_t arrival, uint64_t now) {
    int32_t index = free_slot(relay);
    if (index < 0) return false;
    Slot &slot = relay->slots[index];
    slot.used = true;
    slot.way = way;
    slot.size = size;
    // Each copy gets its own delay, so with jitter a duplicate or a later datagram can be due
    // before an earlier one.
    slot.due_us = now + delay_us(relay);
    slot.queued_us = now;
    slot.arrival = arrival;
    std::memcpy(slot.data, bytes, size);
    relay->last_queued[way] = index;
    return true;
}

void take_datagram(UdpRelayState *relay, uint8_t way, const uint8_t *bytes, uint16_t size,
                   uint64_t now) {
    // Tallied locally and added in one go at the end, so the lock is not held while slots are
    // searched and the forge callback runs.
    UdpRelayCounters seen{};
    seen.received[way] = 1;
    seen.bytes_received[way] = size;
    const UdpRelaySettings &s = relay->settings;
    // Every datagram draws the same numbers whatever it meets, so a seed
    // gives the same fate to the n-th datagram of a way.
    bool lost = next_unit(&relay->random) < s.drop;
    bool twice = next_unit(&relay->random) < s.duplicate;
    bool swap = next_unit(&relay->random) < s.swap;
    bool forged = next_unit(&relay->random) < s.forge_rate;
    uint64_t draw = next_random(&relay->random);
    int32_t original = -1;
    if (lost) {
        seen.dropped[way] = 1;
    } else {
        // Read before queue_copy, which overwrites last_queued with the new slot.
        int32_t before = relay->last_queued[way];
        uint64_t arrival = ++relay->arrivals;
        if (!queue_copy(relay, way, bytes, size, arrival, now)) {
            seen.overflowed[way] += 1;
        } else {
            int32_t mine = relay->last_queued[way];
            original = mine;
            Slot *previous = before >= 0 ? &relay->slots[before] : nullptr;
            // Trades due times with the latest datagram still waiting the same way: if that one
            // was due at 100 and this one at 130, this one now goes at 100 and the other at 130.
            // With nothing waiting, no swap happens and none is counted.
            if (swap && previous && previous->used && previous->way == way) {
                std::swap(previous->due_us, relay->slots[mine].due_us);
                seen.swapped[way] = 1;
            }
            if (twice) {
                // The duplicate shares the original's arrival number, so neither counts as
                // overtaking the other.
                if (queue_copy(relay, way, bytes, size, arrival, now))
                    seen.duplicated[way] = 1;
                else
                    seen.overflowed[way] += 1;
            }
        }
    }
    // A forged copy goes right behind the datagram it was made from.
    if (forged && s.forge && original >= 0) {
        uint8_t copy[UDP_RELAY_MAX_DATAGRAM];
        uint16_t copy_size = size;
        std::memcpy(copy, bytes, size);
        // Taken after any swap, so it follows the original's final due time. If the original is
        // due at 5000 and the forged copy draws 4200, the copy is moved to 5001; a later draw is
        // kept. A datagram that was dropped or found the queue full leaves original at -1 and gets
        // no forged copy.
        uint64_t after = relay->slots[original].due_us + 1;
        // The callback works on its own copy and may change its bytes and size, while the queued
        // original stays as it came. When it returns false nothing is queued or counted.
        if (s.forge(way, copy, &copy_size, draw) && copy_size <= UDP_RELAY_MAX_DATAGRAM) {
            if (queue_copy(relay, way, copy, copy_size, ++relay->arrivals, now)) {
                Slot &slot = relay->slots[relay->last_queued[way]];
                if (slot.due_us < after) slot.due_us = after;
                seen.forged[way] = 1;
            } else {
                seen.overflowed[way] += 1;
            }
        }
    }
    std::lock_guard<std::mutex> guard(relay->counters_lock);
    UdpRelayCounters &c = relay->counters;
    c.received[way] += seen.received[way];
    c.bytes_received[way] += seen.bytes_received[way];
    c.dropped[way] += seen.dropped[way];
    c.duplicated[way] += seen.duplicated[way];
    c.swapped[way] += seen.swapped[way];
    c.forged[way] += seen.forged[way];
    c.overflowed[way] += seen.overflowed[way];
}

// Drains one socket. The first sender on the guest side becomes the guest for the relay's whole
// life; datagrams from other addresses are skipped without being counted.
void read_side(UdpRelayState *relay, uint8_t way, uint8_t *buffer) {
    int fd = way == 0 ? relay->guest_side : relay->host_side;
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // The length limit keeps n within a slot's data. An n of 0 is an empty datagram and is
        // passed on like the rest.
        ssize_t n = recvfrom(fd, buffer, UDP_RELAY_MAX_DATAGRAM, 0,
                             reinterpret_cast<sockaddr *>(&from), &length);
        if (n < 0) return; // EAGAIN: nothing more now
        if (way == 0) {
            if (!relay->guest_known) {
                relay->guest = from;
                relay->guest_known = true;
            } else if (from.sin_addr.s_addr != relay->guest.sin_addr.s_addr ||
                       from.sin_port != relay->guest.sin_port) {
                continue; // one guest only
            }
        } else if (from.sin_addr.s_addr != relay->host.sin_addr.s_addr ||
                   from.sin_port != relay->host.sin_port) {
            continue;
        }
        take_datagram(relay, way, buffer, uint16_t(n), now_us());
    }
}

// Sends every datagram that is due, earliest first; the time of the next
// one still waiting (or 0).
uint64_t send_due(UdpRelayState *relay, uint64_t now) {
    for (;;) {
        int32_t first = -1;
        for (uint32_t i = 0; i < UDP_RELAY_QUEUE; ++i) {
            const Slot &slot = relay->slots[i];
            // On equal due times the strict comparison keeps the lower slot index.
            if (slot.used && (first < 0 || slot.due_us < relay->slots[first].due_us))
                first = int32_t(i);
        }
        if (first < 0) return 0;
        Slot &slot = relay->slots[first];
        if (slot.due_us > now) return slot.due_us;
        bool overtook = false;
        for (uint32_t i = 0; i < UDP_RELAY_QUEUE; ++i) {
            const Slot &other = relay->slots[i];
            // A datagram overtakes when one of its way with a lower arrival number is still
            // queued: number 7 leaving while 6 waits counts once, however many it passes.
            if (other.used && int32_t(i) != first && other.way == slot.way &&
                other.arrival < slot.arrival)
                overtook = true;
        }
        int fd = slot.way == 0 ? relay->host_side : relay->guest_side;
        const sockaddr_in &to = slot.way == 0 ? relay->host : relay->guest;
        {
            // Counted before it goes, so that a reader who has the datagram
            // finds it counted.
            std::lock_guard<std::mutex> guard(relay->counters_lock);
            UdpRelayCounters &c = relay->counters;
            c.sent[slot.way] += 1;
            if (overtook) c.overtaken[slot.way] += 1;
            uint64_t held = now - slot.queued_us;
            uint64_t planned = slot.due_us - slot.queued_us;
            // The first datagram sets the least outright, as there is no earlier value to compare
            // with.
            if (c.sent[slot.way] == 1 || held < c.held_least_us[slot.way])
                c.held_least_us[slot.way] = held;
            if (planned > c.planned_most_us[slot.way]) c.planned_most_us[slot.way] = planned;
        }
        ssize_t n =
            sendto(fd, slot.data, slot.size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        // The send did not go through whole, so the counts made ahead of it are taken back. The
        // slot is released all the same: there is no second try.
        if (n != ssize_t(slot.size)) {
            std::lock_guard<std::mutex> guard(relay->counters_lock);
            relay->counters.sent[slot.way] -= 1;
            if (overtook) relay->counters.overtaken[slot.way] -= 1;
            relay->counters.send_failed[slot.way] += 1;
        }
        slot.used = false;
        // The slot can be reused from here on, so it must no longer be offered as a swap partner.
        if (relay->last_queued[slot.way] == first) relay->last_queued[slot.way] = -1;
    }
}

void relay_loop(UdpRelayState *relay) {
    uint8_t buffer[UDP_RELAY_MAX_DATAGRAM];
    while (!relay->stop.load()) {
        uint64_t next = send_due(relay, now_us());
        int wait_ms = 5; // the longest sleep: stop is noticed within it
        if (next) {
            uint64_t now = now_us();
            // Rounded up to whole milliseconds: 300 us gives 1 and 1200 us gives 2. Rounding down
            // would make poll return at once and spin until the datagram is due. If it fell due
            // since send_due looked, the wait is 0.
            uint64_t until = next > now ? (next - now + 999) / 1000 : 0;
            if (until < uint64_t(wait_ms)) wait_ms = int(until);
        }
        pollfd fds[2] = {{relay->guest_side, POLLIN, 0}, {relay->host_side, POLLIN, 0}};
        int ready = poll(fds, 2, wait_ms);
        // A timeout or an interrupted poll goes round again, to send what is due and to look at
        // stop.
        if (ready <= 0) continue;
        if (fds[0].revents & POLLIN) read_side(relay, 0, buffer);
        if (fds[1].revents & POLLIN) read_side(relay, 1, buffer);
    }
}

} // namespace

// relay->state must be null before the first start, and a relay already running is refused. On
// failure everything opened so far is released and relay->state stays null.
bool udp_relay_start(UdpRelay *relay, uint16_t host_port, const UdpRelaySettings &settings) {
    if (relay->state) return false;
    auto *state = new UdpRelayState;
    state->settings = settings;
    state->random = settings.seed;
    state->slots = new Slot[UDP_RELAY_QUEUE];
    // new leaves the slots uninitialised, and free_slot relies on this flag.
    for (uint32_t i = 0; i < UDP_RELAY_QUEUE; ++i)
        state->slots[i].used = false;
    state->host.sin_family = AF_INET;
    state->host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    state->host.sin_port = htons(host_port);
    state->guest_side = udp_socket_on_loopback();
    state->host_side = udp_socket_on_loopback();
    if (state->guest_side < 0 || state->host_side < 0) {
        if (state->guest_side >= 0) close(state->guest_side);
        if (state->host_side >= 0) close(state->host_side);
        delete[] state->slots;
        delete state;
        return false;
    }
    // Started last, because the thread uses the sockets, slots and host address straight away.
    state->thread = std::thread(relay_loop, state);
    relay->state = state;
    return true;
}

uint16_t udp_relay_port(const UdpRelay *relay) {
    return relay->state ? bound_port(relay->state->guest_side) : 0;
}

// Joins before closing and freeing, since the thread uses the sockets and slots until it ends.
// Datagrams still queued are discarded and the counters go with the state, so read them first. On
// a stopped relay this does nothing, and afterwards it can be started again.
void udp_relay_stop(UdpRelay *relay) {
    UdpRelayState *state = relay->state;
    if (!state) return;
    state->stop.store(true);
    state->thread.join();
    close(state->guest_side);
    close(state->host_side);
    delete[] state->slots;
    delete state;
    relay->state = nullptr;
}

// Copies under the lock, so the figures belong to one moment. It must not run alongside
// udp_relay_stop, which frees the state and the lock in it.
UdpRelayCounters udp_relay_counters(const UdpRelay *relay) {
    if (!relay->state) return UdpRelayCounters{};
    std::lock_guard<std::mutex> guard(relay->state->counters_lock);
    return relay->state->counters;
}
