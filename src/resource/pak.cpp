#include "resource/pak.h"

#include "core/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

struct PakHandle {
    int32_t descriptor;
    uint32_t size;
    uint32_t position;
};

PakHandle handles[PAK_HANDLES] = {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0},
                                  {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};

// Positions and sizes are handed out as int, so nothing larger is served.
constexpr int64_t LARGEST_RESOURCE = 0x7fffffff;

uint32_t read_u32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// read() until `count` bytes, the end of the file or an error. Bytes already
// delivered count even when a later read fails, so the caller's position
// stays in step with the descriptor.
int64_t read_full(int fd, void *buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        ssize_t got = read(fd, static_cast<uint8_t *>(buffer) + done, size_t(count - done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t pread_full(int fd, void *buffer, int64_t count, int64_t offset) {
    int64_t done = 0;
    while (done < count) {
        ssize_t got = pread(fd, static_cast<uint8_t *>(buffer) + done, size_t(count - done),
                            off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool valid_handle(int handle) {
    return handle >= 0 && handle < PAK_HANDLES;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool same_name(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    return *a == *b;
}

// Checks magic and version and finds the first directory entry. Returns the
// file size, or -1 when this is not a usable pack.
int64_t read_pack_header(int fd, uint32_t *directory) {
    uint8_t word[4];
    if (pread_full(fd, word, 4, 0) != 4 || std::memcmp(word, "PACK", 4) != 0) return -1;
    if (pread_full(fd, word, 4, 4) != 4 || read_u32(word) != 0) return -1;
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 8) return -1;
    if (pread_full(fd, word, 4, int64_t(end) - 4) != 4) return -1;
    *directory = read_u32(word);
    return end;
}

// Where the walk gets its entry blocks: a window of the file read ahead, so
// that a directory of hundreds of entries costs a read or two.
constexpr int64_t WINDOW_BYTES = 64 * 1024;

struct ChainReader {
    int fd;
    int64_t file_size;
    uint8_t *window; // WINDOW_BYTES
    int64_t window_start;
    int64_t window_bytes; // valid bytes from window_start
};

// The entry block at `at` (< file_size): up to 92 bytes, fewer at the end
// of the file, -1 on a read error.
int64_t read_entry_block(ChainReader &reader, int64_t at, uint8_t *block) {
    int64_t want = std::min<int64_t>(PAK_ENTRY_BLOCK, reader.file_size - at);
    if (at < reader.window_start || at + want > reader.window_start + reader.window_bytes) {
        int64_t got =
            pread_full(reader.fd, reader.window, std::min(WINDOW_BYTES, reader.file_size - at), at);
        if (got < 0) {
            reader.window_bytes = 0;
            return -1;
        }
        reader.window_start = at;
        reader.window_bytes = got;
    }
    int64_t have = std::min(want, reader.window_start + reader.window_bytes - at);
    std::memcpy(block, reader.window + (at - reader.window_start), size_t(have));
    return have;
}

// Walks the chain from `directory`. Every entry is read as one bounded block,
// so a name, length or offset of any value stays inside the block and the
// file; the walk always moves forward, so it ends within the file size
// whatever the lengths say.
int walk_chain(ChainReader &reader, uint32_t directory, PakEntryVisitor visit, void *user) {
    const int64_t file_size = reader.file_size;
    int visited = 0;
    int64_t at = directory;
    while (at < file_size) {
        uint8_t block[PAK_ENTRY_BLOCK];
        int64_t got = read_entry_block(reader, at, block);
        if (got < PAK_MIN_ENTRY_READ) break;

        PakEntryInfo entry{};
        entry.entry_offset = uint32_t(at);
        entry.entry_length = read_u32(block);
        entry.data_offset = read_u32(block + 4);
        entry.data_size = read_u32(block + 8);
        int64_t inside = file_size - int64_t(entry.data_offset);
        if (inside < 0) inside = 0;
        if (inside > int64_t(entry.data_size)) inside = entry.data_size;
        if (inside > LARGEST_RESOURCE) inside = LARGEST_RESOURCE;
        entry.readable_size = uint32_t(inside);

        int name_bytes = int(got) - PAK_ENTRY_HEADER;
        const uint8_t *name = block + PAK_ENTRY_HEADER;
        const void *zero = std::memchr(name, 0, size_t(name_bytes));
        entry.name_terminated = zero != nullptr;
        int length = zero ? int(static_cast<const uint8_t *>(zero) - name) : name_bytes;
        std::memcpy(entry.name, name, size_t(length));
        entry.name[length] = 0;

        ++visited;
        if (!visit(entry, user)) break;
        if (entry.entry_length == 0) break;
        at += entry.entry_length;
    }
    return visited;
}

struct OpenSearch {
    const char *wanted;
    bool found;
    PakEntryInfo entry;
};

bool match_entry(const PakEntryInfo &entry, void *user) {
    OpenSearch *search = static_cast<OpenSearch *>(user);
    if (!entry.name_terminated || !same_name(entry.name, search->wanted)) return true;
    search->found = true;
    search->entry = entry;
    return false;
}

// The directory index of one pack: the first entry of every name that can
// be matched, in chain order, filed under its name folded to lower case.
// Memory is taken only while a directory is read; a table slot keeps its
// capacity for the next build.
struct IndexedEntry {
    uint32_t name_at; // in PakIndex::names
    uint32_t name_length;
    uint32_t data_offset;
    uint32_t size; // the readable size
};

struct PakIndex {
    bool used = false;
    bool keyed = false;     // identity and times known (a regular file)
    bool settled = false;   // unchanged long enough before the read to be trusted
    bool is_pack = false;   // magic, version and trailer were readable
    bool too_long = false;  // more names than an index holds: the rest is walked
    uint32_t directory = 0; // as the trailer gives it
    uint32_t rest_at = 0;   // too_long: the first entry past the ones held
    int64_t pack_size = 0;  // as the directory was read
    dev_t device = 0;
    ino_t inode = 0;
    off_t stat_size = 0;
    timespec modified{};
    timespec changed{};
    uint32_t last_use = 0;
    std::string names; // folded names, one after another
    std::vector<IndexedEntry> entries;
};

// A small table rather than one index: the game reads one pack, but the tool
// and the tests move between packs, and each keeps its index instead of
// evicting the other's. Packs are told apart by device and inode, so a
// relative path after a change of directory, or two names of one file, need
// no care.
PakIndex indexes[PAK_INDEXES];
char mod_paths[PAK_MODS][PAK_PATH_LIMIT + 1];
int mod_count = 0;
int open_entry(const char *pack, const char *wanted, uint32_t *size_out);
uint32_t index_uses = 0;
int index_builds = 0;
int64_t settle_ns = int64_t(PAK_SETTLE_MS) * 1000000;
uint8_t window_buffer[WINDOW_BYTES];
// pak_scan's own: its visitor may open resources, which read an index
// through window_buffer.
uint8_t scan_window_buffer[WINDOW_BYTES];
int directory_walks = 0;
// The folded names already held while a directory is read; emptied after.
std::unordered_set<std::string> names_seen;

int64_t nanoseconds(const timespec &t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool same_time(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string_view entry_name(const PakIndex &index, const IndexedEntry &entry) {
    return std::string_view(index.names.data() + entry.name_at, entry.name_length);
}

bool collect_entry(const PakEntryInfo &entry, void *user) {
    PakIndex *index = static_cast<PakIndex *>(user);
    // Without a zero byte inside its block a name matches nothing.
    if (!entry.name_terminated) return true;
    // Only the first entry of a name is ever found, so a name seen before
    // takes no room: a directory of a million copies of one name is held as
    // one entry, not walked again at every open.
    std::string folded(entry.name);
    for (char &c : folded)
        c = ascii_lower(c);
    if (names_seen.count(folded)) return true;
    if (index->entries.size() == size_t(PAK_INDEX_ENTRIES)) {
        index->too_long = true;
        index->rest_at = entry.entry_offset;
        return false;
    }
    index->entries.push_back({uint32_t(index->names.size()), uint32_t(folded.size()),
                              entry.data_offset, entry.readable_size});
    index->names += folded;
    names_seen.insert(std::move(folded));
    return true;
}

// Reads the directory of the pack open on `fd` into `index`.
void build_index(PakIndex &index, int fd) {
    ++index_builds;
    index.is_pack = false;
    index.too_long = false;
    index.rest_at = 0;
    index.names.clear();
    index.entries.clear();
    int64_t file_size = read_pack_header(fd, &index.directory);
    if (file_size < 0) return;
    index.is_pack = true;
    index.pack_size = file_size;
    ChainReader reader{fd, file_size, window_buffer, 0, 0};
    ++directory_walks;
    walk_chain(reader, index.directory, collect_entry, &index);
    names_seen.clear();
    // Names are distinct now: sorted, each is the first of its name in chain
    // order. A damaged directory can name a new entry every few bytes of a
    // large file; past the names an index holds, the rest of the chain is
    // searched at each open, from where the index stopped.
    std::sort(index.entries.begin(), index.entries.end(),
              [&](const IndexedEntry &a, const IndexedEntry &b) {
                  return entry_name(index, a) < entry_name(index, b);
              });
}

// The index of the pack open on `fd`, read anew unless the one kept for this
// file is settled and its size and times are unchanged.
const PakIndex &pack_index(int fd) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat info;
    bool keyed = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);

    PakIndex *slot = nullptr;
    if (keyed) {
        for (PakIndex &index : indexes)
            if (index.used && index.keyed && index.device == info.st_dev &&
                index.inode == info.st_ino)
                slot = &index;
        if (slot && slot->settled && slot->stat_size == info.st_size &&
            same_time(slot->modified, info.st_mtim) && same_time(slot->changed, info.st_ctim)) {
            slot->last_use = ++index_uses;
            return *slot;
        }
    }
    if (!slot) {
        slot = &indexes[0];
        for (PakIndex &index : indexes) {
            if (!index.used) {
                slot = &index;
                break;
            }
            if (index.last_use < slot->last_use) slot = &index;
        }
    }
    build_index(*slot, fd);
    slot->used = true;
    slot->keyed = keyed;
    slot->last_use = ++index_uses;
    if (keyed) {
        slot->device = info.st_dev;
        slot->inode = info.st_ino;
        slot->stat_size = info.st_size;
        slot->modified = info.st_mtim;
        slot->changed = info.st_ctim;
        // A rewrite within the timestamp step of the change before it leaves
        // size and times as they were. Only a pack left alone for the settle
        // time when the clock was read (ahead of its times) shows every later
        // change in them; any other is read again at its next open.
        int64_t newest = std::max(nanoseconds(info.st_mtim), nanoseconds(info.st_ctim));
        slot->settled = newest <= nanoseconds(now) - settle_ns;
    } else {
        slot->settled = false;
    }
    return *slot;
}

// The first entry of the name `wanted` ("\" separators) in chain order.
const IndexedEntry *find_entry(const PakIndex &index, const char *wanted) {
    char folded[PAK_PATH_LIMIT + 1];
    size_t length = 0;
    for (; wanted[length]; ++length)
        folded[length] = ascii_lower(wanted[length]);
    std::string_view key(folded, length);
    auto at = std::lower_bound(index.entries.begin(), index.entries.end(), key,
                               [&](const IndexedEntry &entry, std::string_view k) {
                                   return entry_name(index, entry) < k;
                               });
    if (at == index.entries.end() || entry_name(index, *at) != key) return nullptr;
    return &*at;
}

// The disk half of pak_open: a descriptor on the plain file at `path` when
// there is one that can be read, else -1. Directories, devices and FIFOs are
// no override (the open does not wait for a FIFO's writer).
int open_disk_file(const char *path) {
    return open_regular_file(path, O_RDONLY);
}

} // namespace

int pak_open(const char *path, const char *pack) {
    if (!path || !pack) return -1;
    int slot = 0;
    while (slot < PAK_HANDLES && handles[slot].descriptor >= 0)
        ++slot;
    if (slot == PAK_HANDLES) return -1;
    PakHandle &h = handles[slot];
    h.position = 0;

    // A plain file of the same path overrides the pack; directories do not.
    int fd = open_disk_file(path);
    if (fd >= 0) {
        off_t end = lseek(fd, 0, SEEK_END);
        if (end < 0 || end > LARGEST_RESOURCE || lseek(fd, 0, SEEK_SET) != 0) {
            close(fd);
            return -1;
        }
        h.size = uint32_t(end);
        h.descriptor = fd;
        return slot;
    }

    char wanted[PAK_PATH_LIMIT + 1];
    int n = 0;
    for (; n < PAK_PATH_LIMIT && path[n]; ++n)
        wanted[n] = path[n] == '/' ? '\\' : path[n];
    wanted[n] = 0;

    uint32_t size = 0;
    fd = -1;
    for (int i = mod_count - 1; i >= 0 && fd < 0; --i)
        fd = open_entry(mod_paths[i], wanted, &size);
    if (fd < 0) fd = open_entry(pack, wanted, &size);
    if (fd < 0) return -1;
    h.size = size;
    h.descriptor = fd;
    return slot;
}

namespace {

// The entry `wanted` ("\" separators) of `pack`: a descriptor placed at its
// data, with its readable size, or -1 when the pack has no such entry.
int open_entry(const char *pack, const char *wanted, uint32_t *size_out) {
    int fd = open(pack, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const PakIndex &index = pack_index(fd);
    uint32_t data_offset = 0, size = 0;
    bool found = false;
    if (index.is_pack) {
        const IndexedEntry *entry = find_entry(index, wanted);
        if (entry) {
            found = true;
            data_offset = entry->data_offset;
            size = entry->size;
        } else if (index.too_long) {
            // A name the index does not hold has its first entry further on.
            ChainReader reader{fd, index.pack_size, window_buffer, 0, 0};
            OpenSearch search{wanted, false, {}};
            ++directory_walks;
            walk_chain(reader, index.rest_at, match_entry, &search);
            found = search.found;
            data_offset = search.entry.data_offset;
            size = search.entry.readable_size;
        }
    }
    if (!found || lseek(fd, off_t(data_offset), SEEK_SET) < 0) {
        close(fd);
        return -1;
    }
    *size_out = size;
    return fd;
}

} // namespace

bool pak_set_mods(const char *const *paths, int count) {
    if (count < 0 || count > PAK_MODS) return false;
    for (int i = 0; i < count; ++i)
        if (!paths[i] || std::strlen(paths[i]) > size_t(PAK_PATH_LIMIT)) return false;
    for (int i = 0; i < count; ++i)
        std::snprintf(mod_paths[i], sizeof mod_paths[i], "%s", paths[i]);
    mod_count = count;
    return true;
}

int pak_mod_count() {
    return mod_count;
}

const char *pak_mod_path(int index) {
    return index >= 0 && index < mod_count ? mod_paths[index] : "";
}

int pak_read(int handle, void *buffer, int count) {
    if (!valid_handle(handle) || count < 0) return -1;
    if (count == 0) return 0;
    PakHandle &h = handles[handle];
    if (h.descriptor < 0 || !buffer) return -1;
    int64_t wanted = count;
    int64_t left = int64_t(h.size) - int64_t(h.position);
    if (left < 0) left = 0;
    if (wanted > left) wanted = left;
    if (wanted == 0) return 0;
    int64_t got = read_full(h.descriptor, buffer, wanted);
    if (got < 0) return -1;
    h.position += uint32_t(got);
    return int(got);
}

int pak_seek(int handle, int offset, int whence) {
    if (!valid_handle(handle)) return -1;
    PakHandle &h = handles[handle];
    if (h.descriptor < 0) return -1;
    int64_t target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(h.position) + offset; break;
    case 2: target = int64_t(h.size) + offset; break;
    default: return -1;
    }
    if (target < 0) target = 0;
    if (target > int64_t(h.size)) target = h.size;
    if (lseek(h.descriptor, off_t(target - int64_t(h.position)), SEEK_CUR) < 0) return -1;
    h.position = uint32_t(target);
    return int(target);
}

int pak_close(int handle) {
    if (!valid_handle(handle) || handles[handle].descriptor < 0) return -1;
    close(handles[handle].descriptor);
    handles[handle].descriptor = -1;
    handles[handle].size = 0;
    handles[handle].position = 0;
    return 0;
}

int pak_handles_in_use() {
    int used = 0;
    for (const PakHandle &h : handles)
        if (h.descriptor >= 0) ++used;
    return used;
}

int pak_scan(const char *pack, PakEntryVisitor visit, void *user) {
    if (!pack || !visit) return -1;
    int fd = open(pack, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    uint32_t directory = 0;
    int64_t file_size = read_pack_header(fd, &directory);
    ChainReader reader{fd, file_size, scan_window_buffer, 0, 0};
    int visited = file_size < 0 ? -1 : walk_chain(reader, directory, visit, user);
    close(fd);
    return visited;
}

void pak_set_settle_time(int milliseconds) {
    settle_ns = int64_t(milliseconds) * 1000000;
}

int pak_index_builds() {
    return index_builds;
}

int pak_directory_walks() {
    return directory_walks;
}

namespace {

struct OverrideWalk {
    PakOverrideVisitor visit;
    void *user;
    int found;
    const char *pack;                // the pack being walked
    std::set<std::string> seen;      // folded names already decided, in any pack
    std::set<std::string> this_pack; // ... and in the pack being walked
    bool stopped;
};

bool check_override(const PakEntryInfo &entry, void *user) {
    OverrideWalk *walk = static_cast<OverrideWalk *>(user);
    // What pak_open could match: a whole name, and only its first entry.
    if (!entry.name_terminated || entry.name[0] == 0) return true;
    std::string folded(entry.name);
    for (char &c : folded)
        c = ascii_lower(c);
    if (walk->this_pack.count(folded)) return true;
    if (walk->this_pack.size() == size_t(PAK_INDEX_ENTRIES)) return false;
    walk->this_pack.insert(folded);
    // A name an earlier add-on pack has was decided there: the game never
    // reads this pack's entry of it.
    if (!walk->seen.insert(std::move(folded)).second) return true;

    char disk_path[sizeof entry.name];
    for (size_t i = 0; i < sizeof disk_path; ++i)
        disk_path[i] = entry.name[i] == '\\' ? '/' : entry.name[i];
    int fd = open_disk_file(disk_path);
    if (fd < 0) return true;
    close(fd);
    walk->found += 1;
    if (!walk->visit || walk->visit(entry, disk_path, walk->pack, walk->user)) return true;
    walk->stopped = true;
    return false;
}

} // namespace

int pak_overrides(const char *pack, PakOverrideVisitor visit, void *user) {
    OverrideWalk walk{visit, user, 0, nullptr, {}, {}, false};
    // In the order the game looks: the last add-on pack first, the base last.
    for (int i = mod_count; i >= 0 && !walk.stopped; --i) {
        walk.pack = i > 0 ? mod_paths[i - 1] : pack;
        walk.this_pack.clear();
        if (pak_scan(walk.pack, check_override, &walk) < 0) return -1;
    }
    return walk.found;
}
