// Fuzz target: settings.sav. The input is the file in the working
// directory. Loading always ends with a valid record whose bytes are the
// file's (or the defaults where it is short or not valid); saving and
// loading again gives the same record.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    std::FILE *file = std::fopen(SETTINGS_FILE, "wb");
    if (!file) fuzz_fail("cannot write settings.sav");
    if (size && std::fwrite(data, 1, size, file) != size) fuzz_fail("short write");
    std::fclose(file);

    std::memset(&settings, 0xA5, sizeof settings);
    settings_load();
    if (settings.valid != 1) fuzz_fail("loaded settings not valid");
    size_t kept = size < sizeof settings ? size : sizeof settings;
    // A file whose valid field is 1 is taken as it stands.
    if (kept >= 8 && std::memcmp(data + 4, "\x01\x00\x00\x00", 4) == 0 &&
        std::memcmp(&settings, data, kept) != 0)
        fuzz_fail("settings differ from the file");

    settings_save();
    Settings saved = settings;
    std::memset(&settings, 0, sizeof settings);
    settings_load();
    if (std::memcmp(&saved, &settings, sizeof saved) != 0) fuzz_fail("save and load differ");
    std::remove(SETTINGS_FILE);
    return 0;
}
