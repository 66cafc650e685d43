// Fuzz target: the pack file. The input is a whole pack. Its directory is
// walked, the entries it names are opened, read to their end in pieces of
// several sizes and sought around, and what they deliver is compared with the
// bytes the directory points at.
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/globals.h"
#include "fuzz_support.h"
#include "resource/pak.h"

namespace {

constexpr int KEPT_ENTRIES = 64;

struct Walk {
    size_t file_size;
    int count;
    PakEntryInfo entries[KEPT_ENTRIES];
};

bool visit(const PakEntryInfo &entry, void *user) {
    Walk *walk = static_cast<Walk *>(user);
    if (entry.readable_size > entry.data_size) fuzz_fail("readable size beyond the stored size");
    if (entry.readable_size > 0 &&
        uint64_t(entry.data_offset) + entry.readable_size > walk->file_size)
        fuzz_fail("readable part of an entry outside the file");
    if (std::strlen(entry.name) > sizeof entry.name - 1) fuzz_fail("entry name unterminated");
    if (walk->count < KEPT_ENTRIES) walk->entries[walk->count++] = entry;
    return true;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool same_name(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

// Reads the whole resource in pieces of changing size and checks it against
// the pack's bytes at the entry's data offset.
void read_through(int handle, const uint8_t *data, const PakEntryInfo &entry) {
    int size = pak_seek(handle, 0, 2);
    if (size < 0 || pak_seek(handle, 0, 0) != 0) fuzz_fail("seek on an open entry failed");
    if (uint32_t(size) != entry.readable_size) fuzz_fail("entry size differs from the directory");
    static uint8_t buffer[4096];
    static const int PIECES[] = {1, 7, 100, 4096, 13};
    int total = 0;
    for (int i = 0;; ++i) {
        int got = pak_read(handle, buffer, PIECES[i % 5]);
        if (got < 0) fuzz_fail("read error inside the pack");
        if (got == 0) break;
        if (std::memcmp(buffer, data + entry.data_offset + total, size_t(got)) != 0)
            fuzz_fail("entry bytes differ from the pack's");
        total += got;
        if (total > size) fuzz_fail("read past the end of an entry");
    }
    if (total != size) fuzz_fail("entry shorter than its size");

    auto expect_seek = [&](int offset, int whence, int64_t want) {
        if (want < 0) want = 0;
        if (want > size) want = size;
        if (pak_seek(handle, offset, whence) != want) fuzz_fail("seek landed elsewhere");
    };
    expect_seek(-5, 2, int64_t(size) - 5);
    expect_seek(500, 0, 500);
    expect_seek(-20, 0, 0);
    expect_seek(INT_MAX, 1, size);
    expect_seek(INT_MIN, 1, 0);
    if (size > 0) {
        expect_seek(size / 2, 0, size / 2);
        uint8_t one = 0;
        if (pak_read(handle, &one, 1) != 1 || one != data[entry.data_offset + size / 2])
            fuzz_fail("byte after a seek differs");
    }
    if (pak_read(handle, buffer, -1) != -1) fuzz_fail("negative count accepted");
    if (pak_seek(handle, 0, 3) != -1) fuzz_fail("unknown whence accepted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    fuzz_set_pack_bytes(data, size);

    static Walk walk;
    walk.file_size = size;
    walk.count = 0;
    int visited = pak_scan(pack_path, visit, &walk);
    // Every entry starts further on than the one before it.
    if (visited > 0 && size_t(visited) > size) fuzz_fail("directory walk did not move forward");

    for (int i = 0; i < walk.count && i < 16; ++i) {
        const PakEntryInfo &named = walk.entries[i];
        if (!named.name_terminated) continue;
        int handle = pak_open(named.name, pack_path);
        // A "/" asked for is a "\" in the pack, so a stored name with a "/"
        // leads to the entry of the name with "\" there, if any. The search
        // stops at the first entry of the name, in chain order.
        char wanted[sizeof named.name];
        std::memcpy(wanted, named.name, sizeof wanted);
        for (char &c : wanted)
            if (c == '/') c = '\\';
        const PakEntryInfo *first = nullptr;
        for (int j = 0; j < walk.count && !first; ++j)
            if (walk.entries[j].name_terminated && same_name(walk.entries[j].name, wanted))
                first = &walk.entries[j];
        if (handle < 0) {
            // Only names that cannot be asked for are not found.
            if (first && std::strlen(named.name) <= PAK_NAME_LIMIT)
                fuzz_fail("a listed entry could not be opened");
            continue;
        }
        if (first) {
            read_through(handle, data, *first);
        } else if (walk.count < KEPT_ENTRIES) {
            fuzz_fail("a name no entry has was opened");
        }
        if (pak_close(handle) != 0 || pak_close(handle) != -1) fuzz_fail("close results");
    }

    // Eight handles at most, whatever the pack holds.
    if (walk.count > 0 && walk.entries[0].name_terminated) {
        int handles[PAK_HANDLES + 1];
        for (int &h : handles)
            h = pak_open(walk.entries[0].name, pack_path);
        if (handles[PAK_HANDLES] != -1) fuzz_fail("a ninth handle was handed out");
        for (int h : handles)
            if (h >= 0) pak_close(h);
    }
    if (pak_open("no/such/entry/in/any/pack", pack_path) >= 0 && pak_handles_in_use() != 1)
        fuzz_fail("handle count off");
    for (int h = 0; h < PAK_HANDLES; ++h)
        pak_close(h);
    fuzz_expect_no_open_handles("pak");
    return 0;
}
