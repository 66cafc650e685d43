// Directories with far more entries than names: copies of one name (empty
// ones, or one name many times over) take no room in the index, so such a
// pack is read once and every later open is a lookup, not a walk.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "resource/pak.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

std::string fetch(const std::string &path, const std::string &pack) {
    return pack_fetch(path, pack);
}

struct LongDirectoryCase {
    const char *what;
    std::string filler; // the name repeated ahead of the real entries
};

TEST(PakLongDirectory, RepeatedNamesAheadOfTheEntriesAreReadOnce) {
    ScratchDir dir;
    pak_set_settle_time(0);
    const LongDirectoryCase cases[] = {{"empty names", ""}, {"one name repeated", "Data\\Pad"}};
    // Four times the names an index holds, so a directory counted by its
    // entries would not fit.
    const int copies = PAK_INDEX_ENTRIES * 4;
    int number = 0;
    for (const LongDirectoryCase &c : cases) {
        std::vector<PackEntry> entries;
        entries.push_back({"data/first", "first"});
        for (int i = 0; i < copies; ++i)
            entries.push_back({c.filler, ""});
        entries.push_back({"data/models.txt", "models"});
        entries.push_back({"DATA/FIRST", "a later twin"});
        entries.push_back({"data/last", "last"});
        const std::string pack = std::to_string(number++) + ".pak";
        write_pack(pack, entries);

        const int builds = pak_index_builds(), walks = pak_directory_walks();
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_EQ(fetch("data/first", pack), "first") << c.what;
            EXPECT_EQ(fetch("Data/Models.txt", pack), "models") << c.what;
            EXPECT_EQ(fetch("data/last", pack), "last") << c.what;
            EXPECT_EQ(fetch("data/missing", pack), "<none>") << c.what;
            EXPECT_EQ(fetch(std::string(c.filler.empty() ? "" : "data/pad"), pack), "") << c.what;
        }
        EXPECT_EQ(pak_index_builds() - builds, 1) << c.what;
        EXPECT_EQ(pak_directory_walks() - walks, 1) << c.what << ": an open walked the chain";
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
    pak_set_settle_time(PAK_SETTLE_MS);
}

} // namespace
