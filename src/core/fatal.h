// The one exit of the program (fatal_error, program_exit) and the one-line
// debug message drawn at the bottom of the screen. Exiting only formats the
// message and calls the installed exit handler: start-up installs the
// shutdown sequence, tests install one that throws. The game also installs
// where an error was raised and what an error shows before the shutdown.
#pragma once
#include <cstddef>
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

// Where the error being raised lies in the content: fills `out` with "PATH:LINE"
// (the file being read and its line) and returns true, or returns false when
// no file is being read. Once one is installed, fatal_error's message is the
// report a modder reads: the place, ": ", the message, then a newline
// ("data/levels/l1.txt:6: Command 'spwan' not understood!\n"; without a place
// only the newline is added where the message lacks one). Without one (the
// tool, tests) the message stays exactly as formatted. nullptr: none.
using ErrorPlace = bool (*)(char *out, size_t size);
void set_error_place(ErrorPlace place);

// Runs inside fatal_error (never for program_exit or the normal quit) with the
// finished message, before the exit handler, for the game to show the error
// where the player sees it. It runs once: a fatal error raised inside it goes
// straight to the exit handler. nullptr: none.
using ErrorReport = void (*)(const char *message);
void set_error_report(ErrorReport report);

// The exit banner of the normal quit.
extern const char *const EXIT_BANNER;

void debug_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
