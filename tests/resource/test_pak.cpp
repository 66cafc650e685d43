// Pack file access: disk override, lookup by name, handles, reads and seeks,
// and directories damaged in every way a modder's pack can be.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "resource/pak.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

// Reads from the handle's current position, not from the start, and leaves the handle open for the
// caller to close. The hundred-byte resource takes fourteen full reads, one of 2 bytes and a last
// one that returns 0.
std::string read_all(int handle) {
    std::string out;
    char buffer[7]; // small on purpose: many reads per resource
    int got;
    while ((got = pak_read(handle, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(got));
    // The loop ends on -1 as well as on 0, so this tells a real end of the resource from a failed
    // read.
    EXPECT_EQ(got, 0);
    return out;
}

// Opens, reads whole, closes; "<none>" when the open fails.
std::string fetch(const char *path, const char *pack) {
    int h = pak_open(path, pack);
    // The marker has to differ from "", because an open can succeed on a resource that then yields
    // no bytes, as the case with a data offset past the end expects.
    if (h < 0) return "<none>";
    std::string out = read_all(h);
    EXPECT_EQ(pak_close(h), 0);
    return out;
}

// A file of `size` bytes that takes no room on disk.
int truncate_to(const char *path, long long size) {
    write_file(path, "");
    return truncate(path, off_t(size));
}

// Byte i is 'A' + i % 26, so the bytes tell where a read began: offset 90 gives 'M' and offset 95
// gives 'R'.
std::string hundred_bytes() {
    std::string s;
    for (int i = 0; i < 100; ++i)
        s.push_back(char('A' + i % 26));
    return s;
}

// Each test starts with no handles in use and must close what it opens. The handle table is shared
// by the whole process, so a handle left open would shift the slot numbers that later tests in the
// same run expect.
class PakTest : public ::testing::Test {
  protected:
    ScratchDir dir;
    int descriptors_before = 0;
    // The scratch directory already exists here and still exists in TearDown, so anything it holds
    // open is in both counts and cancels out.
    void SetUp() override { descriptors_before = open_descriptors(); }
    void TearDown() override {
        EXPECT_EQ(pak_handles_in_use(), 0) << "a handle was left open";
        EXPECT_EQ(open_descriptors(), descriptors_before) << "a descriptor leaked";
    }
    // The order matters: the scan test expects these four names in this sequence. The last entry
    // gives its length, 11, because a plain C string would end at the zero byte after "zero".
    const std::vector<PackEntry> standard = {
        {"data/bgs/logo", "PACKED LOGO"},
        {"data/sprites/font", "FONT BYTES"},
        {"data/hundred", hundred_bytes()},
        {"readme", std::string("zero\0inside", 11)},
    };
};

// The misses check that whole names are compared: one path is a character short of an entry, one a
// character too long, and one lacks the leading directory.
TEST_F(PakTest, FindsEntriesByPathWithoutRegardToCaseOrSeparator) {
    write_pack("game.pak", standard);
    struct Case {
        const char *path;
        const char *expected;
    } cases[] = {
        {"data/sprites/font", "FONT BYTES"},
        {"DATA/SPRITES/FONT", "FONT BYTES"},
        {"Data/Sprites/Font", "FONT BYTES"},
        {"data\\sprites\\font", "FONT BYTES"},
        {"data/bgs/logo", "PACKED LOGO"},
        {"data/sprites/fon", "<none>"},
        {"data/sprites/font2", "<none>"},
        {"sprites/font", "<none>"},
        {"", "<none>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fetch(c.path, "game.pak"), c.expected) << c.path;
    // Kept out of the table because its expected values are C strings, which would end at the
    // embedded zero.
    EXPECT_EQ(fetch("readme", "game.pak"), std::string("zero\0inside", 11));
}

TEST_F(PakTest, PlainFileOnDiskOverridesThePackEntry) {
    write_pack("game.pak", standard);
    // Fetched once before the disk file exists, so the different answer afterwards can only come
    // from that file.
    EXPECT_EQ(fetch("data/bgs/logo", "game.pak"), "PACKED LOGO");
    mkdir("data", 0755);
    mkdir("data/bgs", 0755);
    // The upper-case lookup that follows relies on a file system that tells case apart; on one
    // that doesn't, the disk file would answer it too.
    write_file("data/bgs/logo", "from disk");
    EXPECT_EQ(fetch("data/bgs/logo", "game.pak"), "from disk");
    // The disk path is taken literally; the pack's lookup is the one that ignores case.
    EXPECT_EQ(fetch("DATA/BGS/LOGO", "game.pak"), "PACKED LOGO");
    // A disk file is found even without any pack.
    EXPECT_EQ(fetch("data/bgs/logo", "missing.pak"), "from disk");
    EXPECT_EQ(fetch("data/sprites/font", "missing.pak"), "<none>");
}

TEST_F(PakTest, DirectoryOnDiskDoesNotHideTheEntry) {
    write_pack("game.pak", standard);
    mkdir("data", 0755);
    mkdir("data/sprites", 0755);
    // POSIX lets a directory be opened for reading, so a successful open is not enough to prove
    // that a plain file stands at the path.
    mkdir("data/sprites/font", 0755);
    EXPECT_EQ(fetch("data/sprites/font", "game.pak"), "FONT BYTES");
}

TEST_F(PakTest, EightHandlesEachWithItsOwnPosition) {
    write_pack("game.pak", standard);
    int h[PAK_HANDLES];
    for (int i = 0; i < PAK_HANDLES; ++i) {
        h[i] = pak_open("data/hundred", "game.pak");
        ASSERT_EQ(h[i], i) << "the lowest free slot is taken";
    }
    // With every slot taken, an open fails whether or not its resource is already open elsewhere.
    EXPECT_EQ(pak_open("data/hundred", "game.pak"), -1);
    EXPECT_EQ(pak_open("data/bgs/logo", "game.pak"), -1);

    // Interleaved reads through different handles do not disturb each other.
    char a[5], b[3];
    ASSERT_EQ(pak_read(h[0], a, 5), 5);
    ASSERT_EQ(pak_read(h[1], b, 3), 3);
    // The second read overwrites "ABCDE" in the same buffer and must continue at offset 5,
    // although the other handle has read in between.
    ASSERT_EQ(pak_read(h[0], a, 5), 5);
    EXPECT_EQ(std::string(a, 5), "FGHIJ");
    EXPECT_EQ(std::string(b, 3), "ABC");

    EXPECT_EQ(pak_close(h[3]), 0);
    // Slot 3 is the only free one, so the new handle must be 3, and it starts at the beginning of
    // a different resource.
    EXPECT_EQ(pak_open("data/bgs/logo", "game.pak"), 3);
    EXPECT_EQ(read_all(3), "PACKED LOGO");
    for (int i = 0; i < PAK_HANDLES; ++i)
        EXPECT_EQ(pak_close(i), 0);
}

TEST_F(PakTest, ReadsStopAtTheEndOfTheResourceNotThePack) {
    write_pack("game.pak", standard);
    int h = pak_open("data/hundred", "game.pak");
    ASSERT_GE(h, 0);
    char buffer[200];
    EXPECT_EQ(pak_seek(h, 90, 0), 90);
    // Only 10 of the 100 bytes asked for remain. The pack file itself goes on after them, at least
    // with its trailer, so the limit must come from the entry's size.
    EXPECT_EQ(pak_read(h, buffer, 100), 10);
    EXPECT_EQ(std::string(buffer, 10), hundred_bytes().substr(90));
    EXPECT_EQ(pak_read(h, buffer, 100), 0);
    EXPECT_EQ(pak_read(h, buffer, 0), 0);
    EXPECT_EQ(pak_read(h, buffer, -1), -1);
    EXPECT_EQ(pak_close(h), 0);
}

// Runs the same table on a pack entry, whose bytes begin part-way into the pack file, and on a
// disk file, which begins at 0; positions count from the start of the resource in both.
TEST_F(PakTest, SeeksClampToTheResourceAndMoveTheReadPoint) {
    write_pack("game.pak", standard);
    mkdir("data", 0755);
    write_file("data/ondisk", hundred_bytes());
    const std::string bytes = hundred_bytes();
    struct Case {
        // Whence 0 counts from the start, 1 from the current position and 2 from the end. From 50,
        // a move of -80 would land on -30 and gives 0; a move of 80 would land on 130 and gives
        // 100.
        int start, offset, whence, expected;
    } cases[] = {
        {0, -5, 2, 95},  {0, 500, 0, 100}, {0, -20, 0, 0},  {50, 10, 1, 60},
        {50, -80, 1, 0}, {50, 80, 1, 100}, {30, 0, 2, 100}, {0, 100, 0, 100},
    };
    for (const char *path : {"data/hundred", "data/ondisk"}) {
        for (const Case &c : cases) {
            int h = pak_open(path, "game.pak");
            ASSERT_GE(h, 0);
            ASSERT_EQ(pak_seek(h, c.start, 0), c.start);
            EXPECT_EQ(pak_seek(h, c.offset, c.whence), c.expected)
                << path << " from " << c.start << " by " << c.offset << " whence " << c.whence;
            char got[4];
            int n = pak_read(h, got, 4);
            // Reading shows that the position really moved and was not just reported: at 95 the
            // bytes are "RSTU". At 100 nothing is read, and substr accepts a start equal to the
            // length and gives an empty string.
            EXPECT_EQ(std::string(got, size_t(n)), bytes.substr(size_t(c.expected), 4)) << path;
            pak_close(h);
        }
        // Another whence fails and leaves the position alone.
        int h = pak_open(path, "game.pak");
        ASSERT_EQ(pak_seek(h, 40, 0), 40);
        EXPECT_EQ(pak_seek(h, 0, 3), -1);
        EXPECT_EQ(pak_seek(h, 0, -1), -1);
        // A move of 0 from the current position reports it without changing it.
        EXPECT_EQ(pak_seek(h, 0, 1), 40);
        pak_close(h);
    }
}

TEST_F(PakTest, BadHandlesAreRefused) {
    write_pack("game.pak", standard);
    char buffer[4];
    // The values are what a failed open returns, the first number past the table, and one far
    // beyond it. Even a zero-byte read fails for these, unlike for a free slot.
    for (int bad : {-1, PAK_HANDLES, 1000}) {
        EXPECT_EQ(pak_read(bad, buffer, 4), -1);
        EXPECT_EQ(pak_read(bad, buffer, 0), -1);
        EXPECT_EQ(pak_seek(bad, 0, 0), -1);
        EXPECT_EQ(pak_close(bad), -1);
    }
    // A free slot: zero-byte reads still return 0, everything else -1.
    EXPECT_EQ(pak_read(2, buffer, 0), 0);
    EXPECT_EQ(pak_read(2, buffer, 4), -1);
    EXPECT_EQ(pak_seek(2, 0, 0), -1);

    int keep = pak_open("data/hundred", "game.pak");
    int h = pak_open("data/bgs/logo", "game.pak");
    ASSERT_EQ(pak_close(h), 0);
    // Closing twice must fail, not release something else; the handle opened before it stays open
    // to show that.
    EXPECT_EQ(pak_close(h), -1);
    EXPECT_EQ(pak_read(h, buffer, 4), -1);
    // The other handle is untouched by the failed close.
    EXPECT_EQ(pak_read(keep, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "ABCD");
    EXPECT_EQ(pak_close(keep), 0);
}

TEST_F(PakTest, NotAPackFindsNothingButDiskFiles) {
    write_file("ondisk", "plain");
    // The damaged variants are cut from a good pack, so each differs from it in one respect. Bytes
    // 0 to 3 hold the magic, bytes 4 to 7 the version, low byte first, and the last four the
    // directory offset.
    const std::string good = build_pack(standard);
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"wrong magic", "PACX" + good.substr(4)},
        {"lower-case magic", "pack" + good.substr(4)},
        {"version 1", good.substr(0, 4) + std::string("\1\0\0\0", 4) + good.substr(8)},
        {"version 256", good.substr(0, 4) + std::string("\0\1\0\0", 4) + good.substr(8)},
        {"empty file", ""},
        {"magic only", "PACK"},
        {"header only", good.substr(0, 8)},
        {"trailer cut off", good.substr(0, good.size() - 4)},
        {"half a trailer", good.substr(0, good.size() - 2)},
    };
    for (const Case &c : cases) {
        write_file("bad.pak", c.bytes);
        // Each name is tried, so a reader that accepts a bad pack for even one entry is caught.
        for (const PackEntry &e : standard)
            EXPECT_EQ(pak_open(e.name.c_str(), "bad.pak"), -1) << c.what << ": " << e.name;
        EXPECT_EQ(fetch("ondisk", "bad.pak"), "plain") << c.what;
    }
    EXPECT_EQ(pak_open("data/hundred", "no-such.pak"), -1);
}

TEST_F(PakTest, EmptyPackAndChainEndingAtTheTrailer) {
    // A pack without entries is well formed; the lookup simply has nothing to match.
    write_pack("empty.pak", {});
    EXPECT_EQ(pak_open("anything", "empty.pak"), -1);
    write_pack("game.pak", standard);
    // Every entry is reachable, and a name past the last one runs into the
    // trailer and is not found.
    for (const PackEntry &e : standard)
        EXPECT_EQ(fetch(e.name.c_str(), "game.pak"), e.bytes);
    EXPECT_EQ(pak_open("data/zzz", "game.pak"), -1);
}

TEST_F(PakTest, LongestMatchableName) {
    // An entry block has 12 bytes of numbers before the name, which leaves 80 of its 92 for the
    // name and its zero byte: 79 characters fit, 80 do not. Each name uses its own letter, so none
    // is a prefix of another.
    const std::string n79(79, 'n');
    const std::string n80(80, 'm');
    const std::string n90(90, 'k');
    write_pack("game.pak", {{n79, "79"}, {n80, "80"}, {n90, "90"}, {"after", "after"}});
    EXPECT_EQ(fetch(n79.c_str(), "game.pak"), "79");
    // No zero byte inside the 92-byte entry block: the name cannot match,
    // not even by its first 80 characters, and the chain goes on.
    EXPECT_EQ(fetch(n80.c_str(), "game.pak"), "<none>");
    EXPECT_EQ(fetch(n90.c_str(), "game.pak"), "<none>");
    EXPECT_EQ(fetch(n90.substr(0, 80).c_str(), "game.pak"), "<none>");
    // This entry lies behind the two that cannot match, so finding it proves the walk steps over
    // them.
    EXPECT_EQ(fetch("after", "game.pak"), "after");
}

// Each case damages one field of a three-entry pack; `looked_up` is then
// opened and must give `expected`.
TEST_F(PakTest, DamagedDirectoriesEndCleanly) {
    const std::vector<PackEntry> entries = {
        {"first", "1111"}, {"second", "22222222"}, {"third", "333"}};
    struct Case {
        const char *what;
        // Gets the layout by reference and edits it in place. Within an entry, the length is at
        // +0, the data offset at +4 and the data size at +8.
        std::function<void(PackLayout &)> damage;
        const char *looked_up;
        const char *expected;
    } cases[] = {
        {"entry length of zero", [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[0], 0); },
         "second", "<none>"},
        {"entry length past the end",
         [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[0], 0xfffffff0u); }, "second",
         "<none>"},
        {"entry length into the trailer",
         [](PackLayout &p) {
             // The step from the first entry lands exactly on the trailer, skipping the second and
             // third entries.
             put_u32(p.bytes, p.entry_offsets[0], p.trailer_offset - p.entry_offsets[0]);
         },
         "third", "<none>"},
        {"entry length that wraps back to the first entry",
         [](PackLayout &p) {
             // Unsigned wrap-around makes this a step backwards: for a distance of 18 the value is
             // 0xffffffee, and adding it in 32 bits returns to the first entry. A walk that
             // followed it would never end, and the name looked up matches nothing that could stop
             // it sooner.
             put_u32(p.bytes, p.entry_offsets[1],
                     uint32_t(0u - (p.entry_offsets[1] - p.entry_offsets[0])));
         },
         "missing", "<none>"},
        {"entry length of one steps through the chain",
         [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[0], 1); }, "missing", "<none>"},
        {"directory offset past the end",
         [](PackLayout &p) { put_u32(p.bytes, p.trailer_offset, 0x7fffffff); }, "first", "<none>"},
        {"directory offset at the trailer",
         [](PackLayout &p) { put_u32(p.bytes, p.trailer_offset, p.trailer_offset); }, "first",
         "<none>"},
        {"directory offset inside the trailer",
         [](PackLayout &p) { put_u32(p.bytes, p.trailer_offset, p.trailer_offset + 2); }, "first",
         "<none>"},
        {"data offset past the end",
         [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[1] + 4, 0xffffff00u); }, "second",
         ""},
        {"data size past the end",
         [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[2] + 8, 0xffffffffu); }, "third",
         nullptr}, // checked below: reads short, up to the end of the file
        {"undamaged entries still found", [](PackLayout &) {}, "third", "333"},
        {"last name running into the trailer",
         [](PackLayout &p) {
             // The last name loses its zero byte: the block ends at the end of
             // the file, and the name takes in the trailer's first byte.
             p.bytes.resize(p.trailer_offset - 1);
             // Must come after the resize, which needs the old offset. The four new bytes then
             // make room for the directory offset at its new place.
             p.trailer_offset -= 1;
             p.bytes += std::string(4, '\0');
             put_u32(p.bytes, p.trailer_offset, p.directory_offset);
         },
         "third", "<none>"},
    };
    for (const Case &c : cases) {
        // Built afresh for each case, so one case's damage does not carry over into the next.
        PackLayout layout = layout_pack(entries);
        c.damage(layout);
        write_file("bad.pak", layout.bytes);
        if (c.expected) {
            EXPECT_EQ(fetch(c.looked_up, "bad.pak"), c.expected) << c.what;
        } else {
            int h = pak_open(c.looked_up, "bad.pak");
            ASSERT_GE(h, 0) << c.what;
            // Index 2 is the entry "third", the one this case damages and looks up. Its claimed
            // size is cut to what the file holds, so the resource runs from its data through the
            // directory and trailer.
            uint32_t offset = layout.data_offsets[2];
            EXPECT_EQ(pak_seek(h, 0, 2), int(layout.bytes.size() - offset)) << c.what;
            // The seek to the end left nothing to read, so the position has to go back before the
            // whole is read.
            EXPECT_EQ(pak_seek(h, 0, 0), 0);
            EXPECT_EQ(read_all(h), layout.bytes.substr(offset)) << c.what;
            pak_close(h);
        }
    }
}

// The user pointer must be a vector of strings; returning true asks for the next entry.
bool collect_names(const PakEntryInfo &entry, void *user) {
    static_cast<std::vector<std::string> *>(user)->push_back(entry.name);
    return true;
}

// Adds the name before deciding, so the entry it stops at is recorded too. It counts by the
// vector's size, which must therefore be empty at the start.
bool stop_at_second(const PakEntryInfo &entry, void *user) {
    auto *names = static_cast<std::vector<std::string> *>(user);
    names->push_back(entry.name);
    return names->size() < 2;
}

TEST_F(PakTest, ScanWalksTheChainInOrder) {
    PackLayout layout = layout_pack(standard);
    write_file("game.pak", layout.bytes);
    std::vector<std::string> names;
    EXPECT_EQ(pak_scan("game.pak", collect_names, &names), 4);
    EXPECT_EQ(names, (std::vector<std::string>{"data\\bgs\\logo", "data\\sprites\\font",
                                               "data\\hundred", "readme"}));
    names.clear();
    // The entry at which the visitor stops is included in the returned count.
    EXPECT_EQ(pak_scan("game.pak", stop_at_second, &names), 2);
    EXPECT_EQ(names.size(), 2u);

    // The walk ends where a lookup would: at a zero entry length.
    put_u32(layout.bytes, layout.entry_offsets[1], 0);
    write_file("cut.pak", layout.bytes);
    names.clear();
    // The second entry is still visited, because its zero length matters only for the step to the
    // third.
    EXPECT_EQ(pak_scan("cut.pak", collect_names, &names), 2);

    write_file("bad.pak", "PACX");
    // A file that is no pack gives -1, which keeps it apart from a count of entries.
    EXPECT_EQ(pak_scan("bad.pak", collect_names, &names), -1);
    EXPECT_EQ(pak_scan("no-such.pak", collect_names, &names), -1);
}

// The chain ends where a read at the next entry's place gives fewer than 13
// bytes (a header and at least a name's zero byte), wherever that place is.
TEST_F(PakTest, TheDirectoryEndsAtAnEntryBlockOfFewerThanThirteenBytes) {
    const std::vector<PackEntry> entries = {
        {"first", "1111"}, {"second", "22"}, {"a/rather/long/last/name", "3"}};
    struct Case {
        uint32_t left; // bytes from the next entry's place to the end of the file
        int visited;
    } cases[] = {{13, 4}, {12, 3}, {14, 4}, {4, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left);
        PackLayout layout = layout_pack(entries);
        const uint32_t size = uint32_t(layout.bytes.size());
        put_u32(layout.bytes, layout.entry_offsets[2], size - c.left - layout.entry_offsets[2]);
        write_file("short.pak", layout.bytes);
        std::vector<std::string> names;
        EXPECT_EQ(pak_scan("short.pak", collect_names, &names), c.visited);
        if (c.left == 13) {
            // 12 header bytes, then the trailer's last byte (0 for a
            // directory below 16 MB) as the name: an empty name, whole.
            ASSERT_EQ(names.size(), 4u);
            EXPECT_EQ(names[3], "");
        }
        // The entries before it are found all the same.
        EXPECT_EQ(fetch("second", "short.pak"), "22");
    }
}

// Sizes and positions are handed out as int: a file on disk of 2 GB or more
// does not open (and the pack's entry of its name does not stand in for it);
// one byte less does. Sparse files: nothing is written.
TEST_F(PakTest, DiskFilesOfTwoGigabytesOrMoreAreNotServed) {
    write_pack("game.pak", {{"big", "from the pack"}, {"edge", "from the pack"}});
    ASSERT_EQ(truncate_to("big", 0x80000000ll), 0);
    ASSERT_EQ(truncate_to("edge", 0x7fffffffll), 0);
    int big = pak_open("big", "game.pak");
    EXPECT_EQ(big, -1);
    if (big >= 0) pak_close(big);
    int h = pak_open("edge", "game.pak");
    ASSERT_GE(h, 0);
    EXPECT_EQ(pak_seek(h, 0, 2), 0x7fffffff);
    char byte = 1;
    EXPECT_EQ(pak_seek(h, -1, 2), 0x7ffffffe);
    EXPECT_EQ(pak_read(h, &byte, 1), 1);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(pak_read(h, &byte, 1), 0);
    EXPECT_EQ(pak_close(h), 0);
}

} // namespace
