/*
 * Reads a pack's directory for listing and extracting, and turns what does not fit together into
 * plain sentences. The header and trailer are read directly first, then pak_scan walks the
 * entries, and the offsets and lengths it gathered are compared with the file's real size. A file
 * that is no pack makes the read fail, while a damaged one still succeeds with its faults listed
 * in the contents. The caller prints those afterwards, which also gives it the exit status.
 */
#include "pack_check.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tool_common.h"

namespace {

// The game reads at most this much of one entry.
constexpr uint64_t LARGEST_ENTRY = 0x7fffffff;

// `user` is the entries vector that read_pack_contents hands to pak_scan, so entries pile up in
// the order of the walk.
bool collect(const PakEntryInfo &entry, void *user) {
    static_cast<std::vector<PakEntryInfo> *>(user)->push_back(entry);
    return true;
}

// Works on a copy, so the stored entry keeps its name as the pack spells it.
std::string shown_name(const PakEntryInfo &entry) {
    std::string name = entry.name;
    for (char &c : name)
        if (c == '\\') c = '/';
    return name;
}

std::string format(const char *text, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off, which a very long entry name can cause.
std::string format(const char *text, ...) {
    char line[512];
    va_list args;
    va_start(args, text);
    std::vsnprintf(line, sizeof line, text, args);
    va_end(args);
    return line;
}

// Lowest byte first: 10 01 00 00 in hex gives 272. Each byte is widened before its shift, because
// a top byte of 128 or more would overflow a signed int.
uint32_t read_u32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool read_pack_contents(const char *command, const char *pack, PackContents *contents) {
    contents->entries.clear();
    contents->damage.clear();
    // The header and the trailer are read here, so that the failure can say
    // which of them is wrong.
    int fd = open(pack, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return tool_fail("%s: '%s' cannot be opened or is not a pack file: %s", command, pack,
                         std::strerror(errno)) == 0;
    struct stat info;
    uint8_t header[8];
    uint8_t trailer[4];
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // With -1 both size tests below fail, so nothing is read from a directory or device.
    const int64_t size = regular ? int64_t(info.st_size) : -1;
    bool header_read = size >= 8 && pread(fd, header, 8, 0) == 8;
    bool trailer_read = size >= 12 && pread(fd, trailer, 4, size - 4) == 4;
    close(fd);
    const char *wrong = nullptr;
    if (!regular)
        wrong = "not a plain file";
    else if (!header_read || std::memcmp(header, "PACK", 4) != 0)
        wrong = "it does not start with \"PACK\"";
    else if (read_u32(header + 4) != 0)
        wrong = "its version is not 0";
    if (wrong)
        return tool_fail("%s: '%s' cannot be opened or is not a pack file: %s", command, pack,
                         wrong) == 0;
    // A file of 8 to 11 bytes with a good header ends up here. It counts as a damaged pack rather
    // than as no pack, hence true with no entries.
    if (!trailer_read) {
        contents->damage.push_back(
            format("the file is %lld bytes long, too short for a pack's 8-byte header and its "
                   "4-byte directory offset at the end; it was cut short",
                   static_cast<long long>(size)));
        return true;
    }

    if (pak_scan(pack, collect, &contents->entries) < 0)
        return tool_fail("%s: '%s' cannot be read", command, pack) == 0;

    const int64_t trailer_at = size - 4;
    const uint32_t directory = read_u32(trailer);
    // An offset equal to trailer_at is accepted: that is a directory without entries, as in a
    // 12-byte pack whose trailer says 8.
    if (int64_t(directory) > trailer_at) {
        contents->damage.push_back(
            format("the directory offset %u (in the last 4 bytes) lies past the end of the "
                   "file's %lld bytes; the pack was cut short or its end overwritten",
                   directory, static_cast<long long>(size)));
        return true;
    }
    if (directory < 8)
        contents->damage.push_back(
            format("the directory offset %u (in the last 4 bytes) points into the 8-byte header",
                   directory));

    for (const PakEntryInfo &entry : contents->entries) {
        const std::string name = shown_name(entry);
        if (!entry.name_terminated)
            contents->damage.push_back(
                format("entry at offset %u: name has no end inside its entry; the game cannot "
                       "find it",
                       entry.entry_offset));
        // Signed 64-bit, since the offset may lie beyond the file. In a 100-byte file, data at
        // offset 90 claiming 20 bytes has 10 inside and is reported; at offset 120 the difference
        // of -20 becomes 0.
        int64_t inside = size - int64_t(entry.data_offset);
        if (inside < 0) inside = 0;
        if (inside < int64_t(entry.data_size))
            contents->damage.push_back(format(
                "'%s': claims %u bytes at offset %u, the file holds %lld of them; the "
                "pack was cut short",
                name.c_str(), entry.data_size, entry.data_offset, static_cast<long long>(inside)));
        else if (entry.data_size > LARGEST_ENTRY)
            contents->damage.push_back(format("'%s': claims %u bytes, more than the 2 GiB the "
                                              "game reads of an entry",
                                              name.c_str(), entry.data_size));
    }

    // A whole directory runs from entry to entry onto the trailer (or, the
    // last entry written without one, onto the end of the file).
    int64_t stop = directory;
    // Only the last entry needs checking, as its offset plus its length is where the walk ended.
    const PakEntryInfo *last = contents->entries.empty() ? nullptr : &contents->entries.back();
    if (last && last->entry_length == 0) {
        contents->damage.push_back(format(
            "entry at offset %u ('%s') gives its length as 0, so the directory stops there "
            "short of the directory offset's 4 bytes at %lld",
            last->entry_offset, shown_name(*last).c_str(), static_cast<long long>(trailer_at)));
        return true;
    }
    // Added in 64 bits so that a huge length cannot wrap round to a plausible offset.
    if (last) stop = int64_t(last->entry_offset) + int64_t(last->entry_length);
    // Without entries, stop is still the directory offset, which was checked above to be no
    // greater than trailer_at. This branch therefore implies that `last` is not null.
    if (stop > size)
        contents->damage.push_back(
            format("entry at offset %u ('%s') gives its length as %u, which leads to offset "
                   "%lld, past the end of the file's %lld bytes",
                   last->entry_offset, shown_name(*last).c_str(), last->entry_length,
                   static_cast<long long>(stop), static_cast<long long>(size)));
    else if (stop != trailer_at && stop != size)
        contents->damage.push_back(
            format("the directory stops at offset %lld, not on the directory offset's 4 "
                   "bytes at %lld",
                   static_cast<long long>(stop), static_cast<long long>(trailer_at)));
    return true;
}

int report_pack_damage(const char *command, const char *pack, const PackContents &contents) {
    for (const std::string &line : contents.damage)
        tool_fail("%s: '%s' is damaged: %s", command, pack, line.c_str());
    return contents.damage.empty() ? 0 : 1;
}
