// Fuzz target: the WAV reading of `scrapwick-tool music-encode`. The input is
// the WAV file on disk; the tool's own command runs on it, built into this
// target with the tool's helpers replaced: failures are kept as text, and
// the written file is kept in memory instead of going to disk. A WAV the
// command takes must give a music file whose header the music stream
// accepts, with the file's rate, the title and artist given, and two codes a
// byte for every sample frame the data chunk holds; a WAV it refuses gets a
// message of the command's own and nothing written.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "resource/pak.h"
#include "sound/music.h"
#include "sound/sample.h"
#include "tool.h"
#include "tool_common.h"

namespace {

ToolFunction music_encode_command = nullptr;
std::string failure;
bool written = false;
std::string written_path;
std::string written_bytes;

} // namespace

void register_tool_command(const ToolCommand &command) {
    if (std::strcmp(command.name, "music-encode") == 0) music_encode_command = command.run;
}

int tool_fail(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    failure = text;
    return 1;
}

bool tool_write_file(const char *path, const void *data, size_t size) {
    written = true;
    written_path = path;
    written_bytes.assign(static_cast<const char *>(data), size);
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    if (!music_encode_command) fuzz_fail("the music-encode command did not register");
    fuzz_write_file("in.wav", data, size);
    failure.clear();
    written = false;
    written_bytes.clear();

    // What the file's chunks say, read apart from the command.
    WavInfo info{};
    bool has_header = false;
    int handle = pak_open("in.wav", "");
    if (handle >= 0) {
        has_header = wav_read_header(handle, &info);
        pak_close(handle);
    }

    char arg0[] = "music-encode", in[] = "in.wav", out[] = "out.pmx", title_option[] = "--title",
         title[] = "Fuzz title", artist_option[] = "--artist", artist[] = "Fuzz artist";
    char *argv[] = {arg0, in, out, title_option, title, artist_option, artist, nullptr};
    const int status = music_encode_command(7, argv);
    fuzz_expect_no_open_handles("music-encode");

    if (status != 0) {
        if (written) fuzz_fail("a refused WAV was written out");
        if (failure.rfind("music-encode: ", 0) != 0)
            fuzz_fail("a refusal without the command's own message");
        return 0;
    }
    if (!failure.empty()) fuzz_fail("a failure message on success");
    if (!written || written_path != "out.pmx") fuzz_fail("success without the music file");
    if (!has_header) fuzz_fail("a file without WAV chunks was encoded");

    MusicHeaderInfo music{};
    if (written_bytes.size() < size_t(MUSIC_HEADER_SIZE) ||
        !music_parse_header(reinterpret_cast<const uint8_t *>(written_bytes.data()), &music))
        fuzz_fail("the music stream refuses the encoded header");
    if (music.sample_rate != info.sample_rate) fuzz_fail("the music rate is not the WAV's");
    if (std::strcmp(music.title, title) != 0 || std::strcmp(music.artist, artist) != 0)
        fuzz_fail("title or artist lost");
    const uint64_t frame_bytes = uint64_t{info.channels} * (info.bits / 8u);
    if (frame_bytes == 0) fuzz_fail("a WAV of empty sample frames was encoded");
    const uint64_t frames = info.data_size / frame_bytes;
    if (written_bytes.size() != music.data_offset + (frames + 1) / 2)
        fuzz_fail("the music data is not two codes a byte for every sample frame");
    return 0;
}
