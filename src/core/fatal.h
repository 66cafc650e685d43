// The one exit of the program (fatal_error, program_exit) and the one-line
// debug message drawn at the bottom of the screen. Exiting only formats the
// message and calls the installed exit handler: start-up installs the
// shutdown sequence, tests install one that throws.
#pragma once
#include <cstdint>

constexpr int MESSAGE_BUFFER_SIZE = 2048;

extern char shutdown_message[MESSAGE_BUFFER_SIZE];
extern char debug_text[MESSAGE_BUFFER_SIZE];
// tick_count up to which debug_text shows; -1: just set, expiry not fixed yet.
extern int32_t debug_expiry;

// status: 0 for the normal quit, 1 after an error. The handler must not
// return (it exits, or throws in tests).
using ExitHandler = void (*)(int status, const char *message);
void set_exit_handler(ExitHandler handler);

[[noreturn]] void fatal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void program_exit(int status, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// The normal quit (the menu's Quit, the end of a played demo): status 0 with
// the exit banner.
[[noreturn]] void program_quit();

// The exit banner of the normal quit.
extern const char *const EXIT_BANNER;

void debug_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
