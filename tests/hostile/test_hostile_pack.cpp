// Hostile pack files: directories whose chains loop back, run past the end
// of the file or hold names without their zero byte, and entries whose data
// lies outside the file. Every lookup ends, finds only what is really
// there, and leaves no handle open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/pak.h"
#include "support/hostile_builder.h"
#include "support/test_support.h"

namespace {

std::string name0(const std::string &name) {
    return name + std::string(1, '\0');
}

// A lookup and what it should give: the size of the resource, or -1.
struct Lookup {
    std::string path;
    int size;
};

struct PackCase {
    const char *label;
    std::string bytes;
    std::vector<Lookup> lookups;
};

// Contents at offset 8 of every pack below: "abcdefghij".
const std::string DATA = "abcdefghij";

std::vector<PackCase> pack_cases() {
    const uint32_t first = 8 + uint32_t(DATA.size()); // where the directory starts
    const std::string a = name0("a"), b = name0("b");
    const uint32_t la = pack_entry_length(a);
    std::vector<PackCase> cases;

    cases.push_back({"well-formed",
                     raw_pack(DATA, {{la, 8, 4, a}, {pack_entry_length(b), 12, 6, b}}),
                     {{"a", 4}, {"B", 6}, {"c", -1}}});
    // Lengths that would bring a 32-bit walk back to an earlier entry: the
    // walk only moves forward, so it ends at the end of the file.
    cases.push_back({"directory that loops back to its first entry",
                     raw_pack(DATA, {{la, 8, 4, a}, {uint32_t(0) - la, 12, 6, b}}),
                     {{"a", 4}, {"b", 6}, {"c", -1}}});
    cases.push_back({"entry that points at itself",
                     raw_pack(DATA, {{0, 8, 4, a}, {pack_entry_length(b), 12, 6, b}}),
                     {{"a", 4}, {"b", -1}}});
    cases.push_back(
        {"directory offset past the end", raw_pack(DATA, {{la, 8, 4, a}}, 100000), {{"a", -1}}});
    cases.push_back({"directory offset at the largest value",
                     raw_pack(DATA, {{la, 8, 4, a}}, 0xFFFFFFFF),
                     {{"a", -1}}});
    cases.push_back({"directory offset inside the trailer",
                     raw_pack(DATA, {{la, 8, 4, a}}, first + la + 1),
                     {{"a", -1}}});
    cases.push_back({"entry length past the end of the file",
                     raw_pack(DATA, {{0x7FFFFFF0, 8, 4, a}, {pack_entry_length(b), 12, 6, b}}),
                     {{"a", 4}, {"b", -1}}});
    // Contents outside the file are cut to what is there.
    cases.push_back({"data offset past the end",
                     raw_pack(DATA, {{la, 5000, 4, a}, {pack_entry_length(b), 0xFFFFFFF0, 6, b}}),
                     {{"a", 0}, {"b", 0}}});
    cases.push_back({"data size past the end",
                     raw_pack(DATA, {{la, 8, 0xFFFFFFFF, a}, {pack_entry_length(b), 16, 100, b}}),
                     {{"a", int(DATA.size()) + int(la) + int(pack_entry_length(b)) + 4},
                      {"b", 2 + int(la) + int(pack_entry_length(b)) + 4}}});
    // A name that fills the whole 80 bytes read for it has no zero byte.
    std::string long_name(80, 'n');
    std::string longest(79, 'm');
    cases.push_back({"unterminated name",
                     raw_pack(DATA, {{pack_entry_length(long_name) + 1, 8, 2, long_name + "x"},
                                     {pack_entry_length(b), 12, 6, b}}),
                     {{long_name, -1}, {"b", 6}}});
    cases.push_back({"longest name that can be matched",
                     raw_pack(DATA, {{pack_entry_length(name0(longest)), 8, 3, name0(longest)}}),
                     {{longest, 3}}});
    // The last entry cut short: fewer than 13 bytes end the directory.
    std::string cut = raw_pack(DATA, {{la, 8, 4, a}, {pack_entry_length(b), 12, 6, b}});
    cut.erase(first + la + 4, 8); // keeps the trailer's 4 bytes
    cases.push_back({"entry cut short", cut, {{"a", 4}, {"b", -1}}});
    cases.push_back({"file of 8 bytes", std::string("PACK\0\0\0\0", 8), {{"a", -1}}});
    cases.push_back({"file of 3 bytes", "PAC", {{"a", -1}}});
    cases.push_back({"version 1", raw_pack(DATA, {{la, 8, 4, a}}, -1, 1), {{"a", -1}}});
    return cases;
}

TEST(HostilePack, EveryLookupEndsAndFindsOnlyWhatIsThere) {
    ScratchDir dir;
    for (const PackCase &c : pack_cases()) {
        SCOPED_TRACE(c.label);
        write_file("hostile.pak", c.bytes);
        for (const Lookup &l : c.lookups) {
            SCOPED_TRACE(l.path);
            int handle = pak_open(l.path.c_str(), "hostile.pak");
            if (l.size < 0) {
                EXPECT_EQ(handle, -1);
            } else {
                ASSERT_GE(handle, 0);
                EXPECT_EQ(pak_seek(handle, 0, 2), l.size);
                EXPECT_EQ(pak_seek(handle, 0, 0), 0);
                std::vector<char> buffer(size_t(l.size) + 16);
                EXPECT_EQ(pak_read(handle, buffer.data(), int(buffer.size())), l.size);
                EXPECT_EQ(pak_read(handle, buffer.data(), 1), 0);
                pak_close(handle);
            }
            EXPECT_EQ(pak_handles_in_use(), 0);
        }
        // The directory walk the tools use stops where the lookup stops.
        int visited = pak_scan(
            "hostile.pak", [](const PakEntryInfo &, void *) { return true; }, nullptr);
        EXPECT_LE(visited, int(c.bytes.size()));
    }
}

TEST(HostilePack, ContentsOfADataSizePastTheEndAreTheBytesThatExist) {
    ScratchDir dir;
    const std::string a = name0("a");
    write_file("hostile.pak", raw_pack(DATA, {{pack_entry_length(a), 10, 0xFFFFFFFF, a}}));
    int handle = pak_open("a", "hostile.pak");
    ASSERT_GE(handle, 0);
    char buffer[8];
    ASSERT_EQ(pak_read(handle, buffer, 8), 8);
    EXPECT_EQ(std::string(buffer, 8), "cdefghij");
    pak_close(handle);
}

} // namespace
