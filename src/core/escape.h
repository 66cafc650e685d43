// Text from content and packs made safe for a terminal: control bytes are
// written as \xHH, everything else (UTF-8 included) passes unchanged. Used by
// fatal_error, the program's messages and the tool.
#pragma once
#include <cstddef>

// Whether `c` is a byte that escape_text writes as \xHH (below 0x20, or 0x7f).
bool is_escaped_byte(unsigned char c);
// Copies `text` into `out` (`size` bytes, always zero-terminated when size > 0)
// with every control byte as \xHH; an escape that does not fit is left out
// whole. Returns `out`.
char *escape_text(const char *text, char *out, size_t size);
