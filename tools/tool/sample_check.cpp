/*
 * Explains why a sample cannot be played. The engine's loader gives the verdict, and only after a
 * refusal is the header read again to find the words for it. Both go through the same global
 * pack_path, which must be set beforehand.
 */
#include "sample_check.h"

#include <cstdio>

#include "core/globals.h"
#include "resource/pak.h"
#include "sound/sample.h"

namespace {

// Why the loader refused the file: its checks in their order, read from the
// file's header.
std::string why_refused(const char *path) {
    int handle = pak_open(path, pack_path);
    if (handle < 0) return "no file of that name in the pack or on disk";
    WavInfo info;
    bool read = wav_read_header(handle, &info);
    // The header is already copied into `info`, so the handle can go before the reason is chosen.
    pak_close(handle);
    char text[160];
    if (!read)
        std::snprintf(text, sizeof text, "not a RIFF/WAVE file with \"fmt \" and \"data\" chunks");
    else if (info.format_tag != 1)
        std::snprintf(text, sizeof text,
                      "compressed (format %u): only uncompressed PCM (format 1) is played",
                      info.format_tag);
    else if (info.channels != 1)
        std::snprintf(text, sizeof text, "%s (%u channels): only mono is played",
                      info.channels == 2 ? "stereo" : "not mono", info.channels);
    else if (info.bits != 8 && info.bits != 16)
        std::snprintf(text, sizeof text, "%u bits per sample: only 8 and 16 are played", info.bits);
    else if (info.data_size < info.bits / 8u)
        std::snprintf(text, sizeof text, "its data chunk holds no sample");
    else
        std::snprintf(text, sizeof text,
                      "its data chunk says %u bytes but the file ends before them", info.data_size);
    return text;
}

} // namespace

std::string sample_problem(const char *path) {
    int32_t id = load_sample(path);
    if (id >= 0) {
        // This drops the samples loaded earlier too, so a caller must not keep using their ids
        // across this call.
        release_samples();
        return "";
    }
    return why_refused(path);
}
