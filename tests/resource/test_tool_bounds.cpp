// scrapwick-tool extract writes no more than the pack can hold: entries that
// share one region of data (a small pack that would unpack to gigabytes) are
// refused as damage naming the pack and the entry, unless --max-bytes allows
// that much, and then nothing at all is written.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/pack_builder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The tool in the working directory, each argument passed as it is.
ToolResult run_tool(const std::vector<std::string> &args) {
    // Single quotes keep an empty argument, or one with spaces, whole: {"list", "a b"} becomes "
    // 'list' 'a b'". No argument may itself hold a single quote.
    std::string line;
    for (const std::string &a : args)
        line += " '" + a + "'";
    return run_tool_here(line);
}

constexpr int REGION = 64 * 1024;
constexpr int SHARERS = 200;

// SHARERS entries, every one pointing at the first one's REGION bytes.
std::string shared_region_pack() {
    // Only e0 carries real bytes. The others are laid out empty, so the pack stays not far above
    // 64 KiB while its entries come to claim 200 * 65536 = 13107200 bytes.
    std::vector<PackEntry> entries{{"data/e0", std::string(REGION, 'x')}};
    for (int i = 1; i < SHARERS; ++i)
        entries.push_back({"data/e" + std::to_string(i), ""});
    PackLayout layout = layout_pack(entries);
    for (int i = 1; i < SHARERS; ++i) {
        // In a directory entry the data offset lies 4 bytes in and the size 8 bytes in. Patching
        // both makes this entry claim the very bytes of e0.
        put_u32(layout.bytes, layout.entry_offsets[i] + 4, layout.data_offsets[0]);
        put_u32(layout.bytes, layout.entry_offsets[i] + 8, REGION);
    }
    return layout.bytes;
}

// Counts regular files only, so an empty target and a missing one both give 0. The early return is
// needed because the iterator throws when the folder does not exist.
size_t files_under(const std::string &dir) {
    if (!fs::exists(dir)) return 0;
    size_t count = 0;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) ++count;
    return count;
}

struct BoundCase {
    const char *what;
    std::string pack;
    std::vector<std::string> options;
    int status;
    std::string message; // in standard error; empty: none expected
    size_t files;        // written under the target
};

TEST(ExtractBound, EntriesPastTheBoundAreDamageAndNothingIsWritten) {
    ScratchDir dir;
    const std::string whole =
        build_pack({{"data/big", std::string(10000, 'b')}, {"data/small", "s"}});
    // The bound is inclusive: 13107200 lets all 200 entries through, while one byte less fails at
    // e199, the last. The 199 entries before it would have fitted, yet no file may appear, so the
    // sum has to be checked before any writing. Without the option e1 already fails, at 2 * 65536
    // = 131072. The entries of the whole pack come to 10000 + 1 = 10001, which is just the limit
    // in the last case.
    const BoundCase cases[] = {
        {"entries sharing one region",
         shared_region_pack(),
         {},
         1,
         "extract: 'game.pak' is damaged: 'data/e1': its 65536 bytes bring the entries to "
         "131072 bytes, more than",
         0},
        {"shared region within --max-bytes",
         shared_region_pack(),
         {"--max-bytes", std::to_string(uint64_t(REGION) * SHARERS)},
         0,
         "",
         SHARERS},
        {"shared region one byte short of --max-bytes",
         shared_region_pack(),
         {"--max-bytes", std::to_string(uint64_t(REGION) * SHARERS - 1)},
         1,
         "'data/e199': its 65536 bytes bring the entries to 13107200 bytes, more than 13107199 "
         "(--max-bytes)",
         0},
        {"one entry larger than --max-bytes",
         whole,
         {"--max-bytes", "9999"},
         1,
         "extract: 'game.pak' is damaged: 'data/big': its 10000 bytes",
         0},
        {"a whole pack within its own size", whole, {}, 0, "", 2},
        {"--max-bytes just above the entries", whole, {"--max-bytes", "10001"}, 0, "", 2},
    };
    int number = 0;
    for (const BoundCase &c : cases) {
        write_file("game.pak", c.pack);
        // Each case extracts into a folder of its own, out0, out1 and so on, so files from one
        // case cannot be counted in the next.
        const std::string out = "out" + std::to_string(number++);
        std::vector<std::string> args{"extract", "game.pak", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolResult r = run_tool(args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        if (!c.message.empty()) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
            EXPECT_NE(r.err.find("'game.pak' is damaged; nothing was written"), std::string::npos)
                << c.what << "\n"
                << r.err;
        } else {
            EXPECT_EQ(r.err, "") << c.what;
        }
        EXPECT_EQ(files_under(out), c.files) << c.what;
    }
}

TEST(ExtractBound, AMaxBytesThatIsNoNumberIsAUsageError) {
    ScratchDir dir;
    write_pack("game.pak", {{"data/a", "a"}});
    // 12x must fail although it begins with digits, and the 23-digit value is more than 64 bits
    // can hold.
    for (const char *value : {"", "ten", "-1", "12x", "99999999999999999999999"}) {
        ToolResult r = run_tool({"extract", "game.pak", "out", "--max-bytes", value});
        EXPECT_EQ(r.status, 1) << value;
        EXPECT_NE(r.err.find("usage: extract DIR [--pak PAK] [--max-bytes N]"), std::string::npos)
            << value << "\n"
            << r.err;
        EXPECT_FALSE(fs::exists("out")) << value;
    }
    // Here the option comes last with no value after it, unlike the empty value above, which is
    // still an argument.
    ToolResult r = run_tool({"extract", "game.pak", "out", "--max-bytes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists("out"));
}

} // namespace
