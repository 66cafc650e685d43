// Fuzz target: demo files. The input is a demo file on disk. It is checked
// in memory as a whole, then played back the way the frame update plays it,
// record by record at the frame boundary until the played demo ends the
// program: once as a time demo and once paced, on a source clock that moves
// only by what the playback sleeps. Every frame played must hand both
// players the held bits of its record (and "newly pressed" as the change
// from the record before), the other players nothing; a file is played only
// when it starts with a demo header of either version, and never beyond its
// whole records;
// paced playback sleeps exactly the time its records hold.
#include <cstdint>
#include <cstring>

#include "core/clock.h"
#include "front/demo.h"
#include "fuzz_support.h"
#include "platform/controls.h"

namespace {

constexpr char DEMO_FILE[] = "fuzz.demo";

uint32_t source_ms = 0;
uint64_t slept_ms = 0;

uint32_t source_clock() {
    return source_ms;
}

void source_sleep(uint32_t milliseconds) {
    slept_ms += milliseconds;
    source_ms += milliseconds;
}

uint16_t u16_at(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The bytes before the first record, worked out here from the layout of
// either version: 0 when the file starts with neither header (or the second
// version's is cut short).
size_t header_bytes(const uint8_t *data, size_t size) {
    if (size >= size_t(DEMO_HEADER_SIZE) && std::memcmp(data, DEMO_MAGIC, DEMO_HEADER_SIZE) == 0)
        return DEMO_HEADER_SIZE;
    if (size < size_t(DEMO_HEADER_2_FIXED) || std::memcmp(data, DEMO_MAGIC_2, 8) != 0) return 0;
    size_t total = size_t(DEMO_HEADER_2_FIXED) + u16_at(data + 24) + u16_at(data + 26);
    return total <= size ? total : 0;
}

// Plays the file in `mode` to its end; the number of records played.
uint64_t play(const uint8_t *data, size_t size, DemoMode mode, uint64_t *recorded_ms) {
    *recorded_ms = 0;
    if (!demo_start_playback(DEMO_FILE, mode)) {
        if (demo_mode() != DEMO_OFF) fuzz_fail("a refused demo left playback on");
        return 0;
    }
    const size_t header = header_bytes(data, size);
    if (header == 0) fuzz_fail("a file without a demo header was played");
    const uint64_t whole_records = (size - header) / DEMO_RECORD_SIZE;

    ControlState states[4];
    uint16_t previous[2] = {0, 0};
    uint64_t played = 0;
    bool ended = !fuzz_guarded([&] {
        for (;;) {
            std::memset(states, 0x5A, sizeof states);
            demo_after_poll(states, 4);
            if (played >= whole_records) fuzz_fail("played past the last whole record");
            const uint8_t *record = data + header + played * DEMO_RECORD_SIZE;
            *recorded_ms += u16_at(record);
            for (int i = 0; i < 2; ++i) {
                uint16_t held = u16_at(record + 2 + 2 * i);
                if (states[i].held != held) fuzz_fail("held bits differ from the record");
                if (states[i].pressed != (held & ~uint32_t{previous[i]}))
                    fuzz_fail("newly pressed bits are not the change between records");
                previous[i] = held;
            }
            for (int i = 2; i < 4; ++i)
                if (states[i].held != 0 || states[i].pressed != 0)
                    fuzz_fail("a player without a record got controls");
            played += 1;
            if (demo_frames_played() != played) fuzz_fail("played frame count");
        }
    });
    if (!ended) fuzz_fail("playback returned without ending the program");
    demo_finish();
    if (demo_mode() != DEMO_OFF) fuzz_fail("playback still on after demo_finish");
    return played;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    fuzz_write_file(DEMO_FILE, data, size);

    uint32_t frames = 12345;
    const char *problem = demo_check(data, size, &frames);
    const size_t header = header_bytes(data, size);
    if (!problem && (header == 0 || frames != (size - header) / DEMO_RECORD_SIZE))
        fuzz_fail("demo_check's record count differs from the file's size");

    set_demo_source_clock(source_clock);
    set_demo_sleep(source_sleep);
    uint64_t recorded_ms = 0;
    uint64_t timed = play(data, size, DEMO_TIMING, &recorded_ms);

    source_ms = 1000;
    slept_ms = 0;
    uint64_t paced = play(data, size, DEMO_PLAYING, &recorded_ms);
    if (paced != timed) fuzz_fail("paced and time demo played different record counts");
    // Ahead of a clock that stands still but for the sleeps, each record is
    // waited for with exactly its own time.
    if (slept_ms != recorded_ms) fuzz_fail("paced playback slept other than the records' time");
    if (!problem && paced != frames) fuzz_fail("a checked file did not play all its records");

    set_demo_source_clock(nullptr);
    set_demo_sleep(nullptr);
    fuzz_expect_no_open_handles("demo playback");
    return 0;
}
