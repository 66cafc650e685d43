/*
 * Formats the program's last message into shutdown_message and passes it to the installed exit
 * handler. fatal_error may first add the content place and run the error report; program_exit
 * skips both, and program_quit is program_exit with the banner. All of them share the one buffer,
 * so an exit raised while another is under way overwrites its text.
 */
#include "core/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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
static ErrorPlace error_place = nullptr;
static ErrorReport error_report = nullptr;

void set_exit_handler(ExitHandler handler) { exit_handler = handler ? handler : default_handler; }
void set_error_place(ErrorPlace place) {
    error_place = place;
}
void set_error_report(ErrorReport report) {
    error_report = report;
}

// The report form of the message just formatted into shutdown_message: its
// place in front, a newline at the end, all inside the buffer.
static void add_place_and_newline() {
    char place[MESSAGE_BUFFER_SIZE];
    if (error_place(place, sizeof place) && place[0]) {
        // The message is both source and destination here, so it is copied out before the place is
        // written over its start.
        char message[MESSAGE_BUFFER_SIZE];
        std::memcpy(message, shutdown_message, sizeof message);
        size_t at = 0;
        for (const char *piece :
             {static_cast<const char *>(place), ": ", static_cast<const char *>(message)})
            for (; *piece && at + 1 < sizeof shutdown_message; ++piece)
                shutdown_message[at++] = *piece;
        shutdown_message[at] = 0;
    }
    size_t length = std::strlen(shutdown_message);
    if (length > 0 && shutdown_message[length - 1] == '\n') return;
    // A message cut at the end of the buffer gives up its last character.
    if (length == sizeof shutdown_message - 1) --length;
    // For a full buffer length went from 2047 to 2046, so the newline lands at 2046 and the
    // terminator in the last byte, 2047.
    shutdown_message[length] = '\n';
    shutdown_message[length + 1] = 0;
}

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
    if (error_place) add_place_and_newline();
    if (error_report) {
        ErrorReport report = error_report;
        // Cleared before the call, since a fatal error inside the report would otherwise start the
        // report again without end. It stays cleared until set_error_report is called again.
        error_report = nullptr;
        report(shutdown_message);
    }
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
    // Drops the previous message's deadline, so the new text does not expire early.
    debug_expiry = -1;
}
