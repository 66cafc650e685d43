// scrapwick-tool's pack commands run as a modder runs them: pack a tree,
// list it, cat from it, extract it, and refuse hostile names.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "resource/pak.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

// The tool in the working directory.
ToolResult tool(const std::string &args) {
    return run_tool_here(args);
}

// Uses lstat, which looks at the name itself, so a symbolic link counts as present even when it
// points nowhere.
bool exists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Makes each prefix that ends at a slash and then the whole path: "a/b" gives mkdir("a") and
// mkdir("a/b"). The loop runs one past the last character to reach the full path. Results of mkdir
// are ignored, so folders that already exist do no harm.
void make_dirs(const std::string &path) {
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
}

void put(const std::string &path, const std::string &bytes) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) make_dirs(path.substr(0, slash));
    write_file(path, bytes);
}

// Gives the byte values 0 to 255 and then 0 to 43 again. NUL, line ends and bytes above 127 in one
// entry show up a step that treats contents as text.
std::string all_bytes() {
    std::string s;
    for (int i = 0; i < 300; ++i)
        s.push_back(char(i & 0xff));
    return s;
}

// The tree every round trip packs, in sorted order of names.
const std::vector<PackEntry> &tree() {
    // Names sort by byte value, so the R of Readme (0x52) comes before the d of data (0x64). The
    // expected listing and the index 2 used for data/models.txt both depend on this order, so a
    // new entry must go in its sorted place.
    static const std::vector<PackEntry> entries = {
        {"Readme", "read me\n"},
        {"data/chars/hero/hero.txt", "name hero\nhealth 100\n"},
        {"data/models.txt", "load data/chars/hero/hero.txt\n"},
        {"data/sprites/font", all_bytes()},
        {"empty", ""},
    };
    return entries;
}

void write_tree(const std::string &root, bool reversed = false) {
    std::vector<PackEntry> entries = tree();
    if (reversed) std::reverse(entries.begin(), entries.end());
    for (const PackEntry &e : entries)
        put(root + "/" + e.name, e.bytes);
    make_dirs(root + "/data/bgs"); // an empty directory gives no entry
}

TEST(PackTool, PackThenListAndCatRoundTrip) {
    ScratchDir dir;
    write_tree("src");
    ToolResult packed = tool("pack out.pak src");
    ASSERT_EQ(packed.status, 0) << packed.err;

    ToolResult listed = tool("list out.pak");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "8\tReadme\n"
                          "21\tdata/chars/hero/hero.txt\n"
                          "30\tdata/models.txt\n"
                          "300\tdata/sprites/font\n"
                          "0\tempty\n");
    EXPECT_EQ(listed.err, "");

    for (const PackEntry &e : tree()) {
        ToolResult cat = tool("cat " + e.name + " --pak out.pak");
        EXPECT_EQ(cat.status, 0) << e.name << ": " << cat.err;
        EXPECT_EQ(cat.out, e.bytes) << e.name;
    }
    // Found as the game finds it: any case in the pack, the disk file first,
    // the default pack name when none is given.
    EXPECT_EQ(tool("cat --pak out.pak DATA/MODELS.TXT").out, tree()[2].bytes);
    put("Readme", "overridden");
    EXPECT_EQ(tool("cat Readme --pak out.pak").out, "overridden");
    // After the rename, a cat without --pak can find the entry only through the default name
    // pmx.pak; the file on disk lies under src and does not match.
    ASSERT_EQ(rename("out.pak", "pmx.pak"), 0);
    EXPECT_EQ(tool("cat data/sprites/font").out, all_bytes());

    ToolResult missing = tool("cat data/nothing --pak pmx.pak");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("data/nothing"), std::string::npos) << missing.err;
}

TEST(PackTool, SameTreeGivesTheSameBytesInTheDocumentedLayout) {
    ScratchDir dir;
    write_tree("one");
    write_tree("two", true); // created in the other order
    ASSERT_EQ(tool("pack one.pak one").status, 0);
    ASSERT_EQ(tool("pack two.pak two").status, 0);
    const std::string bytes = read_file("one.pak");
    // Equal packs show only that the tool repeats itself, so the bytes are also compared with what
    // build_pack makes from the same entries.
    EXPECT_EQ(bytes, read_file("two.pak"));
    // Contents in name order, then the chain, then the trailer.
    EXPECT_EQ(bytes, build_pack(tree()));

    // A pack written into the tree it packs does not take itself in.
    write_file("one/old.pak", "stale");
    // The stale file is there before the tool starts, so it would turn up as an entry named
    // old.pak if the output were not left out.
    ASSERT_EQ(tool("pack one/old.pak one").status, 0);
    EXPECT_EQ(read_file("one/old.pak"), build_pack(tree()));
}

TEST(PackTool, RefusesTreesTheGameCouldNotRead) {
    ScratchDir dir;
    struct Case {
        const char *what;
        std::vector<std::string> files;
        const char *args;
        const char *message_part;
    } cases[] = {
        {"name longer than 79 characters",
         {"t/" + std::string(80, 'n')},
         "pack o.pak t",
         "longer than 79"},
        {"names equal but for case",
         {"t/data/Hero.txt", "t/data/hero.txt"},
         "pack o.pak t",
         "differ only in case"},
        {"backslash in a name", {"t/a\\b"}, "pack o.pak t", "separator"},
        {"no such directory", {}, "pack o.pak nowhere", "nowhere"},
        {"a file in place of the directory", {"t"}, "pack o.pak t", "not a directory"},
        {"missing argument", {}, "pack o.pak", "usage"},
    };
    for (const Case &c : cases) {
        // The cases share t and o.pak, so what the last one left must go. In one case t is a plain
        // file; remove_all takes either kind, and both calls accept a name that does not exist.
        std::filesystem::remove_all("t");
        std::filesystem::remove("o.pak");
        for (const std::string &f : c.files)
            put(f, "x");
        ToolResult r = tool(c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message_part), std::string::npos) << c.what << ": " << r.err;
    }
    // Exactly 79 characters is fine.
    std::filesystem::remove_all("t");
    // Names are counted from below the packed folder, so the "t/" is not part of the 79.
    put("t/" + std::string(79, 'n'), "x");
    EXPECT_EQ(tool("pack o.pak t").status, 0);
    // Looks the entry up in upper case, so a name at the limit must be found whole and without
    // regard to case.
    int h = pak_open(std::string(79, 'N').c_str(), "o.pak");
    EXPECT_GE(h, 0);
    pak_close(h);
}

TEST(PackTool, ExtractWritesEveryEntryBack) {
    ScratchDir dir;
    write_tree("src");
    ASSERT_EQ(tool("pack out.pak src").status, 0);
    ToolResult r = tool("extract out.pak dest");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const PackEntry &e : tree())
        EXPECT_EQ(read_file("dest/" + e.name), e.bytes) << e.name;
}

TEST(PackTool, ExtractRefusesNamesThatLeaveTheFolder) {
    ScratchDir dir;
    make_dirs("outside");
    make_dirs("dest/inner");
    // The link's text is resolved from its own folder, dest/inner, so two steps up and down again
    // reach outside. The entry link\escape7 would land there if extract followed the link.
    ASSERT_EQ(symlink("../../outside", "dest/inner/link"), 0);
    // Backslashes count as separators: a\..\..\escape2 climbs from dest/inner/a to dest. The good
    // entries stand first and last, so a refused name in between must not stop the rest.
    write_pack("hostile.pak", {
                                  {"good/file", "ok"},
                                  {"..\\escape1", "x"},
                                  {"a\\..\\..\\escape2", "x"},
                                  {"\\escape3", "x"},
                                  {"/escape4", "x"},
                                  {"C:\\escape5", "x"},
                                  {"c:escape6", "x"},
                                  {"..", "x"},
                                  {"link\\escape7", "x"},
                                  {"Good\\File", "shadowed"},
                                  {"later", "fine"},
                              });
    ToolResult r = tool("extract hostile.pak dest/inner");
    EXPECT_EQ(r.status, 1);
    // Reports show names with forward slashes. The bare .. is looked for with its quotes, since
    // without them ../escape1 would match as well.
    for (const char *name : {"../escape1", "a/../../escape2", "/escape3", "/escape4", "C:/escape5",
                             "c:escape6", "'..'", "link/escape7"})
        EXPECT_NE(r.err.find(name), std::string::npos) << name << " not reported in:\n" << r.err;
    EXPECT_EQ(read_file("dest/inner/good/file"), "ok");
    EXPECT_EQ(read_file("dest/inner/later"), "fine");
    // The drive name is checked in two places, as a wrong write could drop the prefix
    // (dest/inner/escape5) or make a folder of it (dest/inner/C:).
    for (const char *bad :
         {"dest/escape1", "escape2", "dest/escape2", "/escape3", "/escape4", "dest/inner/escape5",
          "dest/inner/C:", "outside/escape7", "dest/inner/c:escape6"})
        EXPECT_FALSE(exists(bad)) << bad;
    // The game finds the first of two names equal but for case; so does extract.
    EXPECT_FALSE(exists("dest/inner/Good"));
}

TEST(PackTool, ListShowsWhatTheGameReadsAndRefusesNonPacks) {
    ScratchDir dir;
    PackLayout layout = layout_pack({{"whole", "12345"}, {"cut", "678"}});
    // The size field lies 8 bytes into a directory entry. Only that field changes, so the data
    // offset still holds.
    put_u32(layout.bytes, layout.entry_offsets[1] + 8, 1000); // claims more than the file has
    write_file("damaged.pak", layout.bytes);
    ToolResult r = tool("list damaged.pak");
    EXPECT_EQ(r.status, 1); // listed as far as it goes, but a damaged pack is an error
    // What the file holds from the start of cut to its end: its 3 bytes and also the directory and
    // trailer behind them. list shows this size, not the claimed 1000.
    const uint32_t inside = uint32_t(layout.bytes.size() - layout.data_offsets[1]);
    EXPECT_EQ(r.out, "5\twhole\n" + std::to_string(inside) + "\tcut\n");
    EXPECT_NE(r.err.find("claims 1000 bytes"), std::string::npos) << r.err;

    write_file("not.pak", "PACX\0\0\0\0");
    for (const char *args : {"list not.pak", "list missing.pak", "extract not.pak d"}) {
        ToolResult bad = tool(args);
        EXPECT_EQ(bad.status, 1) << args;
        EXPECT_NE(bad.err.find(".pak"), std::string::npos) << args << ": " << bad.err;
    }
}

} // namespace
