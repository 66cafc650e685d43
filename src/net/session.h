// A network game between two programs: the UDP socket, the handshake, and
// the lockstep exchange of each frame's input (and the host's frame time)
// with an input delay that follows the round trip. Owns the socket and all
// session state. The front end's network play drives it once a frame; it
// knows nothing of the world (the caller hands it the world's hash).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t NET_DEFAULT_PORT = 28760;
constexpr uint32_t NET_SILENCE_LIMIT_MS = 3000; // a peer silent this long is gone
constexpr uint32_t NET_CHECK_INTERVAL = 60;     // frames between world hash checks
constexpr uint32_t NET_MIN_DELAY = 1;           // input delay in frames
constexpr uint32_t NET_MAX_DELAY = 15;
constexpr uint32_t NET_JOIN_TIMEOUT_MS = 10000; // a guest gives up on a silent host

// The session's waits as this run has them: the limits above, times the
// factor in SCRAPWICK_NET_TIME_SCALE when the environment has one (a
// decimal number from 0.05 to 20; tests shorten the silence they wait
// through with it). Without it, or with a value out of range, the limits
// above. Read once, at the first call.
double net_time_scale();
uint32_t net_silence_limit_ms();
uint32_t net_join_timeout_ms();

// What a program brings to a session: its pack and the options that shape
// the run. The host's warp, hero and games_finished are the session's.
struct NetRunInfo {
    const char *pack_path; // named in messages
    uint64_t pack_hash;
    uint64_t pack_size;
    const char *warp; // null or "": not given
    const char *hero;
    int32_t games_finished;
};

// What the handshake settled.
struct NetAgreement {
    bool host;        // this program is the host (player 1), else the guest (player 2)
    char warp[128];   // "" when none
    char hero[128];
    int32_t games_finished;
    char peer[80];    // the peer's address, for messages
};

// "PORT", "HOST", "HOST:PORT", "[V6ADDR]:PORT" or a bare IPv6 address.
// False when the text is none of these or the port is not 1-65535.
bool net_parse_address(const char *text, char *host, size_t host_size, uint16_t *port);

// Waits for one guest on `port` (IPv6 and IPv4), refusing any whose protocol
// version or pack differs (with a message on standard error each time), and
// opens the session with the first that matches. False with net_error() when
// the port cannot be opened.
bool net_host(uint16_t port, const NetRunInfo &mine, NetAgreement *agreed);
// Asks the host at `host`:`port` to join. False with net_error() when it
// cannot be found, refuses, or does not answer within net_join_timeout_ms().
bool net_join(const char *host, uint16_t port, const NetRunInfo &mine, NetAgreement *agreed);
const char *net_error();

// One frame of the session, in order from frame 0. `local_held` is this
// program's player's input, `milliseconds` its frame time (only the host's
// is used). `world_hash` and `ticks` describe the world at this frame's
// start (before its ticks). Fills both players' held bits and the frame
// time of the frame to simulate now, waiting for the peer's input as long
// as it takes (up to the silence limit). Returns false once the session is
// over (net_ended() tells why; the frame is then not filled): the caller
// goes on alone.
bool net_frame(uint16_t local_held, uint16_t milliseconds, uint64_t world_hash, uint32_t ticks,
               uint16_t held_out[2], uint16_t *milliseconds_out);

enum NetEnd : int32_t {
    NET_RUNNING,
    NET_ENDED_SILENT,  // nothing heard for net_silence_limit_ms(); the peer is
                       // told so (NET_BYE_SILENT)
    NET_ENDED_LEFT,    // the peer said goodbye: it quit
    NET_ENDED_DESYNC,  // the world hashes differed
    NET_ENDED_UNHEARD, // the peer heard nothing from this side for its silence
                       // limit and went on alone (this program stalled, or
                       // its datagrams were lost on the way)
};
NetEnd net_ended();
// The message for the end ("" while running); each names its reason.
const char *net_end_message();
// The frame at which the hashes differed and both sides' values.
struct NetDesync {
    uint32_t frame;
    uint64_t hash_here, hash_there;
    uint32_t ticks_here, ticks_there;
};
const NetDesync &net_desync();

// Leaves the session: sends what the peer still lacks of this side's input
// for a short while, then goodbye, and closes the socket. After the end of
// a silence that goodbye is the silent one again, in case the first ones
// went unheard. Safe to call twice.
void net_close();

struct NetCounters {
    uint64_t bytes_sent, packets_sent;
    uint64_t bytes_received, packets_received; // accepted ones
    uint64_t dropped_malformed; // unreadable, oversized, out of range
    uint64_t dropped_foreign;   // from another address or session
    uint64_t dropped_late;      // older than one already read: reordered or replayed
    uint32_t frames;            // session frames simulated
    uint32_t stalls;            // frames that had to wait for the peer
    uint32_t longest_wait_ms;
    uint32_t delay;             // the input delay now, in frames
    uint32_t round_trip_ms;     // smoothed
    uint32_t elapsed_ms;        // since frame 0
};
const NetCounters &net_counters();
// One line of the counters for standard error.
void net_format_counters(char *out, size_t size);

// The session's millisecond clock (default: the steady clock); tests script
// it. nullptr restores the default.
void set_net_clock(uint32_t (*clock)());
