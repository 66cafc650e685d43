#include "core/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

char shutdown_message[MESSAGE_BUFFER_SIZE];
char debug_text[MESSAGE_BUFFER_SIZE];
int32_t debug_expiry = -1;

const char *const EXIT_BANNER = "Scrapwick V1.0029, compile date: Feb 20 2006\n"
                                "Written by the Scrapwick developers.\n"
                                "Thanks for playing!\n";

static void default_handler(int status, const char *message) {
    std::fputs(message, stdout);
    std::fflush(stdout);
    std::exit(status);
}

static ExitHandler exit_handler = default_handler;

void set_exit_handler(ExitHandler handler) { exit_handler = handler ? handler : default_handler; }

[[noreturn]] static void finish_exit(int status) {
    exit_handler(status, shutdown_message);
    // A handler that returns would leave the caller running on broken state.
    std::exit(status);
}

void fatal_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(shutdown_message, sizeof shutdown_message, format, args);
    va_end(args);
    finish_exit(1);
}

void program_exit(int status, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(shutdown_message, sizeof shutdown_message, format, args);
    va_end(args);
    finish_exit(status);
}

void program_quit() {
    program_exit(0, "%s", EXIT_BANNER);
}

void debug_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(debug_text, sizeof debug_text, format, args);
    va_end(args);
    debug_expiry = -1;
}
