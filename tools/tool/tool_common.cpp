/*
 * Gives the commands one way to report failure, take the pack option and write a result. The
 * failure status is returned so that a command can print and return in one statement.
 */
#include "tool_common.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int tool_fail(const char *format, ...) {
    std::fputs("scrapwick-tool: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 1;
}

const char *tool_take_pak_option(int &argc, char **argv, const char *fallback) {
    const char *pak = fallback;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pak") != 0) continue;
        if (i + 1 >= argc) return nullptr;
        pak = argv[i + 1];
        // Also moves the null that ends argv. The step back below rechecks this slot, so a
        // repeated option is removed too and the last value wins.
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        --i;
    }
    return pak;
}

bool tool_write_file(const char *path, const void *data, size_t size) {
    FILE *out = std::fopen(path, "wb");
    if (!out) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, out) == size;
    // Closing flushes buffered bytes and can fail itself, so it comes first and runs even after a
    // short write.
    ok = std::fclose(out) == 0 && ok;
    return ok;
}
