// scrapwick-tool extract PAK DIR: writes every entry of the pack under DIR.
// Names come from modders' packs, so one that would leave DIR (absolute, a
// drive letter, a ".." component, or through a symbolic link) is refused.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "resource/pak.h"
#include "tool.h"
#include "tool_common.h"

namespace {

struct ExtractEntry {
    std::string name; // "/" separators
    bool terminated;
    uint32_t data_offset;
    uint32_t size; // the part inside the file
};

bool collect(const PakEntryInfo &entry, void *user) {
    std::string name = entry.name;
    for (char &c : name)
        if (c == '\\') c = '/';
    static_cast<std::vector<ExtractEntry> *>(user)->push_back(
        {name, entry.name_terminated, entry.data_offset, entry.readable_size});
    return true;
}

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

// Makes `dir` if needed and checks that it is a real directory, not a link
// that would lead elsewhere.
bool ensure_directory(const std::string &dir) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat info;
    return lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool copy_out(int pack, const ExtractEntry &entry, const std::string &path) {
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) return false;
    char buffer[65536];
    uint64_t done = 0;
    bool ok = true;
    while (ok && done < entry.size) {
        size_t want = size_t(std::min<uint64_t>(sizeof buffer, entry.size - done));
        ssize_t got = pread(pack, buffer, want, off_t(entry.data_offset + done));
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t written = 0; written < got;) {
            ssize_t w = write(out, buffer + written, size_t(got - written));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            written += w;
        }
        done += uint64_t(got);
    }
    return close(out) == 0 && ok;
}

int run_extract(int argc, char **argv) {
    if (argc != 3) return tool_fail("usage: extract PAK DIR");
    const char *pak = argv[1];
    const std::string root = argv[2];
    std::vector<ExtractEntry> entries;
    if (pak_scan(pak, collect, &entries) < 0)
        return tool_fail("extract: '%s' cannot be opened or is not a pack file", pak);
    if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST)
        return tool_fail("extract: cannot create '%s'", root.c_str());
    int pack = open(pak, O_RDONLY | O_CLOEXEC);
    if (pack < 0) return tool_fail("extract: cannot open '%s'", pak);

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
        bool ok = true;
        for (size_t i = 0; ok && i + 1 < parts.size(); ++i) {
            path += "/" + parts[i];
            ok = ensure_directory(path);
        }
        if (!ok) {
            status = tool_fail("extract: '%s': cannot make directory '%s'", entry.name.c_str(),
                               path.c_str());
            continue;
        }
        path += "/" + parts.back();
        if (!copy_out(pack, entry, path))
            status =
                tool_fail("extract: '%s': cannot write '%s'", entry.name.c_str(), path.c_str());
    }
    close(pack);
    return status;
}

} // namespace

REGISTER_TOOL_COMMAND(extract, "extract", "extract PAK DIR", run_extract);
