// The persistent Settings record: 50 little-endian 32-bit integers stored
// byte for byte in settings.sav in the working directory. Read once at
// start-up, written by the option screens and at every shutdown.
#pragma once
#include <cstdint>

struct Settings {
    int32_t version;
    int32_t valid;
    int32_t gamma;
    int32_t brightness;
    int32_t sound_enabled;
    int32_t sample_rate;
    int32_t device_volume;
    int32_t music_enabled;
    int32_t music_volume;
    int32_t effects_volume;
    int32_t sample_bits;
    int32_t gamepad_enabled;
    int32_t reserved[17]; // kept as the file held them
    int32_t hud_offset;
    int32_t games_finished;
    int32_t keys_p1[9]; // up, down, left, right, special, attack, jump, start, screenshot
    int32_t keys_p2[9];
    int32_t show_music_titles;
};
static_assert(sizeof(Settings) == 200, "settings.sav is 200 bytes");

constexpr int32_t SETTINGS_VERSION = 0x00010029;
constexpr const char *SETTINGS_FILE = "settings.sav";

extern Settings settings;

void settings_defaults(); // every default; the reserved integers are left alone
// Defaults, then whatever settings.sav holds; a settings.sav that is no
// regular file (a FIFO, a device, a directory) is never read from.
void settings_load();
// Through a new temporary file renamed over settings.sav (a link at either
// name is replaced, never followed); in place when no file can be made
// beside it, and then only into an existing settings.sav that is a regular
// file, no link and no second name of another file. False when the file
// could not be written (the program carries on without a word).
bool settings_save();
