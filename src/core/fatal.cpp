#include "core/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/escape.h"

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

// A fatal message names files, commands and values from content, which may
// hold any byte: control bytes become \xHH so that none reaches the terminal.
// A control byte the message's own format holds before its closing newlines
// (a line break, a tab) is kept, and so are the newlines at the end.
static void escape_message(const char *format) {
    char message[MESSAGE_BUFFER_SIZE];
    std::memcpy(message, shutdown_message, sizeof message);
    size_t format_body = std::strlen(format);
    while (format_body > 0 && format[format_body - 1] == '\n')
        --format_body;
    size_t end = std::strlen(message);
    while (end > 0 && message[end - 1] == '\n')
        --end;
    size_t at = 0;
    for (size_t i = 0; message[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(message[i]);
        bool keep =
            !is_escaped_byte(c) || std::memchr(format, c, format_body) || (c == '\n' && i >= end);
        char piece[5] = {static_cast<char>(c), 0};
        if (!keep) std::snprintf(piece, sizeof piece, "\\x%02x", c);
        size_t length = std::strlen(piece);
        if (at + length >= sizeof shutdown_message) break;
        std::memcpy(shutdown_message + at, piece, length);
        at += length;
    }
    shutdown_message[at] = 0;
}

void fatal_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(shutdown_message, sizeof shutdown_message, format, args);
    va_end(args);
    escape_message(format);
    if (error_place) add_place_and_newline();
    if (error_report) {
        ErrorReport report = error_report;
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
