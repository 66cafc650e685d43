// scrapwick-tool's pack commands keep data safe: pack reads nothing from
// outside the tree through a link, a failed pack leaves the old one whole,
// extract never writes through a file already in the target, and a damaged
// pack is an error that says what is wrong and where.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/pack_builder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A status of -2 means that fork or waitpid failed. 97, 98 and 99 mean that the child stopped
// before the tool ran, at execv, setrlimit or open.
struct ToolRun {
    int status; // -1: did not exit normally (killed by a signal)
    std::string out, err;
};

// Without the variable the test is marked as failed but goes on with a bare name. execv does not
// search PATH, so that name is looked for in the working directory only.
std::string tool_path() {
    const char *exe = std::getenv("SCRAPWICK_TOOL");
    if (!exe) ADD_FAILURE() << "SCRAPWICK_TOOL is not set (ctest sets it)";
    return exe ? exe : "scrapwick-tool";
}

// Runs the tool in a child of this process, under a file-size limit when
// `size_limit` is not 0, with SIGXFSZ ignored or left at its default.
ToolRun run_tool(const std::vector<std::string> &args, rlim_t size_limit = 0,
                 bool ignore_sigxfsz = false) {
    // Fetched before the fork, so that a failure it adds is recorded in the parent and not lost
    // with the child.
    std::string exe = tool_path();
    pid_t child = fork();
    if (child == 0) {
        // Output goes to files rather than pipes, so the parent can wait first and read afterwards
        // without a full pipe holding up the tool.
        int out = open("tool.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("tool.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips exit handlers and does not flush stdio buffers copied from the parent, which
        // would otherwise print the test's output twice.
        if (out < 0 || err < 0) _exit(99);
        dup2(out, 1);
        dup2(err, 2);
        // Ignored and default dispositions both survive execv, so the tool starts with exactly
        // this setting. It is set in either case, so the result does not hang on what the parent
        // inherited.
        std::signal(SIGXFSZ, ignore_sigxfsz ? SIG_IGN : SIG_DFL);
        if (size_limit) {
            // Soft and hard limits are both set, so a tool without privileges cannot raise its
            // limit again. The limit also covers tool.out and tool.err, which stay short in these
            // tests.
            struct rlimit limit = {size_limit, size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(98);
        }
        // The pointers lead into the strings of args, which live until execv replaces the process.
        // execv wants the closing null pointer to know where the list ends.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>("scrapwick-tool"));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails, as a successful call does not return.
        _exit(97);
    }
    int raw = 0;
    if (child < 0 || waitpid(child, &raw, 0) != child) return {-2, "", "fork or wait failed"};
    // The child has ended by now, so both files are complete. WEXITSTATUS means something only
    // after a normal exit, hence the check before it.
    ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file("tool.out"), read_file("tool.err")};
    // Both files must go, since some tests compare the full list of names in the working
    // directory.
    unlink("tool.out");
    unlink("tool.err");
    return r;
}

// The path needs a folder part, as its parent is created first.
void put(const std::string &path, const std::string &bytes) {
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, bytes);
}

// The names in `dir` (not below it), sorted.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order, so only a sorted list can be compared.
    std::sort(names.begin(), names.end());
    return names;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(PackSafety, LinksArePackedUnderTheirOwnNamesOrRefused) {
    ScratchDir dir;
    struct Case {
        const char *what;
        const char *link;   // below src/
        const char *target; // as the link stores it
        // Refused: the message names the link and says this; accepted:
        // the listing of the pack.
        const char *refusal;
        const char *listing;
    } cases[] = {
        {"a file outside the tree", "data/leak.txt", "../../outside/secret.txt", "leads outside",
         nullptr},
        {"an absolute path outside the tree", "data/leak.txt", "", "leads outside", nullptr},
        {"a folder outside the tree", "data/out", "../../outside", "leads outside", nullptr},
        {"nothing", "data/gone.txt", "missing.txt", "leads nowhere", nullptr},
        {"a folder that holds the link", "data/up", "..", "leads back into", nullptr},
        {"a file inside the tree", "data/Alias.txt", "hero.txt", nullptr,
         "4\tdata/Alias.txt\n4\tdata/hero.txt\n"},
        {"a folder inside the tree", "more", "data", nullptr,
         "4\tdata/hero.txt\n4\tmore/hero.txt\n"},
    };
    put("outside/secret.txt", "SECRET");
    const std::string absolute = fs::absolute("outside/secret.txt").string();
    for (const Case &c : cases) {
        // remove_all deletes a symbolic link itself and does not follow it, so the files in
        // outside survive from case to case.
        fs::remove_all("src");
        fs::remove("o.pak");
        put("src/data/hero.txt", "hero");
        // The absolute path is known only at run time, so its case leaves the target empty in the
        // table and gets the path here.
        std::string target = *c.target ? c.target : absolute;
        // A relative target is resolved from the link's folder: from src/data, ../../outside
        // climbs past src to the outside folder. In the case data/up, .. is src itself, so
        // following it would come back to the same link without end.
        ASSERT_EQ(symlink(target.c_str(), ("src/" + std::string(c.link)).c_str()), 0) << c.what;
        ToolRun r = run_tool({"pack", "o.pak", "src"});
        if (c.refusal) {
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_TRUE(contains(r.err, "src/" + std::string(c.link)) && contains(r.err, c.refusal))
                << c.what << ": " << r.err;
            EXPECT_FALSE(fs::exists("o.pak")) << c.what;
            continue;
        }
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        ToolRun listed = run_tool({"list", "o.pak"});
        // An accepted link is listed under its own name with the size of what it points to, 4 for
        // "hero". A linked folder puts the same file in twice, as data/hero.txt and more/hero.txt.
        EXPECT_EQ(listed.out, c.listing) << c.what;
    }
}

// A tree whose pack is far larger than the limit the child writes under.
void write_big_tree() {
    put("src/data/a.txt", "small");
    // 64 KiB of contents against the 16 KiB limit makes the write fail part of the way through,
    // not at the first byte.
    put("src/data/big.bin", std::string(64 * 1024, 'B'));
}

TEST(PackSafety, AFailedWriteLeavesTheOldPackAndSaysItCouldNotWrite) {
    ScratchDir dir;
    put("old/data/a.txt", "old pack");
    ASSERT_EQ(run_tool({"pack", "o.pak", "old"}).status, 0);
    const std::string old_pack = read_file("o.pak");
    write_big_tree();
    // The limit is met with the signal ignored (the write fails with EFBIG)
    // and at its default (the tool ignores it itself, or it would die with
    // the pack half written).
    for (bool ignored : {true, false}) {
        ToolRun r = run_tool({"pack", "o.pak", "src"}, 16 * 1024, ignored);
        EXPECT_EQ(r.status, 1) << "SIGXFSZ ignored: " << ignored << "\n" << r.err;
        // The text after the colon is the system's message for EFBIG. The next check makes sure
        // that the failed write is not reported as a read error in the tree.
        EXPECT_TRUE(contains(r.err, "pack: cannot write 'o.pak': File too large")) << r.err;
        EXPECT_FALSE(contains(r.err, "cannot read")) << r.err;
        EXPECT_EQ(read_file("o.pak"), old_pack);
        EXPECT_EQ(names_in("."), (std::vector<std::string>{"o.pak", "old", "src"}))
            << "a temporary file was left behind";
    }
    // Without the limit the new pack replaces the old one as a new file: a
    // second name of the old pack keeps the old bytes.
    ASSERT_EQ(link("o.pak", "kept.pak"), 0);
    ToolRun r = run_tool({"pack", "o.pak", "src"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("kept.pak"), old_pack);
    EXPECT_EQ(read_file("o.pak"),
              build_pack({{"data/a.txt", "small"}, {"data/big.bin", std::string(64 * 1024, 'B')}}));
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"kept.pak", "o.pak", "old", "src"}));
}

TEST(ExtractSafety, FilesInTheTargetAreReplacedNeverWrittenThrough) {
    ScratchDir dir;
    write_pack("p.pak", {{"data/hard.txt", "from the pack 1"},
                         {"data/soft.txt", "from the pack 2"},
                         {"data/plain.txt", "from the pack 3"}});
    put("outside/one.txt", "keep me 1");
    put("outside/two.txt", "keep me 2");
    fs::create_directories("dest/data");
    // A hard link: opening this path for writing would change outside/one.txt as well. The
    // symbolic link below leads to outside/two.txt in the same way.
    ASSERT_EQ(link("outside/one.txt", "dest/data/hard.txt"), 0);
    ASSERT_EQ(symlink("../../outside/two.txt", "dest/data/soft.txt"), 0);
    // The old text is longer, so writing over it without cutting it off would leave its tail
    // behind the new bytes.
    put("dest/data/plain.txt", "an older file that is longer than the new one");

    ToolRun r = run_tool({"extract", "p.pak", "dest"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("outside/one.txt"), "keep me 1");
    EXPECT_EQ(read_file("outside/two.txt"), "keep me 2");
    for (const char *name : {"hard", "soft", "plain"}) {
        std::string path = "dest/data/" + std::string(name) + ".txt";
        struct stat info;
        // lstat reports on the name itself; stat would follow a surviving symbolic link and show
        // its target as a plain file.
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << path << " is not a plain file";
        // A link count of 1 shows that hard.txt is now a file apart from outside/one.txt.
        EXPECT_EQ(info.st_nlink, 1u) << path << " still shares its data";
    }
    EXPECT_EQ(read_file("dest/data/hard.txt"), "from the pack 1");
    EXPECT_EQ(read_file("dest/data/soft.txt"), "from the pack 2");
    EXPECT_EQ(read_file("dest/data/plain.txt"), "from the pack 3");
    EXPECT_EQ(names_in("dest/data"),
              (std::vector<std::string>{"hard.txt", "plain.txt", "soft.txt"}));

    // A folder in the place of a file is not replaced: an error, and the
    // other entries are still written.
    fs::remove("dest/data/soft.txt");
    // The folder inside shows whether the contents were kept: deleting soft.txt to make room would
    // take inner with it.
    fs::create_directories("dest/data/soft.txt/inner");
    r = run_tool({"extract", "p.pak", "dest"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot write 'dest/data/soft.txt'")) << r.err;
    EXPECT_TRUE(fs::is_directory("dest/data/soft.txt/inner"));
    EXPECT_EQ(names_in("dest/data"),
              (std::vector<std::string>{"hard.txt", "plain.txt", "soft.txt"}));
}

// A sound pack of three entries, the last one's bytes all 'A', so that
// cutting it in half leaves "AAAA" where the directory offset was.
std::vector<PackEntry> three_entries() {
    return {{"data/one.txt", "first"},
            {"data/two.txt", "second"},
            {"data/zz.bin", std::string(400, 'A')}};
}

TEST(DamagedPack, ListAndExtractSayWhatIsWrongAndWhereAndExitOne) {
    ScratchDir dir;
    // message is matched after each command's own prefix, so list and extract must describe the
    // damage in the same words.
    struct Case {
        const char *what;
        std::string bytes;
        std::string message; // part of the report on standard error
        std::string listing; // what list still shows
        bool listing_known = true;
    };
    std::vector<Case> cases;
    {
        PackLayout p = layout_pack(three_entries());
        std::string b = p.bytes;
        // Only the trailer changes. It holds the offset where the directory starts, and this value
        // points 100 bytes past the end.
        put_u32(b, p.trailer_offset, uint32_t(b.size() + 100));
        cases.push_back({"directory offset past the end", b,
                         "the directory offset " + std::to_string(b.size() + 100) +
                             " (in the last 4 bytes) lies past the end of the file's " +
                             std::to_string(b.size()) + " bytes",
                         ""});
    }
    {
        std::string b = build_pack(three_entries());
        // The cut falls within the run of 400 letters, so the last four bytes read as 0x41414141,
        // which is 1094795585.
        b.resize(b.size() / 2);
        cases.push_back({"a pack cut in half", b,
                         "the directory offset 1094795585 (in the last 4 bytes) lies past the "
                         "end of the file's " +
                             std::to_string(b.size()) + " bytes",
                         ""});
    }
    {
        PackLayout p = layout_pack(three_entries());
        std::string b = p.bytes;
        // zz.bin is the last contents in the file, so the bytes left from its offset include the
        // directory and trailer. list shows that count, which is more than 400 but less than 1000.
        put_u32(b, p.entry_offsets[2] + 8, 1000);
        cases.push_back({"entry past the end", b,
                         "'data/zz.bin': claims 1000 bytes at offset " +
                             std::to_string(p.data_offsets[2]) + ", the file holds " +
                             std::to_string(b.size() - p.data_offsets[2]) + " of them",
                         "5\tdata/one.txt\n6\tdata/two.txt\n" +
                             std::to_string(b.size() - p.data_offsets[2]) + "\tdata/zz.bin\n"});
    }
    {
        PackLayout p = layout_pack(three_entries());
        std::string b = p.bytes;
        // The first field of an entry is its length, and adding it to the entry's offset gives the
        // next entry. two.txt is still listed because it is read before that step; zz.bin can no
        // longer be reached.
        put_u32(b, p.entry_offsets[1], 5000);
        cases.push_back({"chain past the end", b,
                         "entry at offset " + std::to_string(p.entry_offsets[1]) +
                             " ('data/two.txt') gives its length as 5000, which leads to offset " +
                             std::to_string(p.entry_offsets[1] + 5000) + ", past the end",
                         "5\tdata/one.txt\n6\tdata/two.txt\n"});
    }
    {
        PackLayout p = layout_pack(three_entries());
        std::string b = p.bytes;
        // With a length of 0 the next entry would be this one again, so the walk has to stop after
        // listing it once.
        put_u32(b, p.entry_offsets[0], 0);
        cases.push_back({"entry length 0", b,
                         "entry at offset " + std::to_string(p.entry_offsets[0]) +
                             " ('data/one.txt') gives its length as 0",
                         "5\tdata/one.txt\n"});
    }
    {
        PackLayout p = layout_pack(three_entries());
        std::string b = p.bytes;
        uint32_t last = p.entry_offsets[2];
        // An intact last entry ends exactly at the trailer. Two bytes more end inside it, neither
        // at its start nor at the end of the file, though all three entries were read.
        put_u32(b, last, get_u32(b, last) + 2);
        cases.push_back({"chain stopping short of the trailer", b,
                         "the directory stops at offset " + std::to_string(p.trailer_offset + 2) +
                             ", not on the directory offset's 4 bytes at " +
                             std::to_string(p.trailer_offset),
                         "5\tdata/one.txt\n6\tdata/two.txt\n400\tdata/zz.bin\n"});
    }
    {
        PackLayout p = layout_pack(three_entries());
        std::string b = p.bytes;
        // The first name runs on to the end of its 92-byte block.
        std::string name(80, 'n');
        // Keeps the header and all contents but drops the old directory and trailer; a single
        // entry built by hand takes their place.
        b = b.substr(0, p.directory_offset);
        std::string entry;
        // The three fields are length, data offset and size, each written with its lowest byte
        // first: 92 becomes 5c 00 00 00. They take 12 bytes and the 80 letters fill the rest,
        // leaving no room for a closing NUL. The size of 5 fits "first", so the name is the only
        // damage.
        for (uint32_t v : {uint32_t(12 + 80), p.data_offsets[0], 5u})
            for (int i = 0; i < 4; ++i)
                entry.push_back(char(v >> (8 * i)));
        b += entry + name;
        std::string trailer(4, '\0');
        // The new directory starts where the old one did, so the trailer gets the same offset.
        put_u32(trailer, 0, p.directory_offset);
        b += trailer;
        cases.push_back({"a name without its end", b,
                         "entry at offset " + std::to_string(p.directory_offset) +
                             ": name has no end inside its entry",
                         "5\t" + name + "\n"});
    }
    {
        std::string b = build_pack(three_entries());
        // The trailer is the last 4 bytes. An offset of 4 lies within the file, so a check against
        // the file's end alone would accept it.
        put_u32(b, uint32_t(b.size() - 4), 4);
        cases.push_back({"directory offset inside the header", b,
                         "the directory offset 4 (in the last 4 bytes) points into the 8-byte "
                         "header",
                         "", false}); // the walk reads the header as an entry
    }
    // The length of 10 is given because the string would otherwise end at the first NUL, after
    // "PACK". An 8-byte header and a 4-byte trailer need 12 bytes.
    cases.push_back({"too short for a trailer", std::string("PACK\0\0\0\0\0\0", 10),
                     "the file is 10 bytes long, too short", ""});

    for (const Case &c : cases) {
        write_file("bad.pak", c.bytes);
        ToolRun listed = run_tool({"list", "bad.pak"});
        EXPECT_EQ(listed.status, 1) << c.what;
        EXPECT_TRUE(contains(listed.err, "list: 'bad.pak' is damaged: " + c.message))
            << c.what << ":\n"
            << listed.err;
        if (c.listing_known) {
            EXPECT_EQ(listed.out, c.listing) << c.what;
        }

        // Cleared first, so that a dest found afterwards can only come from this run.
        fs::remove_all("dest");
        ToolRun extracted = run_tool({"extract", "bad.pak", "dest"});
        EXPECT_EQ(extracted.status, 1) << c.what;
        EXPECT_TRUE(contains(extracted.err, "extract: 'bad.pak' is damaged: " + c.message) &&
                    contains(extracted.err, "nothing was written"))
            << c.what << ":\n"
            << extracted.err;
        // Not even an empty target folder may appear: the whole pack has to be checked before the
        // first change on disk.
        EXPECT_FALSE(fs::exists("dest")) << c.what << ": something was extracted";
    }
}

TEST(DamagedPack, WholePacksOfEveryShapeAreNotDamaged) {
    ScratchDir dir;
    struct Case {
        const char *what;
        std::string bytes;
        std::string listing;
    };
    std::vector<Case> cases = {
        {"no entries", build_pack({}), ""},
        {"one empty entry", build_pack({{"e", ""}}), "0\te\n"},
        {"three entries", build_pack(three_entries()),
         "5\tdata/one.txt\n6\tdata/two.txt\n400\tdata/zz.bin\n"},
    };
    {
        // The last entry's length may reach the end of the file rather than
        // the trailer: the game's walk stops there as well.
        PackLayout p = layout_pack(three_entries());
        std::string b = p.bytes;
        uint32_t last = p.entry_offsets[2];
        // Four bytes more take in the whole trailer and end at the end of the file, which counts
        // as intact, whereas two bytes more is damage in the test above.
        put_u32(b, last, get_u32(b, last) + 4);
        cases.push_back({"last entry reaching the end of the file", b,
                         "5\tdata/one.txt\n6\tdata/two.txt\n400\tdata/zz.bin\n"});
    }
    for (const Case &c : cases) {
        write_file("good.pak", c.bytes);
        ToolRun listed = run_tool({"list", "good.pak"});
        EXPECT_EQ(listed.status, 0) << c.what << ": " << listed.err;
        EXPECT_EQ(listed.err, "") << c.what;
        EXPECT_EQ(listed.out, c.listing) << c.what;
        fs::remove_all("dest");
        ToolRun extracted = run_tool({"extract", "good.pak", "dest"});
        EXPECT_EQ(extracted.status, 0) << c.what << ": " << extracted.err;
        // This holds for the pack without entries too, so extract makes the target folder even
        // when there is nothing to put in it.
        EXPECT_TRUE(fs::is_directory("dest")) << c.what;
    }
}

} // namespace
