// scrapwick-tool list [--pak PAK] (or list PAK): one line "SIZE<TAB>NAME" per directory entry, in
// directory order, with "/" separators; the size is what the game reads. A
// damaged pack is listed as far as it can be read, each fault is reported on
// standard error as it is met, and the status is 1.
#include <cstdio>

#include "core/escape.h"
#include "pack_check.h"
#include "tool.h"
#include "tool_common.h"

namespace {

// Each line is written as its entry is read: the listing holds no entry.
bool list_entry(const PakEntryInfo &entry, void *) {
    char name[sizeof entry.name];
    for (size_t i = 0; i < sizeof name; ++i)
        name[i] = entry.name[i] == '\\' ? '/' : entry.name[i];
    char shown[4 * sizeof name];
    std::printf("%u\t%s\n", entry.readable_size, escape_text(name, shown, sizeof shown));
    return true;
}

int run_list(int argc, char **argv) {
    const bool pak_given = tool_has_option(argc, argv, "--pak");
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    // The first form of the command, "list PAK", keeps working.
    if (pak && !pak_given && argc == 2) pak = argv[--argc];
    if (!pak || argc != 1) return tool_fail("usage: list [--pak PAK]");
    int damage = check_pack("list", pak, list_entry, nullptr);
    if (damage < 0) return 1;
    if (std::fflush(stdout) != 0) return tool_fail("list: cannot write the listing");
    return damage > 0 ? 1 : 0;
}

} // namespace

constexpr const char *LIST_HELP =
    "list a pack's entries, one \"SIZE<TAB>NAME\" line each, in directory order\n"
    "\n"
    "A damaged pack is listed as far as it can be read; each fault is reported\n"
    "on standard error and the status is 1.\n"
    "\n"
    "  --pak PAK           the pack to list (default pmx.pak; \"list PAK\" works too)\n";

REGISTER_TOOL_COMMAND_HELP(list, "list", "list [--pak PAK]", run_list, LIST_HELP);
