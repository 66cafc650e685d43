/*
 * Reports failures, picks options out of argument lists in place and writes whole files, handing
 * each outcome back as a return value.
 */
#include "tool_common.h"

#include "core/escape.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int tool_fail(const char *format, ...) {
    // Messages name pack entries and paths, which may hold control bytes.
    char message[4096], shown[4 * sizeof message];
    va_list args;
    va_start(args, format);
    // Cuts longer messages to 4095 bytes plus the terminator.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fprintf(stderr, "scrapwick-tool: %s\n", escape_text(message, shown, sizeof shown));
    return 1;
}

const char *tool_take_pak_option(int &argc, char **argv, const char *fallback) {
    const char *pak = fallback;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pak") != 0) continue;
        if (i + 1 >= argc) return nullptr;
        pak = argv[i + 1];
        // Also moves argv[argc], the closing null: with argc 4, "x --pak a b" becomes "x b", null.
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        // Rechecks this slot, which now holds the next argument; a repeated --pak thus overrides
        // the earlier one.
        --i;
    }
    return pak;
}

bool tool_has_option(int argc, char **argv, const char *option) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

bool tool_write_file(const char *path, const void *data, size_t size) {
    FILE *out = std::fopen(path, "wb");
    if (!out) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, out) == size;
    // Close comes first so it runs even after a short write; it can fail while flushing buffered
    // bytes.
    ok = std::fclose(out) == 0 && ok;
    return ok;
}
