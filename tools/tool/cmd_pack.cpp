// scrapwick-tool pack OUT.pak DIR (or pack DIR --pak OUT.pak): every file
// under DIR becomes an entry named by its path below DIR as the walk reaches
// it. Entries are sorted by path, so the same tree always gives the same
// bytes.
//
// A symbolic link is packed under its own name, holding what it points at,
// as long as that lies inside DIR; a link that leads outside DIR, to nothing,
// or back into a folder that contains it is refused, so nothing from outside
// the tree ever lands in a pack unnoticed.
//
// The pack is written to a temporary file beside OUT and renamed over OUT
// only once it is complete and on the disk: a full disk or any other failure
// leaves the old OUT exactly as it was, and no temporary file stays behind,
// not even after SIGINT, SIGTERM or SIGHUP.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "resource/pak.h"
#include "tool.h"
#include "tool_common.h"

namespace fs = std::filesystem;

namespace {

struct PackSource {
    std::string name; // relative path with "/", as walked
    fs::path file;    // where the walk found it (a link is followed when read)
    uint64_t size;
    dev_t device; // the file read must be the file listed
    ino_t inode;
};

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string folded(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        c = lower(c);
    return out;
}

void append_u32(std::string &bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char((value >> (8 * i)) & 0xff));
}

// True when `path` (canonical) is `root` (canonical) or lies below it.
bool inside(const fs::path &path, const fs::path &root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

struct Walk {
    const char *dir_argument;
    fs::path root;                   // DIR, canonical
    fs::path out;                    // OUT, canonical: never packs itself
    std::vector<fs::path> open_dirs; // canonical folders being walked, outermost first
    std::vector<PackSource> sources;
};

// Walks `dir` (reached as `prefix`); 0, or the tool's failure status with
// its message printed.
int walk(Walk &w, const fs::path &dir, const std::string &prefix) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec)
        return tool_fail("pack: cannot read directory '%s': %s", dir.c_str(), ec.message().c_str());
    for (; it != end; it.increment(ec)) {
        if (ec)
            return tool_fail("pack: cannot read under '%s': %s", dir.c_str(), ec.message().c_str());
        const fs::path &walked = it->path();
        const std::string name = prefix + walked.filename().string();
        std::error_code fec;
        fs::file_status own = it->symlink_status(fec);
        if (fec)
            return tool_fail("pack: cannot read '%s': %s", walked.c_str(), fec.message().c_str());
        fs::path real;
        if (fs::is_symlink(own)) {
            real = fs::canonical(walked, fec);
            if (fec)
                return tool_fail("pack: '%s': symbolic link leads nowhere (%s); refused",
                                 walked.c_str(), fec.message().c_str());
            if (!inside(real, w.root))
                return tool_fail("pack: '%s': symbolic link leads outside '%s' (to '%s'); "
                                 "refused, copy the file into the tree instead",
                                 walked.c_str(), w.dir_argument, real.c_str());
        } else {
            real = w.open_dirs.back() / walked.filename();
        }
        fs::file_status target = fs::is_symlink(own) ? it->status(fec) : own;
        if (fec)
            return tool_fail("pack: cannot read '%s': %s", walked.c_str(), fec.message().c_str());

        if (fs::is_directory(target)) {
            if (std::find(w.open_dirs.begin(), w.open_dirs.end(), real) != w.open_dirs.end())
                return tool_fail("pack: '%s': symbolic link leads back into '%s', which holds "
                                 "it; refused",
                                 walked.c_str(), real.c_str());
            w.open_dirs.push_back(real);
            int status = walk(w, walked, name + "/");
            w.open_dirs.pop_back();
            if (status) return status;
            continue;
        }
        if (!fs::is_regular_file(target)) continue; // sockets, pipes and devices hold no content
        if (!w.out.empty() && real == w.out) continue;
        struct stat info;
        if (stat(walked.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return tool_fail("pack: cannot read '%s': %s", walked.c_str(), std::strerror(errno));
        w.sources.push_back({name, walked, uint64_t(info.st_size), info.st_dev, info.st_ino});
    }
    return 0;
}

// Writes all of `data`; false with errno set on a failure.
bool write_all(int fd, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t w = write(fd, p, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        size -= size_t(w);
    }
    return true;
}

enum class CopyResult { COPIED, READ_FAILED, CHANGED, WRITE_FAILED };

// Copies the whole of `source` into `out`; the file must still be the one
// listed and hold exactly the size it was listed with.
CopyResult copy_contents(const PackSource &source, int out, int *error) {
    int in = open(source.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = errno;
        return CopyResult::READ_FAILED;
    }
    struct stat info;
    if (fstat(in, &info) != 0 || info.st_dev != source.device || info.st_ino != source.inode) {
        close(in);
        return CopyResult::CHANGED;
    }
    char buffer[65536];
    uint64_t copied = 0;
    CopyResult result = CopyResult::COPIED;
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            result = CopyResult::READ_FAILED;
            break;
        }
        if (got == 0) break;
        copied += uint64_t(got);
        if (copied > source.size) {
            result = CopyResult::CHANGED;
            break;
        }
        if (!write_all(out, buffer, size_t(got))) {
            *error = errno;
            result = CopyResult::WRITE_FAILED;
            break;
        }
    }
    close(in);
    if (result == CopyResult::COPIED && copied != source.size) result = CopyResult::CHANGED;
    return result;
}

// The mode a new OUT gets: the old file's, or what a new file would get.
mode_t out_mode(const char *out_path) {
    struct stat info;
    if (stat(out_path, &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The temporary file being written, for the signal handler: a fixed buffer,
// so that the handler touches nothing but it and unlink().
char temp_path[4096];
volatile sig_atomic_t temp_exists = 0;
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// An interrupted pack leaves no hidden file behind: the handler removes it
// and the signal is raised again with its default action (SA_RESETHAND),
// so the tool still ends as killed by that signal.
void remove_temp_and_die(int signal_number) {
    if (temp_exists) unlink(temp_path);
    raise(signal_number);
}

void catch_signals() {
    for (int signal_number : CLEANUP_SIGNALS) {
        struct sigaction old {};
        // A signal the caller ignores (nohup) stays ignored.
        if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_temp_and_die;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal_number, &action, nullptr);
    }
}

// Blocks the three signals while the temporary file is made or given up, so
// the handler never sees a file that exists but is not yet marked.
void block_signals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : CLEANUP_SIGNALS)
        sigaddset(&set, signal_number);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Removes the temporary file; after this no signal looks at it.
void drop_temp() {
    block_signals(true);
    if (temp_exists) unlink(temp_path);
    temp_exists = 0;
    block_signals(false);
}

// Writes the pack into a new temporary file beside OUT and renames it over
// OUT; 0, or the tool's failure status with the temporary file gone.
int write_pack(const char *out_path, const std::vector<PackSource> &sources) {
    fs::path out = out_path;
    fs::path folder = out.parent_path();
    // ".NAME.XXXXXX", appended piece by piece: GCC 12 warns (-Wrestrict) on
    // a sum with a short literal on the left.
    std::string hidden = ".";
    hidden += out.filename().string();
    hidden += ".XXXXXX";
    std::string temp_name = (folder.empty() ? fs::path(".") : folder) / hidden;
    if (temp_name.size() >= sizeof temp_path)
        return tool_fail("pack: cannot create a temporary file beside '%s': path too long",
                         out_path);
    catch_signals();
    block_signals(true);
    std::memcpy(temp_path, temp_name.c_str(), temp_name.size() + 1);
    int fd = mkstemp(temp_path);
    int made_error = errno;
    temp_exists = fd >= 0;
    block_signals(false);
    if (fd < 0)
        return tool_fail("pack: cannot create a temporary file beside '%s': %s", out_path,
                         std::strerror(made_error));
    const char *temp = temp_path;
    auto fail_write = [&](int error) {
        close(fd);
        drop_temp();
        return tool_fail("pack: cannot write '%s': %s", out_path, std::strerror(error));
    };

    std::string header("PACK\0\0\0\0", 8);
    if (!write_all(fd, header.data(), header.size())) return fail_write(errno);
    std::vector<uint32_t> offsets;
    uint32_t at = 8;
    for (const PackSource &source : sources) {
        offsets.push_back(at);
        int error = 0;
        CopyResult copied = copy_contents(source, fd, &error);
        if (copied == CopyResult::WRITE_FAILED) return fail_write(error);
        if (copied != CopyResult::COPIED) {
            close(fd);
            drop_temp();
            if (copied == CopyResult::CHANGED)
                return tool_fail("pack: '%s' changed while packing; '%s' is left as it was",
                                 source.file.c_str(), out_path);
            return tool_fail("pack: cannot read '%s': %s; '%s' is left as it was",
                             source.file.c_str(), std::strerror(error), out_path);
        }
        at += uint32_t(source.size);
    }
    const uint32_t directory = at;
    std::string chain;
    for (size_t i = 0; i < sources.size(); ++i) {
        std::string name = sources[i].name;
        std::replace(name.begin(), name.end(), '/', '\\');
        append_u32(chain, uint32_t(12 + name.size() + 1));
        append_u32(chain, offsets[i]);
        append_u32(chain, uint32_t(sources[i].size));
        chain += name;
        chain.push_back('\0');
    }
    append_u32(chain, directory);
    if (!write_all(fd, chain.data(), chain.size())) return fail_write(errno);
    // On the disk before it takes OUT's name: a crash after the rename must
    // not find a pack whose blocks were never written.
    if (fchmod(fd, out_mode(out_path)) != 0 || fsync(fd) != 0) return fail_write(errno);
    if (close(fd) != 0) {
        int error = errno;
        drop_temp();
        return tool_fail("pack: cannot write '%s': %s", out_path, std::strerror(error));
    }
    block_signals(true);
    int renamed = rename(temp, out_path);
    int error = errno;
    if (renamed == 0) temp_exists = 0;
    block_signals(false);
    if (renamed != 0) {
        drop_temp();
        return tool_fail("pack: cannot replace '%s': %s", out_path, std::strerror(error));
    }
    return 0;
}

int run_pack(int argc, char **argv) {
    // "pack DIR --pak OUT.pak" names the pack as every other command does.
    const bool pak_given = tool_has_option(argc, argv, "--pak");
    const char *pak = tool_take_pak_option(argc, argv, nullptr);
    if (pak_given) {
        if (!pak || argc != 2) return tool_fail("usage: pack OUT.pak DIR");
        argv[2] = argv[1];
        argv[1] = const_cast<char *>(pak);
        argc = 3;
    }
    if (argc != 3) return tool_fail("usage: pack OUT.pak DIR");
    const char *out_path = argv[1];
    std::error_code ec;
    if (!fs::is_directory(argv[2], ec)) return tool_fail("pack: '%s' is not a directory", argv[2]);

    Walk w{argv[2], fs::canonical(argv[2], ec), {}, {}, {}};
    if (ec) return tool_fail("pack: cannot read directory '%s': %s", argv[2], ec.message().c_str());
    // The pack being written must not pack itself when it lies inside DIR.
    w.out = fs::weakly_canonical(out_path, ec);
    w.open_dirs.push_back(w.root);
    if (int status = walk(w, argv[2], "")) return status;
    std::vector<PackSource> &sources = w.sources;
    std::sort(sources.begin(), sources.end(),
              [](const PackSource &a, const PackSource &b) { return a.name < b.name; });

    // Refuse what the game could never find, rather than pack it silently.
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string &name = sources[i].name;
        if (name.size() > size_t(PAK_NAME_LIMIT))
            return tool_fail("pack: '%s': name longer than %d characters cannot be found",
                             name.c_str(), PAK_NAME_LIMIT);
        if (name.find('\\') != std::string::npos)
            return tool_fail("pack: '%s': \"\\\" is the pack's separator and cannot be in a name",
                             name.c_str());
        if (sources[i].size > 0x7fffffffu)
            return tool_fail("pack: '%s': larger than 2 GiB", name.c_str());
    }
    std::vector<std::pair<std::string, size_t>> by_folded;
    for (size_t i = 0; i < sources.size(); ++i)
        by_folded.push_back({folded(sources[i].name), i});
    std::sort(by_folded.begin(), by_folded.end());
    for (size_t i = 1; i < by_folded.size(); ++i)
        if (by_folded[i].first == by_folded[i - 1].first)
            return tool_fail("pack: '%s' and '%s' differ only in case; the game finds one",
                             sources[by_folded[i - 1].second].name.c_str(),
                             sources[by_folded[i].second].name.c_str());

    // Offsets are 32-bit: the whole file, directory and trailer included,
    // must stay addressable.
    uint64_t total = 8;
    for (const PackSource &s : sources)
        total += s.size + 12 + s.name.size() + 1;
    total += 4;
    if (total > 0xffffffffu) return tool_fail("pack: '%s' would exceed 4 GiB", out_path);
    return write_pack(out_path, sources);
}

} // namespace

constexpr const char *PACK_HELP =
    "write a pack holding every file under a directory, named by its path there\n"
    "\n"
    "Entries are sorted by path; a link is packed as what it points at when that\n"
    "lies inside DIR, and refused otherwise. OUT.pak is replaced only once the\n"
    "new pack is complete.\n"
    "\n"
    "  OUT.pak             the pack to write (\"pack DIR --pak OUT.pak\" works too)\n"
    "  DIR                 the directory to pack\n";

REGISTER_TOOL_COMMAND_HELP(pack, "pack", "pack OUT.pak DIR", run_pack, PACK_HELP);
