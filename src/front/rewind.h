// The rewind of a played demo (-playdemo), for a modder chasing a bug:
// inside a level, the game's state at the start of every second of play is
// kept (the world state, the front end's part of it, playback's place and
// the clocks), the last REWIND_SECONDS_KEPT of them. The back key puts the
// game at the start of the second before; the records from there play again
// exactly as they did. The forward key plays the next second at once,
// without waiting for the records' time. Nothing in a time demo, a
// recording, a network game or outside a level. Driven by frame_update.
#pragma once
#include <cstdint>

constexpr int32_t REWIND_BACK_KEY = 287;    // F6
constexpr int32_t REWIND_FORWARD_KEY = 288; // F7
constexpr uint32_t REWIND_STEP_FRAMES = 60; // level frames in a step
constexpr int32_t REWIND_SECONDS_KEPT = 64;

// Whether this run's level frames can be rewound: a demo played at its pace.
bool rewind_allowed();
// A level begins: the kept seconds belong to another level and go.
void rewind_new_level();
// At the start of a level frame, before anything of it: a step asked for is
// taken (the game is put back, or the fast forward begins), then the state
// is kept when a second begins here.
void rewind_frame_start();
// The keys of the frame's poll: a press of either asks for one step.
void rewind_note_keys();
// Asks for a step at the next level frame: -1 back, +1 forward (tests ask
// directly).
void rewind_request(int32_t direction);
// Level frames played in this level, counting back after a rewind.
uint32_t rewind_level_frame();
