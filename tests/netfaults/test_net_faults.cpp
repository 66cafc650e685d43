// A network game's faults between two real programs on the loopback
// interface, both unpaced on their scripts' frame times: a peer killed in
// the middle of a level leaves the other playing on alone after the silence
// limit, a peer stopped past that limit learns on waking why it was left,
// and datagrams of random bytes sent to the host's port, before and
// during a session, change nothing of the game and are counted as dropped.
#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "net/packet.h"
#include "net/session.h"
#include "support/game_run.h"
#include "support/net_checks.h"
#include "support/net_session.h"
#include "support/test_support.h"

namespace {

struct NetFaultTest : ::testing::Test {
    NetGame game;
    void SetUp() override {
        game = harness_game();
        if (game.pack.empty() || game.program.empty())
            GTEST_SKIP() << "no game program or demo pack in the build directory";
    }
};

// The records a recording holds after its header (28 bytes without -warp
// and -hero), or -1 while it has none.
long long recorded_frames(const std::string &path) {
    long long size = file_bytes(path);
    return size < 28 ? -1 : (size - 28) / 6;
}

// SCRAPWICK_NET_TIME_SCALE for the programs started while it lives.
struct ScaledNetLimits {
    explicit ScaledNetLimits(const char *scale) { setenv("SCRAPWICK_NET_TIME_SCALE", scale, 1); }
    ~ScaledNetLimits() { unsetenv("SCRAPWICK_NET_TIME_SCALE"); }
    ScaledNetLimits(const ScaledNetLimits &) = delete;
    ScaledNetLimits &operator=(const ScaledNetLimits &) = delete;
};

struct KillCase {
    const char *name;
    bool kill_host; // else the guest
};

struct KilledPeer : NetFaultTest, ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledPeer, TheOtherSaysNoWordAfterTheSilenceLimitAndPlaysItsScriptToTheEnd) {
    const KillCase &c = GetParam();
    // Half the silence limit for the peers started here (1.5 seconds): the
    // survivor waits it out once, and it is still far beyond any pause of
    // a loaded machine.
    const ScaledNetLimits scaled("0.5");
    // A minute's fight, killed five seconds into it: far more frames left
    // than the victim can play before the kill lands, however busy the
    // machine.
    NetScripts scripts = two_player_scripts(60);
    // The one left alone plays on past where the other's script would end.
    DemoBuilder &alone = c.kill_host ? scripts.guest : scripts.host;
    alone.idle(300);
    ScratchDir host_dir, guest_dir;
    NetSide host{host_dir.path}, guest{guest_dir.path};
    scripts.host.write(host.script());
    scripts.guest.write(guest.script());
    uint16_t port = free_udp_port();
    GamePeer host_peer, guest_peer;
    ASSERT_TRUE(start_host(&host_peer, game, host, port));
    ASSERT_TRUE(start_guest(&guest_peer, game, guest, "127.0.0.1:" + std::to_string(port)));
    GamePeer &victim = c.kill_host ? host_peer : guest_peer;
    GamePeer &survivor = c.kill_host ? guest_peer : host_peer;
    const NetSide &victim_side = c.kill_host ? host : guest;
    const NetSide &survivor_side = c.kill_host ? guest : host;

    // Five seconds into the fight, by the victim's own recording.
    const long long kill_frame = scripts.fight_start + 300;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (recorded_frames(victim_side.recording()) < kill_frame &&
           std::chrono::steady_clock::now() < until && peer_running(&victim) &&
           peer_running(&survivor))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(recorded_frames(victim_side.recording()), kill_frame)
        << peer_text(host_peer) << peer_text(guest_peer);
    peer_signal(&victim, SIGKILL);
    ASSERT_TRUE(peer_wait_exit(&victim, 60));
    EXPECT_FALSE(victim.exited);
    EXPECT_EQ(victim.status, SIGKILL);

    // After the silence limit (1.5 seconds here), the message naming it.
    ASSERT_GE(peer_wait_text(&survivor, "No word from the other player for 1.50 seconds", 120), 0)
        << peer_text(survivor);
    // Alone, to the end of its script (about 45 seconds more), then out
    // through Quit.
    ASSERT_TRUE(peer_wait_exit(&survivor, 180)) << peer_text(survivor);
    EXPECT_TRUE(survivor.exited);
    EXPECT_EQ(survivor.status, 0) << peer_text(survivor);
    std::string says = peer_text(survivor);
    EXPECT_EQ(says.find("out of step"), std::string::npos) << says;
    NetworkLine line = network_line(says);
    ASSERT_TRUE(line.found) << says;
    // Its own account of the wait: the last frame waited the silence limit
    // out (less the few frames it could still play after the last word
    // came, well under half of it), and ended there rather than waiting on.
    EXPECT_GE(line.longest_wait_ms, 750u) << line.text;
    EXPECT_LE(line.longest_wait_ms, 3000u) << line.text;
    // The session ended at the kill: the frames it shared are those up to
    // where the victim had got (its input delay ahead at most), the rest
    // were played alone.
    long long victim_frames = recorded_frames(victim_side.recording());
    EXPECT_GE((long long)line.frames, victim_frames) << line.text;
    EXPECT_LE((long long)line.frames, victim_frames + NET_MAX_DELAY + 1) << line.text;
    EXPECT_LT((long long)line.frames, recorded_frames(survivor_side.recording())) << line.text;

    const DemoBuilder &script = c.kill_host ? scripts.guest : scripts.host;
    std::string recording = read_file(survivor_side.recording());
    EXPECT_GE(recorded_frames(survivor_side.recording()), (long long)script.size())
        << "it played every record of its script";
    // Its statistics end with the exit line of a program that played
    // through: every frame it showed is in its recording.
    std::string stats = read_file(survivor_side.stats());
    ASSERT_FALSE(stats.empty());
    std::string exit = stats.substr(stats.rfind("exit "));
    EXPECT_EQ(stat_number(exit, "frames"), recorded_frames(survivor_side.recording())) << exit;
    if (!c.kill_host) {
        // Player 1 ended the level through the pause menu, alone.
        std::vector<std::string> levels = stat_level_lines(stats);
        ASSERT_EQ(levels.size(), 1u) << stats;
        EXPECT_GE(stat_number(levels[0], "ticks"), 55 * 200) << levels[0];
    }
    // What it played alone is in its recording like the rest.
    std::string replay_output;
    EXPECT_EQ(replay_statistics(game, recording, &replay_output), stats) << replay_output;
}

INSTANTIATE_TEST_SUITE_P(Peers, KilledPeer,
                         ::testing::Values(KillCase{"GuestKilled", false},
                                           KillCase{"HostKilled", true}),
                         [](const ::testing::TestParamInfo<KillCase> &info) {
                             return std::string(info.param.name);
                         });

// A peer stopped in the middle of a fight (a frozen window, a suspended
// program) and continued only after the other's silence limit: the other
// gave up on it and said why in its goodbye, so the stopped one, on waking,
// says it went unheard there rather than that the other player left or was
// silent. Each then plays its script to the end alone. Nothing here is
// timed: the stop lasts until the survivor has given up, however long the
// machine takes to get there.
TEST_F(NetFaultTest, AStoppedGuestContinuedAfterTheSilenceLimitReadsThatItWentUnheard) {
    // 1.5 seconds of silence: the resends of that while and the goodbye
    // after them wait in the stopped program's socket.
    const ScaledNetLimits scaled("0.5");
    // A minute's fight, stopped two seconds into it: far more frames left
    // than the guest can play before the stop lands, however busy the machine.
    NetScripts scripts = two_player_scripts(60);
    ScratchDir host_dir, guest_dir;
    NetSide host{host_dir.path}, guest{guest_dir.path};
    scripts.host.write(host.script());
    scripts.guest.write(guest.script());
    uint16_t port = free_udp_port();
    GamePeer host_peer, guest_peer;
    ASSERT_TRUE(start_host(&host_peer, game, host, port));
    ASSERT_TRUE(start_guest(&guest_peer, game, guest, "127.0.0.1:" + std::to_string(port)));

    const long long stop_frame = scripts.fight_start + 120;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (recorded_frames(guest.recording()) < stop_frame &&
           std::chrono::steady_clock::now() < until && peer_running(&host_peer) &&
           peer_running(&guest_peer))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(recorded_frames(guest.recording()), stop_frame)
        << peer_text(host_peer) << peer_text(guest_peer);
    peer_signal(&guest_peer, SIGSTOP);
    // The goodbye goes out as the host gives up, before it says so.
    double gave_up =
        peer_wait_text(&host_peer, "No word from the other player for 1.50 seconds", 120);
    peer_signal(&guest_peer, SIGCONT);
    ASSERT_GE(gave_up, 0) << peer_text(host_peer);
    ASSERT_GE(peer_wait_text(&guest_peer,
                             "The other player heard nothing from this machine for 1.50 seconds "
                             "and went on alone: the network game is over, playing on alone.",
                             120),
              0)
        << peer_text(guest_peer);

    ASSERT_TRUE(peer_wait_exit(&guest_peer, 180)) << peer_text(guest_peer);
    ASSERT_TRUE(peer_wait_exit(&host_peer, 180)) << peer_text(host_peer);
    for (const GamePeer *peer : {&host_peer, &guest_peer}) {
        EXPECT_TRUE(peer->exited);
        EXPECT_EQ(peer->status, 0) << peer_text(*peer);
    }
    std::string guest_says = peer_text(guest_peer);
    EXPECT_EQ(guest_says.find("The other player left"), std::string::npos) << guest_says;
    EXPECT_EQ(guest_says.find("No word from"), std::string::npos) << guest_says;
    std::string host_says = peer_text(host_peer);
    EXPECT_EQ(host_says.find("heard nothing from this machine"), std::string::npos) << host_says;
    EXPECT_TRUE(network_line(guest_says).found) << guest_says;
}

// Datagram `i` of the noise: random bytes of a random size (0 to 1500),
// every third one starting as a datagram of this protocol would (magic,
// version, a type) so the reader gets past the header.
void send_one_noise(int fd, const sockaddr_in &to, std::mt19937 &random, int i,
                    std::atomic<int> *sent) {
    uint8_t bytes[1500];
    size_t size = random() % 1501;
    for (size_t k = 0; k < size; ++k)
        bytes[k] = uint8_t(random());
    if (i % 3 == 0 && size >= 8) {
        std::memcpy(bytes, NET_MAGIC, 4);
        bytes[4] = NET_PROTOCOL_VERSION;
        bytes[5] = uint8_t(1 + random() % 5);
    }
    if (sendto(fd, bytes, size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) ==
        ssize_t(size))
        sent->fetch_add(1);
}

// A UDP socket for the noise and the host's IPv4 loopback address at `port`;
// -1 when no socket could be had.
int noise_socket(uint16_t port, sockaddr_in *to) {
    *to = sockaddr_in{};
    to->sin_family = AF_INET;
    to->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to->sin_port = htons(port);
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

// Sends `count` datagrams of random sizes (0 to 1500 bytes) to the port, at
// most `per_frame` of them for each record the host's recording has gained
// since `from_frame` (so the host, which reads its socket every frame, is
// never flooded, however fast it runs), and none once it has `to_frame`
// records: the rest of its session is left to read them. Gives up after
// `seconds`.
void send_noise(uint16_t port, uint32_t seed, int count, const std::string &recording,
                long long from_frame, long long to_frame, int per_frame, double seconds,
                std::atomic<int> *sent) {
    sockaddr_in to{};
    int fd = noise_socket(port, &to);
    if (fd < 0) return;
    std::mt19937 random(seed);
    auto start = std::chrono::steady_clock::now();
    // From where the host is now, if it is past `from_frame`: no burst.
    from_frame = std::max(from_frame, recorded_frames(recording));
    for (int i = 0; i < count && seconds_since(start) < seconds;) {
        long long frames = recorded_frames(recording);
        if (frames >= to_frame) break;
        if ((frames - from_frame) * per_frame <= i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        send_one_noise(fd, to, random, i, sent);
        i += 1;
    }
    close(fd);
}

// The same while the host waits for its guest: `per_second` a second.
void send_noise_paced(uint16_t port, uint32_t seed, int count, int per_second,
                      std::atomic<int> *sent) {
    sockaddr_in to{};
    int fd = noise_socket(port, &to);
    if (fd < 0) return;
    std::mt19937 random(seed);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        send_one_noise(fd, to, random, i, sent);
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(1000000LL * (i + 1) / per_second));
    }
    close(fd);
}

// The datagrams the system dropped for a full receive buffer on the UDP
// socket bound to `port` (IPv6 or IPv4), from /proc/net.
unsigned long long socket_drops(uint16_t port) {
    unsigned long long drops = 0;
    for (const char *table : {"/proc/net/udp6", "/proc/net/udp"}) {
        FILE *f = std::fopen(table, "r");
        if (!f) continue;
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            char local[64];
            if (std::sscanf(line, " %*d: %63s", local) != 1) continue;
            const char *colon = std::strrchr(local, ':');
            if (!colon || std::strtoul(colon + 1, nullptr, 16) != port) continue;
            // The last field of the line.
            const char *last = std::strrchr(line, ' ');
            if (last) drops += std::strtoull(last + 1, nullptr, 10);
        }
        std::fclose(f);
    }
    return drops;
}

TEST_F(NetFaultTest, RandomDatagramsAtTheHostsPortChangeNothingAndAreCountedAsDropped) {
    NetScripts scripts = two_player_scripts(30);
    ScratchDir host_dir, guest_dir;
    NetSide host{host_dir.path}, guest{guest_dir.path};
    scripts.host.write(host.script());
    scripts.guest.write(guest.script());
    uint16_t port = free_udp_port();
    GamePeer host_peer, guest_peer;
    ASSERT_TRUE(start_host(&host_peer, game, host, port));
    ASSERT_GE(peer_wait_text(&host_peer, "Waiting for a player", 120), 0) << peer_text(host_peer);
    // While it waits for its guest.
    std::atomic<int> before{0};
    send_noise_paced(port, 1, 1000, 2000, &before);
    EXPECT_TRUE(peer_running(&host_peer));
    ASSERT_TRUE(start_guest(&guest_peer, game, guest, "127.0.0.1:" + std::to_string(port)));
    ASSERT_GE(peer_wait_text(&host_peer, "Player 2 joined from", 60), 0) << peer_text(host_peer);
    // And through the fight, when the host reads its socket every frame.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (recorded_frames(host.recording()) < (long long)scripts.fight_start &&
           std::chrono::steady_clock::now() < until && peer_running(&host_peer))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(recorded_frames(host.recording()), (long long)scripts.fight_start);
    // Three a frame through the fight's first 1000 frames (of 1800), none
    // after it: the host reads each before its session ends.
    std::atomic<int> during{0};
    send_noise(port, 2u, 3000, host.recording(), scripts.fight_start, scripts.fight_end, 3, 120,
               &during);
    // What the system itself threw away for a full buffer never reached the
    // game (the game's own datagrams may be among them).
    unsigned long long lost_before_the_game = socket_drops(port);
    EXPECT_TRUE(peer_wait_exit(&host_peer, 240)) << peer_text(host_peer);
    EXPECT_TRUE(peer_wait_exit(&guest_peer, 30)) << peer_text(guest_peer);

    NetSessionRun run = collect_session(host_peer, guest_peer, host, guest);
    expect_whole_session(run, game, scripts, 30);

    NetworkLine line = network_line(run.host_output);
    ASSERT_TRUE(line.found) << run.host_output;
    EXPECT_EQ(during.load(), 3000);
    // Each one that reached the host during the session is dropped and
    // counted, none read.
    EXPECT_LT(lost_before_the_game, 300u);
    EXPECT_GE(line.malformed + line.foreign + line.late + lost_before_the_game,
              (unsigned long long)during.load())
        << line.text << ", " << lost_before_the_game << " lost before the game";
}

// A copy of an INPUT with one field forged that leaves its frames as they
// were: a send time far ahead or anywhere, an acknowledgement raised, an
// echo of any time, another session's number. What an attacker on the path
// can do to the frames themselves no check without a shared secret can
// tell; these are what the session must shrug off.
bool forge_copy(uint8_t, uint8_t *bytes, uint16_t *size, uint64_t draw) {
    NetPacket packet;
    if (net_decode(bytes, *size, &packet) != nullptr || packet.type != NET_INPUT) return false;
    NetInput &input = packet.input;
    uint32_t value = uint32_t(draw >> 32);
    switch (draw % 5) {
    case 0: input.send_time += 0x40000000u; break;
    case 1: input.send_time = value; break;
    case 2: input.ack += 1 + value % 40; break;
    case 3:
        input.echo_time = value;
        input.echo_age = uint16_t(value >> 7);
        break;
    default: packet.session ^= 1u + value % 1000; break;
    }
    size_t written = net_encode(packet, bytes, NET_MAX_PACKET);
    if (written == 0) return false;
    *size = uint16_t(written);
    return true;
}

TEST_F(NetFaultTest, ForgedCopiesFromEitherPeersAddressChangeNothing) {
    UdpRelaySettings relay;
    relay.delay_ms = 1;
    relay.forge_rate = 0.25;
    relay.forge = forge_copy;
    relay.seed = 31;
    NetScripts scripts = two_player_scripts(20);
    ScratchDir host_dir, guest_dir;
    NetSessionRun run = run_net_session(game, scripts, NetSide{host_dir.path},
                                        NetSide{guest_dir.path}, &relay, 400);
    expect_whole_session(run, game, scripts, 20);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "guest to host" : "host to guest");
        EXPECT_GT(run.relay.forged[way], 500u);
    }
    for (const std::string *output : {&run.host_output, &run.guest_output}) {
        NetworkLine line = network_line(*output);
        ASSERT_TRUE(line.found) << *output;
        EXPECT_GT(line.late + line.malformed, 0u) << line.text;
        EXPECT_GT(line.foreign, 0u) << line.text;
    }
}

} // namespace
