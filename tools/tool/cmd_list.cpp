// scrapwick-tool list PAK: one line "SIZE<TAB>NAME" per directory entry, in
// directory order, with "/" separators; the size is what the game reads.
#include <cstdio>

#include "resource/pak.h"
#include "tool.h"
#include "tool_common.h"

namespace {

bool print_entry(const PakEntryInfo &entry, void *) {
    char name[sizeof entry.name];
    for (size_t i = 0; i < sizeof name; ++i)
        name[i] = entry.name[i] == '\\' ? '/' : entry.name[i];
    std::printf("%u\t%s\n", entry.readable_size, name);
    if (!entry.name_terminated)
        tool_fail("list: entry at offset %u: name has no end inside its entry; the game cannot "
                  "find it",
                  entry.entry_offset);
    if (entry.readable_size != entry.data_size)
        tool_fail("list: '%s': claims %u bytes at offset %u, the file holds %u of them", name,
                  entry.data_size, entry.data_offset, entry.readable_size);
    return true;
}

int run_list(int argc, char **argv) {
    if (argc != 2) return tool_fail("usage: list PAK");
    if (pak_scan(argv[1], print_entry, nullptr) < 0)
        return tool_fail("list: '%s' cannot be opened or is not a pack file", argv[1]);
    if (std::fflush(stdout) != 0) return tool_fail("list: cannot write the listing");
    return 0;
}

} // namespace

REGISTER_TOOL_COMMAND(list, "list", "list PAK", run_list);
