#include "front/demo.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/fatal.h"
#include "core/regular_file.h"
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
DemoFrameSource frame_source = nullptr;
MillisecondClock source_clock = steady_ms;
DemoSleep sleep_for = thread_sleep;

// The game's clock while a demo runs: it moves only at frame boundaries, by
// exactly the time the record holds.
uint32_t game_ms = 0;
uint32_t read_game_clock() {
    return game_ms;
}

// Recording. out_size is what the file holds: the header and whole records,
// nothing else, at every moment.
int out_fd = -1;
uint64_t out_size = 0;
uint32_t out_header_size = DEMO_HEADER_SIZE;
bool write_failed = false;
uint64_t record_limit = DEMO_MAX_FILE_SIZE;
char out_path[256] = "";
uint32_t last_source_ms = 0;
uint16_t last_held[2] = {0, 0};

// SIGINT and SIGTERM while recording: the handler only notes the signal; the
// next frame boundary ends the program through the shutdown.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
constexpr int STOP_SIGNALS[2] = {SIGINT, SIGTERM};
struct sigaction previous_actions[2];
bool stop_handlers_installed = false;

void note_stop_signal(int signal_number) {
    if (stop_signal.load() != 0) {
        // Asked twice: the program is stuck or slow to stop. The file holds
        // whole records only, so the default action loses nothing.
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
        return;
    }
    stop_signal.store(signal_number);
}

void install_stop_handlers() {
    stop_signal.store(0);
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i)
        sigaction(STOP_SIGNALS[i], &action, &previous_actions[i]);
    stop_handlers_installed = true;
}

void restore_stop_handlers() {
    if (!stop_handlers_installed) return;
    for (int i = 0; i < 2; ++i)
        sigaction(STOP_SIGNALS[i], &previous_actions[i], nullptr);
    stop_handlers_installed = false;
    stop_signal.store(0);
}

// Called right after a frame's record is in the file.
void stop_if_signalled() {
    int signal_number = stop_signal.load();
    if (signal_number == 0) return;
    program_exit(128 + signal_number, "Recording stopped by signal %d.\n", signal_number);
}

// Playback: the whole file, read once.
uint8_t *demo_bytes = nullptr;
DemoHeader played_header{};
// One record's frame (defined with the file readers below).
DemoFrame record_frame(const uint8_t *record);
uint32_t frame_total = 0;
uint32_t next_frame = 0;
uint16_t previous_held[2] = {0, 0};
uint32_t released_ms = 0; // source time the last paced frame was released at
bool hurried = false;      // records taken without waiting for their time
std::chrono::steady_clock::time_point timing_start;
bool timing_started = false;

char error_text[512] = "";
char notice_text[512] = "";

void set_error(const char *format, const char *path, const char *detail) {
    std::snprintf(error_text, sizeof error_text, format, path, detail);
}

void release_playback() {
    delete[] demo_bytes;
    demo_bytes = nullptr;
    played_header = DemoHeader{};
    frame_total = 0;
    next_frame = 0;
    previous_held[0] = previous_held[1] = 0;
    timing_started = false;
}

// Every byte of `bytes` to `fd`; false (errno telling why, 0 when the
// system took nothing) when they could not all be written.
bool write_whole(int fd, const uint8_t *bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = 0;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The recording ends here: the warning says why and how many frames the file
// keeps, and nothing more is written.
void stop_recording(const char *why) {
    write_failed = true;
    std::fprintf(
        stderr,
        "Warning: demo file '%s' could not be written (%s): the recording ends after "
        "%llu frames!\n",
        out_path, why,
        static_cast<unsigned long long>(
            out_size > out_header_size ? (out_size - out_header_size) / DEMO_RECORD_SIZE : 0));
}

// Appends bytes that belong together (the header, one record) whole. When
// the system takes only part of them or none, the part is cut off again and
// nothing more is written: the file keeps ending on a whole record, and no
// later record can follow a missing one. Playback refuses a file above
// record_limit, so a recording ends there as at a full disk.
void append_whole(const uint8_t *bytes, size_t size) {
    if (out_fd < 0 || write_failed) return;
    if (out_size + size > record_limit) {
        char why[96];
        std::snprintf(why, sizeof why, "it has reached the %llu bytes that playback accepts",
                      static_cast<unsigned long long>(record_limit));
        stop_recording(why);
        return;
    }
    if (!write_whole(out_fd, bytes, size)) {
        int error = errno ? errno : ENOSPC;
        if (ftruncate(out_fd, static_cast<off_t>(out_size)) != 0) {
            // Nothing more can be done about it; the warning says the file
            // is incomplete.
        }
        stop_recording(std::strerror(error));
        return;
    }
    out_size += size;
}

void write_record(uint16_t milliseconds, const uint16_t held[2]) {
    uint8_t bytes[DEMO_RECORD_SIZE];
    demo_encode(DemoFrame{milliseconds, {held[0], held[1]}}, bytes);
    append_whole(bytes, sizeof bytes);
}

// The time of a recorded frame: real time since the last one, cut to what a
// record holds. The game's clock moves by the same cut value, so the run
// being recorded is exactly the one a playback will see.
uint16_t take_real_time() {
    uint32_t now = source_clock();
    uint32_t elapsed = now - last_source_ms;
    last_source_ms = now;
    return elapsed > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(elapsed);
}

uint16_t take_recorded_time() {
    uint16_t ms = take_real_time();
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
    // The header was read when playback began: its size is known.
    DemoFrame frame =
        record_frame(demo_bytes + played_header.size + uint64_t{next_frame} * DEMO_RECORD_SIZE);
    if (mode == DEMO_TIMING && !timing_started) {
        timing_started = true;
        timing_start = std::chrono::steady_clock::now();
    }
    if (mode == DEMO_PLAYING && hurried) {
        released_ms = source_clock();
    } else if (mode == DEMO_PLAYING) {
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

namespace {

uint16_t get_u16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint64_t get_u64(const uint8_t *p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

void put_u16(uint8_t *p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void put_u64(uint8_t *p, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The names a header keeps are shown in messages and handed to the level
// and model loaders: printable ASCII only.
bool printable(const uint8_t *text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
    return true;
}

// Bytes before the first record of a checked file.
uint32_t header_size_of(const uint8_t *bytes) {
    if (std::memcmp(bytes, DEMO_MAGIC_2, sizeof DEMO_MAGIC_2) != 0) return DEMO_HEADER_SIZE;
    return DEMO_HEADER_2_FIXED + get_u16(bytes + 24) + get_u16(bytes + 26);
}

} // namespace

const char *demo_read_header(const uint8_t *bytes, uint64_t size, DemoHeader *header) {
    DemoHeader read{};
    if (header) *header = read;
    if (!bytes || size < uint64_t(DEMO_HEADER_SIZE)) return "not a demo file";
    if (std::memcmp(bytes, DEMO_MAGIC, sizeof DEMO_MAGIC) == 0) {
        read.version = 1;
        read.size = DEMO_HEADER_SIZE;
    } else if (std::memcmp(bytes, DEMO_MAGIC_2, sizeof DEMO_MAGIC_2) == 0) {
        if (size < uint64_t(DEMO_HEADER_2_FIXED)) return "its header is cut short";
        uint32_t warp_length = get_u16(bytes + 24);
        uint32_t hero_length = get_u16(bytes + 26);
        if (warp_length > uint32_t(DEMO_WARP_LIMIT)) return "the recorded -warp path is too long";
        if (hero_length > uint32_t(DEMO_HERO_LIMIT)) return "the recorded -hero name is too long";
        read.version = 2;
        read.size = DEMO_HEADER_2_FIXED + warp_length + hero_length;
        if (size < read.size) return "its header is cut short";
        const uint8_t *warp = bytes + DEMO_HEADER_2_FIXED;
        const uint8_t *hero = warp + warp_length;
        if (!printable(warp, warp_length)) return "the recorded -warp path is not printable text";
        if (!printable(hero, hero_length)) return "the recorded -hero name is not printable text";
        read.pack_hash = get_u64(bytes + 8);
        read.pack_size = get_u64(bytes + 16);
        std::memcpy(read.warp, warp, warp_length);
        std::memcpy(read.hero, hero, hero_length);
    } else {
        return "not a demo file";
    }
    if (header) *header = read;
    return nullptr;
}

const char *demo_check(const uint8_t *bytes, uint64_t size, uint32_t *frames) {
    if (frames) *frames = 0;
    DemoHeader header;
    if (const char *problem = demo_read_header(bytes, size, &header)) return problem;
    if (size > DEMO_MAX_FILE_SIZE) return "too large";
    uint64_t body = size - header.size;
    if (frames) *frames = static_cast<uint32_t>(body / DEMO_RECORD_SIZE);
    return nullptr;
}

uint32_t demo_cut_tail(uint64_t size, uint32_t header_size) {
    if (size < uint64_t(header_size)) return 0;
    return static_cast<uint32_t>((size - header_size) % DEMO_RECORD_SIZE);
}

namespace {

DemoFrame record_frame(const uint8_t *record) {
    return DemoFrame{get_u16(record), {get_u16(record + 2), get_u16(record + 4)}};
}

} // namespace

DemoFrame demo_frame_at(const uint8_t *bytes, uint32_t n) {
    return record_frame(bytes + header_size_of(bytes) + uint64_t{n} * DEMO_RECORD_SIZE);
}

bool demo_hash_file(const char *path, uint64_t *hash, uint64_t *size) {
    uint64_t value = 0xcbf29ce484222325ull; // FNV-1a 64: offset basis
    uint64_t total = 0;
    if (!demo_hash_more(path, &value, &total)) return false;
    *hash = value;
    *size = total;
    return true;
}

bool demo_hash_more(const char *path, uint64_t *hash, uint64_t *size) {
    int fd = open_regular_file(path, O_RDONLY);
    if (fd < 0) return false;
    uint64_t value = *hash;
    uint64_t total = *size;
    static uint8_t buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            value ^= buffer[i];
            value *= 0x100000001b3ull;
        }
        total += static_cast<uint64_t>(n);
    }
    close(fd);
    *hash = value;
    *size = total;
    return true;
}

void demo_encode(const DemoFrame &frame, uint8_t out[DEMO_RECORD_SIZE]) {
    const uint16_t values[3] = {frame.milliseconds, frame.held[0], frame.held[1]};
    for (int i = 0; i < 3; ++i) {
        out[2 * i] = static_cast<uint8_t>(values[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
    }
}

namespace {

// The header a recording starts with: the first version's without
// `options`, else the second's. 0 with error_text set when `options` hold
// what a header cannot keep.
uint32_t build_header(const char *path, const DemoRunOptions *options,
                      uint8_t header[DEMO_HEADER_2_FIXED + DEMO_WARP_LIMIT + DEMO_HERO_LIMIT]) {
    uint32_t header_size = DEMO_HEADER_SIZE;
    std::memcpy(header, DEMO_MAGIC, sizeof DEMO_MAGIC);
    if (options) {
        const char *warp = options->warp ? options->warp : "";
        const char *hero = options->hero ? options->hero : "";
        const struct {
            const char *text;
            uint32_t limit;
            const char *what;
        } fields[2] = {{warp, DEMO_WARP_LIMIT, "-warp path"},
                       {hero, DEMO_HERO_LIMIT, "-hero name"}};
        for (const auto &field : fields) {
            size_t length = std::strlen(field.text);
            char why[64] = "";
            if (length > field.limit)
                std::snprintf(why, sizeof why, "is longer than %u characters", field.limit);
            else if (!printable(reinterpret_cast<const uint8_t *>(field.text),
                                static_cast<uint32_t>(length)))
                std::snprintf(why, sizeof why, "is not printable text");
            if (why[0]) {
                std::snprintf(error_text, sizeof error_text,
                              "Unable to record demo file '%s': the %s %s", path, field.what, why);
                return 0;
            }
        }
        uint32_t warp_length = static_cast<uint32_t>(std::strlen(warp));
        uint32_t hero_length = static_cast<uint32_t>(std::strlen(hero));
        std::memcpy(header, DEMO_MAGIC_2, sizeof DEMO_MAGIC_2);
        put_u64(header + 8, options->pack_hash);
        put_u64(header + 16, options->pack_size);
        put_u16(header + 24, warp_length);
        put_u16(header + 26, hero_length);
        std::memcpy(header + DEMO_HEADER_2_FIXED, warp, warp_length);
        std::memcpy(header + DEMO_HEADER_2_FIXED + warp_length, hero, hero_length);
        header_size = DEMO_HEADER_2_FIXED + warp_length + hero_length;
    }
    return header_size;
}

} // namespace

bool demo_write_file(const char *path, const DemoRunOptions &options, const DemoFrame *frames,
                     uint32_t count) {
    uint8_t header[DEMO_HEADER_2_FIXED + DEMO_WARP_LIMIT + DEMO_HERO_LIMIT];
    uint32_t header_size = build_header(path, &options, header);
    if (header_size == 0) return false;
    // Written under a new name beside it and renamed over: a link someone put
    // under the name is replaced, its target never written.
    char temp[320];
    int fd = replace_begin(path, temp, sizeof temp);
    if (fd < 0) return false;
    bool complete = write_whole(fd, header, header_size);
    uint8_t records[DEMO_RECORD_SIZE * 512];
    for (uint32_t i = 0; i < count && complete;) {
        uint32_t batch = count - i < 512 ? count - i : 512;
        for (uint32_t k = 0; k < batch; ++k)
            demo_encode(frames[i + k], records + DEMO_RECORD_SIZE * k);
        complete = write_whole(fd, records, DEMO_RECORD_SIZE * batch);
        i += batch;
    }
    return replace_finish(fd, temp, path, complete);
}

bool demo_start_recording(const char *path, const DemoRunOptions *options) {
    demo_finish();
    uint8_t header[DEMO_HEADER_2_FIXED + DEMO_WARP_LIMIT + DEMO_HERO_LIMIT];
    uint32_t header_size = build_header(path, options, header);
    if (header_size == 0) return false;
    out_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_fd < 0) {
        const char *why = errno == EISDIR ? "it is a directory" : std::strerror(errno);
        std::snprintf(error_text, sizeof error_text, "Unable to create demo file '%s' (%s)", path,
                      why);
        return false;
    }
    std::snprintf(out_path, sizeof out_path, "%s", path);
    out_size = 0;
    out_header_size = header_size;
    write_failed = false;
    append_whole(header, header_size);
    mode = DEMO_RECORDING;
    game_ms = 0;
    last_source_ms = source_clock();
    last_held[0] = last_held[1] = 0;
    set_millisecond_clock(read_game_clock);
    install_stop_handlers();
    return true;
}

namespace {

// The whole of a regular file, or null with error_text set.
uint8_t *read_demo_file(const char *path, uint64_t *size_out) {
    // Not blocking on open: a FIFO would wait for a writer before it could
    // be told apart from a file.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        set_error("Unable to open demo file '%s'%s", path, "");
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        set_error("Unable to read demo file '%s'%s", path, "");
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        set_error("Demo file '%s' is %s", path,
                  S_ISDIR(info.st_mode) ? "a directory" : "not a regular file");
        return nullptr;
    }
    // The size first, so a huge file is refused before anything is allocated.
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > DEMO_MAX_FILE_SIZE) {
        close(fd);
        set_error("Demo file '%s' is %s", path, "too large");
        return nullptr;
    }
    uint8_t *bytes = new (std::nothrow) uint8_t[size ? size : 1];
    if (!bytes) {
        close(fd);
        set_error("Not enough memory for demo file '%s'%s", path, "");
        return nullptr;
    }
    uint64_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<uint64_t>(n);
    }
    close(fd);
    if (got != size) {
        delete[] bytes;
        set_error("Unable to read demo file '%s'%s", path, "");
        return nullptr;
    }
    *size_out = size;
    return bytes;
}

} // namespace

bool demo_start_playback(const char *path, DemoMode playback_mode) {
    demo_finish();
    notice_text[0] = '\0';
    if (playback_mode != DEMO_PLAYING && playback_mode != DEMO_TIMING) playback_mode = DEMO_PLAYING;
    uint64_t size = 0;
    uint8_t *bytes = read_demo_file(path, &size);
    if (!bytes) return false;
    uint32_t frames = 0;
    if (const char *problem = demo_check(bytes, size, &frames)) {
        delete[] bytes;
        set_error("Demo file '%s' is damaged: %s", path, problem);
        return false;
    }
    demo_read_header(bytes, size, &played_header);
    if (uint32_t tail = demo_cut_tail(size, played_header.size)) {
        std::snprintf(notice_text, sizeof notice_text,
                      "Demo file '%s' ends inside a frame record: its %u whole records are "
                      "played, the last %u bytes are dropped",
                      path, frames, tail);
    }
    demo_bytes = bytes;
    frame_total = frames;
    next_frame = 0;
    mode = playback_mode;
    game_ms = 0;
    set_millisecond_clock(read_game_clock);
    return true;
}

std::unique_ptr<DemoFrame[]> demo_load_records(const char *path, uint32_t *count) {
    *count = 0;
    uint64_t size = 0;
    uint8_t *bytes = read_demo_file(path, &size);
    if (!bytes) return nullptr;
    std::unique_ptr<uint8_t[]> owned(bytes);
    uint32_t frames = 0;
    if (const char *problem = demo_check(bytes, size, &frames)) {
        set_error("Demo file '%s' is damaged: %s", path, problem);
        return nullptr;
    }
    std::unique_ptr<DemoFrame[]> records(new (std::nothrow) DemoFrame[frames ? frames : 1]);
    if (!records) {
        set_error("Not enough memory for demo file '%s'%s", path, "");
        return nullptr;
    }
    for (uint32_t i = 0; i < frames; ++i)
        records[i] = demo_frame_at(bytes, i);
    *count = frames;
    return records;
}

bool demo_finish() {
    bool complete = true;
    restore_stop_handlers();
    if (out_fd >= 0) {
        if (close(out_fd) != 0) write_failed = true;
        out_fd = -1;
        complete = !write_failed;
    }
    write_failed = false;
    // However the run ended (the demo's end, the menu's Quit, an error), a
    // time demo tells what it played.
    if (mode == DEMO_TIMING) print_timedemo_line();
    release_playback();
    if (mode != DEMO_OFF || frame_source) set_millisecond_clock(nullptr);
    mode = DEMO_OFF;
    frame_source = nullptr;
    return complete;
}

const char *demo_error() {
    return error_text;
}

const char *demo_notice() {
    return notice_text;
}

const DemoHeader &demo_played_header() {
    return played_header;
}

static bool playback_screenshots = false;

void set_demo_screenshots(bool on) {
    playback_screenshots = on;
}

bool demo_screenshots() {
    return playback_screenshots;
}

DemoMode demo_mode() {
    return mode;
}

bool demo_running() {
    return mode != DEMO_OFF || frame_source != nullptr;
}

void set_demo_frame_source(DemoFrameSource source) {
    if (source && !frame_source) {
        if (mode != DEMO_RECORDING) {
            // A recording already keeps the game's clock; else it starts here.
            game_ms = 0;
            last_source_ms = source_clock();
            set_millisecond_clock(read_game_clock);
        }
    }
    frame_source = source;
}

namespace {

// Playback's rules for one record: the clock moves by its time; held bits
// replace both players' input and "newly pressed" is their change.
void apply_record(const DemoFrame &frame, ControlState *states, int count) {
    for (int i = 0; i < 2; ++i) {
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
}

// A frame from the frame source: played like a record, and written when
// recording.
void take_source_frame(ControlState *states, int count, bool fade_frame) {
    uint16_t local[2] = {0, 0};
    for (int i = 0; i < 2 && i < count && states; ++i)
        local[i] = static_cast<uint16_t>(states[i].held & 0xFFFF);
    if (fade_frame) {
        local[0] = last_held[0];
        local[1] = last_held[1];
    } else {
        last_held[0] = local[0];
        last_held[1] = local[1];
    }
    uint16_t real = take_real_time();
    DemoFrame frame = frame_source(local, real, fade_frame);
    game_ms += frame.milliseconds;
    if (mode == DEMO_RECORDING) write_record(frame.milliseconds, frame.held);
    if (fade_frame) {
        previous_held[0] = frame.held[0];
        previous_held[1] = frame.held[1];
    } else {
        apply_record(frame, states, count);
    }
    frames_run += 1;
    if (mode == DEMO_RECORDING) stop_if_signalled();
}

} // namespace

void demo_after_poll(ControlState *states, int count) {
    stats_frame_boundary(false);
    if (frame_source) {
        take_source_frame(states, count, false);
        return;
    }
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
        stop_if_signalled();
        return;
    }
    // "Newly pressed" is the change between records, as for live input.
    apply_record(take_played_frame(), states, count);
    frames_run += 1;
}

void demo_fade_frame() {
    stats_frame_boundary(true);
    if (frame_source) {
        take_source_frame(nullptr, 0, true);
        return;
    }
    if (mode == DEMO_OFF) {
        frames_run += 1;
        return;
    }
    if (mode == DEMO_RECORDING) {
        write_record(take_recorded_time(), last_held);
        frames_run += 1;
        stop_if_signalled();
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

void set_demo_record_limit(uint64_t bytes) {
    record_limit = bytes == 0 || bytes > DEMO_MAX_FILE_SIZE ? DEMO_MAX_FILE_SIZE : bytes;
}

void set_demo_sleep(DemoSleep sleep) {
    sleep_for = sleep ? sleep : thread_sleep;
}

DemoPlace demo_place() {
    return DemoPlace{next_frame, {previous_held[0], previous_held[1]}, game_ms, frames_run};
}

void demo_set_place(const DemoPlace &place) {
    next_frame = place.next_frame < frame_total ? place.next_frame : frame_total;
    previous_held[0] = place.previous_held[0];
    previous_held[1] = place.previous_held[1];
    game_ms = place.game_ms;
    frames_run = place.frames_run;
}

void demo_hurry(bool hurry) {
    hurried = hurry;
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
