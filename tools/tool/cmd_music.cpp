// scrapwick-tool music PATH OUT.wav [--pak PAK]: decodes a music file once
// through, without looping, to a 16-bit mono WAV at the file's own rate, with
// the engine's header checks and decoder. Prints the artist and title.
#include <cstdio>
#include <vector>

#include "resource/pak.h"
#include "sound/music.h"
#include "sound/sample.h"
#include "tool.h"
#include "tool_common.h"

namespace {

// Writes a provisional WAV header, decodes the rest of the music data chunk by chunk behind it,
// then returns to the start to write the header with the real size. The handle must already stand
// at the first ADPCM byte, where run_music leaves it. On failure it just returns a status: the
// caller owns both the handle and `out`, closes them and removes the partial file.
int decode_to(int handle, const MusicHeaderInfo &info, FILE *out, const char *path,
              const char *out_path) {
    std::vector<uint8_t> header = wav_file_bytes(16, info.sample_rate, nullptr, 0);
    if (std::fwrite(header.data(), 1, header.size(), out) != header.size())
        return tool_fail("music: cannot write '%s'", out_path);

    // The decoder state lives outside the loop because each chunk continues from the last sample
    // of the one before; resetting it per read would distort the sound at chunk borders.
    AdpcmState state = {0, 0};
    uint8_t bytes[MUSIC_READ_SIZE];
    int16_t samples[2 * MUSIC_READ_SIZE];
    uint64_t data_bytes = 0;
    int got;
    while ((got = pak_read(handle, bytes, MUSIC_READ_SIZE)) > 0) {
        // A full count of 1000 bytes read gives 2000 samples, so 4000 bytes of WAV data.
        data_bytes += 4u * static_cast<uint32_t>(got); // two 16-bit samples per byte
        // A WAV's sizes are 32-bit.
        if (data_bytes > UINT32_MAX - 36u)
            return tool_fail("music: '%s' decodes to more than a WAV file can hold", path);
        adpcm_decode(&state, bytes, got, samples);
        for (int i = 0; i < 2 * got; ++i) {
            // Low byte first, as WAV requires, whatever the host's byte order: -2 (0xFFFE) is
            // written as FE FF.
            uint8_t le[2] = {static_cast<uint8_t>(samples[i] & 0xFF),
                             static_cast<uint8_t>((samples[i] >> 8) & 0xFF)};
            if (std::fwrite(le, 1, 2, out) != 2)
                return tool_fail("music: cannot write '%s'", out_path);
        }
    }
    if (got < 0) return tool_fail("music: read error in '%s'", path);

    // The cast cannot truncate, since the loop stops before the total passes 32 bits.
    header = wav_file_bytes(16, info.sample_rate, nullptr, static_cast<uint32_t>(data_bytes));
    if (std::fseek(out, 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), out) != header.size())
        return tool_fail("music: cannot write '%s'", out_path);
    return 0;
}

int run_music(int argc, char **argv) {
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    if (!pak || argc != 3) return tool_fail("usage: music PATH OUT.wav [--pak PAK]");
    const char *path = argv[1];
    const char *out_path = argv[2];

    int handle = pak_open(path, pak);
    if (handle < 0) return tool_fail("music: '%s' is neither on disk nor in '%s'", path, pak);
    uint8_t raw[MUSIC_HEADER_SIZE];
    MusicHeaderInfo info;
    // A short read is refused before the parser sees the buffer, so it never reads unfilled bytes.
    if (pak_read(handle, raw, MUSIC_HEADER_SIZE) != MUSIC_HEADER_SIZE ||
        !music_parse_header(raw, &info)) {
        pak_close(handle);
        return tool_fail("music: '%s' is not a music file (needs the \"%s\" identifier, version "
                         "0x10000, one channel and a rate of 11025 to 44100 Hz)",
                         path, MUSIC_IDENTIFIER);
    }
    // The range test comes first so that the offset fits the int passed to the seek.
    if (info.data_offset > INT32_MAX || pak_seek(handle, static_cast<int>(info.data_offset), 0) !=
                                            static_cast<int>(info.data_offset)) {
        pak_close(handle);
        return tool_fail("music: '%s': data offset %u lies beyond the file", path,
                         info.data_offset);
    }
    // The output is opened only once the input has passed its checks, so a wrong PATH leaves an
    // existing file untouched.
    FILE *out = std::fopen(out_path, "wb");
    if (!out) {
        pak_close(handle);
        return tool_fail("music: cannot write '%s'", out_path);
    }
    int status = decode_to(handle, info, out, path, out_path);
    pak_close(handle);
    // Buffered data may reach the disk only at the close, so a full disk can first show here. The
    // status test keeps an earlier error from being reported twice.
    if (std::fclose(out) != 0 && status == 0)
        status = tool_fail("music: cannot write '%s'", out_path);
    if (status != 0) {
        std::remove(out_path);
        return status;
    }
    std::printf("artist: %s\ntitle: %s\n", info.artist, info.title);
    return 0;
}

} // namespace

constexpr const char *MUSIC_HELP =
    "decode a music file once through to a WAV; print its artist and title\n"
    "\n"
    "  PATH                the music file, e.g. data/music/remix.pmx\n"
    "  OUT.wav             the file to write: 16-bit mono at the music's own rate\n"
    "  --pak PAK           the pack to read (default pmx.pak); a file on disk at\n"
    "                      the same path is read instead, as the game does\n";

REGISTER_TOOL_COMMAND_HELP(music, "music", "music PATH OUT.wav [--pak PAK]", run_music, MUSIC_HELP);
