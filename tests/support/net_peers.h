// The programs of a network game, started as child processes for the
// network tests and benchmark: each runs in a directory of its own with its
// standard output and error collected (and timed) as they come, and is
// killed when a deadline passes or when its record goes out of scope, so a
// session that hangs can never hold up the caller. Also the "network:" line
// the session prints at its end, taken apart.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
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

// The "network: ..." line of an output, split into its name=value words
// (a value may carry a unit: "bytes_sent=1234" or "delay=3f"). Empty when
// there is no such line.
std::map<std::string, std::string> network_line(const std::string &output);
std::string network_line_text(const std::string &output);
// The number at the start of a field's value; -1 when the field is absent.
long long network_number(const std::map<std::string, std::string> &line, const std::string &key);

// The size of a file, -1 when it cannot be read.
long long file_bytes(const std::string &path);
