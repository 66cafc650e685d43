/*
 * Loads text scripts whole into memory and picks lines, arguments and numbers out of them by byte
 * offset. A loader reads with script_read_file, steps through the text with script_next_line,
 * takes each line apart with script_arg and ends with script_release. Beside this runs a small
 * stack of open scripts: script_arg moves the line count of the script it is asked about, and
 * script_place turns the top entry into a place for error reports. The argument buffer, the stack
 * and the allocator are shared by all callers.
 */
#include "resource/script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/globals.h"
#include "resource/pak.h"

const ScriptMessages SCRIPT_MESSAGES_MODEL_FILE = {
    "Unable to open file '%s'", "Unable to create buffer for file '%s' (%i bytes)",
    "Read error accessing file '%s'", false};
const ScriptMessages SCRIPT_MESSAGES_MODEL_LIST = {
    "Error loading model list from %s", "Not enough memory to allocate %i-byte buffer for file %s",
    "Read error accessing file %s", true};
const ScriptMessages SCRIPT_MESSAGES_LEVEL_ORDER = {
    "Error loading level list from %s", "Not enough memory to allocate %i-byte buffer for file %s",
    "Read error accessing file %s", true};
const ScriptMessages SCRIPT_MESSAGES_LEVEL_FILE = {"Unable to load level file '%s'",
                                                   "FATAL: out of memory!",
                                                   "FATAL: read error accessing file '%s'", false};

namespace {

char arg_buffer[SCRIPT_ARG_BUFFER_SIZE];

ScriptAllocator allocator = nullptr;

// Scripts read and not yet released, innermost last. Nested loaders push on
// top; one whose loader unwound through fatal_error stays until an outer
// script is used again or the table is cleared.
constexpr int TRACKED_SCRIPTS = 16;
constexpr int TRACKED_PATH = 256;

struct OpenScript {
    const char *text;
    int32_t position; // start of the line last asked about
    int32_t line;     // its 1-based number
    char path[TRACKED_PATH];
};

OpenScript open_scripts[TRACKED_SCRIPTS];
int open_count = 0;

void track(const char *text, const char *path) {
    if (open_count == TRACKED_SCRIPTS) {
        // Deeper than the table: forget the outermost, it is the likeliest
        // stale (its text is left to its owner).
        std::memmove(open_scripts, open_scripts + 1, sizeof(OpenScript) * (TRACKED_SCRIPTS - 1));
        // Makes room at the top for the push below, so a full table stays at 16 entries.
        --open_count;
    }
    OpenScript &s = open_scripts[open_count++];
    s.text = text;
    s.position = 0;
    s.line = 1;
    script_copy_text(s.path, sizeof s.path, path);
}

// The tracked script of `text`, dropping the ones above it: they have ended.
OpenScript *find_tracked(const char *text) {
    for (int i = open_count - 1; i >= 0; --i)
        if (open_scripts[i].text == text) {
            open_count = i + 1;
            return &open_scripts[i];
        }
    return nullptr;
}

// Line ends between two line starts; CR LF is one.
int32_t count_line_ends(const char *text, int32_t from, int32_t to) {
    // A CR counts only when no LF follows, so CR LF is counted once, at its LF. Looking one byte
    // past i stays inside the buffer because a zero byte follows the text.
    int32_t ends = 0;
    for (int32_t i = from; i < to; ++i) {
        if (text[i] == '\n')
            ++ends;
        else if (text[i] == '\r' && text[i + 1] != '\n')
            ++ends;
    }
    return ends;
}

void note_position(const char *text, int32_t position) {
    if (open_count == 0) return;
    OpenScript *s = find_tracked(text);
    if (!s || position < 0 || s->position == position) return;
    if (position < s->position) {
        s->line = 1;
        s->position = 0;
    }
    s->line += count_line_ends(text, s->position, position);
    s->position = position;
}

// A '#' ends the arguments just as a line break does, so script_arg ignores the rest of that line.
// script_next_line does not stop at it and runs on to the real line end.
bool is_line_end(char c) {
    return c == '\0' || c == '\n' || c == '\r' || c == '#';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The loader's own words for a file that did not open, then why: pak_open
// fails only for a file that is in neither place or for want of a handle.
[[noreturn]] void fail_to_open(const char *path, const ScriptMessages &m) {
    // The loader's message is formatted here first, so that the reason can be put behind it in a
    // single fatal_error call.
    char said[TRACKED_PATH * 4 + 160];
    std::snprintf(said, sizeof said, m.cannot_open, path);
    fatal_error("%s (%s)", said,
                pak_handles_in_use() >= PAK_HANDLES
                    ? "every file handle is in use"
                    : "no file of that name in the pack or on disk");
}

[[noreturn]] void fail_no_memory(const char *path, int32_t size, const ScriptMessages &m) {
    // The order of the two values must match the format: "%i-byte buffer for file %s" takes the
    // size first, and swapped arguments would hand %s a number.
    if (m.size_first) fatal_error(m.no_memory, int(size), path);
    fatal_error(m.no_memory, path, int(size));
}

} // namespace

ScriptText script_read_file(const char *path, const ScriptMessages &messages) {
    int handle = pak_open(path, pack_path);
    if (handle < 0) fail_to_open(path, messages);
    int size = pak_seek(handle, 0, 2);
    // A seek that fails here leaves no usable size: same as failing to read.
    if (size < 0 || pak_seek(handle, 0, 0) != 0) {
        pak_close(handle);
        fatal_error(messages.read_error, path);
    }
    // One byte more than the file for the closing zero, which also means an empty script still
    // asks for one byte.
    size_t bytes = size_t(size) + 1;
    char *text = static_cast<char *>(allocator ? allocator(bytes) : std::malloc(bytes));
    if (!text) {
        pak_close(handle);
        fail_no_memory(path, size, messages);
    }
    int got = pak_read(handle, text, size);
    // A short count is as fatal as -1, since the loaders rely on `size` bytes being there. Text
    // and handle are given back first because fatal_error does not return.
    if (got != size) {
        std::free(text);
        pak_close(handle);
        fatal_error(messages.read_error, path);
    }
    text[size] = 0;
    pak_close(handle);
    // Tracked only once the text is complete, so none of the failures above leaves an entry for
    // freed memory.
    track(text, path);
    return {text, size};
}

void script_release(ScriptText &script) {
    if (script.text) {
        for (int i = open_count - 1; i >= 0; --i)
            if (open_scripts[i].text == script.text) {
                // Cuts the stack at this script, which also drops entries above it.
                open_count = i;
                break;
            }
        std::free(script.text);
    }
    script.text = nullptr;
    script.size = 0;
}

const char *script_arg(const char *text, int32_t position, int n) {
    note_position(text, position);
    const char *line = text + position;
    int begun = 0;  // arguments begun so far
    int start = -1; // where the argument being walked began, -1 between arguments
    for (int i = 0;; ++i) {
        // At index 511 the line is treated as ended, so the zero lands in the last of the 512
        // bytes.
        char c = i < SCRIPT_LINE_LIMIT ? line[i] : '\0';
        if (is_line_end(c)) {
            arg_buffer[i] = 0;
            // With "pos 10 20" and n = 1, "pos" begins at 0 and "10" at 4, which makes begun 2;
            // the blank at 6 then returns the buffer at 4. Only an argument that reaches the
            // line's end is returned from here.
            return (start >= 0 && begun - 1 == n) ? arg_buffer + start : "";
        }
        if (is_blank(c)) {
            arg_buffer[i] = 0;
            if (start >= 0 && begun - 1 == n) return arg_buffer + start;
            start = -1;
            continue;
        }
        // Each character keeps its index from the line, so asking for another argument of the same
        // line rewrites the same bytes and leaves earlier results intact.
        arg_buffer[i] = c;
        if (start < 0) {
            start = i;
            ++begun;
        }
    }
}

int32_t script_next_line(const char *text, int32_t size, int32_t position) {
    if (position < 0) position = 0;
    int32_t i = position;
    while (i < size && text[i] != '\n' && text[i] != '\r' && text[i] != '\0')
        ++i;
    if (i >= size || text[i] == '\0') return size;
    while (i < size && (text[i] == '\n' || text[i] == '\r'))
        ++i;
    return i;
}

int32_t script_number(const char *arg) {
    bool negative = false;
    if (*arg == '+' || *arg == '-') negative = *arg++ == '-';
    constexpr int64_t LIMIT = int64_t(INT32_MAX) + 1; // the magnitude of INT32_MIN
    int64_t value = 0;
    for (; *arg >= '0' && *arg <= '9'; ++arg) {
        value = value * 10 + (*arg - '0');
        // Holding the value at 2147483648 lets "-2147483648" come out exactly, and keeps the next
        // multiplication by ten far inside 64 bits.
        if (value > LIMIT) value = LIMIT; // saturated; keep walking the digits
    }
    if (negative) return int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

int32_t script_arg_number(const char *text, int32_t position, int n) {
    return script_number(script_arg(text, position, n));
}

bool script_word_is(const char *arg, const char *word) {
    for (; *arg && *word; ++arg, ++word)
        if (ascii_lower(*arg) != ascii_lower(*word)) return false;
    // Both must have ended together, so "run" does not match "runner".
    return *arg == *word;
}

int script_match_word(const char *arg, const char *const *words, int count) {
    for (int i = 0; i < count; ++i)
        if (script_word_is(arg, words[i])) return i;
    return -1;
}

void script_copy_text(char *field, size_t width, const char *text) {
    if (width == 0) return;
    size_t n = 0;
    // The test on n + 1 keeps one byte for the zero: a width of 4 holds three characters.
    for (; n + 1 < width && text[n]; ++n)
        field[n] = text[n];
    field[n] = 0;
}

const char *script_current_path() {
    return open_count ? open_scripts[open_count - 1].path : "";
}

int32_t script_current_line() {
    return open_count ? open_scripts[open_count - 1].line : 0;
}

bool script_place(char *out, size_t size) {
    if (size == 0) return false;
    out[0] = 0;
    const char *path = script_current_path();
    if (!path[0]) return false;
    int32_t line = script_current_line();
    if (line > 0)
        std::snprintf(out, size, "%s:%d", path, int(line));
    else
        std::snprintf(out, size, "%s", path);
    return true;
}

void script_abandon_open() {
    for (int i = 0; i < open_count; ++i)
        std::free(const_cast<char *>(open_scripts[i].text));
    open_count = 0;
}

void set_script_allocator(ScriptAllocator replacement) {
    allocator = replacement;
}
