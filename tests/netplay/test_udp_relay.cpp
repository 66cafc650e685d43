// The UDP relay the network tests and benchmark put between two programs:
// it must pass datagrams both ways unchanged, and lose, hold back, copy and
// reorder them as told, from its seed, or the lossy tests prove nothing.
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "support/udp_relay.h"

namespace {

struct Socket {
    int fd = -1;
    Socket() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int buffer = 4 << 20;
        if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~Socket() {
        if (fd >= 0) close(fd);
    }
    uint16_t port() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        return ntohs(address.sin_port);
    }
    void send_to(uint16_t port, const std::string &bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    // One datagram within `ms`, and the port it came from; false when none.
    bool receive(int ms, std::string *bytes, uint16_t *from_port = nullptr) const {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buffer[4096];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n =
            recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
        if (n < 0) return false;
        bytes->assign(buffer, size_t(n));
        if (from_port) *from_port = ntohs(from.sin_port);
        return true;
    }
};

std::string numbered(int n) {
    return "datagram " + std::to_string(n) + std::string(size_t(n % 50), 'x');
}

// Everything that arrives within `quiet_ms` of the previous one.
std::vector<std::string> drain(const Socket &socket, int quiet_ms) {
    std::vector<std::string> got;
    std::string bytes;
    while (socket.receive(quiet_ms, &bytes))
        got.push_back(bytes);
    return got;
}

struct Relayed : ::testing::Test {
    Socket host, guest;
    UdpRelay relay;
    void TearDown() override { udp_relay_stop(&relay); }
    void start(const UdpRelaySettings &settings) {
        ASSERT_GE(host.fd, 0);
        ASSERT_GE(guest.fd, 0);
        ASSERT_TRUE(udp_relay_start(&relay, host.port(), settings));
        ASSERT_NE(udp_relay_port(&relay), 0);
    }
};

TEST_F(Relayed, WithoutFaultsEveryDatagramPassesBothWaysInOrderAndUnchanged) {
    start(UdpRelaySettings{});
    guest.send_to(udp_relay_port(&relay), "hello");
    std::string bytes;
    uint16_t from = 0;
    ASSERT_TRUE(host.receive(1000, &bytes, &from));
    EXPECT_EQ(bytes, "hello");
    EXPECT_NE(from, guest.port()) << "the host sees the relay, not the guest";
    // The host answers the address it saw; the relay sends it to the guest.
    for (int i = 0; i < 200; ++i) {
        guest.send_to(udp_relay_port(&relay), numbered(i));
        host.send_to(from, numbered(1000 + i));
        usleep(200); // a game's pace is far slower; a burst could overrun a busy machine
    }
    std::vector<std::string> at_host = drain(host, 300);
    std::vector<std::string> at_guest = drain(guest, 300);
    ASSERT_EQ(at_host.size(), 200u);
    ASSERT_EQ(at_guest.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(at_host[size_t(i)], numbered(i));
        EXPECT_EQ(at_guest[size_t(i)], numbered(1000 + i));
    }
    // An empty datagram and the largest one a game ever sends pass too.
    guest.send_to(udp_relay_port(&relay), "");
    ASSERT_TRUE(host.receive(1000, &bytes));
    EXPECT_EQ(bytes, "");
    std::string big(1500, 'b');
    guest.send_to(udp_relay_port(&relay), big);
    ASSERT_TRUE(host.receive(1000, &bytes));
    EXPECT_EQ(bytes, big);
    UdpRelayCounters c = udp_relay_counters(&relay);
    EXPECT_EQ(c.received[0], 203u);
    EXPECT_EQ(c.sent[0], 203u);
    EXPECT_EQ(c.received[1], 200u);
    EXPECT_EQ(c.sent[1], 200u);
    EXPECT_EQ(c.dropped[0] + c.duplicated[0] + c.overtaken[0] + c.overflowed[0], 0u);
}

TEST_F(Relayed, ADatagramWaitsTheDelayAndAtMostTheJitterMore) {
    UdpRelaySettings settings;
    settings.delay_ms = 80;
    settings.jitter_ms = 40;
    start(settings);
    std::string bytes;
    for (int i = 0; i < 20; ++i) {
        guest.send_to(udp_relay_port(&relay), numbered(i));
        ASSERT_TRUE(host.receive(5000, &bytes));
        EXPECT_EQ(bytes, numbered(i));
    }
    // By the relay's own clock: none went before the delay was up, none was
    // meant to wait longer than the delay and the jitter together. (How
    // much later than planned one went is the machine's business.)
    UdpRelayCounters c = udp_relay_counters(&relay);
    EXPECT_EQ(c.sent[0], 20u);
    EXPECT_GE(c.held_least_us[0], 80000u);
    EXPECT_LE(c.planned_most_us[0], 120000u);
    EXPECT_GT(c.planned_most_us[0], 100000u) << "the jitter drawn, up to 40 ms";
}

TEST_F(Relayed, DropDuplicateAndSwapDoWhatTheCountersSay) {
    UdpRelaySettings settings;
    settings.drop = 0.25;
    settings.duplicate = 0.2;
    settings.swap = 0.2;
    settings.delay_ms = 20; // so that datagrams queue up to change places
    settings.seed = 7;
    start(settings);
    const int count = 400;
    for (int i = 0; i < count; ++i) {
        guest.send_to(udp_relay_port(&relay), numbered(i));
        usleep(200);
    }
    std::vector<std::string> got = drain(host, 300);
    UdpRelayCounters c = udp_relay_counters(&relay);
    ASSERT_EQ(c.received[0], uint64_t(count));
    // A quarter lost, give or take what 400 draws give.
    EXPECT_GT(c.dropped[0], 60u);
    EXPECT_LT(c.dropped[0], 140u);
    EXPECT_GT(c.duplicated[0], 30u);
    EXPECT_GT(c.swapped[0], 20u);
    EXPECT_EQ(got.size(), count - c.dropped[0] + c.duplicated[0]);
    EXPECT_EQ(c.sent[0], got.size());
    // What arrived: each datagram sent at most twice, some twice, some out
    // of order, none changed.
    std::vector<int> seen(count, 0);
    int out_of_order = 0, last = -1;
    for (const std::string &bytes : got) {
        int n = std::atoi(bytes.c_str() + 9);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, count);
        EXPECT_EQ(bytes, numbered(n));
        seen[size_t(n)] += 1;
        if (n < last) out_of_order += 1;
        last = std::max(last, n);
    }
    int missing = 0, twice = 0;
    for (int n : seen) {
        EXPECT_LE(n, 2);
        missing += n == 0;
        twice += n == 2;
    }
    EXPECT_EQ(uint64_t(missing), c.dropped[0]);
    EXPECT_EQ(uint64_t(twice), c.duplicated[0]);
    EXPECT_GT(out_of_order, 0);
    EXPECT_GT(c.overtaken[0], 0u);
}

TEST_F(Relayed, JitterAloneReordersAndTheSameSeedGivesTheSameFates) {
    UdpRelaySettings settings;
    settings.delay_ms = 10;
    settings.jitter_ms = 30;
    settings.drop = 0.3;
    settings.seed = 42;
    std::vector<std::string> runs[2];
    for (int run = 0; run < 2; ++run) {
        start(settings);
        for (int i = 0; i < 100; ++i) {
            guest.send_to(udp_relay_port(&relay), numbered(i));
            usleep(2000); // 2 ms apart: 30 ms of jitter lets later ones overtake
        }
        runs[run] = drain(host, 300);
        UdpRelayCounters c = udp_relay_counters(&relay);
        EXPECT_GT(c.overtaken[0], 0u) << "run " << run;
        udp_relay_stop(&relay);
    }
    // The same datagrams lost (the order may differ: it hangs on timing).
    std::vector<std::string> a = runs[0], b = runs[1];
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_LT(a.size(), 90u);
}

} // namespace
