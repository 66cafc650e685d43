// scrapwick-tool extract PAK DIR: writes every entry of the pack under DIR.
// Names come from modders' packs, so one that would leave DIR (absolute, a
// drive letter, a ".." component, or through a symbolic link) is refused.
// Each file is written new and renamed into place, so a file or link that
// stood there is replaced and nothing is written through it; a damaged pack
// is reported and nothing is written at all.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pack_check.h"
#include "tool.h"
#include "tool_common.h"

namespace {

struct ExtractEntry {
    std::string name; // "/" separators
    bool terminated;
    uint32_t data_offset;
    uint32_t size; // the part inside the file
};

// Splits a stored name into the components of a path below the target, or
// gives the reason it cannot be one.
const char *safe_components(const std::string &name, std::vector<std::string> &parts) {
    if (name.empty()) return "empty name";
    if (name[0] == '/') return "absolute path";
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return "drive letter";
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..") return "\"..\" component";
        if (!part.empty() && part != ".") parts.push_back(part);
        start = slash + 1;
    }
    if (parts.empty()) return "no file name";
    return nullptr;
}

// Opens (making it first if needed) the folder `part` inside `parent`; a
// link in its place is never followed. -1 on a failure.
int enter_directory(int parent, const std::string &part) {
    if (mkdirat(parent, part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    return openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

enum class CopyResult { WRITTEN, PACK_SHORT, WRITE_FAILED };

CopyResult copy_into(int pack, const ExtractEntry &entry, int out) {
    char buffer[65536];
    uint64_t done = 0;
    while (done < entry.size) {
        size_t want = size_t(std::min<uint64_t>(sizeof buffer, entry.size - done));
        ssize_t got = pread(pack, buffer, want, off_t(entry.data_offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) errno = 0; // no error: the file simply ends
        if (got <= 0) return CopyResult::PACK_SHORT;
        for (ssize_t written = 0; written < got;) {
            ssize_t w = write(out, buffer + written, size_t(got - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return CopyResult::WRITE_FAILED;
            written += w;
        }
        done += uint64_t(got);
    }
    return CopyResult::WRITTEN;
}

// Writes the entry as a new file and renames it over `leaf` in `folder`:
// whatever stood there before (a hard link to a file elsewhere, a symbolic
// link) is replaced, never written through. Null, or what went wrong.
const char *write_entry(int pack, const ExtractEntry &entry, int folder, const std::string &leaf,
                        int *error) {
    std::string temp;
    int out = -1;
    for (int attempt = 0; out < 0 && attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld-%d", long(getpid()), attempt);
        temp.assign(1, '.');
        temp.append(leaf);
        temp.append(suffix);
        out = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0644);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        *error = errno;
        return "cannot create a new file beside it";
    }
    CopyResult copied = copy_into(pack, entry, out);
    *error = errno;
    if (close(out) != 0 && copied == CopyResult::WRITTEN) {
        *error = errno;
        copied = CopyResult::WRITE_FAILED;
    }
    if (copied == CopyResult::WRITTEN && renameat(folder, temp.c_str(), folder, leaf.c_str()) == 0)
        return nullptr;
    if (copied == CopyResult::WRITTEN) *error = errno;
    unlinkat(folder, temp.c_str(), 0);
    if (copied == CopyResult::PACK_SHORT) return "the pack ended before the entry did";
    if (copied == CopyResult::WRITE_FAILED) return "cannot write it";
    return "cannot put the new file in its place";
}

int run_extract(int argc, char **argv) {
    if (argc != 3) return tool_fail("usage: extract PAK DIR");
    const char *pak = argv[1];
    const std::string root = argv[2];
    PackContents contents;
    if (!read_pack_contents("extract", pak, &contents)) return 1;
    // A damaged pack gives nothing: not one short or misplaced file.
    if (report_pack_damage("extract", pak, contents) != 0) {
        tool_fail("extract: '%s' is damaged; nothing was written", pak);
        return 1;
    }
    std::vector<ExtractEntry> entries;
    for (const PakEntryInfo &entry : contents.entries) {
        std::string name = entry.name;
        for (char &c : name)
            if (c == '\\') c = '/';
        entries.push_back({name, entry.name_terminated, entry.data_offset, entry.readable_size});
    }
    if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST)
        return tool_fail("extract: cannot create '%s'", root.c_str());
    int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) return tool_fail("extract: cannot open '%s' as a directory", root.c_str());
    int pack = open(pak, O_RDONLY | O_CLOEXEC);
    if (pack < 0) {
        close(root_fd);
        return tool_fail("extract: cannot open '%s'", pak);
    }

    int status = 0;
    std::set<std::string> written; // the game finds the first of equal names
    for (const ExtractEntry &entry : entries) {
        std::vector<std::string> parts;
        const char *refusal = entry.terminated ? safe_components(entry.name, parts)
                                               : "name has no end inside its entry";
        if (refusal) {
            status = tool_fail("extract: '%s': refused, %s", entry.name.c_str(), refusal);
            continue;
        }
        std::string folded;
        for (const std::string &part : parts) {
            folded += '/';
            for (char c : part)
                folded += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
        if (!written.insert(folded).second) {
            tool_fail("extract: '%s': skipped, an earlier entry has the same name",
                      entry.name.c_str());
            continue;
        }
        std::string path = root;
        int folder = dup(root_fd);
        for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
            path += "/" + parts[i];
            int next = enter_directory(folder, parts[i]);
            close(folder);
            folder = next;
        }
        if (folder < 0) {
            status = tool_fail("extract: '%s': cannot make directory '%s'", entry.name.c_str(),
                               path.c_str());
            continue;
        }
        path += "/" + parts.back();
        int error = 0;
        const char *problem = write_entry(pack, entry, folder, parts.back(), &error);
        close(folder);
        if (problem)
            status = tool_fail("extract: '%s': cannot write '%s': %s%s%s%s", entry.name.c_str(),
                               path.c_str(), problem, error ? " (" : "",
                               error ? std::strerror(error) : "", error ? ")" : "");
    }
    close(pack);
    close(root_fd);
    return status;
}

} // namespace

REGISTER_TOOL_COMMAND(extract, "extract", "extract PAK DIR", run_extract);
