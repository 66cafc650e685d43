// The network session against a scripted peer on the loopback interface:
// the test plays the other program with a socket of its own, writing and
// reading datagrams through the same packet code. Covers the handshake on
// both sides, the frame exchange with its input delay, what is dropped, and
// each way a session ends.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "net/packet.h"
#include "net/session.h"

namespace {

// The session's clock, scripted: it reads `fake_now` and then moves it on by
// `fake_step` (0: it stands still unless the test moves it).
std::atomic<uint32_t> fake_now{1000};
std::atomic<uint32_t> fake_step{0};
// fetch_add returns the value before the step, so from 1000 with a step of 400 the readings are
// 1000, 1400, 1800. Time passes only by being read, which lets a timeout run out without a real
// wait.
uint32_t fake_clock() {
    return fake_now.fetch_add(fake_step.load());
}

// A stall in the middle of a frame: the clock reading that reaches `at`
// finds the program woken after `jump` more milliseconds, with `arrived`
// sent to it meanwhile (loopback delivers before the send returns).
struct Stall {
    std::atomic<bool> armed{false};
    uint32_t at = 0, jump = 0;
    int fd = -1;     // the peer's socket
    uint16_t to = 0; // the session's port
    std::vector<uint8_t> arrived;
};
Stall stall;
uint32_t stalling_clock() {
    uint32_t now = fake_clock();
    if (stall.armed && int32_t(now - stall.at) >= 0) {
        stall.armed = false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(stall.to);
        sendto(stall.fd, stall.arrived.data(), stall.arrived.size(), 0,
               reinterpret_cast<sockaddr *>(&address), sizeof address);
        now = fake_now.fetch_add(stall.jump) + stall.jump;
    }
    return now;
}

// Binding to port 0 makes the kernel choose an unused port, and getsockname reads back which one.
// The socket is closed before returning so that net_host can bind the same number itself.
uint16_t free_port() {
    int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin6_port);
}

// The other program: a UDP socket on 127.0.0.1.
struct Peer {
    int fd = -1;
    uint16_t port = 0;
    Peer() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        // The bind above asked for port 0, so the chosen port is known only after this call. The
        // tests pass it to net_join when the peer plays the host.
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Peer() { close(fd); }
    // The destructor closes fd, so a copy would close the same descriptor twice, the second time
    // perhaps one that has since been given to another socket.
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    void send_raw(uint16_t to, const void *bytes, size_t size) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(to);
        sendto(fd, bytes, size, 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    void send(uint16_t to, const NetPacket &packet) const {
        uint8_t bytes[NET_MAX_PACKET];
        size_t size = net_encode(packet, bytes, sizeof bytes);
        ASSERT_GT(size, 0u);
        send_raw(to, bytes, size);
    }
    // The next datagram that decodes, within `timeout_ms` of real time;
    // false when none came. `from_port` is its sender's port.
    bool receive(NetPacket *packet, int timeout_ms = 2000, uint16_t *from_port = nullptr,
                 const char **problem = nullptr) const {
        pollfd descriptor{fd, POLLIN, 0};
        if (poll(&descriptor, 1, timeout_ms) <= 0) return false;
        uint8_t bytes[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr *>(&from),
                             &length);
        if (n < 0) return false;
        if (from_port) *from_port = ntohs(from.sin_port);
        const char *why = net_decode(bytes, size_t(n), packet);
        if (problem) *problem = why;
        return why == nullptr || problem != nullptr;
    }
    // The next datagram of `type` (with `nonce` where one is given: the
    // answer to what was asked) within `timeout_ms` of real time; those that
    // come first (answers to an earlier, repeated question, leftovers) are
    // read and passed over. False when none came.
    bool await(uint8_t type, const uint32_t *nonce, NetPacket *out, int timeout_ms,
               uint16_t *from_port) const {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
            NetPacket packet;
            if (receive(&packet, int(left > 0 ? left : 0), from_port) && packet.type == type &&
                (!nonce || packet.nonce == *nonce)) {
                *out = packet;
                return true;
            }
            if (left <= 0) return false;
        }
    }
    bool answer(uint8_t type, uint32_t nonce, NetPacket *out, int timeout_ms = 2000) const {
        return await(type, &nonce, out, timeout_ms, nullptr);
    }
    bool receive_type(uint8_t type, NetPacket *out, int timeout_ms = 2000,
                      uint16_t *from_port = nullptr) const {
        return await(type, nullptr, out, timeout_ms, from_port);
    }
    // The newest datagram of `type` waiting now (the others are read and
    // dropped); false when none is waiting.
    bool latest(uint8_t type, NetPacket *out) const {
        bool found = false;
        NetPacket packet;
        while (receive(&packet, 0)) {
            if (packet.type != type) continue;
            *out = packet;
            found = true;
        }
        return found;
    }
    void drain() const {
        NetPacket packet;
        while (receive(&packet, 0)) {
        }
    }
};

// The braces zero every field not set here, so flags, counts and the optional parts start out
// absent. Session 0 serves the handshake packets, which are sent before a session number exists.
NetPacket packet_of(uint8_t type, uint32_t session = 0) {
    NetPacket packet{};
    packet.version = NET_PROTOCOL_VERSION;
    packet.type = type;
    packet.session = session;
    return packet;
}

constexpr uint64_t PACK_HASH = 0x1122334455667788ull;
constexpr uint64_t PACK_SIZE = 123456;

// The pack's hash and size are the ones hello sends, so by default the two sides agree and the
// handshake can succeed.
NetRunInfo run_info(const char *warp = nullptr, const char *hero = nullptr,
                    int32_t games_finished = 0) {
    return NetRunInfo{"game.pak", PACK_HASH, PACK_SIZE, warp, hero, games_finished};
}

NetPacket hello(uint32_t nonce, uint64_t pack_hash = PACK_HASH) {
    NetPacket packet = packet_of(NET_HELLO);
    packet.nonce = nonce;
    packet.pack_hash = pack_hash;
    packet.pack_size = PACK_SIZE;
    return packet;
}

// An INPUT from the scripted guest: its held bits for frames first, first+1...
NetPacket guest_input(uint32_t session, uint32_t first, const std::vector<uint16_t> &held,
                      uint32_t send_time, uint32_t ack = 2) {
    // The default ack of 2 says the guest has the host's frames below 2, which are the empty
    // frames of a two-frame delay. The caller keeps `held` within the packet's array; the longest
    // used here is NET_MAX_ENTRIES.
    NetPacket packet = packet_of(NET_INPUT, session);
    NetInput &input = packet.input;
    input.first = first;
    input.ack = ack;
    input.count = uint16_t(held.size());
    for (size_t i = 0; i < held.size(); ++i)
        input.held[i] = held[i];
    // The session orders datagrams by this time and drops one that is older than the last it took,
    // so a test that sends several good ones must give them rising times.
    input.send_time = send_time;
    return packet;
}

std::vector<uint16_t> repeat(uint16_t held, size_t count) {
    return std::vector<uint16_t>(count, held);
}

// A 12-byte header of another protocol version.
std::vector<uint8_t> other_version_header(uint8_t version, uint8_t type) {
    // Written out by hand because packet_of stamps this program's version. The version is the
    // fifth byte and the type the sixth, after the four letters.
    return {'S', 'W', 'N', 'P', version, type, 0, 0, 0, 0, 0, 0};
}

// A hello of another version, as long as the first version's shortest.
std::vector<uint8_t> other_version_hello(uint8_t version) {
    std::vector<uint8_t> bytes = other_version_header(version, NET_HELLO);
    bytes.resize(NET_HEADER_SIZE + 4 + 8 + 8 + 1 + 1, 0);
    return bytes;
}

class Session : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts on the session's own clock, because the handshake runs against a thread
        // that waits in real time. Tests switch to fake_clock once the session is open, or before
        // a call that is meant to time out.
        set_net_clock(nullptr);
        fake_now = 1000;
        fake_step = 0;
    }
    void TearDown() override {
        set_net_clock(fake_clock);
        fake_step = 50; // leaving may linger: let it run out at once
        // Several tests have already closed their session by now, so net_close must accept being
        // called again with none open.
        net_close();
        set_net_clock(nullptr);
    }

    // Hosts a session that the scripted guest joins; returns its number.
    uint32_t host_with_guest(Peer &guest, const NetRunInfo &mine = run_info()) {
        host_port = free_port();
        uint32_t session = 0;
        std::thread joiner([&] {
            for (int i = 0; i < 200 && session == 0; ++i) {
                guest.send(host_port, hello(77));
                NetPacket welcome;
                if (guest.answer(NET_WELCOME, 77, &welcome, 20)) session = welcome.session;
            }
            // The answer to the welcome's challenge takes the seat.
            if (session != 0) guest.send(host_port, guest_input(session, 2, {}, 1));
        });
        NetAgreement agreed{};
        EXPECT_TRUE(net_host(host_port, mine, &agreed));
        joiner.join();
        EXPECT_TRUE(agreed.host);
        EXPECT_NE(session, 0u);
        set_net_clock(fake_clock);
        return session;
    }

    uint16_t host_port = 0;
};

// ---------------------------------------------------------------------------
// Addresses

TEST(NetAddress, ParsesEveryFormAndRefusesTheRest) {
    // The limits are tried from both sides: 65535 is taken, 0 and 65536 are refused. An address
    // with several colons and no brackets is read whole as IPv6 with the default port; giving it a
    // port takes brackets.
    const struct {
        const char *text;
        bool ok;
        const char *host;
        uint16_t port;
    } cases[] = {
        {"example.org", true, "example.org", NET_DEFAULT_PORT},
        {"example.org:4000", true, "example.org", 4000},
        {"10.0.0.7:65535", true, "10.0.0.7", 65535},
        {"[::1]:4000", true, "::1", 4000},
        {"[2001:db8::7]", true, "2001:db8::7", NET_DEFAULT_PORT},
        {"2001:db8::7", true, "2001:db8::7", NET_DEFAULT_PORT},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:", false, "", 0},
        {"host:12x", false, "", 0},
        {":4000", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto &c : cases) {
        char host[64] = "";
        uint16_t port = 0;
        EXPECT_EQ(net_parse_address(c.text, host, sizeof host, &port), c.ok) << c.text;
        // After a refusal the outputs are not checked, so the test promises nothing about what
        // they hold.
        if (!c.ok) continue;
        EXPECT_STREQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

// ---------------------------------------------------------------------------
// The handshake

TEST_F(Session, HostRefusesAnotherPackAndAnotherVersionThenTakesAMatchingGuest) {
    Peer guest;
    host_port = free_port();
    NetPacket pack_refusal{}, version_refusal{}, welcome{};
    std::thread joiner([&] {
        // Asked again every 20 ms until the host is there: on a busy machine
        // several of these are answered, so each answer is taken by what it
        // answers (its type and nonce), never as the next datagram to come.
        for (int i = 0; i < 200; ++i) {
            guest.send(host_port, hello(5, PACK_HASH ^ 1));
            if (guest.answer(NET_REFUSE, 5, &pack_refusal, 20)) break;
        }
        // A hello of another version carries no nonce the host could read:
        // its refusal has none (the pack refusals have 5). It is asked again
        // too: the host answers one address at most five times a second.
        std::vector<uint8_t> other = other_version_hello(9);
        for (int i = 0; i < 200; ++i) {
            guest.send_raw(host_port, other.data(), other.size());
            if (guest.answer(NET_REFUSE, 0, &version_refusal, 20)) break;
        }
        for (int i = 0; i < 200; ++i) {
            guest.send(host_port, hello(6));
            if (guest.answer(NET_WELCOME, 6, &welcome, 20)) break;
        }
        guest.send(host_port, guest_input(welcome.session, 2, {}, 1));
    });
    testing::internal::CaptureStderr();
    NetAgreement agreed{};
    bool opened = net_host(host_port, run_info("data/levels/harbour.txt", "Rocco", 4), &agreed);
    std::string said = testing::internal::GetCapturedStderr();
    joiner.join();
    ASSERT_TRUE(opened);

    EXPECT_EQ(pack_refusal.type, NET_REFUSE);
    EXPECT_EQ(pack_refusal.reason, NET_REFUSE_PACK);
    EXPECT_EQ(pack_refusal.nonce, 5u);
    EXPECT_EQ(pack_refusal.pack_hash, PACK_HASH);
    EXPECT_EQ(pack_refusal.pack_size, PACK_SIZE);
    EXPECT_EQ(version_refusal.type, NET_REFUSE);
    EXPECT_EQ(version_refusal.reason, NET_REFUSE_VERSION);
    EXPECT_EQ(version_refusal.host_version, NET_PROTOCOL_VERSION);

    EXPECT_EQ(welcome.type, NET_WELCOME);
    EXPECT_EQ(welcome.nonce, 6u);
    EXPECT_NE(welcome.session, 0u);
    EXPECT_STREQ(welcome.warp, "data/levels/harbour.txt");
    EXPECT_STREQ(welcome.hero, "Rocco");
    EXPECT_EQ(welcome.games_finished, 4);
    EXPECT_GE(welcome.delay, NET_MIN_DELAY);

    // Both packs are named in the host's message, and the version.
    EXPECT_NE(said.find("hash 1122334455667789"), std::string::npos) << said;
    EXPECT_NE(said.find("hash 1122334455667788"), std::string::npos) << said;
    EXPECT_NE(said.find("protocol version 9"), std::string::npos) << said;
    EXPECT_NE(said.find("Player 2 joined from 127.0.0.1:"), std::string::npos) << said;
}

// The scripted host answers the first HELLO with `answer` (its nonce filled
// in), or with raw bytes; the guest's verdict and message come back.
struct JoinResult {
    bool joined;
    std::string error;
    NetAgreement agreed;
    NetPacket hello_seen;
    NetPacket answer_seen; // the first INPUT after the answer went out
};

JoinResult join_scripted_host(const NetPacket *answer, const std::vector<uint8_t> *raw) {
    Peer host;
    JoinResult result{};
    std::thread server([&] {
        NetPacket asked;
        uint16_t from = 0;
        if (!host.receive_type(NET_HELLO, &asked, 5000, &from)) return;
        result.hello_seen = asked;
        if (answer) {
            NetPacket reply = *answer;
            reply.nonce = asked.nonce;
            host.send(from, reply);
            if (reply.type == NET_WELCOME) host.receive_type(NET_INPUT, &result.answer_seen, 5000);
        } else if (raw) {
            host.send_raw(from, raw->data(), raw->size());
        }
    });
    result.joined = net_join("127.0.0.1", host.port, run_info("lvl.txt", "Kestrel"), &result.agreed);
    result.error = net_error();
    server.join();
    return result;
}

TEST_F(Session, GuestTakesTheHostsRunFromTheWelcome) {
    NetPacket welcome = packet_of(NET_WELCOME, 4242);
    welcome.pack_hash = PACK_HASH;
    welcome.pack_size = PACK_SIZE;
    welcome.delay = 3;
    welcome.games_finished = 2;
    std::strcpy(welcome.warp, "data/levels/lift.txt");
    std::strcpy(welcome.hero, "Brutus");
    JoinResult result = join_scripted_host(&welcome, nullptr);
    ASSERT_TRUE(result.joined) << result.error;
    EXPECT_FALSE(result.agreed.host);
    EXPECT_STREQ(result.agreed.warp, "data/levels/lift.txt");
    EXPECT_STREQ(result.agreed.hero, "Brutus");
    EXPECT_EQ(result.agreed.games_finished, 2);
    // What the guest asked with.
    EXPECT_EQ(result.hello_seen.type, NET_HELLO);
    EXPECT_EQ(result.hello_seen.pack_hash, PACK_HASH);
    EXPECT_STREQ(result.hello_seen.warp, "lvl.txt");
    EXPECT_STREQ(result.hello_seen.hero, "Kestrel");
    // It answered the welcome's challenge at once, with its session number.
    EXPECT_EQ(result.answer_seen.type, NET_INPUT);
    EXPECT_EQ(result.answer_seen.session, 4242u);
    EXPECT_EQ(result.answer_seen.input.count, 0);

    // The welcome's delay holds from frame 0: the first three frames are
    // empty on both sides and need nothing from the host.
    set_net_clock(fake_clock);
    uint16_t held[2], ms = 0;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(net_frame(0x40, 0, 0, 0, held, &ms)) << frame;
        EXPECT_EQ(held[0], 0);
        EXPECT_EQ(held[1], 0);
    }
}

TEST_F(Session, GuestRefusalsNameWhatDiffers) {
    NetPacket pack = packet_of(NET_REFUSE);
    pack.reason = NET_REFUSE_PACK;
    pack.host_version = NET_PROTOCOL_VERSION;
    pack.pack_hash = 0xabcdefull;
    pack.pack_size = 99;
    NetPacket busy = pack;
    busy.reason = NET_REFUSE_BUSY;
    NetPacket version = pack;
    version.reason = NET_REFUSE_VERSION;
    version.host_version = 7;
    const std::vector<uint8_t> other = other_version_header(3, NET_WELCOME);
    const std::string this_version =
        "this program version " + std::to_string(NET_PROTOCOL_VERSION);
    const struct {
        const NetPacket *answer;
        const std::vector<uint8_t> *raw;
        std::vector<std::string> words;
    } cases[] = {
        {&pack, nullptr, {"another pack", "99 bytes, hash 0000000000abcdef", "game.pak",
                          "123456 bytes, hash 1122334455667788"}},
        {&busy, nullptr, {"already has its second player"}},
        {&version, nullptr, {"protocol version 7", this_version}},
        {nullptr, &other, {"protocol version 3", this_version}},
    };
    for (const auto &c : cases) {
        JoinResult result = join_scripted_host(c.answer, c.raw);
        EXPECT_FALSE(result.joined);
        for (const std::string &word : c.words)
            EXPECT_NE(result.error.find(word), std::string::npos) << result.error;
    }
}

TEST_F(Session, GuestGivesUpOnASilentHost) {
    Peer silent;
    set_net_clock(fake_clock);
    // Each look at the clock costs 400 ms, so the guest runs through its retries and its time
    // limit in a few readings.
    fake_step = 400;
    NetAgreement agreed{};
    EXPECT_FALSE(net_join("127.0.0.1", silent.port, run_info(), &agreed));
    EXPECT_NE(std::string(net_error()).find("No answer"), std::string::npos) << net_error();
    // It asked more than once before giving up.
    NetPacket packet;
    int hellos = 0;
    // Nobody read the peer's socket during the join, so the HELLOs are still queued there and can
    // be counted afterwards.
    while (silent.receive(&packet, 0))
        hellos += packet.type == NET_HELLO;
    EXPECT_GE(hellos, 2);
}

// ---------------------------------------------------------------------------
// Frames

TEST_F(Session, LocalInputTravelsWithTheDelayAndTheGuestsInputFillsItsColumn) {
    Peer guest;
    uint32_t session = host_with_guest(guest);
    // Covers frames 2 to 4. Frames 0 and 1 lie within the delay and are empty, so these three
    // entries are enough for the five frames played below.
    guest.send(host_port, guest_input(session, 2, {0x100, 0x101, 0x102}, 10));
    uint16_t held[2], ms = 0;
    const uint16_t mine[5] = {0x1, 0x2, 0x3, 0x4, 0x5};
    // Neighbouring times differ, so a time that lands one frame off shows up.
    const uint16_t times[5] = {16, 17, 15, 18, 16};
    std::vector<std::pair<uint16_t, uint16_t>> played;
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(net_frame(mine[frame], times[frame], 0, 0, held, &ms)) << frame;
        played.push_back({held[0], held[1]});
        if (frame >= 2) {
            // The time travels with the input it was given with: frame 4 plays times[2], which is
            // 15. Frames 0 and 1 have no such source and are not checked.
            EXPECT_EQ(ms, times[frame - 2]) << frame;
        }
    }
    // Two frames of delay: frame f plays what was given at frame f - 2.
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {0, 0}, {0, 0}, {0x1, 0x100}, {0x2, 0x101}, {0x3, 0x102}};
    EXPECT_EQ(played, expected);

    // The host's datagram repeats everything the guest has not acknowledged
    // (the guest said it has frames below 2), with the times.
    NetPacket sent;
    ASSERT_TRUE(guest.latest(NET_INPUT, &sent));
    EXPECT_EQ(sent.session, session);
    EXPECT_EQ(sent.input.first, 2u);
    // Input given at frames 0 to 4 belongs to frames 2 to 6, which makes five entries starting at
    // the guest's acknowledged 2.
    ASSERT_EQ(sent.input.count, 5);
    EXPECT_TRUE(sent.input.flags & NET_FLAG_TIME);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sent.input.held[i], mine[i]);
        EXPECT_EQ(sent.input.milliseconds[i], times[i]);
    }
    // An acknowledgement names the first frame still missing: frames 2 to 4 have arrived, so it is
    // 5.
    EXPECT_EQ(sent.input.ack, 5u); // the guest's frames below 5 have arrived
}

TEST_F(Session, DatagramsThatCannotBeTrustedAreDroppedAndCounted) {
    constexpr uint16_t BAD = 0x0BAD;
    // Each is sent before a good datagram (send time 200, frames 2-4 held
    // 0x1); none may change what is played.
    struct Case {
        const char *what;
        NetPacket (*make)(uint32_t session);
        uint64_t NetCounters::*counter;
    };
    const Case cases[] = {
        {"a gap before its first frame",
         [](uint32_t s) { return guest_input(s, 3, repeat(BAD, 3), 100); },
         &NetCounters::dropped_malformed},
        {"an acknowledgement of input never sent",
         [](uint32_t s) { return guest_input(s, 2, repeat(BAD, 3), 100, 900); },
         &NetCounters::dropped_malformed},
        {"frame times from the guest",
         [](uint32_t s) {
             NetPacket p = guest_input(s, 2, repeat(BAD, 3), 100);
             p.input.flags |= NET_FLAG_TIME;
             return p;
         },
         &NetCounters::dropped_malformed},
        {"a delay out of range",
         [](uint32_t s) {
             NetPacket p = guest_input(s, 2, repeat(BAD, 3), 100);
             p.input.flags |= NET_FLAG_DELAY;
             p.input.delay_frame = 5;
             p.input.delay = NET_MAX_DELAY + 1;
             return p;
         },
         &NetCounters::dropped_malformed},
        {"another session",
         [](uint32_t s) { return guest_input(s + 1, 2, repeat(BAD, 3), 100); },
         &NetCounters::dropped_foreign},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Peer guest;
        uint32_t session = host_with_guest(guest);
        guest.send(host_port, c.make(session));
        guest.send(host_port, guest_input(session, 2, repeat(0x1, 3), 200));
        uint16_t held[2], ms = 0;
        for (int frame = 0; frame < 5; ++frame) {
            ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
            if (frame >= 2) {
                EXPECT_EQ(held[1], 0x1) << frame;
            }
        }
        const NetCounters &counters = net_counters();
        EXPECT_EQ(counters.*c.counter, 1u);
        fake_step = 50; // leaving may linger: let it run out at once
        net_close();
        fake_step = 0;
    }
}

TEST_F(Session, UnreadableForeignAndOlderDatagramsChangeNothing) {
    Peer guest, stranger;
    uint32_t session = host_with_guest(guest);
    // From the session's guest: newer first, then an older one (reordered
    // or replayed: no frame the newer lacks) with other bits, then bytes
    // that are no datagram, then one too large to be one.
    guest.send(host_port, guest_input(session, 2, repeat(0x1, 3), 200));
    guest.send(host_port, guest_input(session, 2, repeat(0x0BAD, 3), 150));
    const uint8_t junk[5] = {1, 2, 3, 4, 5};
    guest.send_raw(host_port, junk, sizeof junk);
    std::vector<uint8_t> huge(NET_MAX_PACKET + 100, 0);
    guest.send_raw(host_port, huge.data(), huge.size());
    // From someone else: even a well-formed datagram of the session.
    stranger.send(host_port, guest_input(session, 2, repeat(0x0BAD, 6), 300));
    stranger.send_raw(host_port, junk, sizeof junk);

    uint16_t held[2], ms = 0;
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
        if (frame >= 2) {
            EXPECT_EQ(held[1], 0x1) << frame;
        }
    }
    const NetCounters &counters = net_counters();
    EXPECT_EQ(counters.dropped_late, 1u);
    EXPECT_EQ(counters.dropped_malformed, 2u);
    EXPECT_EQ(counters.dropped_foreign, 2u);
    EXPECT_EQ(counters.packets_received, 2u); // the answer to the welcome, and the newer one
}

TEST_F(Session, FramesBeyondWhatTheRingsHoldAreRefused) {
    Peer guest;
    uint32_t session = host_with_guest(guest);
    // 240 frames a datagram: 2-241 and 242-481 fit beside frame 0; 482-721
    // would overwrite frames not yet played.
    std::vector<uint16_t> held(NET_MAX_ENTRIES);
    for (size_t i = 0; i < held.size(); ++i)
        held[i] = uint16_t(i);
    guest.send(host_port, guest_input(session, 2, held, 10));
    guest.send(host_port, guest_input(session, 242, held, 20));
    guest.send(host_port, guest_input(session, 482, repeat(0x0BAD, NET_MAX_ENTRIES), 30));
    uint16_t out[2], ms = 0;
    for (uint32_t frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(net_frame(0, 16, 0, 0, out, &ms));
    EXPECT_EQ(net_counters().dropped_malformed, 1u);
    EXPECT_EQ(net_counters().packets_received, 3u); // with the answer to the welcome
    EXPECT_EQ(out[1], 0); // frame 2: the first datagram's first entry
}

TEST_F(Session, LongRoundTripRaisesTheDelayAndTheFramesBetweenHoldTheLastInput) {
    Peer guest;
    uint32_t session = host_with_guest(guest);
    // Frames 2 to 61 are supplied at once so that no net_frame call in this test has to wait for
    // the guest.
    guest.send(host_port, guest_input(session, 2, repeat(0, 60), 10));
    uint16_t held[2], ms = 0;
    ASSERT_TRUE(net_frame(0x10, 16, 0, 0, held, &ms)); // frame 0, given to frame 2
    NetPacket sent;
    ASSERT_TRUE(guest.latest(NET_INPUT, &sent));
    // The guest echoes that datagram's time 200 ms later, having held it 0 ms.
    fake_now += 200;
    // The round trip is the host's time now, less the echoed send time, less the time the guest
    // held it: 200 - 0 = 200 ms.
    NetPacket echo = guest_input(session, 2, repeat(0, 60), 20);
    echo.input.echo_time = sent.input.send_time;
    echo.input.echo_age = 0;
    guest.send(host_port, echo);
    ASSERT_TRUE(net_frame(0x11, 16, 0, 0, held, &ms)); // frame 1: hears it, to frame 3
    ASSERT_TRUE(guest.latest(NET_INPUT, &sent));
    // 200 ms round trip: 6 frames each way, plus one.
    ASSERT_TRUE(sent.input.flags & NET_FLAG_DELAY);
    EXPECT_EQ(sent.input.delay, 7);
    // The new delay applies to input given from frame 2 on. Input given at frame 1 still went to
    // frame 3 by the old delay of 2.
    EXPECT_EQ(sent.input.delay_frame, 2u);
    ASSERT_TRUE(net_frame(0x12, 16, 0, 0, held, &ms)); // frame 2: delay 7, to frame 9
    ASSERT_TRUE(guest.latest(NET_INPUT, &sent));
    EXPECT_EQ(net_counters().delay, 7u);
    ASSERT_EQ(sent.input.first, 2u);
    ASSERT_EQ(sent.input.count, 8); // frames 2-9
    // Frames 2 and 3 hold what was given at frames 0 and 1, and frame 9 what was given at frame 2
    // (2 + 7). Nothing was given for frames 4 to 8, so they repeat 0x11, with a time of 0 because
    // no real time belongs to them.
    const uint16_t expected_held[8] = {0x10, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x12};
    const uint16_t expected_ms[8] = {16, 16, 0, 0, 0, 0, 0, 16};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(sent.input.held[i], expected_held[i]) << i;
        EXPECT_EQ(sent.input.milliseconds[i], expected_ms[i]) << i;
    }
    // The announcement is repeated until the guest says it has taken it on.
    NetPacket taken = guest_input(session, 2, repeat(0, 60), 30);
    // The guest confirms by sending back the same frame and delay under the same flag; the host's
    // next datagram must then leave the announcement out.
    taken.input.flags |= NET_FLAG_DELAY;
    taken.input.delay_frame = 2;
    taken.input.delay = 7;
    guest.send(host_port, taken);
    ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
    ASSERT_TRUE(guest.latest(NET_INPUT, &sent));
    EXPECT_FALSE(sent.input.flags & NET_FLAG_DELAY);
}

TEST_F(Session, GuestTakesOnTheHostsDelayChangeAndSaysSo) {
    Peer host;
    uint16_t guest_port = 0;
    std::thread server([&] {
        NetPacket asked;
        if (!host.receive_type(NET_HELLO, &asked, 5000, &guest_port)) return;
        NetPacket welcome = packet_of(NET_WELCOME, 99);
        welcome.nonce = asked.nonce;
        welcome.pack_hash = PACK_HASH;
        welcome.pack_size = PACK_SIZE;
        welcome.delay = 2;
        host.send(guest_port, welcome);
    });
    NetAgreement agreed{};
    ASSERT_TRUE(net_join("127.0.0.1", host.port, run_info(), &agreed));
    server.join();
    ASSERT_NE(guest_port, 0);
    set_net_clock(fake_clock);
    // The host's frames 2-20 with their times, and a delay of 5 from frame 3.
    NetPacket input = packet_of(NET_INPUT, 99);
    input.input.first = 2;
    input.input.ack = 2;
    input.input.count = 19;
    input.input.flags = NET_FLAG_TIME | NET_FLAG_DELAY;
    for (int i = 0; i < 19; ++i) {
        input.input.held[i] = uint16_t(0x1000 + i);
        input.input.milliseconds[i] = uint16_t(10 + i);
    }
    input.input.send_time = 50;
    input.input.delay_frame = 3;
    input.input.delay = 5;
    host.send(guest_port, input);
    uint16_t held[2], ms = 0;
    for (int frame = 0; frame < 4; ++frame) // given to frames 2, 3, 4, then 8 (delay 5)
        ASSERT_TRUE(net_frame(uint16_t(0x20 + frame), 16, 0, 0, held, &ms)) << frame;
    // Frame 3 played the host's second entry, with its time.
    EXPECT_EQ(held[0], 0x1001);
    EXPECT_EQ(held[1], 0x21);
    EXPECT_EQ(ms, 11);
    EXPECT_EQ(net_counters().delay, 5u);
    NetPacket sent;
    ASSERT_TRUE(host.latest(NET_INPUT, &sent));
    EXPECT_FALSE(sent.input.flags & NET_FLAG_TIME); // the guest's frames have no time
    ASSERT_TRUE(sent.input.flags & NET_FLAG_DELAY);
    EXPECT_EQ(sent.input.delay_frame, 3u);
    EXPECT_EQ(sent.input.delay, 5);
    ASSERT_EQ(sent.input.first, 2u);
    ASSERT_EQ(sent.input.count, 7); // frames 2-8
    const uint16_t expected[7] = {0x20, 0x21, 0x22, 0x22, 0x22, 0x22, 0x23};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(sent.input.held[i], expected[i]) << i;
}

TEST_F(Session, WorldChecksEndTheSessionOnlyWhenTheyDiffer) {
    const struct {
        uint64_t theirs;
        uint32_t their_ticks;
        bool differs;
    } cases[] = {{0x5555, 240, false}, {0x5556, 240, true}, {0x5555, 241, true}};
    for (const auto &c : cases) {
        Peer guest;
        uint32_t session = host_with_guest(guest);
        NetPacket input = guest_input(session, 2, repeat(0, 62), 10);
        input.input.flags |= NET_FLAG_CHECK;
        input.input.check_frame = 60;
        input.input.check_hash = c.theirs;
        input.input.check_ticks = c.their_ticks;
        guest.send(host_port, input);
        uint16_t held[2], ms = 0;
        for (uint32_t frame = 0; frame < 60; ++frame)
            ASSERT_TRUE(net_frame(0, 16, 0x5555, frame * 4, held, &ms)) << frame;
        guest.drain();
        bool played = net_frame(0, 16, 0x5555, 240, held, &ms); // frame 60
        EXPECT_EQ(played, !c.differs);
        if (c.differs) {
            EXPECT_EQ(net_ended(), NET_ENDED_DESYNC);
            EXPECT_EQ(net_desync().frame, 60u);
            EXPECT_EQ(net_desync().hash_here, 0x5555u);
            EXPECT_EQ(net_desync().hash_there, c.theirs);
            EXPECT_EQ(net_desync().ticks_there, c.their_ticks);
            EXPECT_NE(std::string(net_end_message()).find("out of step at frame 60"),
                      std::string::npos);
            NetPacket bye;
            ASSERT_TRUE(guest.latest(NET_BYE, &bye));
            EXPECT_EQ(bye.reason, NET_BYE_DESYNC);
        } else {
            EXPECT_EQ(net_ended(), NET_RUNNING);
        }
        fake_step = 50; // leaving may linger: let it run out at once
        net_close();
        fake_step = 0;
    }
}

TEST_F(Session, AGuestThatLeftStillGivesTheFramesItSent) {
    Peer guest;
    uint32_t session = host_with_guest(guest);
    guest.send(host_port, guest_input(session, 2, {0x7, 0x8}, 10));
    // Sent after the input, so the host may know of the departure before it has played frames 2
    // and 3. Those must still be handed out.
    NetPacket bye = packet_of(NET_BYE, session);
    bye.reason = NET_BYE_QUIT;
    guest.send(host_port, bye);
    uint16_t held[2], ms = 0;
    for (int frame = 0; frame < 4; ++frame)
        ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms)) << frame;
    EXPECT_EQ(held[1], 0x8);
    // The end is already recorded while frames are still being played, so net_ended alone does not
    // tell whether net_frame has more to give.
    EXPECT_EQ(net_ended(), NET_ENDED_LEFT);
    // Frame 4 was never sent: the session is over, without a wait.
    fake_step = 0;
    // With the clock standing still, a wait measured by it would never run out, so returning at
    // all shows that the host does not wait for a guest that said goodbye.
    EXPECT_FALSE(net_frame(0, 16, 0, 0, held, &ms));
    EXPECT_NE(std::string(net_end_message()).find("left"), std::string::npos);
}

// Each goodbye ends the session with its reason: the end and its message
// tell a player who quit from a game out of step, and from this machine
// itself having gone unheard for the silence limit on the other side.
TEST_F(Session, EachGoodbyeEndsTheSessionWithItsReason) {
    const struct {
        uint8_t reason;
        NetEnd end;
        const char *says;
    } cases[] = {
        {NET_BYE_QUIT, NET_ENDED_LEFT, "The other player left: the network game is over"},
        {NET_BYE_DESYNC, NET_ENDED_DESYNC,
         "The other player's game went out of step with this one: the network game is over"},
        {NET_BYE_SILENT, NET_ENDED_UNHEARD,
         "The other player heard nothing from this machine for 3 seconds and went on alone: "
         "the network game is over, playing on alone"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.reason));
        Peer guest;
        uint32_t session = host_with_guest(guest);
        uint16_t held[2], ms = 0;
        for (int frame = 0; frame < 2; ++frame)
            ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms)) << frame;
        NetPacket bye = packet_of(NET_BYE, session);
        bye.reason = c.reason;
        guest.send(host_port, bye);
        // Frame 2 never came: over at once, whatever the reason.
        EXPECT_FALSE(net_frame(0, 16, 0, 0, held, &ms));
        EXPECT_EQ(net_ended(), c.end);
        std::string said = net_end_message();
        EXPECT_EQ(said.find(c.says), 0u) << said;
        fake_step = 50; // leaving may linger: let it run out at once
        net_close();
        fake_step = 0;
    }
}

// A program stopped in the middle of its wait (a frozen window, a stopped
// process) wakes past the silence limit with the other side's goodbye
// waiting: it reads that before it takes the silence for the other side's.
TEST_F(Session, AStalledSideThatWakesToTheSilentGoodbyeSaysItWentUnheard) {
    Peer guest;
    uint32_t session = host_with_guest(guest);
    uint16_t held[2], ms = 0;
    ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
    ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
    guest.drain();
    NetPacket bye = packet_of(NET_BYE, session);
    bye.reason = NET_BYE_SILENT;
    uint8_t bytes[NET_MAX_PACKET];
    size_t size = net_encode(bye, bytes, sizeof bytes);
    ASSERT_GT(size, 0u);
    stall.arrived.assign(bytes, bytes + size);
    stall.fd = guest.fd;
    stall.to = host_port;
    // With a step of 25 the frame reads the clock at its start (and reads
    // the socket), as it sends, and as its wait begins: the stall falls on
    // that last reading, after the socket was last read.
    stall.at = fake_now + 50;
    stall.jump = NET_SILENCE_LIMIT_MS + 500;
    stall.armed = true;
    set_net_clock(stalling_clock);
    fake_step = 25;
    EXPECT_FALSE(net_frame(0, 16, 0, 0, held, &ms));
    EXPECT_FALSE(stall.armed) << "the wait ended before the stall";
    EXPECT_EQ(net_ended(), NET_ENDED_UNHEARD);
    std::string said = net_end_message();
    EXPECT_NE(said.find("heard nothing from this machine for 3 seconds"), std::string::npos)
        << said;
    // It was not the one that gave up: no goodbye of its own for silence.
    NetPacket packet;
    int byes = 0;
    while (guest.receive(&packet, 0))
        byes += packet.type == NET_BYE;
    EXPECT_EQ(byes, 0);
}

// The side that gives up on a silent peer tells it so, when it gives up
// and again when it leaves: a peer that only stalled, or whose datagrams
// were lost on the way, then reads why the game went on without it.
TEST_F(Session, ASideThatGivesUpOnSilenceSaysSoInItsGoodbyes) {
    Peer guest;
    host_with_guest(guest);
    uint16_t held[2], ms = 0;
    ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
    ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
    fake_step = 25;
    EXPECT_FALSE(net_frame(0, 16, 0, 0, held, &ms));
    ASSERT_EQ(net_ended(), NET_ENDED_SILENT);
    // Everything it sent after its last input is a goodbye for silence.
    auto goodbyes = [&](const char *when) {
        SCOPED_TRACE(when);
        std::vector<uint8_t> reasons;
        NetPacket packet;
        while (guest.receive(&packet, 0)) {
            if (packet.type == NET_INPUT) {
                reasons.clear();
            } else if (packet.type == NET_BYE) {
                reasons.push_back(packet.reason);
            }
        }
        EXPECT_GE(reasons.size(), 2u) << "one lost goodbye loses the reason";
        for (uint8_t reason : reasons)
            EXPECT_EQ(int(reason), int(NET_BYE_SILENT));
    };
    goodbyes("giving up");
    fake_step = 50;
    net_close();
    goodbyes("leaving");
}

TEST_F(Session, ASilentGuestEndsTheSessionAfterThreeSeconds) {
    Peer guest;
    host_with_guest(guest);
    uint16_t held[2], ms = 0;
    // Frames 0 and 1 fall within the delay and need nothing from the guest, which sends no input
    // at all in this test.
    ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
    ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
    const uint32_t before = fake_now;
    // Each reading now adds 25 ms, so the whole silence passes in a moment of real time. The 200
    // ms allowed beyond the limit below are eight such readings.
    fake_step = 25;
    EXPECT_FALSE(net_frame(0, 16, 0, 0, held, &ms)); // frame 2 never comes
    EXPECT_EQ(net_ended(), NET_ENDED_SILENT);
    uint32_t waited = fake_now - before;
    EXPECT_GE(waited, NET_SILENCE_LIMIT_MS);
    EXPECT_LT(waited, NET_SILENCE_LIMIT_MS + 200);
    // While it waited it kept sending its input, so a live guest could
    // have caught up after a lost datagram.
    int inputs = 0;
    NetPacket packet;
    // Nothing drained the queue, so the count includes what was sent for frames 0 and 1; a total
    // above 10 still needs repeats during the wait.
    while (guest.receive(&packet, 0))
        inputs += packet.type == NET_INPUT;
    EXPECT_GT(inputs, 10);
}

TEST_F(Session, LeavingSendsWhatThePeerLacksThenGoodbye) {
    Peer guest;
    uint32_t session = host_with_guest(guest);
    guest.send(host_port, guest_input(session, 2, repeat(0, 4), 10));
    uint16_t held[2], ms = 0;
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(net_frame(uint16_t(0x20 + frame), 16, 0, 0, held, &ms));
    guest.drain();
    // The guest acknowledges everything as soon as it hears the host again.
    std::thread acker([&] {
        NetPacket packet;
        if (guest.receive_type(NET_INPUT, &packet, 5000)) {
            NetPacket ack = guest_input(session, 6, {}, 40, packet.input.first + packet.input.count);
            guest.send(host_port, ack);
        }
    });
    set_net_clock(nullptr);
    net_close();
    acker.join();
    NetPacket last{};
    NetPacket packet;
    int inputs_after_ack = 0;
    while (guest.receive(&packet, 200)) {
        if (packet.type == NET_INPUT) inputs_after_ack += 1;
        last = packet;
    }
    EXPECT_EQ(last.type, NET_BYE);
    EXPECT_EQ(last.reason, NET_BYE_QUIT);
    // Once acknowledged it stopped repeating (at most the datagram already
    // on its way, not a second's worth).
    EXPECT_LT(inputs_after_ack, 5);
}

// ---------------------------------------------------------------------------
// What strangers and forged datagrams cannot do

// The port a datagram came from, read from "127.0.0.1:PORT".
uint16_t port_in(const char *address) {
    const char *colon = std::strrchr(address, ':');
    return colon ? uint16_t(std::atoi(colon + 1)) : 0;
}

TEST_F(Session, TheSeatGoesOnlyToAnAnswerOfTheWelcomeFromTheAddressItWentTo) {
    Peer stranger, guest;
    host_port = free_port();
    uint32_t stranger_session = 0, guest_session = 0;
    std::thread peers([&] {
        // Someone asks first with the right pack (public for a shipped one)
        // and never answers: a hello from a forged address looks like this.
        for (int i = 0; i < 200 && stranger_session == 0; ++i) {
            stranger.send(host_port, hello(11));
            NetPacket welcome;
            if (stranger.answer(NET_WELCOME, 11, &welcome, 20)) stranger_session = welcome.session;
        }
        for (int i = 0; i < 200 && guest_session == 0; ++i) {
            guest.send(host_port, hello(22));
            NetPacket welcome;
            if (guest.answer(NET_WELCOME, 22, &welcome, 20)) guest_session = welcome.session;
        }
        // Answers the host must not take: the stranger's number from the
        // guest's address, and a guess from the stranger's.
        guest.send(host_port, guest_input(stranger_session, 2, {}, 1));
        stranger.send(host_port, guest_input(stranger_session ^ 1, 2, {}, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        guest.send(host_port, guest_input(guest_session, 2, {0x44}, 2));
    });
    NetAgreement agreed{};
    ASSERT_TRUE(net_host(host_port, run_info(), &agreed));
    peers.join();
    ASSERT_NE(stranger_session, 0u);
    ASSERT_NE(guest_session, 0u);
    EXPECT_NE(stranger_session, guest_session) << "each address is offered its own number";
    EXPECT_EQ(port_in(agreed.peer), guest.port) << agreed.peer;

    // In the session the guest's answer counts as its input, and the
    // stranger is answered nothing at all, not even a refusal.
    set_net_clock(fake_clock);
    stranger.send(host_port, hello(11));
    stranger.send(host_port, guest_input(stranger_session, 2, {0x0BAD}, 5));
    uint16_t held[2], ms = 0;
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms)) << frame;
    EXPECT_EQ(held[1], 0x44);
    EXPECT_EQ(net_counters().dropped_foreign, 2u);
    NetPacket packet;
    EXPECT_FALSE(stranger.receive(&packet, 300));
}

TEST_F(Session, AForgedClockFarAheadMakesNoRealDatagramLate) {
    Peer guest;
    uint32_t session = host_with_guest(guest);
    const uint32_t far_ahead = 0x7FFF0000u;
    struct Step {
        const char *what;
        NetPacket datagram;
        bool taken;
    };
    const Step steps[] = {
        // Copied from the guest's traffic with its send time raised.
        {"a raised send time with frames", guest_input(session, 2, {0x1, 0x1}, far_ahead), true},
        // The guest's own, at its own clock: their frames make them new.
        {"the guest's next frames", guest_input(session, 2, repeat(0x1, 4), 20), true},
        // Waiting, it sends the same again, a little later by its clock.
        {"the same again", guest_input(session, 2, repeat(0x1, 4), 30), true},
        // Nothing new, and a time no clock got to since: not the newest.
        {"nothing new, far ahead", guest_input(session, 2, repeat(0x1, 4), far_ahead), false},
        {"nothing new, older", guest_input(session, 2, repeat(0x1, 4), 25), false},
        {"more frames", guest_input(session, 2, repeat(0x1, 6), 40), true},
    };
    uint64_t taken = net_counters().packets_received, late = 0;
    fake_step = 1; // a frame that cannot be played ends at the silence limit
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        guest.send(host_port, step.datagram);
        // Read before the next is sent: each one's fate is its own.
        uint16_t held[2], ms = 0;
        ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
        taken += step.taken;
        late += !step.taken;
        EXPECT_EQ(net_counters().packets_received, taken);
        EXPECT_EQ(net_counters().dropped_late, late);
    }
    // Frames 2-7 all arrived.
    uint16_t held[2], ms = 0;
    for (int frame = 6; frame < 8; ++frame) {
        ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms)) << frame;
        EXPECT_EQ(held[1], 0x1);
    }
}

TEST_F(Session, AReplayedHelloKeepsNoSessionAlive) {
    Peer guest;
    host_with_guest(guest);
    uint16_t held[2], ms = 0;
    ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
    ASSERT_TRUE(net_frame(0, 16, 0, 0, held, &ms));
    guest.drain();
    // The guest is gone; its hello comes again and again from its address.
    std::atomic<bool> done{false};
    std::thread replayer([&] {
        for (int i = 0; i < 2000 && !done; ++i) {
            guest.send(host_port, hello(77));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const uint32_t before = fake_now;
    fake_step = 25;
    bool played = net_frame(0, 16, 0, 0, held, &ms);
    done = true;
    replayer.join();
    EXPECT_FALSE(played);
    EXPECT_EQ(net_ended(), NET_ENDED_SILENT);
    uint32_t waited = fake_now - before;
    EXPECT_LT(waited, NET_SILENCE_LIMIT_MS + 200);
    EXPECT_GT(net_counters().dropped_late, 0u);
    // And none was answered with a welcome.
    NetPacket packet;
    int welcomes = 0;
    while (guest.receive(&packet, 0))
        welcomes += packet.type == NET_WELCOME;
    EXPECT_EQ(welcomes, 0);
}

TEST_F(Session, AWaitingHostAnswersAFloodSparinglyAndSumsUpItsLines) {
    Peer flooder, guest;
    host_port = free_port();
    int refusals = 0, sent = 0;
    std::vector<uint8_t> short_other = other_version_header(9, NET_HELLO);
    std::thread peers([&] {
        // Half a second of hellos with another pack, as fast as they go,
        // and headers of another version too short to be worth an answer.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < until) {
            flooder.send(host_port, hello(sent, PACK_HASH ^ 1));
            flooder.send_raw(host_port, short_other.data(), short_other.size());
            sent += 1;
            if (sent % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        NetPacket packet;
        const char *problem = nullptr;
        while (flooder.receive(&packet, 300, nullptr, &problem))
            refusals += problem == nullptr && packet.type == NET_REFUSE &&
                        packet.reason == NET_REFUSE_PACK;
        uint32_t session = 0;
        for (int i = 0; i < 200 && session == 0; ++i) {
            guest.send(host_port, hello(5));
            NetPacket welcome;
            if (guest.answer(NET_WELCOME, 5, &welcome, 20)) session = welcome.session;
        }
        guest.send(host_port, guest_input(session, 2, {}, 1));
    });
    testing::internal::CaptureStderr();
    NetAgreement agreed{};
    bool opened = net_host(host_port, run_info(), &agreed);
    std::string said = testing::internal::GetCapturedStderr();
    peers.join();
    ASSERT_TRUE(opened);
    ASSERT_GT(sent, 200) << "the flood was too thin to show anything";
    // One address: at most five answers a second, over about a second.
    EXPECT_GE(refusals, 1);
    EXPECT_LE(refusals, 10) << sent << " sent";
    size_t lines = 0;
    for (size_t at = said.find("Refused a player"); at != std::string::npos;
         at = said.find("Refused a player", at + 1))
        lines += 1;
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 10u) << said;
    EXPECT_NE(said.find(" more requests to join in the last second."), std::string::npos) << said;
    EXPECT_EQ(said.find("protocol version 9"), std::string::npos)
        << "a header too short to answer is not one to name\n"
        << said;
}

} // namespace
