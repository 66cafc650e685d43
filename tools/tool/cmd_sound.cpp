// scrapwick-tool sound PATH OUT.wav [--pak PAK]: loads a sample exactly as the
// game does and writes its samples back as a mono PCM WAV of the same width
// and rate, so a modder sees what the engine made of the file.
#include <cstdio>
#include <string>

#include "core/globals.h"
#include "sample_check.h"
#include "sound/mixer.h"
#include "sound/sample.h"
#include "tool.h"
#include "tool_common.h"

namespace {

int run_sound(int argc, char **argv) {
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    if (!pak || argc != 3) return tool_fail("usage: sound PATH OUT.wav [--pak PAK]");
    const char *path = argv[1];
    const char *out_path = argv[2];
    std::snprintf(pack_path, sizeof pack_path, "%s", pak);

    if (!sound_init(6)) return tool_fail("sound: out of memory");
    int32_t id = load_sample(path);
    if (id < 0) {
        std::string why = sample_problem(path);
        sound_exit();
        return tool_fail("sound: cannot load '%s': missing, or not a PCM mono 8/16-bit WAV "
                         "with data: %s",
                         path, why.c_str());
    }
    const SoundSample &sample = sound_samples[id];
    uint32_t bytes = sample.length * static_cast<uint32_t>(sample.bits / 8);
    std::vector<uint8_t> file = wav_file_bytes(sample.bits, sample.frequency, sample.data, bytes);
    bool written = tool_write_file(out_path, file.data(), file.size());
    std::printf("%u samples, %d bits, %u Hz\n", sample.length, sample.bits, sample.frequency);
    sound_exit();
    if (!written) return tool_fail("sound: cannot write '%s'", out_path);
    return 0;
}

} // namespace

constexpr const char *SOUND_HELP =
    "load a sample as the game does and write its samples back as a WAV\n"
    "\n"
    "  PATH                the sample (a PCM mono 8- or 16-bit WAV)\n"
    "  OUT.wav             the file to write: mono PCM of the sample's bits and rate\n"
    "  --pak PAK           the pack to read (default pmx.pak); a file on disk at\n"
    "                      the same path is read instead, as the game does\n";

REGISTER_TOOL_COMMAND_HELP(sound, "sound", "sound PATH OUT.wav [--pak PAK]", run_sound, SOUND_HELP);
