// The pack's directory index: every lookup gives what a walk of the chain in
// order gives, for sound and damaged packs alike; an index is read once and
// kept while its pack is unchanged, and read again after any change.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "resource/pak.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

std::string fetch(const std::string &path, const std::string &pack) {
    return pack_fetch(path, pack);
}

std::string folded(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string with_slashes(std::string s) {
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

bool keep_entry(const PakEntryInfo &entry, void *user) {
    static_cast<std::vector<PakEntryInfo> *>(user)->push_back(entry);
    return true;
}

// What a lookup gives by walking the chain entry by entry: the first entry
// in chain order whose name, zero-terminated inside its block, equals the
// path with "\" separators without regard to case. Filed by folded name, the
// first entry of each name kept.
struct ChainWalk {
    std::string pack;
    std::vector<PakEntryInfo> chain;
    std::map<std::string, PakEntryInfo> first;

    ChainWalk(const std::string &path, const std::string &bytes) : pack(bytes) {
        pak_scan(path.c_str(), keep_entry, &chain);
        for (const PakEntryInfo &e : chain)
            if (e.name_terminated) first.emplace(folded(e.name), e);
    }

    std::string lookup(const std::string &path) const {
        std::string wanted = path.substr(0, PAK_PATH_LIMIT);
        for (char &c : wanted)
            if (c == '/') c = '\\';
        auto found = first.find(folded(wanted));
        if (found == first.end()) return "<none>";
        const PakEntryInfo &e = found->second;
        if (e.data_offset >= pack.size()) return "";
        return pack.substr(e.data_offset, e.readable_size);
    }
};

// The names a lookup is tried with: every name the chain holds as stored,
// in capitals and with "/", and names that are close to them but not theirs.
std::vector<std::string> queries_for(const std::vector<PakEntryInfo> &chain) {
    std::vector<std::string> out = {
        "",       "missing", "data/bgs/logo",      "DATA/SPRITES/FONT",  "twin",
        "hidden", "\x04",    std::string(79, 'q'), std::string(80, 'z'), std::string(300, 'x')};
    for (const PakEntryInfo &e : chain) {
        std::string name = e.name;
        out.push_back(name);
        out.push_back(upper(with_slashes(name)));
        out.push_back(name + "x");
        if (!name.empty()) out.push_back(name.substr(0, name.size() - 1));
    }
    return out;
}

struct PackCase {
    std::string what;
    std::string bytes;
};

// A pack whose directory is longer than the 64 KiB the index reads at a
// time, with names of many lengths so that entries straddle every window.
PackLayout big_layout(int count) {
    std::vector<PackEntry> entries;
    for (int i = 0; i < count; ++i) {
        std::string name = "data/dir" + std::to_string(i % 50) + "/File" + std::to_string(i) +
                           std::string(size_t(i % 37), char('a' + i % 26));
        entries.push_back({name, std::string(size_t(i % 5), char('0' + i % 10))});
    }
    return layout_pack(entries);
}

std::vector<PackCase> crafted_packs() {
    std::vector<PackCase> cases;
    const std::vector<PackEntry> standard = {
        {"data/bgs/logo", "PACKED LOGO"},
        {"data/sprites/font", "FONT BYTES"},
        {"Data/Mixed/CASE", "mixed"},
        {"n\xC4me", "latin one"},
        {"readme", std::string("zero\0inside", 11)},
        {"empty", ""},
    };
    auto damaged = [&](const char *what, std::function<void(PackLayout &)> damage) {
        PackLayout layout = layout_pack(standard);
        damage(layout);
        cases.push_back({what, layout.bytes});
    };
    cases.push_back({"sound pack", build_pack(standard)});
    cases.push_back({"empty pack", build_pack({})});
    cases.push_back({"twins differing in case", build_pack({{"Twin", "first"},
                                                            {"twin", "second"},
                                                            {"TWIN", "third"},
                                                            {"other", "o1"},
                                                            {"OTHER", "o2"}})});
    {
        // Each name ten times over, in other capitals each time, spread
        // through a long chain: only the first of each may be found.
        std::vector<PackEntry> twins;
        for (int i = 0; i < 200; ++i) {
            std::string name = "Dup" + std::to_string(i % 20);
            for (size_t k = 0; k < name.size(); ++k)
                if ((i >> (k % 4)) & 1) name[k] = char(std::toupper(name[k]));
            twins.push_back({name, "copy " + std::to_string(i)});
        }
        cases.push_back({"many twins differing in case", build_pack(twins)});
    }
    cases.push_back({"longest names and names without a zero byte",
                     build_pack({{std::string(79, 'q'), "q79"},
                                 {std::string(79, 'Q'), "Q79"},
                                 {std::string(85, 'z'), "z85"},
                                 {std::string(80, 'z'), "z80"},
                                 {std::string(79, 'z'), "z79"}})});
    damaged("zero length first", [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[0], 0); });
    damaged("zero length in the middle",
            [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[3], 0); });
    damaged("length that wraps back to the first entry", [](PackLayout &p) {
        put_u32(p.bytes, p.entry_offsets[2],
                uint32_t(0u - (p.entry_offsets[2] - p.entry_offsets[0])));
    });
    damaged("length of all ones",
            [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[1], 0xffffffffu); });
    damaged("length of one", [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[1], 1); });
    damaged("length into the trailer", [](PackLayout &p) {
        put_u32(p.bytes, p.entry_offsets[0], p.trailer_offset - p.entry_offsets[0]);
    });
    damaged("length landing inside the next name", [](PackLayout &p) {
        put_u32(p.bytes, p.entry_offsets[0], p.entry_offsets[1] - p.entry_offsets[0] + 14);
    });
    damaged("directory at the header",
            [](PackLayout &p) { put_u32(p.bytes, p.trailer_offset, 0); });
    damaged("directory at the trailer",
            [](PackLayout &p) { put_u32(p.bytes, p.trailer_offset, p.trailer_offset); });
    damaged("directory past the end",
            [](PackLayout &p) { put_u32(p.bytes, p.trailer_offset, 0x7fffffff); });
    damaged("data offset past the end",
            [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[1] + 4, 0xffffff00u); });
    damaged("data size past the end",
            [](PackLayout &p) { put_u32(p.bytes, p.entry_offsets[2] + 8, 0xffffffffu); });
    damaged("data offset and size past 32 bits", [](PackLayout &p) {
        put_u32(p.bytes, p.entry_offsets[0] + 4, 0xfffffff0u);
        put_u32(p.bytes, p.entry_offsets[0] + 8, 0x20u);
    });
    damaged("last name running into the end of the file", [](PackLayout &p) {
        p.bytes.resize(p.trailer_offset - 1);
        p.bytes += std::string(4, 'T');
    });
    {
        // The trailer points into an entry's contents, which hold an entry
        // of their own leading on to the real directory.
        std::string fake;
        const std::string hidden = "hidden";
        const uint32_t fake_at = 8;
        uint32_t length = 12 + uint32_t(hidden.size()) + 1;
        fake.resize(length);
        put_u32(fake, 0, length);
        put_u32(fake, 4, 8);
        put_u32(fake, 8, 6);
        fake.replace(12, hidden.size(), hidden);
        PackLayout p = layout_pack({{"inner", fake}, {"spacer", "0123"}, {"hidden", "real"}});
        put_u32(p.bytes, p.trailer_offset, fake_at);
        // From the fake entry the chain goes on to the real directory.
        put_u32(p.bytes, fake_at, p.directory_offset - fake_at);
        cases.push_back({"directory starting inside an entry's contents", p.bytes});
    }
    {
        // Entries every four bytes: each reads as length 4 with the name "\x04".
        std::string bytes = "PACK" + std::string(4, '\0');
        for (int i = 0; i < 64; ++i)
            bytes += std::string("\x04\0\0\0", 4);
        bytes += std::string(4, '\0');
        bytes += std::string("\x08\0\0\0", 4);
        cases.push_back({"dense chain of four-byte steps", bytes});
    }
    {
        const PackLayout sound = layout_pack(standard);
        for (uint32_t cut = sound.directory_offset; cut < sound.bytes.size(); cut += 5) {
            cases.push_back({"cut at " + std::to_string(cut), sound.bytes.substr(0, cut)});
            std::string retrailed = sound.bytes.substr(0, cut);
            retrailed += std::string(4, '\0');
            put_u32(retrailed, cut, sound.directory_offset);
            cases.push_back({"cut at " + std::to_string(cut) + " with a trailer", retrailed});
        }
    }
    PackLayout big = big_layout(3000);
    cases.push_back({"directory longer than a read", big.bytes});
    // One length skips more than a window, landing on a later entry.
    put_u32(big.bytes, big.entry_offsets[100], big.entry_offsets[1900] - big.entry_offsets[100]);
    put_u32(big.bytes, big.entry_offsets[2500], 3);
    cases.push_back({"long directory with a jump and a misstep", big.bytes});
    return cases;
}

// Damage of a few bytes or fields at random places of the directory and
// trailer, from a fixed seed.
std::vector<PackCase> random_packs(int count) {
    const PackLayout sound = layout_pack({{"data/bgs/logo", "PACKED LOGO"},
                                          {"data/sprites/font", "FONT BYTES"},
                                          {"Twin", "first"},
                                          {"twin", "second"},
                                          {"readme", "read me"}});
    uint32_t seed = 12345;
    auto next = [&](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    std::vector<PackCase> cases;
    for (int i = 0; i < count; ++i) {
        std::string bytes = sound.bytes;
        int damages = 1 + int(next(3));
        for (int d = 0; d < damages; ++d) {
            uint32_t region = sound.directory_offset;
            uint32_t span = uint32_t(bytes.size()) - region;
            if (next(2) == 0) {
                bytes[region + next(span)] = char(next(256));
            } else {
                uint32_t field =
                    sound.entry_offsets[next(uint32_t(sound.entry_offsets.size()))] + 4 * next(3);
                static const uint32_t VALUES[] = {0, 1, 4, 13, 92, 0xffffffffu, 0x80000000u};
                uint32_t value = next(2) ? VALUES[next(7)] : next(uint32_t(bytes.size()) + 40);
                put_u32(bytes, field, value);
            }
        }
        cases.push_back({"random damage " + std::to_string(i), bytes});
    }
    return cases;
}

class PakIndexTest : public ::testing::Test {
  protected:
    ScratchDir dir;
    int descriptors_before = 0;
    void SetUp() override {
        mkdir("packs", 0755);
        descriptors_before = open_descriptors();
    }
    void TearDown() override {
        pak_set_settle_time(PAK_SETTLE_MS);
        EXPECT_EQ(pak_handles_in_use(), 0) << "a handle was left open";
        EXPECT_EQ(open_descriptors(), descriptors_before) << "a descriptor leaked";
    }

    // Every query gives the chain walk's answer, twice: the first time the
    // directory is read into an index, the second time the index is used.
    void expect_same_as_chain_walk(const std::vector<PackCase> &cases) {
        int number = 0;
        for (const PackCase &c : cases) {
            // A file of its own per pack: none is rewritten under a kept index.
            std::string path = "packs/" + std::to_string(number++) + ".pak";
            write_file(path, c.bytes);
            const ChainWalk walk(path, c.bytes);
            std::vector<std::string> queries = queries_for(walk.chain);
            int builds_before = pak_index_builds();
            for (int pass = 0; pass < 2; ++pass)
                for (const std::string &q : queries)
                    ASSERT_EQ(fetch(q, path), walk.lookup(q))
                        << c.what << ", looking up \"" << q << "\", pass " << pass;
            EXPECT_EQ(pak_index_builds() - builds_before, 1) << c.what;
        }
    }
};

TEST_F(PakIndexTest, IndexFindsWhatTheChainWalkFinds) {
    pak_set_settle_time(0);
    expect_same_as_chain_walk(crafted_packs());
}

TEST_F(PakIndexTest, IndexFindsWhatTheChainWalkFindsInRandomlyDamagedPacks) {
    pak_set_settle_time(0);
    expect_same_as_chain_walk(random_packs(300));
}

TEST_F(PakIndexTest, DirectoryTooLongToHoldIsSearchedAtEveryOpen) {
    pak_set_settle_time(0);
    // More names than an index holds, a twin of an early name past the limit
    // and names that exist only past it.
    std::vector<PackEntry> entries;
    for (int i = 0; i < PAK_INDEX_ENTRIES + 40; ++i)
        entries.push_back({"n" + std::to_string(i), i % 1000 == 0 ? std::to_string(i) : ""});
    entries.push_back({"N5000", "late twin"});
    entries.push_back({"last", "the last entry"});
    write_pack("packs/long.pak", entries);
    const ChainWalk walk("packs/long.pak", build_pack(entries));
    ASSERT_EQ(walk.chain.size(), entries.size());
    const std::string queries[] = {"n0",
                                   "n5000",
                                   "N5000",
                                   "n" + std::to_string(PAK_INDEX_ENTRIES - 1),
                                   "n" + std::to_string(PAK_INDEX_ENTRIES),
                                   "n" + std::to_string(PAK_INDEX_ENTRIES + 39),
                                   "last",
                                   "missing"};
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string &q : queries)
            EXPECT_EQ(fetch(q, "packs/long.pak"), walk.lookup(q)) << q;
    EXPECT_EQ(fetch("last", "packs/long.pak"), "the last entry");
    EXPECT_EQ(fetch("n" + std::to_string(PAK_INDEX_ENTRIES + 39), "packs/long.pak"), "");
}

struct Times {
    timespec modified, changed;
    off_t size;
    ino_t inode;
};

Times times_of(const std::string &path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {info.st_mtim, info.st_ctim, info.st_size, info.st_ino};
}

bool same(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void set_modified(const std::string &path, const timespec &when) {
    timespec both[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), both, 0), 0) << path;
}

// Sets the modification time back to `when` until the change time differs
// from `changed`, so that nothing but the change time tells the pack changed.
void set_modified_keeping_only_change_time_new(const std::string &path, const timespec &when,
                                               const timespec &changed) {
    for (int tries = 0; tries < 3000; ++tries) {
        set_modified(path, when);
        if (!same(times_of(path).changed, changed)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the change time of " << path << " never moved";
}

// Each case changes game.pak after its index was read and kept, in one way
// a tool, a modder or a test changes a pack; the next open must see it.
TEST_F(PakIndexTest, KeptIndexFollowsEveryChangeToThePack) {
    pak_set_settle_time(0);
    const std::string before = build_pack({{"data/a", "AAAA"}, {"data/b", "BBBB"}});
    // The same size as before, other names and contents.
    const std::string after = build_pack({{"data/c", "CCCC"}, {"data/a", "aaaa"}});
    ASSERT_EQ(before.size(), after.size());
    const std::string longer = build_pack({{"data/c", "CCCC"}, {"data/a", "aaaa"}, {"pad", "x"}});
    const timespec long_ago{1000000000, 0};
    struct Case {
        const char *what;
        bool starts_as_pack;
        std::function<void()> change;
    } cases[] = {
        {"rewritten at another size", true, [&] { write_file("game.pak", longer); }},
        {"rewritten in place at the same size, then its time put back", true,
         [&] {
             Times old = times_of("game.pak");
             write_file("game.pak", after);
             set_modified_keeping_only_change_time_new("game.pak", old.modified, old.changed);
             Times now = times_of("game.pak");
             ASSERT_TRUE(same(now.modified, old.modified) && now.size == old.size);
         }},
        {"replaced by another file of the same size and time", true,
         [&] {
             Times old = times_of("game.pak");
             write_file("other.pak", after);
             set_modified("other.pak", old.modified);
             ASSERT_EQ(rename("other.pak", "game.pak"), 0);
         }},
        {"rewritten at the same size and given another old time", true,
         [&] {
             write_file("game.pak", after);
             set_modified("game.pak", timespec{long_ago.tv_sec + 5, 0});
         }},
        {"a file that was not a pack becoming one", false, [&] { write_file("game.pak", after); }},
    };
    for (const Case &c : cases) {
        write_file("game.pak", c.starts_as_pack ? before : std::string("not a pack"));
        set_modified("game.pak", long_ago);
        const std::string expected_a = c.starts_as_pack ? "AAAA" : "<none>";
        EXPECT_EQ(fetch("data/a", "game.pak"), expected_a) << c.what;
        // Kept: a second open reads nothing of the directory.
        int builds = pak_index_builds();
        EXPECT_EQ(fetch("data/a", "game.pak"), expected_a) << c.what;
        EXPECT_EQ(pak_index_builds(), builds) << c.what;

        c.change();
        EXPECT_EQ(fetch("data/a", "game.pak"), "aaaa") << c.what;
        EXPECT_EQ(fetch("data/c", "game.pak"), "CCCC") << c.what;
        EXPECT_EQ(fetch("data/b", "game.pak"), "<none>") << c.what;
    }
}

TEST_F(PakIndexTest, PackChangedWithinTheSettleTimeIsReadAtEveryOpen) {
    write_pack("game.pak", {{"data/a", "AAAA"}});
    struct Case {
        const char *what;
        int settle_ms;
        std::function<void()> prepare;
        bool kept;
    } cases[] = {
        {"just written", PAK_SETTLE_MS, [] {}, false},
        {"just given an old time", PAK_SETTLE_MS,
         [] {
             set_modified("game.pak", timespec{1000000000, 0});
         },
         false},
        {"with a time in the future", 0,
         [] {
             timespec now{};
             clock_gettime(CLOCK_REALTIME, &now);
             set_modified("game.pak", timespec{now.tv_sec + 3600, 0});
         },
         false},
        {"changed longer ago than the settle time", 0,
         [] {
             set_modified("game.pak", timespec{1000000000, 0});
         },
         true},
    };
    for (const Case &c : cases) {
        pak_set_settle_time(c.settle_ms);
        c.prepare();
        int builds = pak_index_builds();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(fetch("data/a", "game.pak"), "AAAA") << c.what;
        EXPECT_EQ(pak_index_builds() - builds, c.kept ? 1 : 3) << c.what;
    }
}

TEST_F(PakIndexTest, OneReadOfTheDirectoryServesEveryOpen) {
    pak_set_settle_time(0);
    PackLayout big = big_layout(500);
    write_file("game.pak", big.bytes);
    // Linking changes the file's times: done before the index is read.
    ASSERT_EQ(link("game.pak", "hard.pak"), 0);
    ASSERT_EQ(symlink("game.pak", "soft.pak"), 0);
    const ChainWalk walk("game.pak", big.bytes);
    ASSERT_EQ(walk.chain.size(), 500u);

    int builds = pak_index_builds();
    for (int pass = 0; pass < 3; ++pass)
        for (const PakEntryInfo &e : walk.chain)
            ASSERT_EQ(fetch(with_slashes(e.name), "game.pak"), walk.lookup(e.name));
    // The same file by other names, and from another directory.
    EXPECT_EQ(fetch("data/dir1/File1b", "hard.pak"), "1");
    EXPECT_EQ(fetch("data/dir1/File1b", "soft.pak"), "1");
    mkdir("elsewhere", 0755);
    ASSERT_EQ(chdir("elsewhere"), 0);
    EXPECT_EQ(fetch("data/dir1/File1b", "../game.pak"), "1");
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_EQ(pak_index_builds() - builds, 1);

    // A file on disk still comes first, and the pack's entry is back once
    // it is gone.
    mkdir("data", 0755);
    mkdir("data/dir1", 0755);
    write_file("data/dir1/File1b", "from disk");
    EXPECT_EQ(fetch("data/dir1/File1b", "game.pak"), "from disk");
    ASSERT_EQ(unlink("data/dir1/File1b"), 0);
    EXPECT_EQ(fetch("data/dir1/File1b", "game.pak"), "1");
    EXPECT_EQ(pak_index_builds() - builds, 1);
}

TEST_F(PakIndexTest, PacksUsedInTurnKeepTheirOwnIndexes) {
    pak_set_settle_time(0);
    const int packs = PAK_INDEXES + 1;
    for (int i = 0; i < packs; ++i)
        write_pack("packs/" + std::to_string(i) + ".pak",
                   {{"shared", "in " + std::to_string(i)}, {"only" + std::to_string(i), "mine"}});
    auto check_all = [&](int count) {
        for (int i = 0; i < count; ++i) {
            std::string pack = "packs/" + std::to_string(i) + ".pak";
            EXPECT_EQ(fetch("shared", pack), "in " + std::to_string(i));
            EXPECT_EQ(fetch("only" + std::to_string(i), pack), "mine");
            EXPECT_EQ(fetch("only" + std::to_string((i + 1) % count), pack), "<none>");
        }
    };
    // As many packs as the table holds: each is read once however they
    // alternate.
    int builds = pak_index_builds();
    for (int round = 0; round < 3; ++round)
        check_all(PAK_INDEXES);
    EXPECT_EQ(pak_index_builds() - builds, PAK_INDEXES);
    // One more than that: the least recently used gives way, and every
    // answer stays right.
    for (int round = 0; round < 3; ++round)
        check_all(packs);
}

} // namespace
