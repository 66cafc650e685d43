/*
 * Loads mono PCM WAV files from the pack into the sample slots, and writes such files as bytes.
 * load_sample picks a free slot and opens the resource; load_from_handle has wav_read_header walk
 * the chunks, judges the format and reads the samples. A slot counts as taken once its data
 * pointer is set, which happens only after the whole read has succeeded. A failed load therefore
 * leaves the slot free for the next one.
 */
#include "sound/sample.h"

#include <cstring>
#include <new>

#include "core/globals.h"
#include "resource/pak.h"
#include "sound/mixer.h"
#include "sound/sample_cache.h"

SoundSample sound_samples[MAX_SAMPLES];

static uint32_t read_u32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

static uint16_t read_u16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A short read counts as failure, so callers never parse a partly filled buffer.
static bool read_exact(int32_t handle, void *buffer, int32_t count) {
    return pak_read(handle, buffer, count) == count;
}

// Moves forward by `count` bytes; fails when that would pass the end of the
// resource (the pack layer clamps seeks, so a landing elsewhere is a failure).
static bool skip_bytes(int32_t handle, uint32_t count) {
    int32_t here = pak_seek(handle, 0, 1);
    if (here < 0) return false;
    // Summed in 64 bits because the chunk size comes from the file and can be any 32-bit value.
    int64_t target = static_cast<int64_t>(here) + count;
    if (target > INT32_MAX) return false;
    return pak_seek(handle, static_cast<int32_t>(target), 0) == target;
}

// Reads chunk headers until one with the given id; every other chunk is
// passed over by exactly its size. Each round moves at least 8 bytes on, so
// the walk ends with the data.
static bool find_chunk(int32_t handle, const char *id, uint32_t *size) {
    for (;;) {
        uint8_t header[8];
        if (!read_exact(handle, header, 8)) return false;
        uint32_t chunk_size = read_u32(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            *size = chunk_size;
            return true;
        }
        if (!skip_bytes(handle, chunk_size)) return false;
    }
}

bool wav_read_header(int32_t handle, WavInfo *info) {
    uint8_t riff[12];
    if (!read_exact(handle, riff, 12)) return false;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;

    uint32_t fmt_size = 0;
    if (!find_chunk(handle, "fmt ", &fmt_size)) return false;
    // The 16 bytes read below must all belong to this chunk; a longer one has its remainder
    // skipped afterwards.
    if (fmt_size < 16) return false;
    uint8_t fmt[16];
    if (!read_exact(handle, fmt, 16)) return false;
    info->format_tag = read_u16(fmt);
    info->channels = read_u16(fmt + 2);
    info->sample_rate = read_u32(fmt + 4);
    info->bits = read_u16(fmt + 14);
    if (!skip_bytes(handle, fmt_size - 16)) return false;

    return find_chunk(handle, "data", &info->data_size);
}

static int32_t load_from_handle(int32_t handle, SoundSample *slot) {
    WavInfo info;
    if (!wav_read_header(handle, &info)) return 0;
    if (info.format_tag != 1 || info.channels != 1) return 0;
    if (info.bits != 8 && info.bits != 16) return 0;

    uint32_t bytes_per_sample = info.bits / 8u;
    // Rounds down, so a stray odd byte is dropped: 5 bytes of 16-bit data give 2 samples.
    uint32_t count = info.data_size / bytes_per_sample;
    // Longer sounds are cut to the limit, not refused.
    if (count > MAX_SAMPLE_LENGTH) count = MAX_SAMPLE_LENGTH;
    if (count == 0) return 0;

    uint32_t byte_count = count * bytes_per_sample; // at most 2 MB, no overflow
    uint8_t *data = new (std::nothrow) uint8_t[byte_count + SAMPLE_PADDING];
    if (!data) return 0;
    // Silence is 128 for unsigned 8-bit samples and 0 for signed 16-bit ones. The read then
    // overwrites all but the padding.
    std::memset(data, info.bits == 8 ? 128 : 0, byte_count + SAMPLE_PADDING);
    if (!read_exact(handle, data, static_cast<int32_t>(byte_count))) {
        delete[] data;
        return 0;
    }
    slot->length = count;
    slot->bits = info.bits;
    slot->frequency = info.sample_rate;
    slot->data = data;
    return 1;
}

int32_t load_sample(const char *path) {
    if (!sound_system.initialised || !path) return -1;
    int32_t id = -1;
    for (int32_t i = 0; i < MAX_SAMPLES; ++i) {
        // A null data pointer marks a free slot. The search comes before the open, so a full table
        // costs no file access.
        if (!sound_samples[i].data) {
            id = i;
            break;
        }
    }
    if (id < 0) return -1;

    int32_t handle = pak_open(path, pack_path);
    if (handle < 0) return -1;
    int32_t ok = load_from_handle(handle, &sound_samples[id]);
    // Closed on success and failure alike, since load_from_handle never closes the handle itself.
    pak_close(handle);
    return ok ? id : -1;
}

void release_samples() {
    for (SoundSample &slot : sound_samples) {
        // Deleting null does nothing, so free slots need no test.
        delete[] slot.data;
        slot = SoundSample{};
    }
    sound_cache_clear();
}

static void put_u32(std::vector<uint8_t> &out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

static void put_u16(std::vector<uint8_t> &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

std::vector<uint8_t> wav_file_bytes(int32_t bits, uint32_t rate, const uint8_t *data,
                                    uint32_t byte_count) {
    std::vector<uint8_t> out;
    // Reserved up front: one allocation, and GCC 12 no longer warns about
    // the first insert into an empty vector.
    out.reserve(44 + size_t{byte_count});
    uint32_t block = bits == 8 ? 1 : 2;
    const char *riff = "RIFF";
    out.insert(out.end(), riff, riff + 4);
    // The RIFF size leaves out its own 8-byte chunk header: 4 bytes of WAVE, 24 of the fmt chunk
    // and 8 of the data header make 36.
    put_u32(out, 36 + byte_count);
    const char *wave_fmt = "WAVEfmt ";
    out.insert(out.end(), wave_fmt, wave_fmt + 8);
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, 1);
    put_u32(out, rate);
    // Bytes per second: 22050 Hz at 16 bits gives 44100.
    put_u32(out, rate * block);
    put_u16(out, block);
    put_u16(out, static_cast<uint32_t>(bits));
    const char *data_id = "data";
    out.insert(out.end(), data_id, data_id + 4);
    put_u32(out, byte_count);
    // With null data the sizes above still announce byte_count, so the caller must append exactly
    // that many bytes.
    if (data && byte_count) out.insert(out.end(), data, data + byte_count);
    return out;
}
