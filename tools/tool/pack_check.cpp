/*
 * Checks a pack file from both ends and along its directory, printing a line for each sign of
 * damage. check_pack reads the header and trailer itself, then lets pak_scan call check_entry for
 * each entry, with CheckWalk carrying the count and the last entry between calls. Only after the
 * scan can it tell whether the chain ended where it should. A file that is not a pack gives -1 and
 * is not counted as damage.
 */
#include "pack_check.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tool_common.h"

namespace {

// The game reads at most this much of one entry.
constexpr uint64_t LARGEST_ENTRY = 0x7fffffff;

// For messages only; the visitor is given the entry with its name as stored.
std::string shown_name(const PakEntryInfo &entry) {
    std::string name = entry.name;
    for (char &c : name)
        if (c == '\\') c = '/';
    return name;
}

// Declared apart from its definition because GCC does not accept the attribute in this place on a
// definition. It has the compiler check the arguments against the format.
std::string format(const char *text, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *text, ...) {
    // A longer line is cut to 511 characters, which a long entry name can cause.
    char line[512];
    va_list args;
    va_start(args, text);
    std::vsnprintf(line, sizeof line, text, args);
    va_end(args);
    return line;
}

// Least significant byte first, whatever the host's order: 10 01 00 00 in hex reads as 272.
uint32_t read_u32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

namespace {

struct CheckWalk {
    const char *command;
    const char *pack;
    int64_t size;
    PakEntryVisitor visit;
    void *user;
    int damage;
    bool stopped; // the visitor ended the walk
    // Stays false for an empty directory, where last means nothing.
    bool have_last;
    PakEntryInfo last; // the entry read most recently
};

// Damage is printed only through here, which keeps the count equal to the lines printed.
void report(CheckWalk &walk, const std::string &line) {
    tool_fail("%s: '%s' is damaged: %s", walk.command, walk.pack, line.c_str());
    walk.damage += 1;
}

// One entry's own damage, reported as it is read; nothing of the entry is
// kept but the last one, which the end of the directory is checked against.
bool check_entry(const PakEntryInfo &entry, void *user) {
    CheckWalk &walk = *static_cast<CheckWalk *>(user);
    walk.last = entry;
    walk.have_last = true;
    const std::string name = shown_name(entry);
    if (!entry.name_terminated)
        report(walk, format("entry at offset %u: name has no end inside its entry; the game "
                            "cannot find it",
                            entry.entry_offset));
    // Counted in 64 bits and held at 0 when the data starts past the end. In a file of 1000 bytes,
    // an entry at 900 claiming 200 has 100 inside and is reported.
    int64_t inside = walk.size - int64_t(entry.data_offset);
    if (inside < 0) inside = 0;
    if (inside < int64_t(entry.data_size))
        report(walk, format("'%s': claims %u bytes at offset %u, the file holds %lld of them; "
                            "the pack was cut short",
                            name.c_str(), entry.data_size, entry.data_offset,
                            static_cast<long long>(inside)));
    else if (entry.data_size > LARGEST_ENTRY)
        report(walk, format("'%s': claims %u bytes, more than the 2 GiB the game reads of an "
                            "entry",
                            name.c_str(), entry.data_size));
    // A damaged entry is still handed on, after its damage has been printed.
    if (walk.visit && !walk.visit(entry, walk.user)) {
        walk.stopped = true;
        return false;
    }
    return true;
}

} // namespace

int check_pack(const char *command, const char *pack, PakEntryVisitor visit, void *user) {
    // The header and the trailer are read here, so that the failure can say
    // which of them is wrong.
    int fd = open(pack, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        tool_fail("%s: '%s' cannot be opened or is not a pack file: %s", command, pack,
                  std::strerror(errno));
        return -1;
    }
    struct stat info;
    uint8_t header[8];
    uint8_t trailer[4];
    // Anything but a regular file gets size -1, which fails both length tests below, so header and
    // trailer are never looked at unread.
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const int64_t size = regular ? int64_t(info.st_size) : -1;
    bool header_read = size >= 8 && pread(fd, header, 8, 0) == 8;
    // 12 bytes are the 8-byte header and the 4-byte trailer without overlap. A file of 8 to 11
    // bytes with a good header therefore counts as a damaged pack, not as something else.
    bool trailer_read = size >= 12 && pread(fd, trailer, 4, size - 4) == 4;
    close(fd);
    const char *wrong = nullptr;
    if (!regular)
        wrong = "not a plain file";
    else if (!header_read || std::memcmp(header, "PACK", 4) != 0)
        wrong = "it does not start with \"PACK\"";
    else if (read_u32(header + 4) != 0)
        wrong = "its version is not 0";
    if (wrong) {
        tool_fail("%s: '%s' cannot be opened or is not a pack file: %s", command, pack, wrong);
        return -1;
    }
    CheckWalk walk{command, pack, size, visit, user, 0, false, false, {}};
    if (!trailer_read) {
        report(walk, format("the file is %lld bytes long, too short for a pack's 8-byte header "
                            "and its 4-byte directory offset at the end; it was cut short",
                            static_cast<long long>(size)));
        return walk.damage;
    }

    const int64_t trailer_at = size - 4;
    const uint32_t directory = read_u32(trailer);
    // An offset equal to trailer_at is allowed: it is a pack without entries, such as one of 12
    // bytes whose directory offset is 8.
    if (int64_t(directory) > trailer_at) {
        report(walk, format("the directory offset %u (in the last 4 bytes) lies past the end of "
                            "the file's %lld bytes; the pack was cut short or its end "
                            "overwritten",
                            directory, static_cast<long long>(size)));
        return walk.damage;
    }
    if (directory < 8)
        report(walk, format("the directory offset %u (in the last 4 bytes) points into the "
                            "8-byte header",
                            directory));

    if (pak_scan(pack, check_entry, &walk) < 0) {
        tool_fail("%s: '%s' cannot be read", command, pack);
        return -1;
    }
    // The last entry seen is then just where the visitor stopped, and says nothing about the
    // directory's end.
    if (walk.stopped) return walk.damage;

    // A whole directory runs from entry to entry onto the trailer (or, the
    // last entry written without one, onto the end of the file).
    int64_t stop = directory;
    const PakEntryInfo *last = walk.have_last ? &walk.last : nullptr;
    // With a length of 0 the sum below would point back at the entry itself, so this case gets its
    // own message.
    if (last && last->entry_length == 0) {
        report(walk, format("entry at offset %u ('%s') gives its length as 0, so the directory "
                            "stops there short of the directory offset's 4 bytes at %lld",
                            last->entry_offset, shown_name(*last).c_str(),
                            static_cast<long long>(trailer_at)));
        return walk.damage;
    }
    // Lengths run from the entry's own offset, and 64 bits keep the sum from wrapping. In a file
    // of 1000 bytes a last entry at 900 with length 96 stops at 996, right on the trailer; 1000 is
    // accepted too, 990 or 1010 is reported.
    if (last) stop = int64_t(last->entry_offset) + int64_t(last->entry_length);
    if (stop > size)
        report(walk, format("entry at offset %u ('%s') gives its length as %u, which leads to "
                            "offset %lld, past the end of the file's %lld bytes",
                            last->entry_offset, shown_name(*last).c_str(), last->entry_length,
                            static_cast<long long>(stop), static_cast<long long>(size)));
    else if (stop != trailer_at && stop != size)
        report(walk, format("the directory stops at offset %lld, not on the directory offset's "
                            "4 bytes at %lld",
                            static_cast<long long>(stop), static_cast<long long>(trailer_at)));
    return walk.damage;
}
