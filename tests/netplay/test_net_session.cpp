// Two real game programs in one network game on the loopback interface, each
// playing its own player from a script: the whole session the same on both
// sides and in its recording; and the ways a join is refused: another pack,
// another protocol version (on either side of the handshake).
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "net/packet.h"
#include "net/session.h"
#include "platform/controls.h"
#include "support/game_run.h"
#include "support/net_checks.h"
#include "support/net_session.h"
#include "support/test_support.h"

namespace {

struct NetSessionTest : ::testing::Test {
    NetGame game;
    void SetUp() override {
        game = harness_game();
        if (game.pack.empty() || game.program.empty())
            GTEST_SKIP() << "no game program or demo pack in the build directory";
    }
};

// The scripts every network test plays, replayed here as one local
// two-player demo at frame times from faster to slower than the paced 60
// a second, and with uneven times like a network game's: each time both
// players join and fight in the first level. A network test that fails
// with these passing points at the network game, not at its script.
TEST_F(NetSessionTest, TheScriptsReachTheLevelWhereBothPlayersFightAtAnyFrameTime) {
    NetScripts scripts = two_player_scripts(60);
    uint32_t seed = 12345;
    for (int ms : {15, 17, 20, 25, 0}) {
        DemoBuilder merged = merged_script(scripts);
        for (DemoFrame &frame : merged.frames) {
            seed = seed * 1103515245u + 12345u;
            // 0: 10 to 40 ms, now and then a stall of up to 200 ms.
            uint32_t r = (seed >> 8) % 1000;
            frame.milliseconds = uint16_t(ms ? ms : r < 5 ? 40 + r * 32 : 10 + r % 31);
        }
        ScratchDir dir;
        merged.write(dir.file("both.dem"));
        GameRun run = run_game_in(dir.path, "-timedemo both.dem");
        SCOPED_TRACE(ms ? std::to_string(ms) + " ms a frame" : "uneven frame times");
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<std::string> levels = stat_level_lines(run.stats);
        ASSERT_EQ(levels.size(), 1u) << run.stats;
        const std::string &level = levels[0];
        EXPECT_EQ(level.rfind("level data/levels/street_easy.txt ", 0), 0u) << level;
        EXPECT_GE(stat_number(level, "ticks"), 55 * 200) << level;
        EXPECT_GT(stat_number(level, "p1_health"), 0) << level;
        EXPECT_GT(stat_number(level, "p2_health"), 0) << level;
        EXPECT_GT(stat_number(level, "p1_score") + stat_number(level, "p2_score"), 0) << level;
    }
}

// Unpaced on the scripts' frame times, as fast as the two programs go.
TEST_F(NetSessionTest, ALoopbackSessionIsTheSameGameOnBothSidesAndInItsRecording) {
    NetScripts scripts = two_player_scripts(20);
    ScratchDir host_dir, guest_dir;
    NetSessionRun run = run_net_session(game, scripts, NetSide{host_dir.path},
                                        NetSide{guest_dir.path}, nullptr, 400);
    expect_whole_session(run, game, scripts, 20);
    // Next to each other the input delay stays small: half the highest
    // round trip of a few milliseconds in frames, plus one, is 2 or 3 with
    // the odd slow frame of a sanitizer build.
    for (const std::string *output : {&run.host_output, &run.guest_output}) {
        NetworkLine line = network_line(*output);
        EXPECT_GE(line.delay, 1u) << line.text;
        EXPECT_LE(line.delay, 3u) << line.text;
    }
    // Each frame's time is the host's script's (17 ms a record), never the
    // real time of a program running many times faster than the display:
    // a frame after a longer input delay has none, the one after a shorter
    // one carries the frames' times it took over.
    std::vector<DemoFrame> recorded;
    ASSERT_TRUE(read_demo(run.host_record, &recorded));
    uint64_t total_ms = 0;
    int odd_times = 0;
    for (const DemoFrame &frame : recorded) {
        total_ms += frame.milliseconds;
        odd_times += frame.milliseconds % scripts.host.ms_per_frame != 0;
    }
    EXPECT_EQ(odd_times, 0);
    EXPECT_LE(total_ms, uint64_t{scripts.host.ms_per_frame} * scripts.host.size());
    EXPECT_GE(total_ms,
              uint64_t{scripts.host.ms_per_frame} * (scripts.host.size() - NET_MAX_DELAY));
    std::printf("%s\n%s\n", network_line(run.host_output).text.c_str(),
                network_line(run.guest_output).text.c_str());
}

// A copy of the demo pack with one byte of a scene script changed: the same
// size, another hash, and still a pack the program starts with.
std::string other_pack(const std::string &dir) {
    std::string bytes = read_file(demo_pack_path());
    size_t at = bytes.find("# The attract story");
    if (at == std::string::npos) return "";
    bytes[at + 2] = 't'; // "The" becomes "the"
    write_file(dir + "/other.pak", bytes);
    return dir + "/other.pak";
}

TEST_F(NetSessionTest, AGuestWithAnotherPackIsRefusedOnBothSidesAndTheHostWaitsOn) {
    NetScripts scripts = two_player_scripts(60);
    ScratchDir host_dir, guest_dir, third_dir;
    NetSide host{host_dir.path}, guest{guest_dir.path}, third{third_dir.path};
    scripts.host.write(host.script());
    scripts.guest.write(guest.script());
    scripts.guest.write(third.script());
    std::string pack = other_pack(guest_dir.path);
    ASSERT_FALSE(pack.empty());
    uint16_t port = free_udp_port();
    GamePeer host_peer, guest_peer;
    ASSERT_TRUE(start_host(&host_peer, game, host, port));
    ASSERT_GE(peer_wait_text(&host_peer,
                             "Waiting for a player to join on port " + std::to_string(port), 120),
              0)
        << peer_text(host_peer);
    NetGame other = game;
    other.pack = pack;
    ASSERT_TRUE(start_guest(&guest_peer, other, guest, "127.0.0.1:" + std::to_string(port)));
    // Promptly: well before the guest would give up on a silent host.
    double answered = peer_wait_text(&guest_peer, "has another pack", 60);
    ASSERT_GE(answered, 0) << peer_text(guest_peer);
    EXPECT_TRUE(peer_wait_exit(&guest_peer, 5)) << "the refused guest did not end";
    EXPECT_TRUE(guest_peer.exited);
    EXPECT_EQ(guest_peer.status, 1);
    std::string guest_says = peer_text(guest_peer);
    EXPECT_NE(guest_says.find("The host at "), std::string::npos) << guest_says;
    EXPECT_NE(guest_says.find(pack), std::string::npos) << "names its own pack: " << guest_says;
    EXPECT_EQ(guest_says.find("Joined the game"), std::string::npos) << guest_says;

    ASSERT_GE(peer_wait_text(&host_peer, "Refused a player from", 10), 0) << peer_text(host_peer);
    std::string host_says = peer_text(host_peer);
    EXPECT_NE(host_says.find("pack"), std::string::npos) << host_says;
    EXPECT_EQ(host_says.find("Player 2 joined"), std::string::npos) << host_says;
    // The host goes on waiting, and takes the next guest that matches.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(peer_running(&host_peer)) << host_says;
    GamePeer third_peer;
    ASSERT_TRUE(start_guest(&third_peer, game, third, "127.0.0.1:" + std::to_string(port)));
    EXPECT_GE(peer_wait_text(&host_peer, "Player 2 joined from", 60), 0) << peer_text(host_peer);
    EXPECT_GE(peer_wait_text(&third_peer, "Joined the game at", 30), 0) << peer_text(third_peer);
}

struct UdpSocket {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    UdpSocket() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~UdpSocket() {
        if (fd >= 0) close(fd);
    }
    uint16_t port() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        return ntohs(address.sin_port);
    }
    void send_to(uint16_t port, const uint8_t *bytes, size_t size) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sendto(fd, bytes, size, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    // One datagram within `ms`: its size and where from (-1: none).
    ssize_t receive(int ms, uint8_t *bytes, size_t capacity, uint16_t *from_port = nullptr) const {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return -1;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(fd, bytes, capacity, 0, reinterpret_cast<sockaddr *>(&from), &length);
        if (from_port) *from_port = ntohs(from.sin_port);
        return n;
    }
};

NetPacket hello_of_the_demo_pack() {
    NetPacket hello{};
    hello.version = NET_PROTOCOL_VERSION;
    hello.type = NET_HELLO;
    hello.nonce = 0x1234567u;
    std::string pack = read_file(demo_pack_path());
    hello.pack_hash = fnv1a_64(pack);
    hello.pack_size = pack.size();
    return hello;
}

TEST_F(NetSessionTest, AHelloOfAnotherProtocolVersionGetsARefusalNamingTheHostsVersion) {
    ScratchDir host_dir;
    NetSide host{host_dir.path};
    two_player_scripts(60).host.write(host.script());
    uint16_t port = free_udp_port();
    GamePeer host_peer;
    ASSERT_TRUE(start_host(&host_peer, game, host, port));
    ASSERT_GE(peer_wait_text(&host_peer, "Waiting for a player", 120), 0) << peer_text(host_peer);

    // A hello as this version writes it, but for its version byte: a later
    // program's, and with a longer body than this version's hello has.
    uint8_t datagram[NET_MAX_PACKET];
    size_t size = net_encode(hello_of_the_demo_pack(), datagram, sizeof datagram);
    ASSERT_GT(size, NET_HEADER_SIZE);
    const uint8_t later = uint8_t(NET_PROTOCOL_VERSION + 1);
    datagram[4] = later;
    datagram[size] = 0x5A;
    UdpSocket socket;
    ASSERT_GE(socket.fd, 0);
    uint8_t answer[2048];
    ssize_t got = -1;
    for (int attempt = 0; attempt < 20 && got < 0; ++attempt) {
        socket.send_to(port, datagram, size + 1);
        got = socket.receive(250, answer, sizeof answer);
    }
    ASSERT_GT(got, 0) << "no answer\n" << peer_text(host_peer);
    NetPacket refusal{};
    const char *problem = net_decode(answer, size_t(got), &refusal);
    ASSERT_EQ(problem, nullptr) << problem;
    EXPECT_EQ(refusal.version, NET_PROTOCOL_VERSION);
    EXPECT_EQ(refusal.type, NET_REFUSE);
    EXPECT_EQ(refusal.reason, NET_REFUSE_VERSION);
    EXPECT_EQ(refusal.host_version, NET_PROTOCOL_VERSION);
    EXPECT_EQ(refusal.pack_hash, hello_of_the_demo_pack().pack_hash);

    ASSERT_GE(peer_wait_text(&host_peer, "Refused a player from", 10), 0) << peer_text(host_peer);
    std::string host_says = peer_text(host_peer);
    EXPECT_NE(host_says.find("protocol version " + std::to_string(later)), std::string::npos)
        << host_says;
    EXPECT_EQ(host_says.find("Player 2 joined"), std::string::npos) << host_says;
    EXPECT_TRUE(peer_running(&host_peer)) << "the host waits on for another player";
}

TEST_F(NetSessionTest, AGuestAnsweredByAHostOfAnotherVersionSaysSoAndEnds) {
    // The test is the host: it reads the guest's hello and answers as a
    // program of a later protocol version would.
    UdpSocket fake_host;
    ASSERT_GE(fake_host.fd, 0);
    ScratchDir guest_dir;
    NetSide guest{guest_dir.path};
    two_player_scripts(60).guest.write(guest.script());
    GamePeer guest_peer;
    ASSERT_TRUE(
        start_guest(&guest_peer, game, guest, "127.0.0.1:" + std::to_string(fake_host.port())));
    uint8_t bytes[2048];
    uint16_t guest_port = 0;
    ssize_t got = fake_host.receive(120000, bytes, sizeof bytes, &guest_port);
    ASSERT_GT(got, 0) << peer_text(guest_peer);
    NetPacket hello{};
    const char *problem = net_decode(bytes, size_t(got), &hello);
    ASSERT_EQ(problem, nullptr) << problem;
    EXPECT_EQ(hello.type, NET_HELLO);
    EXPECT_EQ(hello.version, NET_PROTOCOL_VERSION);
    EXPECT_EQ(hello.pack_hash, hello_of_the_demo_pack().pack_hash) << "the pack's FNV-1a hash";
    EXPECT_EQ(hello.pack_size, hello_of_the_demo_pack().pack_size);
    EXPECT_STREQ(hello.warp, "");
    EXPECT_STREQ(hello.hero, "");

    NetPacket refusal{};
    refusal.version = NET_PROTOCOL_VERSION;
    refusal.type = NET_REFUSE;
    refusal.nonce = hello.nonce;
    refusal.reason = NET_REFUSE_VERSION;
    refusal.host_version = 7;
    uint8_t answer[NET_MAX_PACKET];
    size_t size = net_encode(refusal, answer, sizeof answer);
    ASSERT_GT(size, 0u);
    answer[4] = 7; // written by a host of version 7
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(guest_port);
    sendto(fake_host.fd, answer, size, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);

    ASSERT_GE(peer_wait_text(&guest_peer, "protocol version 7", 10), 0) << peer_text(guest_peer);
    EXPECT_TRUE(peer_wait_exit(&guest_peer, 5));
    EXPECT_TRUE(guest_peer.exited);
    EXPECT_EQ(guest_peer.status, 1);
    std::string says = peer_text(guest_peer);
    EXPECT_NE(says.find("this program version " + std::to_string(NET_PROTOCOL_VERSION)),
              std::string::npos)
        << says;
}

} // namespace
