// A network game between two real programs on the loopback interface, for
// the network tests and benchmark: the scripted input of both players (each
// program's -netinput file), the host's and the guest's command lines, and
// one whole session run to its end, directly or through the UDP relay.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/demo_builder.h"
#include "support/net_peers.h"
#include "support/udp_relay.h"

// Both players' scripts, frame for frame: `host` holds player 1's controls
// in its first column, `guest` player 2's in its second (the other column
// idle). Through the menus into the first level, where both join at player
// select, then `fight_seconds` of fighting by both at 60 frames a second,
// the pause menu's "End game", and a few idle seconds.
struct NetScripts {
    DemoBuilder host, guest;
    uint32_t fight_start = 0; // the first frame of the fighting
    uint32_t fight_end = 0;   // the frame after it
};
NetScripts two_player_scripts(int fight_seconds);
// Both columns in one demo: what the two programs hold between them.
DemoBuilder merged_script(const NetScripts &scripts);

// Where a side of a session keeps its files: DIR/script.dem (its -netinput),
// DIR/session.dem (its -record) and DIR/stats.txt (its -statdump).
struct NetSide {
    std::string dir;
    std::string script() const { return dir + "/script.dem"; }
    std::string recording() const { return dir + "/session.dem"; }
    std::string stats() const { return dir + "/stats.txt"; }
};

// The game program and the demo pack the tests and benchmark run.
struct NetGame {
    std::string program;
    std::string pack;
    // Both programs with -netunpaced: the scripts' frame times, no display
    // pace, so a session runs as fast as the two can.
    bool unpaced = false;
};

bool start_host(GamePeer *peer, const NetGame &game, const NetSide &side, uint16_t port,
                const std::vector<std::string> &extra = {});
bool start_guest(GamePeer *peer, const NetGame &game, const NetSide &side,
                 const std::string &address, const std::vector<std::string> &extra = {});

// One whole session: the scripts written into both sides' directories, the
// host started on a free port, the guest joining it (through a relay with
// `relay` settings when that is not null), both waited for until
// `deadline_seconds` have passed since the start (then killed).
struct NetSessionRun {
    uint16_t host_port = 0;
    bool started = false;
    bool host_exited = false, guest_exited = false;
    int host_status = -1, guest_status = -1;
    std::string host_output, guest_output;
    std::string host_stats, guest_stats;   // "" when not written
    std::string host_record, guest_record; // the -record files
    UdpRelayCounters relay{};
    double seconds = 0; // from the host's start to the last exit
};
NetSessionRun run_net_session(const NetGame &game, const NetScripts &scripts, const NetSide &host,
                              const NetSide &guest, const UdpRelaySettings *relay,
                              double deadline_seconds);

// What two peers of a session left behind once both are done with: their
// exits, their output and both sides' files (started is set; the relay's
// counters and the seconds are left to the caller).
NetSessionRun collect_session(const GamePeer &host_peer, const GamePeer &guest_peer,
                              const NetSide &host, const NetSide &guest);

// How fast a recorded session ran over records [from, to): each record's
// milliseconds are the host's real frame time (a frame that waited for the
// peer is that much longer), so the records over their summed time are the
// frames a second both players saw. The lowest window is the fewest records
// in any second of it (a second that starts at a record and lies inside the
// range). Zeroes when the recording cannot be read or the range is empty.
struct SessionPace {
    uint32_t frames = 0;
    double seconds = 0;
    double fps = 0;
    double lowest_second_fps = 0;
};
SessionPace session_pace(const std::string &recording, uint32_t from, uint32_t to);

// The file's bytes, "" when it cannot be read.
std::string file_or_empty(const std::string &path);
