// Fuzz target: the text script reader. The input is a script inside the
// pack. It is read whole, and every line is split into its arguments and
// numbers as the loaders do, with checks on what the reader hands back.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "resource/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    FuzzPack pack;
    pack.add("data/script.txt", data, size);
    pack.install();

    fuzz_guarded([&] {
        ScriptText script = script_read_file("data/script.txt", SCRIPT_MESSAGES_MODEL_FILE);
        if (size_t(script.size) != size || script.text[script.size] != 0)
            fuzz_fail("script text not the file plus a zero byte");
        const char *arguments[8];
        std::string copies[8];
        for (int32_t position = 0; position < script.size;) {
            for (int n = 0; n < 8; ++n) {
                arguments[n] = script_arg(script.text, position, n);
                size_t length = std::strlen(arguments[n]);
                if (length > size_t(SCRIPT_LINE_LIMIT)) fuzz_fail("argument longer than a line");
                for (size_t i = 0; i < length; ++i) {
                    char c = arguments[n][i];
                    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#')
                        fuzz_fail("separator inside an argument");
                }
                (void)script_number(arguments[n]);
                copies[n] = arguments[n];
            }
            // Arguments of one line stay valid together.
            for (int n = 0; n < 8; ++n)
                if (copies[n] != arguments[n])
                    fuzz_fail("an argument changed when another was asked for");
            (void)script_word_is(arguments[0], "frame");
            int32_t next = script_next_line(script.text, script.size, position);
            if (next <= position) fuzz_fail("next line did not move forward");
            position = next;
        }
        script_release(script);
    });
    fuzz_expect_no_open_handles("script");
    return 0;
}
