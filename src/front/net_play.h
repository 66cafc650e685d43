// Network play: a network session as the frame update's source of records.
// Each frame this program's player's input goes out, and both players'
// input and the host's frame time come back; a session that ends leaves the
// local player playing on alone. Started by the entry point after the
// handshake, read by the menus and the frame update, finished at shutdown.
#pragma once
#include <cstdint>
#include <memory>

#include "front/demo.h"

struct NetAgreement;

// Installs the session as the frame source. `run` is what the session plays
// (the host's -warp and -hero, the pack), kept for the demo written when the
// two games go out of step. `script` (null: the devices) holds the records
// of a demo file (demo_load_records) whose column of this program's player
// gives that player's input, record by record; when they run out, the
// program ends as through Quit. With `script_times` each frame's time is
// the script's record's milliseconds instead of the real time since the
// last frame (the host's are the session's frame times), so a scripted
// session plays the same game however fast the programs run.
void net_play_begin(const NetAgreement &agreed, const DemoRunOptions &run,
                    std::unique_ptr<DemoFrame[]> script, uint32_t script_frames,
                    bool script_times = false);
// The guest plays with the host's count of finished games (it decides which
// sets are offered); its own count comes back when the session ends. Call
// after the settings are loaded.
void net_play_apply_settings();
// True while a session runs.
bool net_play_active();
// Ends the session (the peer gets what it still lacks, then goodbye), puts
// the guest's own settings back and prints the session's counters on
// standard error. Safe to call when none ran.
void net_play_finish();
