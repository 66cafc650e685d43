/*
 * Turns a PCM WAV into the 16-bit mono samples that music encoding takes. The header is parsed and
 * its format checked first, then the stated data size is compared with the bytes left in the file,
 * and only then are the samples read and mixed down. Failures after opening close the handle
 * before returning, and the outputs are written only once reading has succeeded.
 */
#include "pcm_reader.h"

#include <cstdio>

#include "resource/pak.h"
#include "sound/music_encode.h"
#include "sound/sample.h"
#include "tool_common.h"

int music_encode_read_pcm(const char *in, const char *pack, std::vector<int16_t> *mono,
                          uint32_t *rate) {
    int handle = pak_open(in, pack);
    if (handle < 0) return tool_fail("music-encode: cannot open '%s'", in);
    WavInfo info;
    if (!wav_read_header(handle, &info)) {
        pak_close(handle);
        return tool_fail("music-encode: '%s' is not a WAV file (RIFF/WAVE with \"fmt \" and "
                         "\"data\" chunks)",
                         in);
    }
    const char *problem = nullptr;
    if (info.format_tag != 1)
        problem = "not uncompressed PCM";
    else if (info.bits != 8 && info.bits != 16)
        problem = "only 8 and 16 bits per sample are read";
    else if (info.channels != 1 && info.channels != 2)
        problem = "only mono and stereo are read";
    else if (info.sample_rate < MUSIC_MIN_RATE || info.sample_rate > MUSIC_MAX_RATE)
        problem = "the sample rate must be 11025 to 44100 Hz";
    if (problem) {
        pak_close(handle);
        return tool_fail("music-encode: '%s': %s (format %u, %u channels, %u bits, %u Hz)", in,
                         problem, info.format_tag, info.channels, info.bits, info.sample_rate);
    }

    // The data chunk's size is checked against what the file really holds
    // before anything is allocated for it.
    int here = pak_seek(handle, 0, 1);
    // The jump to the end measures the file, so the position must be put back at `here`, where the
    // sample data is read from.
    int end = pak_seek(handle, 0, 2);
    if (here < 0 || end < here || pak_seek(handle, here, 0) != here) {
        pak_close(handle);
        return tool_fail("music-encode: cannot read '%s'", in);
    }
    // The checks above leave 1, 2 or 4 bytes here, so the division below cannot be by zero.
    uint32_t frame_bytes = info.channels * (info.bits / 8u);
    // Rounds down, dropping an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames, and
    // 8 bytes are wanted.
    uint32_t frames = info.data_size / frame_bytes;
    uint64_t wanted = static_cast<uint64_t>(frames) * frame_bytes;
    if (wanted > static_cast<uint64_t>(end - here)) {
        pak_close(handle);
        return tool_fail("music-encode: '%s': the data chunk says %u bytes but the file holds %d",
                         in, info.data_size, end - here);
    }
    // `wanted` is at most end - here, an int, so the casts to int below lose nothing.
    std::vector<uint8_t> raw(static_cast<size_t>(wanted));
    bool ok = wanted == 0 ||
              pak_read(handle, raw.data(), static_cast<int>(wanted)) == static_cast<int>(wanted);
    pak_close(handle);
    if (!ok) return tool_fail("music-encode: read error in '%s'", in);

    mono->resize(frames);
    for (uint32_t f = 0; f < frames; ++f) {
        int32_t sum = 0;
        for (uint32_t c = 0; c < info.channels; ++c) {
            const uint8_t *p =
                raw.data() + static_cast<size_t>(f) * frame_bytes + c * (info.bits / 8u);
            // 8-bit samples are unsigned around 128, so 0 becomes -32768 and 255 becomes 32512.
            // 16-bit ones are signed, low byte first. The sum is kept in 32 bits because two
            // channels together can exceed 16; their mean fits again.
            sum += info.bits == 8 ? (static_cast<int32_t>(p[0]) - 128) * 256
                                  : static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
        }
        (*mono)[f] = static_cast<int16_t>(sum / static_cast<int32_t>(info.channels));
    }
    *rate = info.sample_rate;
    return 0;
}
