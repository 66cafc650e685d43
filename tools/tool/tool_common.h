// Helpers shared by scrapwick-tool's commands: failure messages on standard
// error, the "--pak PAK" option, and whole-file writing.
#pragma once
#include <cstddef>

// Prints "scrapwick-tool: MESSAGE" and a line break on standard error;
// returns 1, the tool's failure status.
int tool_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Removes "--pak PAK" from argv (argv[0], the command name, is kept) and
// returns PAK, or `fallback` when the option is absent. Returns nullptr
// when "--pak" has no value. argc is updated.
const char *tool_take_pak_option(int &argc, char **argv, const char *fallback);

// Whether argv (after the command name) holds the argument `option`.
bool tool_has_option(int argc, char **argv, const char *option);

// Writes `size` bytes to `path`, replacing it; false on any failure.
bool tool_write_file(const char *path, const void *data, size_t size);
