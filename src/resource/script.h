// The common reading of every text script (model files, the model list, level
// files, the level order, scenes): whole-file reading through the pack,
// lines, blank-separated arguments in the one shared 512-byte argument
// buffer, numbers and command words. Also tracks where the innermost script
// being read stands, so a lint run can report PATH:LINE.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SCRIPT_ARG_BUFFER_SIZE = 512;
constexpr int SCRIPT_LINE_LIMIT = 511; // characters of a line split into arguments

// A loader's three failure messages, each formatted with the script's path;
// the no-memory message also with its size in bytes (%i).
struct ScriptMessages {
    const char *cannot_open; // path
    const char *no_memory;   // path then size, or size then path when size_first
    const char *read_error;  // path
    bool size_first;
};

extern const ScriptMessages SCRIPT_MESSAGES_MODEL_FILE;
extern const ScriptMessages SCRIPT_MESSAGES_MODEL_LIST;
extern const ScriptMessages SCRIPT_MESSAGES_LEVEL_ORDER;
extern const ScriptMessages SCRIPT_MESSAGES_LEVEL_FILE;

struct ScriptText {
    char *text;   // size + 1 bytes, the last one zero
    int32_t size; // bytes read from the file
};

// Reads the whole script at `path` through pak_open(path, pack_path). Every
// failure ends in fatal_error with one of the loader's messages; nothing is
// left open or allocated then.
ScriptText script_read_file(const char *path, const ScriptMessages &messages);
// Frees the text and ends its location tracking; the record is emptied.
void script_release(ScriptText &script);

// Argument n (0 = the command word) of the line starting at `position`, as
// text inside the shared argument buffer; "" when the line has fewer. Texts of
// one line stay valid together until another line is asked about.
const char *script_arg(const char *text, int32_t position, int n);
// Start of the next line after the one at `position`; `size` or more once
// the text is exhausted (end of text or a zero byte).
int32_t script_next_line(const char *text, int32_t size, int32_t position);

// Signed decimal with optional sign, stopping at the first non-digit; 0 when
// no digit leads; saturates at the 32-bit limits.
int32_t script_number(const char *arg);
int32_t script_arg_number(const char *text, int32_t position, int n);

// Word comparison without regard to ASCII case.
bool script_word_is(const char *arg, const char *word);
// Index of the first of `count` words equal to `arg`, or -1.
int script_match_word(const char *arg, const char *const *words, int count);
// Copies at most width - 1 characters into a fixed field of `width` bytes,
// always zero-terminated.
void script_copy_text(char *field, size_t width, const char *text);

// The innermost script that is being read (read and not yet released): its
// path and the 1-based number of the line last asked about; "" and 0 when
// none. Read it in the exit handler to know where a fatal_error came from.
const char *script_current_path();
int32_t script_current_line();
// The same place as one piece of text, "PATH:LINE" ("PATH" alone while no
// line has been counted), the form lint and the game's error reports print;
// false (and `out` empty) when no script is being read. Fits fatal_error's
// place source.
bool script_place(char *out, size_t size);
// Frees the text of every script still open and forgets them all: for a
// caller that caught a fatal error thrown out of loaders, whose texts then
// have no owner left. Texts must only ever be released with script_release.
void script_abandon_open();

// Memory for script texts; replaceable so the out-of-memory path can be
// exercised; it must return memory that free() releases. nullptr restores
// malloc.
using ScriptAllocator = void *(*)(size_t bytes);
void set_script_allocator(ScriptAllocator allocator);
