// scrapwick-tool extract DIR [--pak PAK] (or extract PAK DIR): writes every
// entry of the pack under DIR. Names come from modders' packs, so one that
// would leave DIR (absolute, a drive letter, a ".." component, or through a
// symbolic link) is refused. Each file is written new and renamed into
// place, so a file or link that stood there is replaced and nothing is
// written through it; a damaged pack is reported and nothing is written at
// all. The pack is walked twice, first for its damage and the total it would
// write (bounded by --max-bytes, by default the pack's own size), then entry
// by entry as each is written.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The first pass: the pack's damage, and the total the entries would write.
struct SizeWalk {
    const char *pack;
    uint64_t limit;
    const char *limit_from; // what set the limit, for the message
    uint64_t total;
    bool over;
};

bool add_entry_size(const PakEntryInfo &entry, void *user) {
    SizeWalk &walk = *static_cast<SizeWalk *>(user);
    walk.total += entry.readable_size;
    if (walk.total <= walk.limit) return true;
    std::string name = entry.name;
    for (char &c : name)
        if (c == '\\') c = '/';
    // Entries whose data overlap can make a small pack write without end.
    tool_fail("extract: '%s' is damaged: '%s': its %u bytes bring the entries to %llu bytes, "
              "more than %llu (%s); entries share their data (use --max-bytes N to allow more)",
              walk.pack, name.c_str(), entry.readable_size,
              static_cast<unsigned long long>(walk.total),
              static_cast<unsigned long long>(walk.limit), walk.limit_from);
    walk.over = true;
    return false;
}

// The second pass: each entry written as it is read.
struct WriteWalk {
    int pack;
    int root_fd;
    const std::string *root;
    int status;
    std::set<std::string> written; // the game finds the first of equal names
};

bool extract_entry(const PakEntryInfo &info, void *user) {
    WriteWalk &walk = *static_cast<WriteWalk *>(user);
    ExtractEntry entry{info.name, info.name_terminated, info.data_offset, info.readable_size};
    for (char &c : entry.name)
        if (c == '\\') c = '/';
    std::vector<std::string> parts;
    const char *refusal =
        entry.terminated ? safe_components(entry.name, parts) : "name has no end inside its entry";
    if (refusal) {
        walk.status = tool_fail("extract: '%s': refused, %s", entry.name.c_str(), refusal);
        return true;
    }
    std::string folded;
    for (const std::string &part : parts) {
        folded += '/';
        for (char c : part)
            folded += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (!walk.written.insert(folded).second) {
        tool_fail("extract: '%s': skipped, an earlier entry has the same name", entry.name.c_str());
        return true;
    }
    std::string path = *walk.root;
    int folder = dup(walk.root_fd);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        path += "/" + parts[i];
        int next = enter_directory(folder, parts[i]);
        close(folder);
        folder = next;
    }
    if (folder < 0) {
        walk.status = tool_fail("extract: '%s': cannot make directory '%s'", entry.name.c_str(),
                                path.c_str());
        return true;
    }
    path += "/" + parts.back();
    int error = 0;
    const char *problem = write_entry(walk.pack, entry, folder, parts.back(), &error);
    close(folder);
    if (problem)
        walk.status = tool_fail("extract: '%s': cannot write '%s': %s%s%s%s", entry.name.c_str(),
                                path.c_str(), problem, error ? " (" : "",
                                error ? std::strerror(error) : "", error ? ")" : "");
    return true;
}

// "--max-bytes N" anywhere after the command; false when N is not a number.
bool take_max_bytes(int &argc, char **argv, uint64_t *limit, bool *given) {
    *given = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--max-bytes") != 0) continue;
        if (i + 1 >= argc) return false;
        const char *text = argv[i + 1];
        char *end = nullptr;
        errno = 0;
        unsigned long long value = std::strtoull(text, &end, 10);
        if (text[0] < '0' || text[0] > '9' || *end != 0 || errno == ERANGE) return false;
        *limit = value;
        *given = true;
        for (int j = i; j + 2 < argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        return true;
    }
    return true;
}

int run_extract(int argc, char **argv) {
    uint64_t limit = 0;
    bool limit_given = false;
    const char *usage = "usage: extract DIR [--pak PAK] [--max-bytes N]";
    if (!take_max_bytes(argc, argv, &limit, &limit_given)) return tool_fail("%s", usage);
    const bool pak_given = tool_has_option(argc, argv, "--pak");
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    // The first form of the command, "extract PAK DIR", keeps working.
    if (pak && !pak_given && argc == 3) {
        pak = argv[1];
        argv[1] = argv[2];
        --argc;
    }
    if (!pak || argc != 2) return tool_fail("%s", usage);
    const std::string root = argv[1];
    // Unless told otherwise, the entries may write no more than the pack
    // holds: every pack written by `pack` stays inside that, and only
    // entries sharing their data go past it.
    struct stat info;
    if (!limit_given) limit = stat(pak, &info) == 0 ? uint64_t(info.st_size) : 0;
    SizeWalk sizes{pak, limit, limit_given ? "--max-bytes" : "the pack's own size", 0, false};
    int damage = check_pack("extract", pak, add_entry_size, &sizes);
    if (damage < 0) return 1;
    // A damaged pack gives nothing: not one short or misplaced file.
    if (damage > 0 || sizes.over) {
        tool_fail("extract: '%s' is damaged; nothing was written", pak);
        return 1;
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
    WriteWalk walk{pack, root_fd, &root, 0, {}};
    if (pak_scan(pak, extract_entry, &walk) < 0)
        walk.status = tool_fail("extract: '%s' cannot be read", pak);
    close(pack);
    close(root_fd);
    return walk.status;
}

} // namespace

constexpr const char *EXTRACT_HELP =
    "write every entry of a pack as a file under a directory\n"
    "\n"
    "A name that would leave DIR (absolute, a drive letter, \"..\", a link) is\n"
    "refused; files already there are replaced, never written through; from a\n"
    "damaged pack nothing is written.\n"
    "\n"
    "  DIR                 the directory to write into (made when missing)\n"
    "  --pak PAK           the pack to unpack (default pmx.pak; \"extract PAK DIR\"\n"
    "                      works too)\n"
    "  --max-bytes N       write at most N bytes in all (default: the pack's size,\n"
    "                      which only entries sharing their data go past)\n";

REGISTER_TOOL_COMMAND_HELP(extract, "extract", "extract DIR [--pak PAK] [--max-bytes N]",
                           run_extract, EXTRACT_HELP);
