#include "front/net_play.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/fatal.h"
#include "core/settings.h"
#include "front/stats.h"
#include "net/session.h"
#include "world/world_state.h"

namespace {

bool begun = false;    // a session was started
bool finished = false; // and has been closed
bool live = false;     // it still runs
bool applied = false;  // the guest plays with the host's count
bool host = false;
int32_t own_games_finished = 0;
int32_t session_games_finished = 0;
char run_warp[128] = "";
char run_hero[128] = "";
DemoRunOptions run_options{};

std::unique_ptr<DemoFrame[]> script;
uint32_t script_frames = 0;
uint32_t script_next = 0;
bool script_times = false; // the script's milliseconds are the frame times

// The session's records, for the demo written when the games go out of
// step. An hour is reserved up front; a longer session grows it rarely.
std::vector<DemoFrame> session_records;
constexpr size_t RESERVED_RECORDS = 60u * 60u * 60u;

void write_desync_demo() {
    const char *path = host ? "desync-host.dem" : "desync-guest.dem";
    // Up to the frame whose check failed: both sides played the same records
    // until there, so both files are the same (the side that noticed later
    // has played a few frames more).
    uint32_t count = static_cast<uint32_t>(session_records.size());
    uint32_t parted = net_desync().frame;
    if (parted != 0 && parted < count) count = parted;
    bool written = demo_write_file(path, run_options, session_records.data(), count);
    if (written) {
        std::fprintf(stderr,
                     "The session's demo is in '%s'; play it on both machines with -timedemo "
                     "and -statdump to compare.\n",
                     path);
    } else {
        std::fprintf(stderr, "Unable to write the session's demo to '%s'.\n", path);
    }
}

void session_over() {
    live = false;
    NetEnd end = net_ended();
    std::fprintf(stderr, "%s.\n", net_end_message());
    if (end == NET_ENDED_DESYNC) {
        debug_message("Network game out of step: playing on alone");
        write_desync_demo();
    } else if (end == NET_ENDED_SILENT) {
        debug_message("No word from player %d: playing on alone", host ? 2 : 1);
    } else if (end == NET_ENDED_UNHEARD) {
        debug_message("Player %d heard nothing from here: playing on alone", host ? 2 : 1);
    } else {
        debug_message("Player %d left: playing on alone", host ? 2 : 1);
    }
    // The frames still come from here, alone.
    net_play_finish();
}

DemoFrame next_frame(const uint16_t local_held[2], uint16_t real_milliseconds, bool) {
    // The local devices of both players (the keyboard, a pad) play this
    // program's player.
    uint16_t mine = static_cast<uint16_t>(local_held[0] | local_held[1]);
    if (script) {
        if (script_next >= script_frames) program_quit();
        mine = script[script_next].held[host ? 0 : 1];
        if (script_times) real_milliseconds = script[script_next].milliseconds;
        script_next += 1;
    }
    if (live) {
        uint16_t held[2] = {0, 0};
        uint16_t milliseconds = 0;
        // The whole world state is compared, not only the statistics' part
        // of it: the seed, the timers and the player slots too.
        if (net_frame(mine, real_milliseconds, world_state_hash(), tick_count, held,
                      &milliseconds)) {
            DemoFrame frame{milliseconds, {held[0], held[1]}};
            session_records.push_back(frame);
            return frame;
        }
        session_over();
    }
    // Alone: the absent player holds nothing.
    DemoFrame frame{real_milliseconds, {0, 0}};
    frame.held[host ? 0 : 1] = mine;
    return frame;
}

} // namespace

void net_play_begin(const NetAgreement &agreed, const DemoRunOptions &run,
                    std::unique_ptr<DemoFrame[]> input_script, uint32_t input_frames,
                    bool input_times) {
    host = agreed.host;
    std::snprintf(run_warp, sizeof run_warp, "%s", run.warp ? run.warp : "");
    std::snprintf(run_hero, sizeof run_hero, "%s", run.hero ? run.hero : "");
    run_options = run;
    run_options.warp = run_warp[0] ? run_warp : nullptr;
    run_options.hero = run_hero[0] ? run_hero : nullptr;
    session_games_finished = agreed.games_finished;
    script = std::move(input_script);
    script_frames = script ? input_frames : 0;
    script_next = 0;
    script_times = script && input_times;
    session_records.clear();
    session_records.reserve(RESERVED_RECORDS);
    begun = true;
    finished = false;
    live = true;
    set_demo_frame_source(next_frame);
}

void net_play_apply_settings() {
    if (!live || host) return;
    own_games_finished = settings.games_finished;
    settings.games_finished = session_games_finished;
    applied = true;
}

bool net_play_active() {
    return live;
}

void net_play_finish() {
    if (!begun || finished) return;
    finished = true;
    live = false;
    if (applied) settings.games_finished = own_games_finished;
    applied = false;
    net_close();
    char line[400];
    net_format_counters(line, sizeof line);
    std::fprintf(stderr, "%s\n", line);
}
