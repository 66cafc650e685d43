// scrapwick-tool cat PATH [--pak PAK]: the resource's bytes on standard
// output, found as the game finds it (a file on disk first, then the pack).
#include <cstdio>

#include "resource/pak.h"
#include "tool.h"
#include "tool_common.h"

namespace {

int run_cat(int argc, char **argv) {
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    if (!pak || argc != 2) return tool_fail("usage: cat PATH [--pak PAK]");
    const char *path = argv[1];
    int handle = pak_open(path, pak);
    if (handle < 0) return tool_fail("cat: '%s' is neither on disk nor in '%s'", path, pak);
    char buffer[65536];
    int got;
    bool ok = true;
    while ((got = pak_read(handle, buffer, int(sizeof buffer))) > 0)
        if (std::fwrite(buffer, 1, size_t(got), stdout) != size_t(got)) {
            ok = false;
            break;
        }
    pak_close(handle);
    if (got < 0) return tool_fail("cat: read error in '%s'", path);
    if (!ok || std::fflush(stdout) != 0) return tool_fail("cat: cannot write '%s' out", path);
    return 0;
}

} // namespace

REGISTER_TOOL_COMMAND(cat, "cat", "cat PATH [--pak PAK]", run_cat);
