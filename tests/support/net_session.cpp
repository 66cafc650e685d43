#include "support/net_session.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/controls.h"

namespace {

// Appends `frames` to both scripts: player 1's bits to the host's, player
// 2's to the guest's, so both stay frame for frame.
struct Both {
    NetScripts *s;
    Both &p1(uint32_t bits, int count = 1) {
        s->host.hold(bits, count);
        s->guest.hold(0, count);
        return *this;
    }
    Both &p2(uint32_t bits, int count = 1) {
        s->host.hold(0, count);
        s->guest.hold(0, count, bits);
        return *this;
    }
    Both &idle(int count) { return p1(0, count); }
    Both &p1_tap(uint32_t bits, int gap) { return p1(bits).idle(gap); }
    Both &p2_tap(uint32_t bits, int gap) { return p2(bits).idle(gap); }
};

// A player's way of fighting, one frame's held bits at a time, repeating.
using Pattern = std::vector<std::pair<uint32_t, int>>; // bits, frames

void play_pattern(DemoBuilder *demo, const Pattern &pattern, uint32_t frames, bool second) {
    uint32_t end = demo->size() + frames;
    while (demo->size() < end) {
        for (const auto &[bits, count] : pattern) {
            for (int i = 0; i < count && demo->size() < end; ++i)
                demo->hold(second ? 0 : bits, 1, second ? bits : 0);
        }
    }
}

} // namespace

NetScripts two_player_scripts(int fight_seconds) {
    NetScripts s;
    s.host.ms_per_frame = 17;
    s.guest.ms_per_frame = 17;
    Both both{&s};
    // The presses land where they mean to whatever the frames' times: the
    // logo wait is cut at once, the logo scene and the title's intro play to
    // their ends (about 10 seconds of game time), and "PRESS START" comes
    // inside the 20 seconds the title then waits before the intro comes
    // again. In a network game a scene takes few frames (a picture held for
    // a second is one frame) and more time, so the title opens about 150
    // frames in there and about 600 in at a steady 60 frames a second: the
    // press at frame 931 is 13 and 5.5 seconds into the title's 20. Menus and
    // player select wait for presses, so a second and a half between
    // presses outlasts every fade and load.
    both.idle(30).p1_tap(CONTROL_ATTACK, 1);  // the logo wait
    both.idle(900).p1_tap(CONTROL_START, 90); // "PRESS START"
    both.p1_tap(CONTROL_START, 90);           // "Start game"
    both.p1_tap(CONTROL_ATTACK, 90);          // the first set: player 1 joins with it,
    both.p2_tap(CONTROL_ATTACK, 60);          // player 2 on its own input at player select,
    both.p2_tap(CONTROL_ATTACK, 60);          // player 2 takes the hero shown
    both.p1_tap(CONTROL_ATTACK, 120);         // and player 1 too: the level starts
    s.fight_start = s.host.size();
    uint32_t frames = uint32_t(fight_seconds) * 60;
    // Mostly punching, moving a little between the combinations so that the
    // street's gang comes into reach.
    const Pattern first = {{CONTROL_RIGHT, 14},
                           {CONTROL_ATTACK, 1},
                           {0, 6},
                           {CONTROL_ATTACK, 1},
                           {0, 6},
                           {CONTROL_ATTACK, 1},
                           {0, 6},
                           {CONTROL_ATTACK, 1},
                           {0, 6},
                           {CONTROL_UP, 6},
                           {CONTROL_ATTACK, 1},
                           {0, 6},
                           {CONTROL_ATTACK, 1},
                           {0, 6},
                           {CONTROL_LEFT, 5},
                           {CONTROL_ATTACK, 1},
                           {0, 6},
                           {CONTROL_ATTACK, 1},
                           {0, 6},
                           {CONTROL_DOWN, 6},
                           {CONTROL_JUMP, 1},
                           {0, 6},
                           {CONTROL_ATTACK, 1},
                           {0, 12}};
    const Pattern second = {{CONTROL_RIGHT | CONTROL_DOWN, 10},
                            {CONTROL_ATTACK, 1},
                            {0, 7},
                            {CONTROL_ATTACK, 1},
                            {0, 7},
                            {CONTROL_ATTACK, 1},
                            {0, 7},
                            {CONTROL_LEFT, 4},
                            {CONTROL_ATTACK, 1},
                            {0, 7},
                            {CONTROL_ATTACK, 1},
                            {0, 7},
                            {CONTROL_UP, 8},
                            {CONTROL_JUMP, 1},
                            {0, 8},
                            {CONTROL_ATTACK, 1},
                            {0, 10},
                            {CONTROL_RIGHT, 8},
                            {CONTROL_ATTACK, 1},
                            {0, 7},
                            {CONTROL_ATTACK, 1},
                            {0, 7}};
    play_pattern(&s.host, first, frames, false);
    play_pattern(&s.guest, second, frames, true);
    s.fight_end = s.host.size();
    // The pause menu's "End game" ends the level and the game.
    both.p1_tap(CONTROL_START, 30).p1_tap(CONTROL_DOWN, 30).p1_tap(CONTROL_ATTACK, 300);
    both.idle(120);
    return s;
}

DemoBuilder merged_script(const NetScripts &scripts) {
    DemoBuilder merged;
    merged.ms_per_frame = scripts.host.ms_per_frame;
    for (uint32_t i = 0; i < scripts.host.size() && i < scripts.guest.size(); ++i) {
        DemoFrame frame = scripts.host.frames[i];
        frame.held[1] = scripts.guest.frames[i].held[1];
        merged.frames.push_back(frame);
    }
    return merged;
}

std::string file_or_empty(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

static std::vector<std::string> side_args(const NetGame &game, const NetSide &side) {
    std::vector<std::string> args = {"-pak",    game.pack,        "-netinput", side.script(),
                                     "-record", side.recording(), "-statdump", side.stats()};
    if (game.unpaced) args.push_back("-netunpaced");
    return args;
}

bool start_host(GamePeer *peer, const NetGame &game, const NetSide &side, uint16_t port,
                const std::vector<std::string> &extra) {
    std::vector<std::string> args = side_args(game, side);
    args.push_back("-host");
    args.push_back(std::to_string(port));
    args.insert(args.end(), extra.begin(), extra.end());
    return start_peer(peer, game.program, side.dir, args);
}

bool start_guest(GamePeer *peer, const NetGame &game, const NetSide &side,
                 const std::string &address, const std::vector<std::string> &extra) {
    std::vector<std::string> args = side_args(game, side);
    args.push_back("-join");
    args.push_back(address);
    args.insert(args.end(), extra.begin(), extra.end());
    return start_peer(peer, game.program, side.dir, args);
}

NetSessionRun run_net_session(const NetGame &game, const NetScripts &scripts, const NetSide &host,
                              const NetSide &guest, const UdpRelaySettings *relay_settings,
                              double deadline_seconds) {
    NetSessionRun run;
    scripts.host.write(host.script());
    scripts.guest.write(guest.script());
    run.host_port = free_udp_port();
    if (!run.host_port) return run;
    GamePeer host_peer, guest_peer;
    if (!start_host(&host_peer, game, host, run.host_port)) return run;
    // The guest asks until the host answers: no need to wait for it here.
    UdpRelay relay;
    uint16_t join_port = run.host_port;
    if (relay_settings) {
        if (!udp_relay_start(&relay, run.host_port, *relay_settings)) return run;
        join_port = udp_relay_port(&relay);
    }
    if (!start_guest(&guest_peer, game, guest, "127.0.0.1:" + std::to_string(join_port))) {
        udp_relay_stop(&relay);
        return run;
    }
    peer_wait_exit(&host_peer, deadline_seconds);
    double left = deadline_seconds - seconds_since(host_peer.started);
    peer_wait_exit(&guest_peer, left > 1 ? left : 1);
    double seconds = seconds_since(host_peer.started);
    UdpRelayCounters relayed = udp_relay_counters(&relay);
    udp_relay_stop(&relay);
    NetSessionRun done = collect_session(host_peer, guest_peer, host, guest);
    done.host_port = run.host_port;
    done.seconds = seconds;
    done.relay = relayed;
    return done;
}

NetSessionRun collect_session(const GamePeer &host_peer, const GamePeer &guest_peer,
                              const NetSide &host, const NetSide &guest) {
    NetSessionRun run;
    run.started = true;
    run.host_exited = host_peer.exited;
    run.guest_exited = guest_peer.exited;
    run.host_status = host_peer.exited ? host_peer.status : -1;
    run.guest_status = guest_peer.exited ? guest_peer.status : -1;
    run.host_output = peer_text(host_peer);
    run.guest_output = peer_text(guest_peer);
    run.host_stats = file_or_empty(host.stats());
    run.guest_stats = file_or_empty(guest.stats());
    run.host_record = file_or_empty(host.recording());
    run.guest_record = file_or_empty(guest.recording());
    return run;
}

SessionPace session_pace(const std::string &recording, uint32_t from, uint32_t to) {
    SessionPace pace;
    std::vector<DemoFrame> frames;
    if (!read_demo(recording, &frames)) return pace;
    if (to > frames.size()) to = uint32_t(frames.size());
    if (from >= to) return pace;
    uint64_t total_ms = 0;
    for (uint32_t i = from; i < to; ++i)
        total_ms += frames[i].milliseconds;
    pace.frames = to - from;
    pace.seconds = double(total_ms) / 1000.0;
    pace.fps = total_ms ? pace.frames / pace.seconds : 0;
    // Two fingers over the records: [i, j) is the longest run from i whose
    // time stays within a second.
    uint32_t j = from;
    uint64_t window_ms = 0;
    uint32_t lowest = UINT32_MAX;
    for (uint32_t i = from; i < to; ++i) {
        while (j < to && window_ms + frames[j].milliseconds <= 1000) {
            window_ms += frames[j].milliseconds;
            j += 1;
        }
        if (j >= to) break; // the second would run past the range
        lowest = std::min(lowest, j - i);
        window_ms -= frames[i].milliseconds;
    }
    pace.lowest_second_fps = lowest == UINT32_MAX ? pace.fps : double(lowest);
    return pace;
}
