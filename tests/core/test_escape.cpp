// Content text on its way to the terminal: control bytes become \xHH, all
// else (UTF-8 included) passes as it is, in escape_text and in the message
// of fatal_error.
#include <gtest/gtest.h>
#include <string>

#include "core/escape.h"
#include "core/fatal.h"
#include "support/test_support.h"

namespace {

TEST(EscapeText, ControlBytesAreWrittenAsHexAndTheRestIsKept) {
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"data/levels/lift.txt", "data/levels/lift.txt"},
        {"caf\xc3\xa9 \xe2\x82\xac back\\slash ~", "caf\xc3\xa9 \xe2\x82\xac back\\slash ~"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"two\nlines\r\t", "two\\x0alines\\x0d\\x09"},
        {"\x01\x1f\x7f\x20", "\\x01\\x1f\\x7f "},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char out[128];
        EXPECT_EQ(std::string(escape_text(c.text.c_str(), out, sizeof out)), c.shown);
    }
    // Cut short, an escape is left out whole, never written in part.
    char small[7];
    EXPECT_STREQ(escape_text("ab\033cd", small, sizeof small), "ab\\x1b");
    EXPECT_STREQ(escape_text("abc\x1b", small, sizeof small), "abc");
}

std::string fatal_message(const char *format, const char *arg) {
    try {
        fatal_error(format, arg);
    } catch (const ProgramExit &e) {
        return e.what();
    }
    return "(no exit)";
}

TEST(EscapeText, AFatalMessageKeepsItsOwnLayoutAndEscapesWhatContentBrought) {
    struct Case {
        const char *format, *arg, *message;
    };
    const Case cases[] = {
        // The command word of a level line that would set the terminal's title.
        {"Command '%s' not understood!", "\x1b]0;owned\x07",
         "Command '\\x1b]0;owned\\x07' not understood!"},
        // Newlines and tabs the format holds stay; one brought by a value does not.
        {"Failed with\n\t'%s'\nand more.", "a\nb", "Failed with\n\t'a\nb'\nand more."},
        {"Unable to open '%s'!\n", "x\ny", "Unable to open 'x\\x0ay'!\n"},
        {"%s", "Font failure\n", "Font failure\n"},
        {"Plain '%s'", "caf\xc3\xa9", "Plain 'caf\xc3\xa9'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(fatal_message(c.format, c.arg), c.message);
    }
}

} // namespace
