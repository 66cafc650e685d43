// The network game's figures: two programs of this build (headless, sound
// off) play a session through the test relay on 127.0.0.1 at 0, 50 and 100 ms
// round trip and at 100 ms with 10 % of the datagrams lost: into the first
// level and 30 seconds of fighting by both players. For each: the bytes a
// second each way during the fight (from the relay's counts, and over the
// whole session from both "network:" lines), the input delay chosen, and the
// frames a second each program held through the fight with its slowest
// second (from how fast each one's recording grew). Goals beside each.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/net_session.h"
#include "support/test_support.h"

namespace {

struct Condition {
    const char *name;
    uint32_t one_way_ms;
    double drop;
    uint32_t jitter_ms = 0;
    double duplicate = 0;
    double swap = 0;
};

// One reading of both recordings and both relay counters, all filed under the time t taken just
// before them. The helpers below walk neighbouring samples and rely on t and the counts growing
// with the index.
struct Sample {
    double t;
    long long frames[2]; // host, guest
    uint64_t bytes[2];   // relay: guest to host, host to guest
};

// The records a recording holds, judged by its size alone: 28 bytes come before the first record
// and each record takes 6. A size of 640 gives 612 / 6 = 102. Anything under 28 counts as none,
// and a partly written last record is dropped by the division.
long long records_in(const std::string &path) {
    long long size = file_bytes(path);
    return size < 28 ? 0 : (size - 28) / 6;
}

// The time at which `who` had played `frame` records (interpolated between
// samples); -1 when it never did.
double time_at(const std::vector<Sample> &samples, int who, long long frame) {
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample &a = samples[i - 1], &b = samples[i];
        // The pair must straddle the frame, which also keeps the divisor below above zero. With
        // 100 records at 2.00 s and 102 at 2.02 s, frame 101 gives part 0.5 and so 2.01 s.
        if (b.frames[who] >= frame && a.frames[who] < frame) {
            double part = double(frame - a.frames[who]) / double(b.frames[who] - a.frames[who]);
            return a.t + part * (b.t - a.t);
        }
    }
    return -1;
}

// Records played by `who` at time t (interpolated).
double frames_at(const std::vector<Sample> &samples, int who, double t) {
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample &a = samples[i - 1], &b = samples[i];
        // Both ends are inclusive, so a time equal to a sample's is found. Two samples with the
        // same time would divide by zero, hence the part of 0 for them. A time outside the samples
        // gives -1.
        if (b.t >= t && a.t <= t) {
            double part = b.t > a.t ? (t - a.t) / (b.t - a.t) : 0;
            return a.frames[who] + part * double(b.frames[who] - a.frames[who]);
        }
    }
    return -1;
}

// Takes the count of the last sample at or before t, without interpolating, so it can lag by one
// sampling step. Before the first sample it is 0.
uint64_t relay_bytes_at(const std::vector<Sample> &samples, int way, double t) {
    uint64_t bytes = 0;
    for (const Sample &s : samples)
        if (s.t <= t) bytes = s.bytes[way];
    return bytes;
}

struct Figures {
    bool ok = false;
    double fight_bytes_per_second[2] = {0, 0}; // guest to host, host to guest
    double session_bytes_per_second[2] = {0, 0};
    unsigned delay[2] = {0, 0}; // host's, guest's
    unsigned round_trip[2] = {0, 0};
    double fps[2] = {0, 0}; // host, guest
    double lowest[2] = {0, 0};
    unsigned stalls[2] = {0, 0}, longest_wait[2] = {0, 0};
    double recorded_fps = 0, recorded_lowest = 0; // from the host's recording
    std::string problem;
};

Figures run_condition(const NetGame &game, const NetScripts &scripts, const Condition &c) {
    Figures f;
    ScratchDir host_dir, guest_dir;
    NetSide host{host_dir.path}, guest{guest_dir.path};
    scripts.host.write(host.script());
    scripts.guest.write(guest.script());
    uint16_t port = free_udp_port();
    UdpRelaySettings settings;
    settings.delay_ms = c.one_way_ms;
    settings.drop = c.drop;
    settings.jitter_ms = c.jitter_ms;
    settings.duplicate = c.duplicate;
    settings.swap = c.swap;
    settings.seed = 99;
    UdpRelay relay;
    GamePeer host_peer, guest_peer;
    if (!port || !start_host(&host_peer, game, host, port) ||
        !udp_relay_start(&relay, port, settings) ||
        !start_guest(&guest_peer, game, guest,
                     "127.0.0.1:" + std::to_string(udp_relay_port(&relay)))) {
        f.problem = "could not start the session";
        udp_relay_stop(&relay);
        return f;
    }
    std::vector<Sample> samples;
    samples.reserve(20000);
    auto start = std::chrono::steady_clock::now();
    while (seconds_since(start) < 300 && (peer_running(&host_peer) || peer_running(&guest_peer))) {
        UdpRelayCounters counters = udp_relay_counters(&relay);
        samples.push_back(Sample{seconds_since(start),
                                 {records_in(host.recording()), records_in(guest.recording())},
                                 {counters.bytes_received[0], counters.bytes_received[1]}});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool ended = peer_wait_exit(&host_peer, 1) & peer_wait_exit(&guest_peer, 1);
    udp_relay_stop(&relay);
    if (!ended || host_peer.status != 0 || guest_peer.status != 0) {
        f.problem =
            "the session did not end normally:\n" + peer_text(host_peer) + peer_text(guest_peer);
        return f;
    }
    std::string outputs[2] = {peer_text(host_peer), peer_text(guest_peer)};
    for (int who = 0; who < 2; ++who) {
        NetworkLine line = network_line(outputs[who]);
        if (!line.found) {
            f.problem = "no network line:\n" + outputs[who];
            return f;
        }
        if (outputs[who].find("out of step") != std::string::npos) {
            f.problem = "out of step:\n" + outputs[who];
            return f;
        }
        f.delay[who] = line.delay;
        f.round_trip[who] = line.round_trip_ms;
        f.stalls[who] = line.stalls;
        f.longest_wait[who] = line.longest_wait_ms;
        // The host's bytes go host to guest (way 1), the guest's the other way.
        f.session_bytes_per_second[who == 0 ? 1 : 0] =
            line.seconds > 0 ? double(line.bytes_sent) / line.seconds : 0;
        double from = time_at(samples, who, scripts.fight_start);
        double to = time_at(samples, who, scripts.fight_end);
        if (from < 0 || to <= from) {
            f.problem = "the fight was not played through";
            return f;
        }
        f.fps[who] = double(scripts.fight_end - scripts.fight_start) / (to - from);
        double lowest = 1e9;
        for (double t = from; t + 1.0 <= to; t += 0.05)
            lowest =
                std::min(lowest, frames_at(samples, who, t + 1.0) - frames_at(samples, who, t));
        f.lowest[who] = lowest;
        if (who == 0) {
            for (int way = 0; way < 2; ++way)
                f.fight_bytes_per_second[way] =
                    double(relay_bytes_at(samples, way, to) - relay_bytes_at(samples, way, from)) /
                    (to - from);
        }
    }
    std::string stats[2] = {file_or_empty(host.stats()), file_or_empty(guest.stats())};
    if (stats[0].empty() || stats[0] != stats[1]) {
        f.problem = "the two sides' statistics differ";
        return f;
    }
    // The players' view: the host's recorded frame times through the fight
    // (a frame that waited for the peer is that much longer).
    SessionPace pace =
        session_pace(file_or_empty(host.recording()), scripts.fight_start, scripts.fight_end);
    f.recorded_fps = pace.fps;
    f.recorded_lowest = pace.lowest_second_fps;
    f.ok = true;
    return f;
}

// Standard output always gets the line, the summary file as well when there is one.
void say(FILE *summary, const char *text) {
    std::printf("%s\n", text);
    if (summary) std::fprintf(summary, "%s\n", text);
}

} // namespace

int main(int argc, char **argv) {
    std::string build = argc > 1 ? argv[1] : SCRAPWICK_BENCH_BUILD_DIR;
    NetGame game{build + "/scrapwick", build + "/pmx.pak"};
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char *summary_path = std::getenv("SCRAPWICK_BENCH_SUMMARY");
    FILE *summary = summary_path ? std::fopen(summary_path, "a") : nullptr;
    NetScripts scripts = two_player_scripts(30);
    const Condition conditions[] = {
        {"0 ms round trip", 0, 0.0},
        {"50 ms round trip", 25, 0.0},
        {"100 ms round trip", 50, 0.0},
        {"100 ms round trip, 10 % lost", 50, 0.10},
        // The lossy relay of the network tests, where they once measured
        // the pace: 80 ms each way and up to 40 more, 10 % lost, 5 %
        // duplicated, 5 % swapped.
        {"lossy 80+40 ms, 10/5/5 %", 80, 0.10, 40, 0.05, 0.05},
    };
    std::printf("Sessions of two programs of %s through the relay on 127.0.0.1, headless,\n"
                "30 s of fighting by both players; the frames a second are each program's\n"
                "own through the fight (from its recording's growth, sampled every 20 ms),\n"
                "the slowest second beside them; bytes a second each way in the fight\n"
                "(datagram payloads as the relay took them) and over the whole session\n"
                "(the \"network:\" lines).\n",
                build.c_str());
    int status = 0;
    for (const Condition &c : conditions) {
        Figures f = run_condition(game, scripts, c);
        char line[600];
        if (!f.ok) {
            std::snprintf(line, sizeof line, "  network, %s: FAILED: %s", c.name,
                          f.problem.c_str());
            say(summary, line);
            status = 1;
            continue;
        }
        double most_bytes = std::max(f.fight_bytes_per_second[0], f.fight_bytes_per_second[1]);
        double least_fps = std::min(f.lowest[0], f.lowest[1]);
        double mean_fps = std::min(f.fps[0], f.fps[1]);
        std::snprintf(line, sizeof line,
                      "  network, %-28s bytes/s in the fight %.0f guest->host, %.0f host->guest "
                      "(session %.0f, %.0f)  goal under 4096  %s",
                      c.name, f.fight_bytes_per_second[0], f.fight_bytes_per_second[1],
                      f.session_bytes_per_second[0], f.session_bytes_per_second[1],
                      most_bytes < 4096 ? "met" : "NOT MET");
        say(summary, line);
        std::snprintf(line, sizeof line,
                      "  network, %-28s fps in the fight host %.1f (slowest second %.0f), guest "
                      "%.1f (%.0f)  goal 60, never below  %s",
                      c.name, f.fps[0], f.lowest[0], f.fps[1], f.lowest[1],
                      mean_fps >= 59.5 && least_fps >= 57 ? "met" : "NOT MET");
        say(summary, line);
        std::snprintf(line, sizeof line,
                      "  network, %-28s fps in the fight by the host's recorded frame times %.1f "
                      "(slowest second %.0f)  goal 58 or more  %s",
                      c.name, f.recorded_fps, f.recorded_lowest,
                      f.recorded_fps >= 58.0 ? "met" : "NOT MET");
        say(summary, line);
        std::snprintf(line, sizeof line,
                      "  network, %-28s input delay %u frames (guest %u), round trip %u ms, "
                      "stalls %u/%u, longest wait %u/%u ms",
                      c.name, f.delay[0], f.delay[1], f.round_trip[0], f.stalls[0], f.stalls[1],
                      f.longest_wait[0], f.longest_wait[1]);
        say(summary, line);
    }
    if (summary) std::fclose(summary);
    return status;
}
