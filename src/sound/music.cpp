/*
 * Streams one compressed music file from the pack through a ring of decoded buffers. The main
 * thread opens the file and must keep calling music_update, which decodes into empty buffers;
 * music_mix, called from the audio callback, plays them in ring order and marks each one empty
 * when it is used up. A buffer's length is the handover between the two: zero gives it to the main
 * thread, anything else to the mixer. music_open leaves the ring empty, so the first sound comes
 * after the next music_update.
 */
#include "sound/music.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "resource/pak.h"
#include "sound/mixer.h"

const int16_t ADPCM_STEP_TABLE[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Codes 0 to 3 make the next step smaller and 4 to 7 make it larger. The second half repeats the
// first, because bit 3 is only the sign.
const int8_t ADPCM_INDEX_TABLE[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// A handle of -1 means that no music is open; music_update and music_get_info test just that.
MusicStream music_stream = {-1,    {},    0,       {false}, {false}, {{0}, {0}, {0}, {0}},
                            {0},   {0},   {0},     {0},     {0},     {},
                            false, false, nullptr, {0, 0}};

// Decodes one 4-bit code to a sample. The step comes from the old index, and the new index applies
// from the next code on. From a zeroed state, code 7 uses step 7 and adds 0 + 7 + 3 + 1 = 11,
// moving the index to 8; code 15 then uses step 16 and subtracts 2 + 16 + 8 + 4 = 30, giving -19.
int16_t adpcm_decode_code(AdpcmState *state, int32_t code) {
    code &= 15;
    int32_t step = ADPCM_STEP_TABLE[state->index];
    int32_t index = state->index + ADPCM_INDEX_TABLE[code];
    // The index is kept within the 89 table entries and the predictor within 16 bits, so no input
    // can lead to a read outside the table.
    if (index < 0) index = 0;
    if (index > 88) index = 88;
    state->index = index;

    int32_t diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    if (code & 8) diff = -diff;
    int32_t predictor = state->predictor + diff;
    if (predictor > 32767) predictor = 32767;
    if (predictor < -32768) predictor = -32768;
    state->predictor = predictor;
    return static_cast<int16_t>(predictor);
}

// The high half of each byte comes first, and out must hold 2 * count samples. The state carries
// over between calls, so the data may be cut into pieces at any byte.
void adpcm_decode(AdpcmState *state, const uint8_t *bytes, int32_t count, int16_t *out) {
    for (int32_t i = 0; i < count; ++i) {
        out[2 * i] = adpcm_decode_code(state, bytes[i] >> 4);
        out[2 * i + 1] = adpcm_decode_code(state, bytes[i] & 15);
    }
}

static uint32_t read_u32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// At most 63 characters: a field without its NUL is never read past its 64 bytes.
static void copy_text(char *destination, const uint8_t *field) {
    size_t n = strnlen(reinterpret_cast<const char *>(field), MUSIC_TEXT_SIZE - 1);
    std::memcpy(destination, field, n);
    destination[n] = '\0';
}

// Leaves info untouched when it returns false. The data offset is passed on as read; music_open
// checks it.
bool music_parse_header(const uint8_t header[MUSIC_HEADER_SIZE], MusicHeaderInfo *info) {
    // The comparison includes the closing NUL, so a longer text that merely begins with the
    // identifier is refused.
    if (std::memcmp(header, MUSIC_IDENTIFIER, std::strlen(MUSIC_IDENTIFIER) + 1) != 0) return false;
    if (read_u32(header + MUSIC_VERSION_OFFSET) != MUSIC_VERSION) return false;
    if (read_u32(header + MUSIC_CHANNELS_OFFSET) != 1) return false;
    uint32_t rate = read_u32(header + MUSIC_RATE_OFFSET);
    // This range keeps the step set in music_open between 1024 and 4096, so the mixer never
    // advances by more than one sample per output frame.
    if (rate < 11025 || rate > 44100) return false;
    info->sample_rate = rate;
    info->data_offset = read_u32(header + MUSIC_DATA_OFFSET_OFFSET);
    copy_text(info->artist, header + MUSIC_ARTIST_OFFSET);
    copy_text(info->title, header + MUSIC_TITLE_OFFSET);
    return true;
}

// May be called at any time, also with nothing open or after music_open got only halfway: null
// buffers and a handle of -1 are skipped.
void music_stop() {
    MusicStream &m = music_stream;
    // Flags and lengths go first and the memory after, all under the audio
    // lock, so a callback in progress never reads a released buffer.
    sound_lock();
    m.playing.store(false, std::memory_order_release);
    for (auto &length : m.lengths)
        length.store(0, std::memory_order_relaxed);
    for (int16_t *&buffer : m.buffers) {
        delete[] buffer;
        buffer = nullptr;
    }
    sound_unlock();
    // The read buffer and the file are used only by the main thread, so they need no lock.
    delete[] m.read_buffer;
    m.read_buffer = nullptr;
    if (m.handle >= 0) pak_close(m.handle);
    m.handle = -1;
    std::memset(m.header, 0, sizeof m.header);
    m.decoder = {0, 0};
    m.data_offset = 0;
    m.end_of_data = false;
    m.looping = false;
    m.current.store(0, std::memory_order_relaxed);
    m.position.store(0, std::memory_order_relaxed);
}

static int32_t clamp_music_volume(int32_t volume) {
    if (volume < 0) return 0;
    if (volume > MUSIC_MAX_VOLUME) return MUSIC_MAX_VOLUME;
    return volume;
}

// Returns 1 when the stream is ready to be filled, else 0. Once the output is known to be open,
// the previous music is stopped whatever happens next, even for a null path.
int32_t music_open(const char *path, int32_t volume, bool looping) {
    if (!sound_system.initialised || !sound_system.output_open) return 0;
    music_stop();
    if (!path) return 0;
    MusicStream &m = music_stream;

    int32_t handle = pak_open(path, pack_path);
    if (handle < 0) return 0;
    // Stored before the header is read, so that music_stop closes the file on each failure below.
    m.handle = handle;
    MusicHeaderInfo info;
    // The offset must fit pak_seek's signed argument, and the seek must land exactly there. On
    // success the file stands at the first byte of data.
    if (pak_read(handle, m.header, MUSIC_HEADER_SIZE) != MUSIC_HEADER_SIZE ||
        !music_parse_header(m.header, &info) || info.data_offset > INT32_MAX ||
        pak_seek(handle, static_cast<int32_t>(info.data_offset), 0) !=
            static_cast<int32_t>(info.data_offset)) {
        music_stop();
        return 0;
    }

    m.data_offset = info.data_offset;
    // These fields are set without the lock: music_stop has cleared playing, so music_mix returns
    // before it reads them.
    m.paused.store(false, std::memory_order_relaxed);
    m.current.store(0, std::memory_order_relaxed);
    m.position.store(0, std::memory_order_relaxed);
    // A 20.12 advance like that of the channels: 22050 Hz gives 2048. At 44100 Hz the product is
    // 180633600, well within 32 bits.
    m.step.store(info.sample_rate * 4096u / OUTPUT_RATE, std::memory_order_relaxed);
    m.left_volume.store(clamp_music_volume(volume), std::memory_order_relaxed);
    m.right_volume.store(clamp_music_volume(volume), std::memory_order_relaxed);
    m.looping = looping;
    m.end_of_data = false;
    m.decoder = {0, 0};

    m.read_buffer = new (std::nothrow) uint8_t[MUSIC_READ_SIZE];
    bool ok = m.read_buffer != nullptr;
    for (int16_t *&buffer : m.buffers) {
        // After one failed allocation the remaining pointers are set to null, so music_stop can
        // delete them all alike.
        buffer = ok ? new (std::nothrow) int16_t[MUSIC_BUFFER_SAMPLES]() : nullptr;
        ok = ok && buffer;
    }
    if (!ok) {
        music_stop();
        return 0;
    }
    return 1;
}

// Fills one buffer with exactly 16384 samples, starting the data again (and
// the decoder with it) whenever the file runs out. False: the music stopped.
static bool fill_looping(int16_t *buffer) {
    MusicStream &m = music_stream;
    int32_t filled = 0;
    while (filled < MUSIC_BUFFER_SAMPLES) {
        // Counted in bytes, each giving two samples. If only 3000 of 8192 bytes are left, 6000
        // samples are filled, the file is rewound and the next round asks for 5192.
        int32_t wanted = (MUSIC_BUFFER_SAMPLES - filled) / 2;
        int32_t got = pak_read(m.handle, m.read_buffer, wanted);
        if (got < 0) return false;
        adpcm_decode(&m.decoder, m.read_buffer, got, buffer + filled);
        filled += 2 * got;
        if (got < wanted) {
            // Back at the start without a byte read: there is no data to loop.
            if (pak_seek(m.handle, 0, 1) == static_cast<int32_t>(m.data_offset)) return false;
            if (pak_seek(m.handle, static_cast<int32_t>(m.data_offset), 0) !=
                static_cast<int32_t>(m.data_offset))
                return false;
            // The data was encoded from a zeroed state, so going on with the state of the last
            // byte would distort the repeat.
            m.decoder = {0, 0};
        }
    }
    return true;
}

void music_update() {
    MusicStream &m = music_stream;
    if (m.handle < 0) return;
    if (!sound_system.initialised || !sound_system.output_open) {
        music_stop();
        return;
    }
    if (m.paused.load(std::memory_order_relaxed)) return;

    int32_t start = m.current.load(std::memory_order_relaxed);
    for (int32_t k = 1; k <= MUSIC_BUFFER_COUNT; ++k) {
        // Starts after the current buffer and ends with it, so empty buffers are filled in the
        // order they will be played. With current at 0 and the ring empty, the order is 1, 2, 3,
        // 0.
        int32_t b = (start + k) % MUSIC_BUFFER_COUNT;
        // A zero length hands the buffer to this thread until it is set again.
        if (m.lengths[b].load(std::memory_order_acquire) != 0) continue;
        uint32_t length;
        if (!m.looping) {
            if (m.end_of_data) {
                // The file is used up but filled buffers may still be playing. The music is
                // stopped only once the mixer has run out of them.
                if (!m.playing.load(std::memory_order_acquire)) {
                    music_stop();
                    return;
                }
                continue;
            }
            int32_t got = pak_read(m.handle, m.read_buffer, MUSIC_READ_SIZE);
            // A read error counts as the end of the data, and what was decoded before it still
            // plays out.
            if (got <= 0) {
                m.end_of_data = true;
                return;
            }
            adpcm_decode(&m.decoder, m.read_buffer, got, m.buffers[b]);
            // Lengths are in the same 20.12 form as the position: a last read of 1000 bytes gives
            // 2000 samples, or 8192000.
            length = static_cast<uint32_t>(2 * got) << 12;
        } else {
            if (!fill_looping(m.buffers[b])) {
                music_stop();
                return;
            }
            length = static_cast<uint32_t>(MUSIC_BUFFER_SAMPLES) << 12;
        }
        // Release order makes the decoded samples visible to the mixer before the length that lets
        // it read them. From here on the buffer must not be written.
        m.lengths[b].store(length, std::memory_order_release);
        if (!m.playing.load(std::memory_order_acquire)) {
            // The mixer stopped at its current buffer, which may have been
            // filled just as it got there: play on from the first filled
            // buffer from there, which holds the earliest samples.
            int32_t resume = m.current.load(std::memory_order_relaxed);
            // Ends at buffer b at the latest, whose length was just set. On the first fill current
            // is 0 and still empty, so playback starts at buffer 1.
            while (m.lengths[resume].load(std::memory_order_relaxed) == 0)
                resume = (resume + 1) % MUSIC_BUFFER_COUNT;
            m.current.store(resume, std::memory_order_relaxed);
            m.playing.store(true, std::memory_order_release);
        }
    }
}

void music_set_volume(int32_t left, int32_t right) {
    music_stream.left_volume.store(clamp_music_volume(left), std::memory_order_relaxed);
    music_stream.right_volume.store(clamp_music_volume(right), std::memory_order_relaxed);
}

// While paused, the mixer adds nothing and music_update reads nothing, so playback goes on from
// the same sample. music_open clears the pause.
void music_pause(bool paused) {
    music_stream.paused.store(paused, std::memory_order_relaxed);
}

// Either pointer may be null; otherwise it must have room for MUSIC_TEXT_SIZE characters.
int32_t music_get_info(char *artist, char *title) {
    if (music_stream.handle < 0) return 0;
    if (artist) copy_text(artist, music_stream.header + MUSIC_ARTIST_OFFSET);
    if (title) copy_text(title, music_stream.header + MUSIC_TITLE_OFFSET);
    return 1;
}

// With music disabled this returns at once and leaves the current stream as it is. A file that
// cannot be played only causes a message.
void play_music(const char *path, bool looping) {
    if (!settings.music_enabled) return;
    if (!music_open(path, settings.music_volume, looping)) {
        debug_message("Can't play music file '%s'", path ? path : "");
        return;
    }
    if (!settings.show_music_titles) return;
    char artist[MUSIC_TEXT_SIZE];
    char title[MUSIC_TEXT_SIZE];
    // Fills both texts, since music_open has just succeeded and the handle is therefore valid.
    music_get_info(artist, title);
    if (artist[0] && title[0]) {
        debug_message("Playing \"%s\" by %s", title, artist);
    } else if (artist[0]) {
        debug_message("Playing unknown song by %s", artist);
    } else if (title[0]) {
        debug_message("Playing \"%s\" by unknown artist", title);
    } else {
        debug_message("%s", "");
    }
}

// Runs in the audio callback, where the audio lock keeps music_stop from deleting the buffers
// meanwhile. When it returns early, the remaining frames keep their bias and are silent as far as
// the music goes.
void music_mix(int32_t *accumulator, int32_t frames) {
    MusicStream &m = music_stream;
    if (!m.playing.load(std::memory_order_acquire)) return;
    if (m.paused.load(std::memory_order_relaxed)) return;
    int32_t current = m.current.load(std::memory_order_relaxed);
    uint32_t position = m.position.load(std::memory_order_relaxed);
    uint32_t step = m.step.load(std::memory_order_relaxed);
    int32_t left = m.left_volume.load(std::memory_order_relaxed);
    int32_t right = m.right_volume.load(std::memory_order_relaxed);
    uint32_t length = m.lengths[current].load(std::memory_order_acquire);

    for (int32_t f = 0; f < frames; ++f) {
        if (position >= length) {
            // The overshoot carries into the next buffer, so the joint is not heard as a jump in
            // time. With a step of 2972 and a length of 8192000, the position reaches 8193804 and
            // goes on at 1804.
            position -= length;
            // Hands the used buffer back to music_update; it must not be read after this.
            m.lengths[current].store(0, std::memory_order_release);
            current = (current + 1) % MUSIC_BUFFER_COUNT;
            length = m.lengths[current].load(std::memory_order_acquire);
            if (length <= position) {
                // Index and position are published before the flag: once the
                // main thread sees the stream stopped, this side writes no more.
                m.current.store(current, std::memory_order_relaxed);
                m.position.store(position, std::memory_order_relaxed);
                m.playing.store(false, std::memory_order_release);
                return;
            }
        }
        int32_t value = m.buffers[current][position >> 12];
        accumulator[2 * f] += (value * left) / 64;
        accumulator[2 * f + 1] += (value * right) / 64;
        position += step;
    }
    m.current.store(current, std::memory_order_relaxed);
    m.position.store(position, std::memory_order_relaxed);
}
