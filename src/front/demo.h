// Recorded play: writes the input and timing of a run to a demo file, or plays
// one back in place of the devices and the clock. Owns the demo file and the
// game's millisecond source while a demo records or plays. Driven by the entry
// point, the frame update and the fade; the scene player asks whether it runs.
#pragma once
#include <cstdint>
#include <memory>

#include "core/clock.h"

struct ControlState;

enum DemoMode : int32_t {
    DEMO_OFF,
    DEMO_RECORDING, // -record: live play, its timing and input written out
    DEMO_PLAYING,   // -playdemo: played back at the recorded pace
    DEMO_TIMING,    // -timedemo: played back with no waiting at all
};

// A file of the first version: these 8 bytes, then one record per displayed
// frame.
constexpr char DEMO_MAGIC[8] = {'S', 'W', 'D', 'E', 'M', 'O', '1', '\0'};
constexpr int32_t DEMO_HEADER_SIZE = 8;
constexpr int32_t DEMO_RECORD_SIZE = 6;
// The second version keeps what shapes the run besides the input: these 8
// bytes; the u64 FNV-1a hash and the u64 size of the pack file's bytes; the
// u16 lengths of the -warp path and of the -hero name (0: not given); the
// path, then the name (printable ASCII, no terminator); then the records.
// Numbers are little-endian.
constexpr char DEMO_MAGIC_2[8] = {'S', 'W', 'D', 'E', 'M', 'O', '2', '\0'};
constexpr int32_t DEMO_HEADER_2_FIXED = 28; // the bytes before the path
constexpr int32_t DEMO_WARP_LIMIT = 127;    // a level path's own limit
constexpr int32_t DEMO_HERO_LIMIT = 63;

// What a demo file's header says.
struct DemoHeader {
    int32_t version;    // 1 or 2; 0 when no demo is played
    uint32_t size;      // bytes before the first record
    uint64_t pack_hash; // version 2: the pack it was recorded with
    uint64_t pack_size;
    char warp[DEMO_WARP_LIMIT + 1]; // "" when none was recorded
    char hero[DEMO_HERO_LIMIT + 1];
};

// What a recording keeps in its header: -warp and -hero as the command line
// gave them (null: not given), and the pack's hash and size.
struct DemoRunOptions {
    const char *warp;
    const char *hero;
    uint64_t pack_hash;
    uint64_t pack_size;
};
// Bigger files are refused before anything is read (a day at 50 frames a
// second is well below this).
constexpr uint64_t DEMO_MAX_FILE_SIZE = 64ull << 20;

// One record: little-endian u16 milliseconds since the previous frame, then
// the held control bits of player 1 and player 2.
struct DemoFrame {
    uint16_t milliseconds;
    uint16_t held[2];
};

// Reads the header of a demo file of either version: null when it is whole
// and well formed (`header`, which may be null, then holds it), else what
// is wrong with it.
const char *demo_read_header(const uint8_t *bytes, uint64_t size, DemoHeader *header);
// Checks a whole demo file in memory: null when it can be played, else what
// is wrong with it. `frames` (may be null) receives the count of whole
// records. A file cut inside its last record (a recorder that was killed, a
// full disk) can be played: demo_cut_tail tells how many bytes of it follow
// the last whole record, given the header's size; they are never played.
const char *demo_check(const uint8_t *bytes, uint64_t size, uint32_t *frames);
uint32_t demo_cut_tail(uint64_t size, uint32_t header_size = DEMO_HEADER_SIZE);
// Record n of a checked file.
DemoFrame demo_frame_at(const uint8_t *bytes, uint32_t n);
// The 64-bit FNV-1a hash and the size of a regular file's bytes, read once
// from start to end; false when it cannot be read.
bool demo_hash_file(const char *path, uint64_t *hash, uint64_t *size);
// Goes on hashing: the bytes of `path` after what `hash` and `size` already
// cover, as if they followed them in one file.
bool demo_hash_more(const char *path, uint64_t *hash, uint64_t *size);
// Writes one record's 6 bytes.
void demo_encode(const DemoFrame &frame, uint8_t out[DEMO_RECORD_SIZE]);

// Creates the file and starts recording; false (with demo_error() telling
// why) when the file cannot be created, or when `options` hold a -warp path
// or a -hero name that a header cannot keep (too long, or not printable).
// With `options` the file is of the second version, without them of the
// first. Call before start-up, so the game's clock is the demo's from the
// first reading on.
//
// Each frame's record goes to the file with one write of its own, so the
// file ends on a whole record of the last frame shown whenever the program
// stops, killed or not. A record the system refuses (a full disk, a size
// limit) is cut off again and ends the recording there, with a warning on
// standard error; the run goes on with the demo's clock. A recording stops
// the same way at the size playback accepts (DEMO_MAX_FILE_SIZE). While recording,
// SIGINT and SIGTERM end the program at the next frame through the normal
// shutdown, with the status 128 + the signal's number; a second signal
// before that ends it at once.
bool demo_start_recording(const char *path, const DemoRunOptions *options = nullptr);
// Reads and checks the whole file and starts playing it, paced (DEMO_PLAYING)
// or as fast as possible (DEMO_TIMING). False with demo_error() on failure.
// Only a regular file is read. A file cut inside its last record plays its
// whole records; demo_notice() then says what was dropped.
bool demo_start_playback(const char *path, DemoMode mode);
// Ends any demo: a recording is closed; a time demo prints its line. False
// when some record could not be written (the file then ends before the last
// frame shown). The shutdown calls it on every way out.
bool demo_finish();
const char *demo_error();
// What the last demo_start_playback has to tell about a file it accepted
// ("" when nothing): the dropped end of a cut file.
const char *demo_notice();
// The header of the demo being played (version 0 when none is).
const DemoHeader &demo_played_header();

DemoMode demo_mode();
// Whether a played demo's own screenshot presses take pictures (-demoshots;
// off by default: a shared demo must not fill the disk with pictures). The
// viewer's own screenshot key works either way.
void set_demo_screenshots(bool on);
bool demo_screenshots();
// True while a demo records or plays, or a frame source runs: every consumer
// of time must then take it from the game's tick and millisecond clocks,
// never from its own.
bool demo_running();

// A live source of each frame's record in place of the devices and the
// clock (a network game): it gets what the local devices hold for both
// players and the real time since the last frame, and gives the record the
// frame plays, which playback's rules then apply (and a recording writes).
// `fade_frame` marks the fade's frames, whose held bits play no part.
// Installing one starts the game's millisecond clock at 0, as a recording
// does; nullptr removes it (the game clock stays the game's).
using DemoFrameSource = DemoFrame (*)(const uint16_t local_held[2], uint16_t real_milliseconds,
                                      bool fade_frame);
void set_demo_frame_source(DemoFrameSource source);
// Reads every whole record of a demo file of either version (the same
// checks as playback); null with demo_error() set when it cannot be read.
std::unique_ptr<DemoFrame[]> demo_load_records(const char *path, uint32_t *count);
// Writes a whole demo file of the second version from records in memory,
// under a new temporary name renamed over `path` (a link there is replaced,
// never written through); false when it cannot be written completely.
bool demo_write_file(const char *path, const DemoRunOptions &options, const DemoFrame *frames,
                     uint32_t count);

// The frame update's frame boundary, right after the devices were polled: a
// recording writes the frame's time and held controls; playback replaces both
// players' held and pressed bits with the next record and moves the clock by
// its time. When a played demo has no frame left, the program ends as
// through the menu's Quit.
void demo_after_poll(ControlState *states, int count);
// A frame the fade presents without polling: takes its time from the demo
// like any other frame (its held bits are those of the last poll).
void demo_fade_frame();

// The millisecond source a recording measures real time with (default: the
// steady clock). Tests script it. nullptr restores the default.
void set_demo_source_clock(MillisecondClock clock);
// The size a recording stops at (default and upper bound: DEMO_MAX_FILE_SIZE,
// what playback accepts; 0 restores it). Tests set a smaller one.
void set_demo_record_limit(uint64_t bytes);
// How paced playback sleeps; tests replace it. nullptr restores the default.
using DemoSleep = void (*)(uint32_t milliseconds);
void set_demo_sleep(DemoSleep sleep);

// Records played so far (0 without playback).
uint32_t demo_frames_played();

// Where playback stands: the next record, the held bits the next "newly
// pressed" is taken against, the game clock and the run's frame count. A
// rewind puts playback back where it stood, and the records from there play
// as they did.
struct DemoPlace {
    uint32_t next_frame;
    uint16_t previous_held[2];
    uint32_t game_ms;
    uint32_t frames_run;
};
DemoPlace demo_place();
void demo_set_place(const DemoPlace &place);
// While set, played records are taken at once, without waiting for their
// time (a rewind's fast forward); the pace is taken up again from there.
void demo_hurry(bool hurry);
// The time demo's closing line for these numbers, e.g.
// "timedemo: 500 frames, 2000 ticks, 1.25 seconds, 400.0 fps".
void format_timedemo_line(char *out, uint32_t size, uint32_t frames, uint32_t ticks,
                          double seconds);
