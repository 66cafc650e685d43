// scrapwick-tool music-encode IN.wav OUT.pmx [--title T] [--artist A]: turns
// an uncompressed PCM WAV (8 or 16 bits, mono or stereo, 11025 to 44100 Hz)
// into a music file with the engine's own IMA ADPCM encoder. Stereo is mixed
// down to mono, since the music stream plays one channel.
#include <cstdio>
#include <cstring>
#include <vector>

#include "pcm_reader.h"
#include "sound/music_encode.h"
#include "tool.h"
#include "tool_common.h"

namespace {

// Sorts the arguments into two file names and the optional texts, then reads, encodes and writes
// in turn, with the whole result held in memory. Options may stand before, between or after the
// files.
int run_music_encode(int argc, char **argv) {
    const char *usage = "usage: music-encode IN.wav OUT.pmx [--title T] [--artist A]";
    const char *title = "";
    const char *artist = "";
    const char *files[2] = {nullptr, nullptr};
    int file_count = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--title") == 0 || std::strcmp(argv[i], "--artist") == 0) {
            // An option needs a value after it; as the last argument it gets the usage message
            // instead of a read past the arguments.
            if (i + 1 >= argc) return tool_fail("%s", usage);
            (argv[i][2] == 't' ? title : artist) = argv[i + 1];
            ++i;
        } else if (file_count < 2) {
            files[file_count++] = argv[i];
        } else {
            return tool_fail("%s", usage);
        }
    }
    if (file_count != 2) return tool_fail("%s", usage);
    // The length is counted in bytes, so a UTF-8 letter of two bytes uses up two of the 63.
    for (const char *text : {title, artist})
        if (std::strlen(text) > 63)
            return tool_fail("music-encode: '%s' is longer than the 63 characters a music file "
                             "keeps",
                             text);

    std::vector<int16_t> samples;
    uint32_t rate = 0;
    // Fills both the samples and the rate; a nonzero status ends the command and becomes its own
    // result.
    if (int status = music_encode_read_pcm(files[0], "", &samples, &rate)) return status;
    std::vector<uint8_t> bytes;
    if (!music_encode(samples.data(), samples.size(), static_cast<int32_t>(rate), title, artist,
                      &bytes))
        return tool_fail("music-encode: '%s' cannot be encoded", files[0]);
    // The output is touched only after encoding has succeeded, so an unreadable or unsuitable
    // input does not cost an existing file.
    if (!tool_write_file(files[1], bytes.data(), bytes.size()))
        return tool_fail("music-encode: cannot write '%s'", files[1]);
    return 0;
}

} // namespace

constexpr const char *MUSIC_ENCODE_HELP =
    "encode a PCM WAV as a music file (stereo is mixed down to mono)\n"
    "\n"
    "  IN.wav              8- or 16-bit PCM, mono or stereo, 11025 to 44100 Hz\n"
    "  OUT.pmx             the music file to write\n"
    "  --title T           the title the file keeps (at most 63 characters)\n"
    "  --artist A          the artist the file keeps (at most 63 characters)\n";

REGISTER_TOOL_COMMAND_HELP(music_encode, "music-encode",
                           "music-encode IN.wav OUT.pmx [--title T] [--artist A]", run_music_encode,
                           MUSIC_ENCODE_HELP);
