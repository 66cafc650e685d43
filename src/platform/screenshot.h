// Screenshots: the presented frame written as an indexed PNG with the display
// palette (gamma and brightness applied), under the next free name
// shot0000.png ... shot9999.png of the working directory. Used by the frame
// update on the Screenshot control.
#pragma once
#include <cstdint>

struct Screen;
struct Palette;

constexpr int32_t SCREENSHOT_LIMIT = 10000; // shot0000.png to shot9999.png

// Writes `screen` as an 8-bit paletted PNG; false (and no file left behind)
// when the screen is empty or the file cannot be written.
bool write_png(const char *path, const Screen *screen, const Palette *palette);

// Writes the file under the next free name, created new (never through a
// link, never over a file that is there); `name` receives it. The search
// goes on from the number the last screenshot took while that file is still
// there. False when no name is free, `size` is below 16 or the write failed.
bool take_screenshot(const Screen *screen, const Palette *palette, char *name, uint32_t size);
