// The programs of a network game, started as child processes for the
// network tests and benchmark: each runs in a directory of its own with its
// standard output and error collected (and timed) as they come, and is
// killed when a deadline passes or when its record goes out of scope, so a
// session that hangs can never hold up the caller. Also the "network:" line
// the session prints at its end, taken apart.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GamePeerOutput;

struct GamePeer {
    int pid = -1;
    bool exited = false; // ended by itself
    int status = -1;     // its exit status, or the signal that ended it
    bool killed_at_deadline = false;
    std::chrono::steady_clock::time_point started;
    std::shared_ptr<GamePeerOutput> output;

    GamePeer() = default;
    GamePeer(const GamePeer &) = delete;
    GamePeer &operator=(const GamePeer &) = delete;
    ~GamePeer(); // kills a peer still running and collects it
};

// Starts `program ARGS` in `dir` (standard input from /dev/null); false when
// it cannot be started.
bool start_peer(GamePeer *peer, const std::string &program, const std::string &dir,
                const std::vector<std::string> &args);
// Everything the peer has printed so far (standard output and error).
std::string peer_text(const GamePeer &peer);
// Waits until the peer's output holds `text` or `seconds` pass: the seconds
// since the peer started at which the text arrived, or -1 (also when the
// peer ended without printing it).
double peer_wait_text(GamePeer *peer, const std::string &text, double seconds);
// When `text` first arrived, in seconds since the start; -1 when it did not.
double peer_text_time(const GamePeer &peer, const std::string &text);
// Waits for the peer to end; at the deadline it is killed with SIGKILL and
// the result is false (killed_at_deadline is then set).
bool peer_wait_exit(GamePeer *peer, double seconds);
// Sends a signal (the peer is then collected by peer_wait_exit).
void peer_signal(GamePeer *peer, int signal_number);
// True while the peer runs.
bool peer_running(GamePeer *peer);
double seconds_since(std::chrono::steady_clock::time_point start);

// A UDP port free on both the IPv6 and the IPv4 loopback just now (the
// kernel's choice for port 0); 0 when none could be had.
uint16_t free_udp_port();

// The "network: ..." line a program prints at the end of a session, taken
// apart: "network: sent B bytes in P packets, received B bytes in P packets,
// dropped M malformed F foreign L late, delay D frames, round trip R ms,
// N frames in S seconds (F fps), K stalls, longest wait W ms".
struct NetworkLine {
    bool found = false;
    unsigned long long bytes_sent = 0, packets_sent = 0;
    unsigned long long bytes_received = 0, packets_received = 0;
    unsigned long long malformed = 0, foreign = 0, late = 0;
    unsigned delay = 0, round_trip_ms = 0, frames = 0;
    double seconds = 0, fps = 0;
    unsigned stalls = 0, longest_wait_ms = 0;
    std::string text;
};
NetworkLine network_line(const std::string &output);

// The size of a file, -1 when it cannot be read.
long long file_bytes(const std::string &path);
