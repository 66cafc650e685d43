/*
 * Copies text byte by byte, expanding control bytes, and stops at the first piece that does not
 * fit.
 */
#include "core/escape.h"

bool is_escaped_byte(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

char *escape_text(const char *text, char *out, size_t size) {
    if (size == 0) return out;
    static const char HEX[] = "0123456789abcdef";
    size_t at = 0;
    for (const char *p = text ? text : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!is_escaped_byte(c)) {
            if (at + 1 >= size) break;
            out[at++] = *p;
            continue;
        }
        // Four characters and the terminator must fit: at 0, a size of 5 is just enough.
        if (at + 4 >= size) break;
        out[at++] = '\\';
        out[at++] = 'x';
        out[at++] = HEX[c >> 4];
        out[at++] = HEX[c & 15];
    }
    out[at] = 0;
    return out;
}
