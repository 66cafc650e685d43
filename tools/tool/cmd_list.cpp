// scrapwick-tool list PAK: one line "SIZE<TAB>NAME" per directory entry, in
// directory order, with "/" separators; the size is what the game reads. A
// damaged pack is listed as far as it can be read, each fault is reported on
// standard error, and the status is 1.
#include <cstdio>

#include "core/escape.h"
#include "pack_check.h"
#include "tool.h"
#include "tool_common.h"

namespace {

int run_list(int argc, char **argv) {
    if (argc != 2) return tool_fail("usage: list PAK");
    PackContents contents;
    if (!read_pack_contents("list", argv[1], &contents)) return 1;
    for (const PakEntryInfo &entry : contents.entries) {
        char name[sizeof entry.name];
        for (size_t i = 0; i < sizeof name; ++i)
            name[i] = entry.name[i] == '\\' ? '/' : entry.name[i];
        char shown[4 * sizeof name];
        std::printf("%u\t%s\n", entry.readable_size, escape_text(name, shown, sizeof shown));
    }
    if (std::fflush(stdout) != 0) return tool_fail("list: cannot write the listing");
    return report_pack_damage("list", argv[1], contents);
}

} // namespace

REGISTER_TOOL_COMMAND(list, "list", "list PAK", run_list);
