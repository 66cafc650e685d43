#include "front/demo.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "core/fatal.h"
#include "front/stats.h"
#include "platform/controls.h"

namespace {

uint32_t steady_ms() {
    static const auto start = std::chrono::steady_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    return static_cast<uint32_t>(ms);
}

void thread_sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DemoMode mode = DEMO_OFF;
MillisecondClock source_clock = steady_ms;
DemoSleep sleep_for = thread_sleep;

// The game's clock while a demo runs: it moves only at frame boundaries, by
// exactly the time the record holds.
uint32_t game_ms = 0;
uint32_t read_game_clock() {
    return game_ms;
}

// Recording.
std::FILE *out_file = nullptr;
bool write_failed = false;
uint32_t last_source_ms = 0;
uint16_t last_held[2] = {0, 0};

// Playback: the whole file, read once.
uint8_t *demo_bytes = nullptr;
uint32_t frame_total = 0;
uint32_t next_frame = 0;
uint16_t previous_held[2] = {0, 0};
uint32_t released_ms = 0; // source time the last paced frame was released at
std::chrono::steady_clock::time_point timing_start;
bool timing_started = false;

char error_text[512] = "";

void set_error(const char *format, const char *path, const char *detail) {
    std::snprintf(error_text, sizeof error_text, format, path, detail);
}

void release_playback() {
    delete[] demo_bytes;
    demo_bytes = nullptr;
    frame_total = 0;
    next_frame = 0;
    previous_held[0] = previous_held[1] = 0;
    timing_started = false;
}

void write_record(uint16_t milliseconds, const uint16_t held[2]) {
    uint8_t bytes[DEMO_RECORD_SIZE];
    demo_encode(DemoFrame{milliseconds, {held[0], held[1]}}, bytes);
    if (std::fwrite(bytes, 1, sizeof bytes, out_file) != sizeof bytes) write_failed = true;
}

// The time of a recorded frame: real time since the last one, cut to what a
// record holds. The game's clock moves by the same cut value, so the run
// being recorded is exactly the one a playback will see.
uint16_t take_recorded_time() {
    uint32_t now = source_clock();
    uint32_t elapsed = now - last_source_ms;
    last_source_ms = now;
    uint16_t ms = elapsed > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(elapsed);
    game_ms += ms;
    return ms;
}

void print_timedemo_line() {
    double seconds = 0.0;
    if (timing_started) {
        seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - timing_start).count();
    }
    char line[160];
    format_timedemo_line(line, sizeof line, next_frame, ticks_run, seconds);
    std::printf("%s\n", line);
    std::fflush(stdout);
}

[[noreturn]] void playback_ended() {
    program_quit();
}

// The next record during playback, pacing it first when asked to. Ends the
// program when none is left.
DemoFrame take_played_frame() {
    if (next_frame >= frame_total) playback_ended();
    DemoFrame frame = demo_frame_at(demo_bytes, next_frame);
    if (mode == DEMO_TIMING && !timing_started) {
        timing_started = true;
        timing_start = std::chrono::steady_clock::now();
    }
    if (mode == DEMO_PLAYING) {
        uint32_t now = source_clock();
        if (next_frame == 0) released_ms = now;
        uint32_t due = released_ms + frame.milliseconds;
        int32_t ahead = static_cast<int32_t>(due - now);
        if (ahead > 0) {
            sleep_for(static_cast<uint32_t>(ahead));
            released_ms = due;
        } else {
            // Behind the recording (a slow machine): go on from now rather
            // than rush the next frames.
            released_ms = ahead < -100 ? now : due;
        }
    }
    next_frame += 1;
    game_ms += frame.milliseconds;
    return frame;
}

} // namespace

const char *demo_check(const uint8_t *bytes, uint64_t size, uint32_t *frames) {
    if (frames) *frames = 0;
    if (size < uint64_t(DEMO_HEADER_SIZE) || !bytes ||
        std::memcmp(bytes, DEMO_MAGIC, DEMO_HEADER_SIZE) != 0) {
        return "not a demo file";
    }
    if (size > DEMO_MAX_FILE_SIZE) return "too large";
    uint64_t body = size - DEMO_HEADER_SIZE;
    if (body % DEMO_RECORD_SIZE != 0) return "ends inside a frame record";
    if (frames) *frames = static_cast<uint32_t>(body / DEMO_RECORD_SIZE);
    return nullptr;
}

DemoFrame demo_frame_at(const uint8_t *bytes, uint32_t n) {
    const uint8_t *p = bytes + DEMO_HEADER_SIZE + uint64_t{n} * DEMO_RECORD_SIZE;
    auto u16 = [](const uint8_t *q) { return static_cast<uint16_t>(q[0] | (q[1] << 8)); };
    return DemoFrame{u16(p), {u16(p + 2), u16(p + 4)}};
}

void demo_encode(const DemoFrame &frame, uint8_t out[DEMO_RECORD_SIZE]) {
    const uint16_t values[3] = {frame.milliseconds, frame.held[0], frame.held[1]};
    for (int i = 0; i < 3; ++i) {
        out[2 * i] = static_cast<uint8_t>(values[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
    }
}

bool demo_start_recording(const char *path) {
    demo_finish();
    out_file = std::fopen(path, "wb");
    if (!out_file) {
        set_error("Unable to create demo file '%s'%s", path, "");
        return false;
    }
    write_failed =
        std::fwrite(DEMO_MAGIC, 1, DEMO_HEADER_SIZE, out_file) != size_t(DEMO_HEADER_SIZE);
    mode = DEMO_RECORDING;
    game_ms = 0;
    last_source_ms = source_clock();
    last_held[0] = last_held[1] = 0;
    set_millisecond_clock(read_game_clock);
    return true;
}

bool demo_start_playback(const char *path, DemoMode playback_mode) {
    demo_finish();
    if (playback_mode != DEMO_PLAYING && playback_mode != DEMO_TIMING) playback_mode = DEMO_PLAYING;
    std::FILE *file = std::fopen(path, "rb");
    if (!file) {
        set_error("Unable to open demo file '%s'%s", path, "");
        return false;
    }
    // The size first, so a huge file is refused before anything is allocated.
    long end = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        set_error("Unable to read demo file '%s'%s", path, "");
        return false;
    }
    uint64_t size = static_cast<uint64_t>(end);
    if (size > DEMO_MAX_FILE_SIZE) {
        std::fclose(file);
        set_error("Demo file '%s' is %s", path, "too large");
        return false;
    }
    uint8_t *bytes = new (std::nothrow) uint8_t[size ? size : 1];
    if (!bytes) {
        std::fclose(file);
        set_error("Not enough memory for demo file '%s'%s", path, "");
        return false;
    }
    size_t got = std::fread(bytes, 1, size, file);
    std::fclose(file);
    if (got != size) {
        delete[] bytes;
        set_error("Unable to read demo file '%s'%s", path, "");
        return false;
    }
    uint32_t frames = 0;
    if (const char *problem = demo_check(bytes, size, &frames)) {
        delete[] bytes;
        set_error("Demo file '%s' is damaged: %s", path, problem);
        return false;
    }
    demo_bytes = bytes;
    frame_total = frames;
    next_frame = 0;
    mode = playback_mode;
    game_ms = 0;
    set_millisecond_clock(read_game_clock);
    return true;
}

bool demo_finish() {
    bool complete = true;
    if (out_file) {
        if (std::fflush(out_file) != 0) write_failed = true;
        if (std::fclose(out_file) != 0) write_failed = true;
        out_file = nullptr;
        complete = !write_failed;
    }
    write_failed = false;
    // However the run ended (the demo's end, the menu's Quit, an error), a
    // time demo tells what it played.
    if (mode == DEMO_TIMING) print_timedemo_line();
    release_playback();
    if (mode != DEMO_OFF) set_millisecond_clock(nullptr);
    mode = DEMO_OFF;
    return complete;
}

const char *demo_error() {
    return error_text;
}

DemoMode demo_mode() {
    return mode;
}

void demo_after_poll(ControlState *states, int count) {
    stats_frame_boundary(false);
    if (mode == DEMO_OFF) {
        frames_run += 1;
        return;
    }
    if (mode == DEMO_RECORDING) {
        uint16_t held[2] = {0, 0};
        for (int i = 0; i < 2 && i < count && states; ++i)
            held[i] = static_cast<uint16_t>(states[i].held & 0xFFFF);
        write_record(take_recorded_time(), held);
        last_held[0] = held[0];
        last_held[1] = held[1];
        frames_run += 1;
        return;
    }
    DemoFrame frame = take_played_frame();
    for (int i = 0; i < 2; ++i) {
        // "Newly pressed" is the change between records, as for live input.
        uint32_t held = frame.held[i];
        if (states && i < count) {
            states[i].held = held;
            states[i].pressed = held & ~uint32_t{previous_held[i]};
        }
        previous_held[i] = frame.held[i];
    }
    for (int i = 2; states && i < count; ++i) {
        states[i].held = 0;
        states[i].pressed = 0;
    }
    frames_run += 1;
}

void demo_fade_frame() {
    stats_frame_boundary(true);
    if (mode == DEMO_OFF) {
        frames_run += 1;
        return;
    }
    if (mode == DEMO_RECORDING) {
        write_record(take_recorded_time(), last_held);
        frames_run += 1;
        return;
    }
    DemoFrame frame = take_played_frame();
    previous_held[0] = frame.held[0];
    previous_held[1] = frame.held[1];
    frames_run += 1;
}

void set_demo_source_clock(MillisecondClock clock) {
    source_clock = clock ? clock : steady_ms;
}

void set_demo_sleep(DemoSleep sleep) {
    sleep_for = sleep ? sleep : thread_sleep;
}

uint32_t demo_frames_played() {
    return next_frame;
}

void format_timedemo_line(char *out, uint32_t size, uint32_t frames, uint32_t ticks,
                          double seconds) {
    double fps = seconds > 0.0 ? frames / seconds : 0.0;
    std::snprintf(out, size, "timedemo: %u frames, %u ticks, %.2f seconds, %.1f fps", frames, ticks,
                  seconds, fps);
}
