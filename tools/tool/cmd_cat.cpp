// scrapwick-tool cat PATH [--pak PAK]: the resource's bytes on standard
// output, found as the game finds it (a file on disk first, then the pack).
#include <cstdio>

#include "resource/pak.h"
#include "tool.h"
#include "tool_common.h"

namespace {

int run_cat(int argc, char **argv) {
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    // With the --pak pair taken out of argv, only the command and PATH may remain, hence a count
    // of exactly 2.
    if (!pak || argc != 2) return tool_fail("usage: cat PATH [--pak PAK]");
    const char *path = argv[1];
    int handle = pak_open(path, pak);
    if (handle < 0) return tool_fail("cat: '%s' is neither on disk nor in '%s'", path, pak);
    char buffer[65536];
    // Declared outside the loop because its last value is tested after the handle is closed:
    // negative means the read failed, 0 a normal end.
    int got;
    bool ok = true;
    while ((got = pak_read(handle, buffer, int(sizeof buffer))) > 0)
        if (std::fwrite(buffer, 1, size_t(got), stdout) != size_t(got)) {
            // got is still positive here, so the failure is reported as a write error, not a read
            // error.
            ok = false;
            break;
        }
    pak_close(handle);
    if (got < 0) return tool_fail("cat: read error in '%s'", path);
    // Buffered output may fail only when flushed, as on a full disk, so success waits for the
    // flush.
    if (!ok || std::fflush(stdout) != 0) return tool_fail("cat: cannot write '%s' out", path);
    return 0;
}

} // namespace

constexpr const char *CAT_HELP =
    "write a resource's bytes to standard output, found as the game finds it\n"
    "\n"
    "  PATH                the resource, e.g. data/models.txt (any case)\n"
    "  --pak PAK           the pack to read (default pmx.pak); a file on disk at\n"
    "                      the same path is read instead, as the game does\n";

REGISTER_TOOL_COMMAND_HELP(cat, "cat", "cat PATH [--pak PAK]", run_cat, CAT_HELP);
