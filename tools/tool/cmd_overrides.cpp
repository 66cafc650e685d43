// scrapwick-tool overrides [--pak PAK]: the files in the working directory
// that the game reads instead of the pack's entries of the same path, one
// line each in directory order: "differs PATH" when the file's bytes are not
// the entry's, "same PATH" when they are (a leftover copy that changes
// nothing yet, but will hide the next pack's entry). Prints nothing when no
// file overrides the pack; exits 1 only when the pack cannot be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/escape.h"
#include "resource/pak.h"
#include "tool.h"
#include "tool_common.h"

namespace {

struct Override {
    std::string path;
    std::string pack; // the pack whose entry the file hides
    uint32_t data_offset;
    uint32_t data_size;
    uint32_t readable_size;
};

bool note_override(const PakEntryInfo &entry, const char *disk_path, const char *pack,
                   void *user) {
    auto *found = static_cast<std::vector<Override> *>(user);
    found->push_back({disk_path, pack, entry.data_offset, entry.data_size, entry.readable_size});
    return true;
}

// Up to `count` bytes at `offset`, fewer at the end; -1 on a read error.
long read_at(int fd, char *buffer, long count, long offset) {
    long done = 0;
    while (done < count) {
        ssize_t got = pread(fd, buffer + done, size_t(count - done), off_t(offset + done));
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

// Whether the disk file holds exactly the entry's bytes. An entry cut short
// by the end of the pack never equals a file.
bool same_bytes(const Override &o, int pack_fd) {
    if (o.readable_size != o.data_size) return false;
    int disk = open(o.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (disk < 0) return false;
    struct stat info;
    bool same = fstat(disk, &info) == 0 && uint64_t(info.st_size) == o.data_size;
    char a[65536], b[65536];
    for (long at = 0; same && at < long(o.data_size); at += long(sizeof a)) {
        long want = std::min(long(sizeof a), long(o.data_size) - at);
        // A file that changes while it is read is no copy of the entry.
        if (read_at(disk, a, want, at) != want ||
            read_at(pack_fd, b, want, long(o.data_offset) + at) != want)
            same = false;
        else
            same = std::memcmp(a, b, size_t(want)) == 0;
    }
    close(disk);
    return same;
}

int run_overrides(int argc, char **argv) {
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    if (!pak || argc != 1) return tool_fail("usage: overrides [--pak PAK]");
    std::vector<Override> found;
    if (pak_overrides(pak, note_override, &found) < 0)
        return tool_fail("overrides: '%s' is not a readable pack file", pak);
    for (const Override &o : found) {
        int pack_fd = open(o.pack.c_str(), O_RDONLY | O_CLOEXEC);
        if (pack_fd < 0) return tool_fail("overrides: cannot open '%s'", o.pack.c_str());
        std::string shown(4 * o.path.size() + 1, '\0');
        escape_text(o.path.c_str(), shown.data(), shown.size());
        bool same = same_bytes(o, pack_fd);
        close(pack_fd);
        // With add-on packs, which pack's entry the file hides.
        if (pak_mod_count() > 0) {
            std::string pack(4 * o.pack.size() + 1, '\0');
            escape_text(o.pack.c_str(), pack.data(), pack.size());
            std::printf("%s %s (in %s)\n", same ? "same" : "differs", shown.c_str(), pack.c_str());
        } else {
            std::printf("%s %s\n", same ? "same" : "differs", shown.c_str());
        }
    }
    if (std::fflush(stdout) != 0) return tool_fail("overrides: cannot write the listing");
    return 0;
}

} // namespace

constexpr const char *OVERRIDES_HELP =
    "name the files here that the game reads instead of the pack's entries\n"
    "\n"
    "Each line is \"differs PATH\" (the file is not the entry's bytes) or \"same PATH\"\n"
    "(a copy that changes nothing yet but hides the next pack's entry).\n"
    "\n"
    "  --pak PAK           the pack to compare with (default pmx.pak)\n";

REGISTER_TOOL_COMMAND_HELP(overrides, "overrides", "overrides [--pak PAK]", run_overrides,
                           OVERRIDES_HELP);
