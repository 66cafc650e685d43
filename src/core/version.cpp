/*
 * Builds the printable version text from the packed number.
 */
#include "core/version.h"

#include <cstdio>

const char *program_version_text() {
    static char text[24];
    // Empty only until the first call fills it.
    if (!text[0])
        std::snprintf(text, sizeof text, "V%X.%04X", unsigned(PROGRAM_VERSION) >> 16,
                      unsigned(PROGRAM_VERSION) & 0xFFFFu);
    return text;
}
