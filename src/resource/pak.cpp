#include "resource/pak.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (read_full(fd, word, 4) != 4 || std::memcmp(word, "PACK", 4) != 0) return -1;
    if (read_full(fd, word, 4) != 4 || read_u32(word) != 0) return -1;
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 8) return -1;
    if (pread_full(fd, word, 4, int64_t(end) - 4) != 4) return -1;
    *directory = read_u32(word);
    return end;
}

// Walks the chain from `directory`. Every entry is read as one bounded block
// with pread, so a name, length or offset of any value stays inside the
// block and the file; the walk always moves forward, so it ends within the
// file size whatever the lengths say.
int walk_chain(int fd, int64_t file_size, uint32_t directory, PakEntryVisitor visit, void *user) {
    int visited = 0;
    int64_t at = directory;
    while (at < file_size) {
        uint8_t block[PAK_ENTRY_BLOCK];
        int64_t got = pread_full(fd, block, PAK_ENTRY_BLOCK, at);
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
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            off_t end = lseek(fd, 0, SEEK_END);
            if (end < 0 || end > LARGEST_RESOURCE || lseek(fd, 0, SEEK_SET) != 0) {
                close(fd);
                return -1;
            }
            h.size = uint32_t(end);
            h.descriptor = fd;
            return slot;
        }
        close(fd);
    }

    char wanted[PAK_PATH_LIMIT + 1];
    int n = 0;
    for (; n < PAK_PATH_LIMIT && path[n]; ++n)
        wanted[n] = path[n] == '/' ? '\\' : path[n];
    wanted[n] = 0;

    fd = open(pack, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    uint32_t directory = 0;
    int64_t file_size = read_pack_header(fd, &directory);
    if (file_size < 0) {
        close(fd);
        return -1;
    }
    OpenSearch search{wanted, false, {}};
    walk_chain(fd, file_size, directory, match_entry, &search);
    if (!search.found || lseek(fd, off_t(search.entry.data_offset), SEEK_SET) < 0) {
        close(fd);
        return -1;
    }
    h.size = search.entry.readable_size;
    h.descriptor = fd;
    return slot;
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
    int visited = file_size < 0 ? -1 : walk_chain(fd, file_size, directory, visit, user);
    close(fd);
    return visited;
}
