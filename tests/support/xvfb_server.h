// A private X server for tests that need a real display: Xvfb on a display
// number it picks itself, with its screen kept in a file (XWD format) that
// the test reads back to see what a program put on the display.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct XvfbServer {
    pid_t pid = -1;
    int display = -1;
    std::string directory; // holds the screen file and the server's log
    int32_t width = 0, height = 0;

    XvfbServer() = default;
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;
    ~XvfbServer() { stop(); }

    // Starts the server with one screen of width x height at 24 bits; false
    // (with the reason in `problem`) when it cannot be started.
    bool start(int32_t screen_width, int32_t screen_height, std::string *problem);
    void stop();
    std::string display_name() const { return ":" + std::to_string(display); }

    // The screen's pixels in the rectangle as red, green, blue triples, rows
    // top to bottom; false when the screen file cannot be read.
    bool read_rgb(int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint8_t> *rgb) const;
};

// Whether an executable of this name is on PATH.
bool program_on_path(const std::string &name);
