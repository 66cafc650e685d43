#include "net/session.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

#include "net/keyed_hash.h"
#include "net/packet.h"

namespace {

// Frames of each side's input kept: far more than the peers can be apart
// (the input delay plus the unacknowledged frames of a round trip).
constexpr uint32_t RING = 512;
constexpr uint32_t RESEND_MS = 15;       // how often a waiting peer sends again
constexpr uint32_t HELLO_EVERY_MS = 250; // a joining guest's retries
constexpr uint32_t LINGER_MS = 1000;     // what leaving may take at most
constexpr uint32_t FRAMES_PER_SECOND = 60;
constexpr uint32_t FIRST_DELAY = 2;
constexpr int CHECKS_KEPT = 8;
constexpr uint32_t CHECK_REPEATS = 12; // frames whose datagrams carry a new check
constexpr uint32_t ECHO_FRAMES = 30;    // frames a guest repeats a delay change it heard
constexpr uint32_t LONG_WAIT_MS = 8;    // a wait of half a frame or more is felt
constexpr uint32_t LONG_WAITS_FOR_MARGIN = 2;
constexpr uint32_t MARGIN_SECONDS = 5;
// How far a peer's clock may run ahead of this side's between two of its
// datagrams (scheduling, a stalled program): a datagram that brings nothing
// new and claims a later time than that is not taken as the newest.
constexpr uint32_t CLOCK_SLACK_MS = 1000;
// The waiting host's answers to strangers: one per address in this long,
// and this many a second in all; the rest go unanswered.
constexpr uint32_t ANSWER_GAP_MS = 200;
constexpr uint32_t ANSWERS_PER_SECOND = 20;
constexpr int ANSWERED_KEPT = 32;
// Refusal lines printed in a second; the others are summed up in one line.
constexpr uint32_t REFUSAL_LINES_PER_SECOND = 3;

uint32_t steady_ms() {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
}

uint32_t (*clock_source)() = steady_ms;

// A limit of the handshake or the session, scaled for this run.
uint32_t scaled_ms(uint32_t milliseconds) {
    double scaled = milliseconds * net_time_scale();
    return scaled < 1.0 ? 1u : static_cast<uint32_t>(scaled + 0.5);
}

uint32_t now_ms() {
    return clock_source();
}

// The silence limit of this run in seconds, for messages: "3", or "1.50"
// when the limit is scaled to a fraction of a second.
void format_silence_limit(char *out, size_t size) {
    const uint32_t limit = net_silence_limit_ms();
    if (limit % 1000 == 0)
        std::snprintf(out, size, "%u", limit / 1000);
    else
        std::snprintf(out, size, "%.2f", limit / 1000.0);
}

// Time from `then` to `now` on a clock that wraps.
int32_t since(uint32_t now, uint32_t then) {
    return static_cast<int32_t>(now - then);
}

struct Side {
    uint16_t held[RING];
    uint16_t ms[RING];
    uint32_t next; // frames [0, next) are known
};

struct Check {
    uint32_t frame; // UINT32_MAX: none
    uint64_t hash;
    uint32_t ticks;
};

struct Session {
    int sock = -1;
    sockaddr_storage peer{};
    socklen_t peer_length = 0;
    bool host = false;
    uint32_t id = 0;
    uint32_t nonce = 0;
    NetAgreement agreement{};
    uint64_t pack_hash = 0, pack_size = 0;

    Side local{};
    Side remote{};
    uint32_t frame = 0;    // the next frame to simulate
    uint32_t peer_ack = 0; // frames of ours the peer has
    uint32_t delay = FIRST_DELAY;
    uint16_t last_held = 0;
    uint32_t carry_ms = 0; // host: frame time not yet given to a frame

    // Delay changes: the host announces one until the guest repeats it.
    bool change_pending = false;
    uint32_t change_frame = 0;
    uint32_t change_delay = 0;
    bool change_echoed = false; // guest: it has taken one on
    uint32_t echo_until = 0;    // guest: repeats it up to this frame
    uint32_t lower_votes = 0;
    uint32_t long_waits = 0, long_waits_seen = 0; // host: frames that waited long
    uint32_t margin_seconds = 0;                  // host: seconds the extra frame holds

    uint32_t started_ms = 0;
    uint32_t last_heard_ms = 0;
    uint32_t last_sent_ms = 0;
    uint32_t last_send_time = 0; // the send_time of the last INPUT
    bool sent_input = false; // an INPUT has gone out (last_send_time holds)
    bool have_peer_time = false;
    uint32_t peer_time = 0;         // the newest send_time of the peer
    uint32_t peer_time_seen_ms = 0; // when it arrived
    uint32_t smoothed_rtt = 0;
    bool have_rtt = false;
    uint32_t rtt_high_now = 0, rtt_high_before = 0; // the highest samples of this and the last second

    Check own[CHECKS_KEPT]{};
    Check latest_own{UINT32_MAX, 0, 0};
    Check peer_check{UINT32_MAX, 0, 0};

    NetEnd end = NET_RUNNING;
    bool open = false;
};

Session s;
NetCounters counters{};
NetDesync desync{};
char error_text[512] = "";
char end_text[512] = "";

uint32_t random_u32() {
    std::random_device device;
    uint32_t value = 0;
    while (value == 0)
        value = device();
    return value;
}

void format_address(const sockaddr_storage &address, char *out, size_t size) {
    char text[INET6_ADDRSTRLEN] = "?";
    uint16_t port = 0;
    if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
        // An IPv4 peer on a socket of both families.
        if (std::strncmp(text, "::ffff:", 7) == 0 && std::strchr(text + 7, '.')) {
            std::snprintf(out, size, "%s:%u", text + 7, port);
            return;
        }
        std::snprintf(out, size, "[%s]:%u", text, port);
        return;
    }
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    }
    std::snprintf(out, size, "%s:%u", text, port);
}

bool same_address(const sockaddr_storage &a, socklen_t a_length, const sockaddr_storage &b,
                  socklen_t b_length) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET6) {
        const auto *x = reinterpret_cast<const sockaddr_in6 *>(&a);
        const auto *y = reinterpret_cast<const sockaddr_in6 *>(&b);
        return x->sin6_port == y->sin6_port &&
               std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
    }
    if (a.ss_family == AF_INET) {
        const auto *x = reinterpret_cast<const sockaddr_in *>(&a);
        const auto *y = reinterpret_cast<const sockaddr_in *>(&b);
        return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
    }
    return a_length == b_length && std::memcmp(&a, &b, a_length) == 0;
}

void send_bytes(int sock, const uint8_t *bytes, size_t size, const sockaddr_storage &to,
                socklen_t length) {
    if (size == 0) return;
    ssize_t sent = sendto(sock, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr *>(&to), length);
    if (sent == static_cast<ssize_t>(size)) {
        counters.bytes_sent += size;
        counters.packets_sent += 1;
    }
}

void send_to(int sock, const NetPacket &packet, const sockaddr_storage &to, socklen_t length) {
    uint8_t bytes[NET_MAX_PACKET];
    send_bytes(sock, bytes, net_encode(packet, bytes, sizeof bytes), to, length);
}

// One datagram, if any is waiting: its decoded form and sender. False when
// none is left; `problem` then stays null. A datagram that cannot be read
// gives true with `problem` set.
bool receive(int sock, NetPacket *packet, sockaddr_storage *from, socklen_t *from_length,
             const char **problem, size_t *size = nullptr) {
    uint8_t bytes[NET_MAX_PACKET + 1];
    *from_length = sizeof *from;
    *problem = nullptr;
    if (size) *size = 0;
    ssize_t n = recvfrom(sock, bytes, sizeof bytes, MSG_DONTWAIT | MSG_TRUNC,
                         reinterpret_cast<sockaddr *>(from), from_length);
    if (n < 0) {
        // An unreachable peer's answer on a connectionless socket comes back
        // as an error; it is not a datagram.
        if (errno == EINTR || errno == ECONNREFUSED) return true;
        return false;
    }
    if (static_cast<size_t>(n) > NET_MAX_PACKET) {
        *problem = "oversized";
        return true;
    }
    if (size) *size = static_cast<size_t>(n);
    *problem = net_decode(bytes, static_cast<size_t>(n), packet);
    return true;
}

NetPacket header_for(uint8_t type) {
    NetPacket packet{};
    packet.version = NET_PROTOCOL_VERSION;
    packet.type = type;
    packet.session = s.id;
    return packet;
}

void copy_name(char *out, size_t size, const char *text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

// ---------------------------------------------------------------------------
// The exchange

void remember_check(uint32_t frame, uint64_t hash, uint32_t ticks) {
    Check check{frame, hash, ticks};
    s.own[(frame / NET_CHECK_INTERVAL) % CHECKS_KEPT] = check;
    s.latest_own = check;
}

void end_session(NetEnd end, const char *text) {
    if (s.end != NET_RUNNING) return;
    s.end = end;
    std::snprintf(end_text, sizeof end_text, "%s", text);
}

void compare_checks(const Check &mine, const Check &theirs) {
    if (mine.frame != theirs.frame) return;
    if (mine.hash == theirs.hash && mine.ticks == theirs.ticks) return;
    // Kept even when the other side's goodbye came first: the frame tells
    // where the two games parted.
    if (desync.frame != 0) return;
    desync = NetDesync{mine.frame, mine.hash, theirs.hash, mine.ticks, theirs.ticks};
    char text[400];
    std::snprintf(text, sizeof text,
                  "The network game went out of step at frame %u (world hash %016llx after %u "
                  "ticks here, %016llx after %u ticks on the %s's side): the network game is "
                  "over, playing on alone",
                  mine.frame, static_cast<unsigned long long>(mine.hash), mine.ticks,
                  static_cast<unsigned long long>(theirs.hash), theirs.ticks,
                  s.host ? "guest" : "host");
    // After the other side's goodbye for the same reason, this says more.
    if (s.end == NET_ENDED_DESYNC) std::snprintf(end_text, sizeof end_text, "%s", text);
    end_session(NET_ENDED_DESYNC, text);
}

void take_peer_check(const NetInput &input) {
    Check theirs{input.check_frame, input.check_hash, input.check_ticks};
    if (theirs.frame == 0 || theirs.frame % NET_CHECK_INTERVAL != 0) return;
    if (s.latest_own.frame != UINT32_MAX && theirs.frame <= s.latest_own.frame) {
        const Check &mine = s.own[(theirs.frame / NET_CHECK_INTERVAL) % CHECKS_KEPT];
        compare_checks(mine, theirs);
        return;
    }
    if (s.peer_check.frame == UINT32_MAX || theirs.frame > s.peer_check.frame) s.peer_check = theirs;
}

void send_input() {
    NetPacket packet = header_for(NET_INPUT);
    NetInput &input = packet.input;
    uint32_t now = now_ms();
    input.ack = s.remote.next;
    input.first = s.peer_ack;
    uint32_t count = s.local.next - s.peer_ack;
    if (count > NET_MAX_ENTRIES) count = NET_MAX_ENTRIES;
    input.count = static_cast<uint16_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t slot = (s.peer_ack + i) % RING;
        input.held[i] = s.local.held[slot];
        input.milliseconds[i] = s.local.ms[slot];
    }
    if (s.host) input.flags |= NET_FLAG_TIME;
    // Strictly increasing, so the peer can tell each datagram from an older one.
    if (s.sent_input && since(now, s.last_send_time) <= 0) now = s.last_send_time + 1;
    s.last_send_time = now;
    s.sent_input = true;
    input.send_time = now;
    if (s.have_peer_time) {
        input.echo_time = s.peer_time;
        uint32_t age = now - s.peer_time_seen_ms;
        input.echo_age = static_cast<uint16_t>(age > 0xFFFF ? 0xFFFF : age);
    }
    if ((s.host && s.change_pending) || (!s.host && s.change_echoed && s.frame < s.echo_until)) {
        input.flags |= NET_FLAG_DELAY;
        input.delay_frame = s.change_frame;
        input.delay = static_cast<uint8_t>(s.change_delay);
    }
    // A check rides on the datagrams of the frames after it; one lost
    // comparison is no loss, and the bytes are saved the rest of the second.
    if (s.latest_own.frame != UINT32_MAX && s.frame - s.latest_own.frame < CHECK_REPEATS) {
        input.flags |= NET_FLAG_CHECK;
        input.check_frame = s.latest_own.frame;
        input.check_hash = s.latest_own.hash;
        input.check_ticks = s.latest_own.ticks;
    }
    // Slow frames (times of 255 ms and more take three bytes) can make the
    // whole backlog too large for one datagram: then its older part goes
    // first, the rest with the next ones.
    uint8_t bytes[NET_MAX_PACKET];
    size_t size = net_encode(packet, bytes, sizeof bytes);
    while (size == 0 && input.count > 1) {
        input.count = static_cast<uint16_t>(input.count * 3 / 4);
        size = net_encode(packet, bytes, sizeof bytes);
    }
    send_bytes(s.sock, bytes, size, s.peer, s.peer_length);
    s.last_sent_ms = now;
}

void send_bye(uint8_t reason) {
    NetPacket packet = header_for(NET_BYE);
    packet.reason = reason;
    for (int i = 0; i < 3; ++i)
        send_to(s.sock, packet, s.peer, s.peer_length);
}

// The input part of a datagram from the peer.
void take_input(const NetInput &input, uint32_t now) {
    // Nothing of it may lie outside what either side can have: entries from
    // past what this side still lacks, past what its rings hold, an
    // acknowledgement of input never sent, time on a guest's entries (only
    // the host's carry time), a delay out of its range.
    bool time = (input.flags & NET_FLAG_TIME) != 0;
    uint64_t end = uint64_t{input.first} + input.count;
    if (input.first > s.remote.next || end > uint64_t{s.frame} + RING || input.ack > s.local.next ||
        time == s.host ||
        ((input.flags & NET_FLAG_DELAY) &&
         (input.delay < NET_MIN_DELAY || input.delay > NET_MAX_DELAY))) {
        counters.dropped_malformed += 1;
        return;
    }
    // Only the newest datagram counts: an older one (reordered, repeated or
    // replayed) holds nothing a newer one lacks. What decides is its frame
    // data: new frames or a new acknowledgement make it the newest, whatever
    // its clock says. One that brings neither (a peer waiting sends the same
    // again) is newer only by a send time past the last one, and not further
    // past it than this side's own clock has moved: one forged time far
    // ahead cannot make every later datagram look old.
    bool news = end > s.remote.next || input.ack > s.peer_ack;
    if (!news && s.have_peer_time) {
        int32_t ahead = since(input.send_time, s.peer_time);
        if (ahead <= 0 || ahead > since(now, s.peer_time_seen_ms) + int32_t(CLOCK_SLACK_MS)) {
            counters.dropped_late += 1;
            return;
        }
    }
    counters.packets_received += 1;
    s.last_heard_ms = now;
    s.have_peer_time = true;
    s.peer_time = input.send_time;
    s.peer_time_seen_ms = now;
    for (uint64_t frame = s.remote.next; frame < end; ++frame) {
        uint32_t i = static_cast<uint32_t>(frame - input.first);
        uint32_t slot = static_cast<uint32_t>(frame % RING);
        s.remote.held[slot] = input.held[i];
        s.remote.ms[slot] = time ? input.milliseconds[i] : 0;
    }
    if (end > s.remote.next) s.remote.next = static_cast<uint32_t>(end);
    // The newest datagram's acknowledgement is the truth, also when it is
    // below what an earlier one said: one forged too high would otherwise
    // stop this side from sending again what the peer still lacks.
    s.peer_ack = input.ack;
    // A round trip: what the peer echoes of this side's clock, less how long
    // it held it. An echo of nothing yet sent is ignored.
    if (input.echo_time != 0 || input.echo_age != 0) {
        int32_t rtt = since(now, input.echo_time) - int32_t{input.echo_age};
        if (rtt >= 0 && rtt < 10000) {
            uint32_t sample = static_cast<uint32_t>(rtt);
            s.smoothed_rtt = s.have_rtt ? (s.smoothed_rtt * 7 + sample) / 8 : sample;
            s.have_rtt = true;
            if (sample > s.rtt_high_now) s.rtt_high_now = sample;
        }
    }
    if (input.flags & NET_FLAG_DELAY) {
        if (s.host) {
            if (s.change_pending && input.delay_frame == s.change_frame &&
                input.delay == s.change_delay)
                s.change_pending = false;
        } else {
            if (!s.change_echoed || input.delay_frame != s.change_frame) {
                // A change announced for a frame already played takes effect now.
                s.change_frame = input.delay_frame;
                s.change_delay = input.delay;
                s.change_echoed = true;
            }
            // Said back for a while after each announcement heard.
            s.echo_until = s.frame + ECHO_FRAMES;
        }
    }
    if (input.flags & NET_FLAG_CHECK) take_peer_check(input);
}

// Everything waiting on the socket, in order.
void drain() {
    NetPacket packet;
    sockaddr_storage from;
    socklen_t from_length;
    const char *problem;
    size_t size;
    while (receive(s.sock, &packet, &from, &from_length, &problem, &size)) {
        if (from_length == 0) continue;
        bool from_peer = same_address(from, from_length, s.peer, s.peer_length);
        if (problem) {
            if (from_peer) {
                counters.dropped_malformed += 1;
            } else {
                counters.dropped_foreign += 1;
            }
            continue;
        }
        if (!from_peer) {
            // Someone else, a second guest among them: a session answers no
            // one outside it, so it cannot be made to send anywhere.
            counters.dropped_foreign += 1;
            continue;
        }
        if (packet.type == NET_HELLO) {
            // The guest's seat was taken by its answer to the welcome, so
            // it has the welcome: a hello now is an old one or a replayed
            // one, and keeps nothing alive.
            counters.dropped_late += 1;
            continue;
        }
        if (packet.session != s.id) {
            counters.dropped_foreign += 1;
            continue;
        }
        uint32_t now = now_ms();
        if (packet.type == NET_INPUT) {
            uint64_t before = counters.packets_received;
            take_input(packet.input, now);
            if (counters.packets_received != before) counters.bytes_received += size;
        } else if (packet.type == NET_BYE) {
            counters.packets_received += 1;
            counters.bytes_received += size;
            s.last_heard_ms = now;
            // The reader refuses any other reason.
            switch (packet.reason) {
            case NET_BYE_DESYNC:
                end_session(NET_ENDED_DESYNC,
                            "The other player's game went out of step with this one: the "
                            "network game is over, playing on alone");
                break;
            case NET_BYE_SILENT: {
                // This side stalled (a frozen window, a stopped process) or
                // its datagrams went missing on the way: the other side gave
                // up on it, so it is not the one that left.
                char seconds[32], text[200];
                format_silence_limit(seconds, sizeof seconds);
                std::snprintf(text, sizeof text,
                              "The other player heard nothing from this machine for %s seconds "
                              "and went on alone: the network game is over, playing on alone",
                              seconds);
                end_session(NET_ENDED_UNHEARD, text);
                break;
            }
            default: // NET_BYE_QUIT
                end_session(NET_ENDED_LEFT,
                            "The other player left: the network game is over, playing on alone");
                break;
            }
        } else if (packet.type == NET_WELCOME && !s.host) {
            // The host answered a second HELLO of the handshake as well.
            counters.dropped_late += 1;
        } else {
            counters.dropped_malformed += 1;
        }
    }
}

void wait_for_datagram(uint32_t milliseconds) {
    pollfd descriptor{s.sock, POLLIN, 0};
    poll(&descriptor, 1, static_cast<int>(milliseconds));
}

// This side's input for the frame `delay` frames ahead. After a longer
// delay the frames in between hold the last input and no time; after a
// shorter one, nothing is taken until the frames already given are played,
// their time carried to the next given frame.
void give_local_input(uint16_t held, uint16_t milliseconds) {
    if (s.host) s.carry_ms += milliseconds;
    uint32_t target = s.frame + s.delay;
    if (target < s.local.next) return;
    while (s.local.next < target) {
        uint32_t slot = s.local.next % RING;
        s.local.held[slot] = s.last_held;
        s.local.ms[slot] = 0;
        s.local.next += 1;
    }
    uint32_t slot = target % RING;
    s.local.held[slot] = held;
    uint32_t ms = s.carry_ms > 0xFFFF ? 0xFFFF : s.carry_ms;
    s.local.ms[slot] = static_cast<uint16_t>(ms);
    s.carry_ms -= ms;
    s.local.next = target + 1;
    s.last_held = held;
}

// The host's choice of delay: half the highest round trip of the last two
// seconds, in frames, plus one.
void choose_delay() {
    if (!s.host || s.change_pending || !s.have_rtt) return;
    uint32_t high = s.rtt_high_now > s.rtt_high_before ? s.rtt_high_now : s.rtt_high_before;
    uint32_t wanted = (high * FRAMES_PER_SECOND / 2 + 999) / 1000 + 1;
    // Frames that had to wait long in the last second (a lost datagram's
    // input comes a frame late, with the next one): one frame more, held for
    // a few seconds so the delay does not swing back and forth.
    bool opening = s.frame < FRAMES_PER_SECOND;
    if (!opening) {
        if (s.long_waits - s.long_waits_seen >= LONG_WAITS_FOR_MARGIN)
            s.margin_seconds = MARGIN_SECONDS;
        else if (s.margin_seconds > 0)
            s.margin_seconds -= 1;
        s.long_waits_seen = s.long_waits;
    }
    if (s.margin_seconds > 0) wanted += 1;
    if (wanted < NET_MIN_DELAY) wanted = NET_MIN_DELAY;
    if (wanted > NET_MAX_DELAY) wanted = NET_MAX_DELAY;
    if (wanted < s.delay && !opening) {
        // Lower only when asked twice running: a quiet second is no trend.
        s.lower_votes += 1;
        if (s.lower_votes < 2) return;
    }
    s.lower_votes = 0;
    if (wanted == s.delay) return;
    s.change_pending = true;
    // In the opening second the first round trips set the delay at once (a
    // delay too short halts every frame); later changes are announced half
    // a second ahead. A guest that hears of one late takes it on at once.
    s.change_frame = s.frame + (opening ? 1 : FRAMES_PER_SECOND / 2);
    s.change_delay = wanted;
}

void apply_delay_change() {
    bool mine = s.host ? true : s.change_echoed;
    if (!mine || s.change_delay == 0) return;
    if (s.frame >= s.change_frame) s.delay = s.change_delay;
}

void close_socket() {
    if (s.sock >= 0) close(s.sock);
    s.sock = -1;
}

// Room for what arrives while this program is stopped or frozen: the other
// side's resends of a whole silence limit (one every RESEND_MS, some 200)
// with its goodbye last, which a default receive buffer only just holds.
// The system caps the size at its own maximum.
void widen_receive_buffer(int sock) {
    int bytes = 512 * 1024;
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

} // namespace

// ---------------------------------------------------------------------------
// Addresses

bool net_parse_address(const char *text, char *host, size_t host_size, uint16_t *port) {
    if (!text || !text[0] || host_size == 0) return false;
    *port = NET_DEFAULT_PORT;
    const char *port_text = nullptr;
    size_t host_length = 0;
    const char *host_start = text;
    if (text[0] == '[') {
        const char *close = std::strchr(text, ']');
        if (!close) return false;
        host_start = text + 1;
        host_length = static_cast<size_t>(close - host_start);
        if (close[1] == ':') {
            port_text = close + 2;
        } else if (close[1] != '\0') {
            return false;
        }
    } else {
        const char *colon = std::strchr(text, ':');
        if (colon && std::strchr(colon + 1, ':')) {
            host_length = std::strlen(text); // a bare IPv6 address
        } else if (colon) {
            host_length = static_cast<size_t>(colon - text);
            port_text = colon + 1;
        } else {
            host_length = std::strlen(text);
        }
    }
    if (host_length == 0 || host_length >= host_size) return false;
    if (port_text) {
        if (!port_text[0]) return false;
        uint32_t value = 0;
        for (const char *p = port_text; *p; ++p) {
            if (*p < '0' || *p > '9') return false;
            value = value * 10 + static_cast<uint32_t>(*p - '0');
            if (value > 65535) return false;
        }
        if (value == 0) return false;
        *port = static_cast<uint16_t>(value);
    }
    std::memcpy(host, host_start, host_length);
    host[host_length] = '\0';
    return true;
}

// ---------------------------------------------------------------------------
// The handshake

namespace {

void start_session(bool host, uint32_t first_delay, const NetRunInfo &mine) {
    int sock = s.sock;
    sockaddr_storage peer = s.peer;
    socklen_t peer_length = s.peer_length;
    uint32_t id = s.id, nonce = s.nonce;
    NetAgreement agreement = s.agreement;
    s = Session{};
    s.sock = sock;
    s.peer = peer;
    s.peer_length = peer_length;
    s.id = id;
    s.nonce = nonce;
    s.agreement = agreement;
    s.host = host;
    s.agreement.host = host;
    s.pack_hash = mine.pack_hash;
    s.pack_size = mine.pack_size;
    s.open = true;
    // The first frames hold nothing on either side: both know them.
    s.local.next = first_delay;
    s.remote.next = first_delay;
    s.peer_ack = first_delay;
    s.delay = first_delay;
    counters = NetCounters{};
    desync = NetDesync{};
    end_text[0] = '\0';
}

// What a handshake settles: the host's run, and whom it was settled with.
NetAgreement agreement_of(const char *warp, const char *hero, int32_t games_finished,
                          const char *peer) {
    NetAgreement agreement{};
    copy_name(agreement.warp, sizeof agreement.warp, warp);
    copy_name(agreement.hero, sizeof agreement.hero, hero);
    agreement.games_finished = games_finished;
    copy_name(agreement.peer, sizeof agreement.peer, peer);
    return agreement;
}

void describe_pack(char *out, size_t size, uint64_t bytes, uint64_t hash) {
    std::snprintf(out, size, "%llu bytes, hash %016llx", static_cast<unsigned long long>(bytes),
                  static_cast<unsigned long long>(hash));
}

int open_host_socket(uint16_t port) {
    int sock = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock >= 0) {
        int off = 0;
        setsockopt(sock, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(port);
        if (bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            widen_receive_buffer(sock);
            return sock;
        }
        close(sock);
    }
    // No IPv6 on this machine: IPv4 alone.
    sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        widen_receive_buffer(sock);
        return sock;
    }
    int error = errno;
    close(sock);
    errno = error;
    return -1;
}

// The session number offered to a guest at `address`: nonzero, and the
// same for every hello from there while this host waits.
uint32_t offer_for(const uint64_t key[2], const sockaddr_storage &address, socklen_t length) {
    uint8_t bytes[2 + 2 + 16] = {};
    size_t size = 0;
    if (address.ss_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        std::memcpy(bytes + 2, &v6->sin6_port, 2);
        std::memcpy(bytes + 4, &v6->sin6_addr, 16);
        size = 20;
    } else if (address.ss_family == AF_INET && length >= sizeof(sockaddr_in)) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        std::memcpy(bytes + 2, &v4->sin_port, 2);
        std::memcpy(bytes + 4, &v4->sin_addr, 4);
        size = 8;
    } else {
        return 0; // no address a welcome could have gone to
    }
    bytes[0] = static_cast<uint8_t>(address.ss_family);
    bytes[1] = static_cast<uint8_t>(address.ss_family >> 8);
    uint32_t number = static_cast<uint32_t>(keyed_hash(key, bytes, size));
    return number != 0 ? number : 1;
}

// The waiting host's answers and refusal lines, second by second.
struct Answered {
    sockaddr_storage address;
    socklen_t length;
    uint32_t at_ms;
    bool used;
};
struct Answers {
    Answered recent[ANSWERED_KEPT];
    uint32_t window_start;
    uint32_t answers;        // sent in this second
    uint32_t lines;          // refusal lines printed in this second
    uint32_t lines_left_out; // refusals of this second not printed
};

// Whether to answer `from` now: not twice within ANSWER_GAP_MS, and not
// more than ANSWERS_PER_SECOND in a second. A flood from one address, or
// from many, is mostly met with silence.
bool may_answer(Answers &a, const sockaddr_storage &from, socklen_t length, uint32_t now) {
    if (a.answers >= ANSWERS_PER_SECOND) return false;
    Answered *slot = nullptr;
    for (Answered &entry : a.recent) {
        if (entry.used && same_address(entry.address, entry.length, from, length)) {
            if (since(now, entry.at_ms) < int32_t(ANSWER_GAP_MS)) return false;
            slot = &entry;
            break;
        }
    }
    if (!slot) {
        slot = &a.recent[0];
        for (Answered &entry : a.recent) {
            if (!entry.used) {
                slot = &entry;
                break;
            }
            if (since(slot->at_ms, entry.at_ms) > 0) slot = &entry;
        }
    }
    *slot = Answered{from, length, now, true};
    a.answers += 1;
    return true;
}

// The line for a refusal: printed for one that was answered, while the
// second has lines left; otherwise only counted.
void refusal_line(Answers &a, const char *line, bool answered) {
    if (!answered || a.lines >= REFUSAL_LINES_PER_SECOND) {
        a.lines_left_out += 1;
        return;
    }
    a.lines += 1;
    std::fprintf(stderr, "%s\n", line);
}

// Past a second since the window began (or at once, when `now_too`): the
// line for the refusals not printed in it, and a new window.
void end_answer_window(Answers &a, uint32_t now, bool now_too = false) {
    if (!now_too && since(now, a.window_start) < 1000) return;
    if (a.lines_left_out > 0)
        std::fprintf(stderr, "Refused %u more requests to join in the last second.\n",
                     a.lines_left_out);
    a.window_start = now;
    a.answers = 0;
    a.lines = 0;
    a.lines_left_out = 0;
}

} // namespace

bool net_host(uint16_t port, const NetRunInfo &mine, NetAgreement *agreed) {
    net_close();
    error_text[0] = '\0';
    int sock = open_host_socket(port);
    if (sock < 0) {
        std::snprintf(error_text, sizeof error_text, "Unable to open port %u for a network game (%s)",
                      port, std::strerror(errno));
        return false;
    }
    s.sock = sock;
    std::fprintf(stderr, "Waiting for a player to join on port %u...\n", port);
    char mine_text[80];
    describe_pack(mine_text, sizeof mine_text, mine.pack_size, mine.pack_hash);
    const uint64_t key[2] = {uint64_t{random_u32()} << 32 | random_u32(),
                             uint64_t{random_u32()} << 32 | random_u32()};
    Answers answers{};
    answers.window_start = now_ms();
    for (;;) {
        end_answer_window(answers, now_ms());
        wait_for_datagram(1000);
        NetPacket packet;
        sockaddr_storage from;
        socklen_t from_length;
        const char *problem;
        size_t size;
        while (receive(sock, &packet, &from, &from_length, &problem, &size)) {
            if (from_length == 0) continue;
            uint32_t now = now_ms();
            end_answer_window(answers, now);
            char who[80];
            format_address(from, who, sizeof who);
            NetPacket refuse = header_for(NET_REFUSE);
            refuse.session = 0;
            refuse.host_version = NET_PROTOCOL_VERSION;
            refuse.pack_hash = mine.pack_hash;
            refuse.pack_size = mine.pack_size;
            char line[400];
            if (problem == NET_OTHER_VERSION) {
                std::snprintf(line, sizeof line,
                              "Refused a player from %s: they speak network protocol version %u, "
                              "this program version %u.",
                              who, packet.version, NET_PROTOCOL_VERSION);
                // Any hello of the first version on is at least as long as
                // the refusal; something shorter is no hello to answer.
                refuse.reason = NET_REFUSE_VERSION;
                bool answer = size >= NET_REFUSE_SIZE && may_answer(answers, from, from_length, now);
                if (answer) send_to(sock, refuse, from, from_length);
                refusal_line(answers, line, answer);
                continue;
            }
            if (problem) continue;
            if (packet.type == NET_HELLO) {
                if (packet.pack_hash != mine.pack_hash || packet.pack_size != mine.pack_size) {
                    char theirs[80];
                    describe_pack(theirs, sizeof theirs, packet.pack_size, packet.pack_hash);
                    std::snprintf(line, sizeof line,
                                  "Refused a player from %s: their pack (%s) is not this one, "
                                  "'%s' (%s).",
                                  who, theirs, mine.pack_path ? mine.pack_path : "", mine_text);
                    refuse.nonce = packet.nonce;
                    refuse.reason = NET_REFUSE_PACK;
                    bool answer = may_answer(answers, from, from_length, now);
                    if (answer) send_to(sock, refuse, from, from_length);
                    refusal_line(answers, line, answer);
                    continue;
                }
                // The offer: nothing is kept of it. Its session number is
                // the challenge, made from the asker's address with this
                // run's secret key, so only an answer from that address
                // can carry it.
                if (may_answer(answers, from, from_length, now)) {
                    NetPacket welcome = header_for(NET_WELCOME);
                    welcome.session = offer_for(key, from, from_length);
                    welcome.nonce = packet.nonce;
                    welcome.pack_hash = mine.pack_hash;
                    welcome.pack_size = mine.pack_size;
                    welcome.delay = static_cast<uint8_t>(FIRST_DELAY);
                    welcome.games_finished = mine.games_finished;
                    copy_name(welcome.warp, sizeof welcome.warp, mine.warp);
                    copy_name(welcome.hero, sizeof welcome.hero, mine.hero);
                    send_to(sock, welcome, from, from_length);
                }
                continue;
            }
            if (packet.type != NET_INPUT || packet.session == 0 ||
                packet.session != offer_for(key, from, from_length))
                continue;
            // The answer to a welcome: the seat is this guest's.
            end_answer_window(answers, now, true);
            s.peer = from;
            s.peer_length = from_length;
            s.id = packet.session;
            s.nonce = 0;
            s.agreement = agreement_of(mine.warp, mine.hero, mine.games_finished, who);
            start_session(true, FIRST_DELAY, mine);
            take_input(packet.input, now);
            if (counters.packets_received != 0) counters.bytes_received += size;
            std::fprintf(stderr, "Player 2 joined from %s.\n", who);
            *agreed = s.agreement;
            return true;
        }
    }
}

bool net_join(const char *host, uint16_t port, const NetRunInfo &mine, NetAgreement *agreed) {
    net_close();
    error_text[0] = '\0';
    char service[8];
    std::snprintf(service, sizeof service, "%u", port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    int status = getaddrinfo(host, service, &hints, &found);
    if (status != 0 || !found) {
        std::snprintf(error_text, sizeof error_text, "Unable to find the host '%s' (%s)", host,
                      gai_strerror(status));
        return false;
    }
    // One socket for each family the name has; the first answer decides.
    constexpr int MAX_TARGETS = 4;
    struct Target {
        int sock;
        sockaddr_storage address;
        socklen_t length;
    } targets[MAX_TARGETS];
    int count = 0;
    for (addrinfo *at = found; at && count < MAX_TARGETS; at = at->ai_next) {
        if (at->ai_addrlen > sizeof(sockaddr_storage)) continue;
        int sock = socket(at->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (sock < 0) continue;
        widen_receive_buffer(sock);
        Target &target = targets[count++];
        target.sock = sock;
        std::memset(&target.address, 0, sizeof target.address);
        std::memcpy(&target.address, at->ai_addr, at->ai_addrlen);
        target.length = at->ai_addrlen;
    }
    freeaddrinfo(found);
    if (count == 0) {
        std::snprintf(error_text, sizeof error_text, "Unable to open a socket for a network game");
        return false;
    }
    char where[80];
    format_address(targets[0].address, where, sizeof where);

    s.nonce = random_u32();
    s.id = 0;
    NetPacket hello = header_for(NET_HELLO);
    hello.nonce = s.nonce;
    hello.pack_hash = mine.pack_hash;
    hello.pack_size = mine.pack_size;
    copy_name(hello.warp, sizeof hello.warp, mine.warp);
    copy_name(hello.hero, sizeof hello.hero, mine.hero);

    const uint32_t start = now_ms();
    const uint32_t hello_every = scaled_ms(HELLO_EVERY_MS);
    const uint32_t give_up = net_join_timeout_ms();
    uint32_t last_hello = start - hello_every;
    int chosen = -1;
    NetPacket answer{};
    while (chosen < 0 && error_text[0] == '\0') {
        uint32_t now = now_ms();
        if (since(now, start) >= int32_t(give_up)) {
            std::snprintf(error_text, sizeof error_text,
                          "No answer from a network game at %s:%u (is it there, and still "
                          "waiting for its second player?)",
                          host, port);
            break;
        }
        if (since(now, last_hello) >= int32_t(hello_every)) {
            for (int i = 0; i < count; ++i)
                send_to(targets[i].sock, hello, targets[i].address, targets[i].length);
            last_hello = now;
        }
        pollfd descriptors[MAX_TARGETS];
        for (int i = 0; i < count; ++i)
            descriptors[i] = pollfd{targets[i].sock, POLLIN, 0};
        poll(descriptors, static_cast<nfds_t>(count), 50);
        for (int i = 0; i < count && chosen < 0; ++i) {
            NetPacket packet;
            sockaddr_storage from;
            socklen_t from_length;
            const char *problem;
            while (receive(targets[i].sock, &packet, &from, &from_length, &problem)) {
                if (from_length == 0) continue;
                if (!same_address(from, from_length, targets[i].address, targets[i].length)) {
                    counters.dropped_foreign += 1;
                    continue;
                }
                format_address(from, where, sizeof where);
                if (problem == NET_OTHER_VERSION) {
                    std::snprintf(error_text, sizeof error_text,
                                  "The host at %s speaks network protocol version %u, this "
                                  "program version %u",
                                  where, packet.version, NET_PROTOCOL_VERSION);
                    break;
                }
                if (problem || packet.nonce != s.nonce) continue;
                if (packet.type == NET_REFUSE) {
                    char theirs[80], ours[80];
                    describe_pack(theirs, sizeof theirs, packet.pack_size, packet.pack_hash);
                    describe_pack(ours, sizeof ours, mine.pack_size, mine.pack_hash);
                    if (packet.reason == NET_REFUSE_PACK) {
                        std::snprintf(error_text, sizeof error_text,
                                      "The host at %s has another pack: theirs is %s, this one "
                                      "'%s' is %s",
                                      where, theirs, mine.pack_path ? mine.pack_path : "", ours);
                    } else if (packet.reason == NET_REFUSE_VERSION) {
                        std::snprintf(error_text, sizeof error_text,
                                      "The host at %s speaks network protocol version %u, this "
                                      "program version %u",
                                      where, packet.host_version, NET_PROTOCOL_VERSION);
                    } else {
                        std::snprintf(error_text, sizeof error_text,
                                      "The host at %s already has its second player", where);
                    }
                    break;
                }
                if (packet.type == NET_WELCOME && packet.session != 0 &&
                    packet.pack_hash == mine.pack_hash && packet.pack_size == mine.pack_size &&
                    packet.delay >= NET_MIN_DELAY && packet.delay <= NET_MAX_DELAY) {
                    chosen = i;
                    answer = packet;
                    break;
                }
            }
        }
    }
    for (int i = 0; i < count; ++i)
        if (i != chosen) close(targets[i].sock);
    if (chosen < 0) return false;

    s.sock = targets[chosen].sock;
    s.peer = targets[chosen].address;
    s.peer_length = targets[chosen].length;
    s.id = answer.session;
    s.agreement = agreement_of(answer.warp, answer.hero, answer.games_finished, where);
    start_session(false, answer.delay, mine);
    // The answer to the welcome's challenge, which gives this program its
    // seat; twice, as one may be lost (the first frame's input answers too).
    send_input();
    send_input();
    std::fprintf(stderr, "Joined the game at %s as player 2.\n", where);
    *agreed = s.agreement;
    return true;
}

const char *net_error() {
    return error_text;
}

// ---------------------------------------------------------------------------
// Frames

bool net_frame(uint16_t local_held, uint16_t milliseconds, uint64_t world_hash, uint32_t ticks,
               uint16_t held_out[2], uint16_t *milliseconds_out) {
    if (!s.open) return false;
    uint32_t now = now_ms();
    if (s.frame == 0) {
        // Silence is counted from the first frame: start-up may take a while.
        s.started_ms = now;
        s.last_heard_ms = now;
    }
    if (s.end == NET_RUNNING) {
        if (s.frame % FRAMES_PER_SECOND == 0) {
            s.rtt_high_before = s.rtt_high_now;
            s.rtt_high_now = 0;
        }
        drain();
        // Every frame of the opening second, then once a second.
        if (s.frame < FRAMES_PER_SECOND || s.frame % FRAMES_PER_SECOND == FRAMES_PER_SECOND / 2)
            choose_delay();
        apply_delay_change();
        give_local_input(local_held, milliseconds);
        if (s.frame > 0 && s.frame % NET_CHECK_INTERVAL == 0) {
            remember_check(s.frame, world_hash, ticks);
            if (s.peer_check.frame == s.frame) compare_checks(s.latest_own, s.peer_check);
        }
        // Sent even when this frame's check failed: the other side then
        // has the check that tells it where the games parted.
        if (s.end == NET_RUNNING || s.end == NET_ENDED_DESYNC) send_input();
    }
    uint32_t wait_start = now_ms();
    const uint32_t silence_limit = net_silence_limit_ms();
    bool waited = false;
    while (s.remote.next <= s.frame) {
        // A peer that left or fell silent may still have sent every frame
        // this side plays; past them the session is over.
        if (s.end != NET_RUNNING) break;
        uint32_t t = now_ms();
        if (since(t, s.last_heard_ms) >= int32_t(silence_limit)) {
            // A program that was stopped or frozen here wakes with the
            // silence of its own stall behind it: what came meanwhile (the
            // other side's goodbye among it) is read before the silence is
            // taken for the other side's.
            drain();
            if (s.end != NET_RUNNING) break;
            if (since(t, s.last_heard_ms) < int32_t(silence_limit)) continue;
            char text[160];
            char seconds[32];
            format_silence_limit(seconds, sizeof seconds);
            std::snprintf(text, sizeof text,
                          "No word from the other player for %s seconds: the network game is "
                          "over, playing on alone",
                          seconds);
            end_session(NET_ENDED_SILENT, text);
            // So a peer that only stalled, or whose datagrams were lost on
            // the way, hears why the game went on without it.
            send_bye(NET_BYE_SILENT);
            break;
        }
        waited = true;
        if (since(t, s.last_sent_ms) >= int32_t(RESEND_MS)) send_input();
        wait_for_datagram(RESEND_MS / 3);
        drain();
    }
    if (waited) {
        counters.stalls += 1;
        uint32_t waited_ms = now_ms() - wait_start;
        if (waited_ms >= LONG_WAIT_MS) s.long_waits += 1;
        if (waited_ms > counters.longest_wait_ms) counters.longest_wait_ms = waited_ms;
    }
    if (s.end == NET_ENDED_DESYNC) {
        // Whatever else is already here: the other side's check may be in it.
        drain();
        send_bye(NET_BYE_DESYNC);
    }
    if (s.end == NET_ENDED_DESYNC || s.remote.next <= s.frame) {
        counters.elapsed_ms = now_ms() - s.started_ms;
        s.open = false;
        return false;
    }
    uint32_t slot = s.frame % RING;
    const int mine = s.host ? 0 : 1;
    held_out[mine] = s.local.held[slot];
    held_out[1 - mine] = s.remote.held[slot];
    *milliseconds_out = s.host ? s.local.ms[slot] : s.remote.ms[slot];
    s.frame += 1;
    counters.frames = s.frame;
    counters.delay = s.delay;
    counters.round_trip_ms = s.smoothed_rtt;
    counters.elapsed_ms = now_ms() - s.started_ms;
    return true;
}

NetEnd net_ended() {
    return s.end;
}

const char *net_end_message() {
    return end_text;
}

const NetDesync &net_desync() {
    return desync;
}

void net_close() {
    if (s.sock < 0) {
        s.open = false;
        return;
    }
    if (s.open && s.end == NET_RUNNING) {
        // What the peer still lacks of this side's input, so it can play up
        // to where this side stopped.
        uint32_t start = now_ms();
        const uint32_t linger = scaled_ms(LINGER_MS);
        for (uint32_t round = 0; round < linger / RESEND_MS && s.peer_ack < s.local.next &&
                                 s.end == NET_RUNNING && since(now_ms(), start) < int32_t(linger);
             ++round) {
            send_input();
            wait_for_datagram(RESEND_MS);
            drain();
        }
    }
    // After a silence the goodbye says so once more: a peer that wakes from
    // its stall late, its first ones lost, should not read that this side quit.
    if (s.id != 0 && s.peer_length != 0 && s.end != NET_ENDED_DESYNC)
        send_bye(s.end == NET_ENDED_SILENT ? NET_BYE_SILENT : NET_BYE_QUIT);
    close_socket();
    s.open = false;
}

const NetCounters &net_counters() {
    return counters;
}

void net_format_counters(char *out, size_t size) {
    const NetCounters &c = counters;
    double seconds = c.elapsed_ms / 1000.0;
    double fps = seconds > 0 ? c.frames / seconds : 0.0;
    std::snprintf(out, size,
                  "network: sent %llu bytes in %llu packets, received %llu bytes in %llu "
                  "packets, dropped %llu malformed %llu foreign %llu late, delay %u frames, "
                  "round trip %u ms, %u frames in %.2f seconds (%.1f fps), %u stalls, longest "
                  "wait %u ms",
                  static_cast<unsigned long long>(c.bytes_sent),
                  static_cast<unsigned long long>(c.packets_sent),
                  static_cast<unsigned long long>(c.bytes_received),
                  static_cast<unsigned long long>(c.packets_received),
                  static_cast<unsigned long long>(c.dropped_malformed),
                  static_cast<unsigned long long>(c.dropped_foreign),
                  static_cast<unsigned long long>(c.dropped_late), c.delay, c.round_trip_ms,
                  c.frames, seconds, fps, c.stalls, c.longest_wait_ms);
}

double net_time_scale() {
    static const double scale = [] {
        const char *text = std::getenv("SCRAPWICK_NET_TIME_SCALE");
        if (!text || !text[0]) return 1.0;
        char *end = nullptr;
        double value = std::strtod(text, &end);
        if (*end != '\0' || !(value >= 0.05 && value <= 20.0)) return 1.0;
        return value;
    }();
    return scale;
}

uint32_t net_silence_limit_ms() {
    return scaled_ms(NET_SILENCE_LIMIT_MS);
}

uint32_t net_join_timeout_ms() {
    return scaled_ms(NET_JOIN_TIMEOUT_MS);
}

void set_net_clock(uint32_t (*clock)()) {
    clock_source = clock ? clock : steady_ms;
}
