#include "core/settings.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/regular_file.h"

Settings settings;

static const int32_t DEFAULT_KEYS_P1[9] = {273, 274, 276, 275, 304, 306, 308, 13, 293};
static const int32_t DEFAULT_KEYS_P2[9] = {327, 328, 329, 330, 325, 323, 324, 326, 293};

void settings_defaults() {
    settings.version = SETTINGS_VERSION;
    settings.valid = 1;
    settings.gamma = 0;
    settings.brightness = 0;
    settings.sound_enabled = 1;
    settings.sample_rate = 44100;
    settings.device_volume = 14;
    settings.music_enabled = 1;
    settings.music_volume = 128;
    settings.effects_volume = 48;
    settings.sample_bits = 16;
    settings.gamepad_enabled = 1;
    settings.hud_offset = 0;
    settings.games_finished = 0;
    std::memcpy(settings.keys_p1, DEFAULT_KEYS_P1, sizeof DEFAULT_KEYS_P1);
    std::memcpy(settings.keys_p2, DEFAULT_KEYS_P2, sizeof DEFAULT_KEYS_P2);
    settings.show_music_titles = 0;
}

// The file is little-endian; convert on hosts that are not.
static void swap_to_file_order(int32_t *values, int count) {
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
        for (int i = 0; i < count; ++i)
            values[i] = static_cast<int32_t>(__builtin_bswap32(values[i]));
    } else {
        (void)values;
        (void)count;
    }
}

// settings.sav opened only when it is a regular file: a FIFO or a device
// in its place is turned down at once; -1 otherwise.
static int open_regular(int flags) {
    return open_regular_file(SETTINGS_FILE, flags, 0644);
}

void settings_load() {
    settings_defaults();
    int fd = open_regular(O_RDONLY);
    if (fd < 0) return;
    unsigned char bytes[sizeof(Settings)];
    std::memcpy(bytes, &settings, sizeof bytes);
    swap_to_file_order(reinterpret_cast<int32_t *>(bytes), 50);
    size_t have = 0;
    while (have < sizeof bytes) {
        ssize_t n = read(fd, bytes + have, sizeof bytes - have);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    // A short file overwrites only the bytes it has.
    swap_to_file_order(reinterpret_cast<int32_t *>(bytes), 50);
    std::memcpy(&settings, bytes, sizeof bytes);
    if (settings.valid != 1) settings_defaults();
}

static bool write_all(int fd, const unsigned char *bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The fallback of settings_save: only into a settings.sav that is already
// there, a regular file of one name, reached without a link.
static bool write_in_place(const unsigned char *bytes, size_t size) {
    int fd = open_regular_file(SETTINGS_FILE, O_WRONLY | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && info.st_nlink == 1;
    // Cut to size only after the new bytes are in, so an interrupted write
    // leaves old and new bytes, never a short file.
    ok = ok && write_all(fd, bytes, size) && ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (close(fd) != 0) ok = false;
    return ok;
}

bool settings_save() {
    Settings copy = settings;
    swap_to_file_order(reinterpret_cast<int32_t *>(&copy), 50);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&copy);
    // Write a new temporary file beside the old one and rename it over, so an
    // interrupted write never leaves a truncated settings.sav, and a link
    // planted under either name is replaced, never written through.
    char temp_path[64];
    int fd = replace_begin(SETTINGS_FILE, temp_path, sizeof temp_path);
    // No file can be made beside it (a directory the user may not write to,
    // though settings.sav itself is writable): over the file in place.
    if (fd < 0) return write_in_place(bytes, sizeof copy);
    return replace_finish(fd, temp_path, SETTINGS_FILE, write_all(fd, bytes, sizeof copy));
}
