// Text script reading: lines and arguments, numbers, command words, reading
// whole files with each loader's messages, and where a failing line is.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/fatal.h"
#include "core/globals.h"
#include "resource/pak.h"
#include "resource/script.h"
#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

using Lines = std::vector<std::vector<std::string>>;

// A loader's main loop that records the arguments of every line with a
// command word.
Lines split(const std::string &text) {
    Lines lines;
    // The size comes from the string, not from a search for the terminator, so zero bytes inside
    // the text count towards it and the reader has to deal with them itself.
    const char *t = text.c_str();
    const int32_t size = int32_t(text.size());
    for (int32_t pos = 0; pos < size; pos = script_next_line(t, size, pos)) {
        std::vector<std::string> args;
        // The argument count is not known beforehand: an absent argument reads as an empty string,
        // and that ends the loop.
        for (int n = 0;; ++n) {
            const char *arg = script_arg(t, pos, n);
            if (!*arg) break;
            args.push_back(arg);
        }
        // Blank and comment-only lines yield no argument 0, so they leave no trace in the result.
        if (!args.empty()) lines.push_back(args);
    }
    return lines;
}

TEST(ScriptLines, SplitIntoCommandsAndArguments) {
    // Longer than a line may be, so the reader has to cut inside the word and still find the line
    // that follows.
    const std::string long_word(600, 'x');
    const std::string up_to_limit(SCRIPT_LINE_LIMIT - 4, 'x'); // "cmd " + these fill 511
    // Texts with a zero byte are built with an explicit length, since a plain literal would end at
    // that byte. Nothing behind the zero is expected back, not even the whole line "d" after it.
    // In the last case "cmd " and 506 letters fill offsets 0 to 509 and the blank is 510, so "y"
    // begins at 511, the first offset outside the 511 characters that are read.
    struct Case {
        const char *what;
        std::string text;
        Lines expected;
    } cases[] = {
        {"comment after arguments", "anim idle #the rest\n", {{"anim", "idle"}}},
        {"comment ends an argument", "delay 5#five\n", {{"delay", "5"}}},
        {"comment right after the command", "anim#x y\n", {{"anim"}}},
        {"leading blanks and a tab", "  delay\t5\n", {{"delay", "5"}}},
        {"runs of blanks", "a \t  b\t\tc   \n", {{"a", "b", "c"}}},
        {"blank, empty and comment lines", "# c\n \t \n\n#\nframe 1\n", {{"frame", "1"}}},
        {"LF", "one 1\ntwo 2\n", {{"one", "1"}, {"two", "2"}}},
        {"CR LF", "one 1\r\ntwo 2\r\n", {{"one", "1"}, {"two", "2"}}},
        {"CR", "one 1\rtwo 2\r", {{"one", "1"}, {"two", "2"}}},
        {"mixed empty lines", "one\n\n\r\n\r\r\n\ntwo", {{"one"}, {"two"}}},
        {"last line without a break", "a 1\nb 2 3", {{"a", "1"}, {"b", "2", "3"}}},
        {"zero byte mid-file", std::string("a 1\nb 2\0c 3\n", 12), {{"a", "1"}, {"b", "2"}}},
        {"zero byte mid-line", std::string("a 1\nb 2\0 c\nd\n", 13), {{"a", "1"}, {"b", "2"}}},
        {"zero byte at a line start", std::string("a\n\0b\n", 5), {{"a"}}},
        {"other control bytes belong to arguments",
         "a\x01"
         "b c\x7f\n",
         {{"a\x01"
           "b",
           "c\x7f"}}},
        {"empty text", "", {}},
        {"only a comment", "#", {}},
        {"600-character word is cut at 511 characters",
         "cmd " + long_word + "\nnext 1\n",
         {{"cmd", std::string(SCRIPT_LINE_LIMIT - 4, 'x')}, {"next", "1"}}},
        {"argument beginning past 511 characters is not read",
         "cmd " + up_to_limit + " beyond\nnext 1\n",
         {{"cmd", up_to_limit}, {"next", "1"}}},
        {"one-character argument just past the limit is not read",
         "cmd " + up_to_limit.substr(1) + " y beyond\n",
         {{"cmd", up_to_limit.substr(1)}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.text), c.expected) << c.what;
}

// A loader may hold pointers to several arguments of a line at once, so fetching one must not
// overwrite another, in whatever order they are asked for.
TEST(ScriptLines, ArgumentsOfOneLineStayValidTogether) {
    const char *text = "spawn  enemy\tboss 100 # x\nother line\n";
    const char *kind = script_arg(text, 0, 1);
    const char *name = script_arg(text, 0, 2);
    const char *health = script_arg(text, 0, 3);
    EXPECT_STREQ(kind, "enemy");
    EXPECT_STREQ(name, "boss");
    EXPECT_STREQ(health, "100");
    EXPECT_STREQ(script_arg(text, 0, 0), "spawn");
    EXPECT_STREQ(kind, "enemy"); // asking for an earlier one keeps the later ones
    // Index 4 would fall on the comment. An index out of range, even a negative one, gives an
    // empty string and not null, so callers can test the first character without a null check.
    EXPECT_STREQ(script_arg(text, 0, 4), "");
    EXPECT_STREQ(script_arg(text, 0, 99), "");
    EXPECT_STREQ(script_arg(text, 0, -1), "");
}

// The offsets are a=0, CR LF=1-2, CR LF=3-4, b=5, LF=6, c=7, and the size is 8. From 0 the next
// line is 5, because the empty line is skipped together with the break. Counting calls therefore
// does not give line numbers.
TEST(ScriptLines, NextLinePositions) {
    const std::string text = "a\r\n\r\nb\nc";
    const char *t = text.c_str();
    const int32_t size = int32_t(text.size());
    EXPECT_EQ(script_next_line(t, size, 0), 5);
    EXPECT_EQ(script_next_line(t, size, 5), 7);
    // The last line has no break, so the size itself is returned. It is also the answer when
    // already at the end, which is what lets loops of the form "pos < size" stop.
    EXPECT_EQ(script_next_line(t, size, 7), size);
    EXPECT_EQ(script_next_line(t, size, size), size);
    EXPECT_EQ(script_next_line("", 0, 0), 0);
}

// At most one sign is taken, then digits up to the first other character; without a digit right
// there the result is 0. Values out of range stick at the nearest limit: 2147483648 is one too
// many and reads as 2147483647. The long runs of nines would not fit 64 bits either, so a wider
// intermediate alone is not enough.
TEST(ScriptNumbers, ReadAsSignedDecimalsThatSaturate) {
    struct Case {
        const char *arg;
        int32_t expected;
    } cases[] = {
        {"5", 5},
        {"5abc", 5},
        {"abc", 0},
        {"a5", 0},
        {"", 0},
        {"-12", -12},
        {"+7", 7},
        {"-", 0},
        {"+-3", 0},
        {"--3", 0},
        {"007", 7},
        {"-0", 0},
        {"12.75", 12},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
        {"-99999999999999999999999", INT32_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(script_number(c.arg), c.expected) << c.arg;

    // A missing argument reads as an empty string and so as 0, which a caller cannot tell from a
    // written 0.
    const char *line = "delay 5x -3 # 9\n";
    EXPECT_EQ(script_arg_number(line, 0, 1), 5);
    EXPECT_EQ(script_arg_number(line, 0, 2), -3);
    EXPECT_EQ(script_arg_number(line, 0, 3), 0) << "after the comment: absent";
}

// Only the letters A to Z are folded. The pairs @ and `, [ and {, and the bytes c4 and e4 differ
// by just 0x20, as upper and lower case letters do, so a comparison that merely ignored that bit
// would call them equal.
TEST(ScriptWords, CompareWithoutRegardToCase) {
    struct Case {
        const char *arg, *word;
        bool equal;
    } cases[] = {
        {"frame", "frame", true}, {"FRAME", "frame", true},   {"Frame", "fRAME", true},
        {"fram", "frame", false}, {"frames", "frame", false}, {"", "", true},
        {"", "frame", false},     {"fr@me", "fr`me", false},  {"\xc4", "\xe4", false},
        {"[", "{", false},        {"bbox1", "BBOX1", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(script_word_is(c.arg, c.word), c.equal) << c.arg << " vs " << c.word;

    // "anim" stands at 1 and again at 2 in capitals, so the result also shows the search order.
    // With a count of 3, "frame" at index 3 is out of reach and the answer is -1.
    const char *words[] = {"name", "anim", "ANIM", "frame"};
    EXPECT_EQ(script_match_word("Anim", words, 4), 1) << "the first equal word wins";
    EXPECT_EQ(script_match_word("FRAME", words, 4), 3);
    EXPECT_EQ(script_match_word("frames", words, 4), -1);
    EXPECT_EQ(script_match_word("frame", words, 3), -1) << "only the words given count";
}

// The width includes the terminator: a field of 5 keeps four characters, so "abcdefg" becomes
// "abcd", and a field of 1 holds only the terminator.
TEST(ScriptTexts, CopiedIntoFixedFieldsAlwaysTerminated) {
    struct Case {
        const char *text;
        size_t width;
        const char *expected;
    } cases[] = {
        {"abcdefg", 5, "abcd"}, {"abcd", 5, "abcd"}, {"abc", 5, "abc"}, {"abc", 1, ""}, {"", 5, ""},
    };
    for (const Case &c : cases) {
        // The field is larger than the widest case and filled with a marker, so the byte at index
        // width exists and shows whether the copy went past its end.
        char field[8];
        std::memset(field, '!', sizeof field);
        script_copy_text(field, c.width, c.text);
        EXPECT_STREQ(field, c.expected) << c.text << " in " << c.width;
        EXPECT_EQ(field[c.width], '!') << "wrote past the field";
    }
    // With width 0 there is no room even for the terminator, so nothing may be written.
    char untouched = '!';
    script_copy_text(&untouched, 0, "abc");
    EXPECT_EQ(untouched, '!');
}

// Points the reader at "game.pak" for the length of a test and undoes the global state afterwards:
// pack path, allocator, exit handler and the scripts still open.
class ScriptFileTest : public ::testing::Test {
  protected:
    ScratchDir dir;
    // Sized by the global array itself, so the copies in SetUp and TearDown cover it whole.
    char saved_pack[sizeof pack_path];
    void SetUp() override {
        std::memcpy(saved_pack, pack_path, sizeof pack_path);
        // script_read_file is given no pack name; the pack it reads is chosen through this global.
        std::strcpy(pack_path, "game.pak");
        mkdir("data", 0755);
    }
    void TearDown() override {
        std::memcpy(pack_path, saved_pack, sizeof pack_path);
        set_script_allocator(nullptr);
        set_exit_handler(saved_handler);
        // A test that ended in a fatal error may leave scripts open, and the next test would then
        // see their path and line as the current ones.
        script_abandon_open();
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
    // Despite its name this is not read back from the program: it holds throwing_exit, which
    // TearDown installs after each test.
    static ExitHandler saved_handler;
};

// Turns a fatal error into an exception the test can catch. Throwing also keeps the promise not to
// return, so code behind a fatal error is not reached.
[[noreturn]] void throwing_exit(int status, const char *message) {
    throw ProgramExit(status, message);
}
ExitHandler ScriptFileTest::saved_handler = throwing_exit;

TEST_F(ScriptFileTest, ReadsWholeFilesFromThePackOrDisk) {
    write_pack("game.pak", {{"data/models.txt", "load hero\r\nload foe"}, {"data/empty.txt", ""}});
    ScriptText s = script_read_file("data/models.txt", SCRIPT_MESSAGES_MODEL_LIST);
    ASSERT_NE(s.text, nullptr);
    // 9 characters, 2 for CR LF and 8 more: line breaks are kept as they are in the file.
    EXPECT_EQ(s.size, 19);
    EXPECT_EQ(std::string(s.text, size_t(s.size)), "load hero\r\nload foe");
    // The terminator lies one past the size and is not counted in it.
    EXPECT_EQ(s.text[s.size], '\0');
    // The text is still held here, so it must not depend on an open pack handle.
    EXPECT_EQ(pak_handles_in_use(), 0);
    script_release(s);
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.size, 0);

    // An empty file is a valid script of size 0, not a read error, and the pack entry is found
    // whatever the case of the name.
    ScriptText empty = script_read_file("DATA/EMPTY.TXT", SCRIPT_MESSAGES_LEVEL_ORDER);
    EXPECT_EQ(empty.size, 0);
    EXPECT_TRUE(split(std::string(empty.text, size_t(empty.size))).empty());
    script_release(empty);

    // The pack still has an entry of this name; the file on disk wins over it.
    write_file("data/models.txt", "load other\n");
    ScriptText disk = script_read_file("data/models.txt", SCRIPT_MESSAGES_MODEL_LIST);
    EXPECT_EQ(std::string(disk.text), "load other\n");
    script_release(disk);
}

// An allocator is passed only a byte count, so the file to shorten is handed over in this global.
std::string truncated_path;

void *null_allocator(size_t) {
    return nullptr;
}

// Shortens the file between learning its size and reading it.
void *truncating_allocator(size_t bytes) {
    // The reader has already asked for room for 12 bytes when the file drops to 3, so the read
    // comes up short. If the file cannot be shortened, null brings the out-of-memory message
    // instead and the test fails visibly.
    if (truncate(truncated_path.c_str(), 3) != 0) return nullptr;
    return std::malloc(bytes);
}

TEST_F(ScriptFileTest, EachLoaderFailsWithItsOwnMessages) {
    // The 12 in the memory messages is the length of "twelve bytes", the content written below.
    // The first column lacks the ending in brackets, which the check adds for every loader.
    struct Row {
        const ScriptMessages &messages;
        const char *path;
        const char *cannot_open, *no_memory, *read_error;
    } rows[] = {
        {SCRIPT_MESSAGES_MODEL_FILE, "data/chars/hero.txt",
         "Unable to open file 'data/chars/hero.txt'",
         "Unable to create buffer for file 'data/chars/hero.txt' (12 bytes)",
         "Read error accessing file 'data/chars/hero.txt'"},
        {SCRIPT_MESSAGES_MODEL_LIST, "data/models.txt",
         "Error loading model list from data/models.txt",
         "Not enough memory to allocate 12-byte buffer for file data/models.txt",
         "Read error accessing file data/models.txt"},
        {SCRIPT_MESSAGES_LEVEL_ORDER, "data/levels.txt",
         "Error loading level list from data/levels.txt",
         "Not enough memory to allocate 12-byte buffer for file data/levels.txt",
         "Read error accessing file data/levels.txt"},
        {SCRIPT_MESSAGES_LEVEL_FILE, "data/levels/one.txt",
         "Unable to load level file 'data/levels/one.txt'", "FATAL: out of memory!",
         "FATAL: read error accessing file 'data/levels/one.txt'"},
    };
    mkdir("data/chars", 0755);
    mkdir("data/levels", 0755);
    // Runs one read and returns the text of its fatal error, or a marker that equals none of the
    // expected messages if the read succeeds.
    auto message_of = [](const ScriptMessages &m, const char *path) -> std::string {
        try {
            ScriptText s = script_read_file(path, m);
            script_release(s);
        } catch (const ProgramExit &e) {
            EXPECT_EQ(e.status, 1);
            return e.what();
        }
        return "<no failure>";
    };
    for (const Row &r : rows) {
        unlink(r.path);
        // This test writes no "game.pak" at all, and a missing pack is reported just like a pack
        // without the entry.
        EXPECT_EQ(message_of(r.messages, r.path),
                  std::string(r.cannot_open) + " (no file of that name in the pack or on disk)");

        write_file(r.path, "twelve bytes");
        set_script_allocator(null_allocator);
        EXPECT_EQ(message_of(r.messages, r.path), r.no_memory);

        // Shortening comes last because it changes the file: the memory message before it needs
        // all 12 bytes.
        truncated_path = r.path;
        set_script_allocator(truncating_allocator);
        EXPECT_EQ(message_of(r.messages, r.path), r.read_error);
        set_script_allocator(nullptr);

        EXPECT_EQ(pak_handles_in_use(), 0) << r.path;
        EXPECT_STREQ(script_current_path(), "") << "a failed read is not tracked";
    }
}

// A loader in miniature: "load PATH" nests, "bad" is an unknown command,
// anything else is recorded with the line the reader says it is on.
std::vector<std::string> visited;

void mini_load(const char *path) {
    ScriptText s = script_read_file(path, SCRIPT_MESSAGES_MODEL_FILE);
    // Releases the text on return and also when a fatal error is thrown through here, so each
    // nested script is closed before the one that loaded it.
    struct Release {
        ScriptText &s;
        ~Release() { script_release(s); }
    } release{s};
    for (int32_t pos = 0; pos < s.size; pos = script_next_line(s.text, s.size, pos)) {
        const char *command = script_arg(s.text, pos, 0);
        if (!*command) continue;
        if (script_word_is(command, "load")) {
            char nested[256];
            // The path is copied out before the nested call starts reading arguments of its own;
            // one longer than 255 characters is cut.
            script_copy_text(nested, sizeof nested, script_arg(s.text, pos, 1));
            mini_load(nested);
        } else if (script_word_is(command, "bad")) {
            fatal_error("Command '%s' not understood in file '%s'!", command, path);
        } else {
            // Path and line come from the reader, not from this function's own variables, so a
            // wrong script after a nested load returns would show up here.
            visited.push_back(std::string(command) + "@" + script_current_path() + ":" +
                              std::to_string(script_current_line()));
        }
    }
}

std::string failed_at;

[[noreturn]] void locating_exit(int status, const char *message) {
    failed_at = std::string(script_current_path()) + ":" + std::to_string(script_current_line());
    throw ProgramExit(status, message);
}

TEST_F(ScriptFileTest, TracksTheLineOfTheInnermostScript) {
    write_file("data/outer.txt",
               "first 1\r\n\r\n# comment\nload data/inner.txt\rsecond\n\n\nthird");
    write_file("data/inner.txt", "\n\nx\ry\r\n");
    visited.clear();
    mini_load("data/outer.txt");
    EXPECT_EQ(visited, (std::vector<std::string>{"first@data/outer.txt:1", "x@data/inner.txt:3",
                                                 "y@data/inner.txt:4", "second@data/outer.txt:5",
                                                 "third@data/outer.txt:8"}));
    EXPECT_STREQ(script_current_path(), "");
    EXPECT_EQ(script_current_line(), 0);
}

TEST_F(ScriptFileTest, FatalErrorLocatesTheFailingLine) {
    write_file("data/outer.txt", "one\nload data/inner.txt\n");
    write_file("data/inner.txt", "a\n\nbad\n");
    write_file("data/missing.txt", "one\n\nload data/nowhere.txt\n");
    set_exit_handler(locating_exit);
    struct Case {
        const char *path, *message, *location;
    } cases[] = {
        {"data/outer.txt", "Command 'bad' not understood in file 'data/inner.txt'!",
         "data/inner.txt:3"},
        // The file that cannot be opened is not open: the line naming it is
        // where the error is.
        {"data/missing.txt",
         "Unable to open file 'data/nowhere.txt' (no file of that name in the pack or on disk)",
         "data/missing.txt:3"},
    };
    for (const Case &c : cases) {
        // Cleared so that a case whose handler never ran cannot pass on the location of the case
        // before.
        failed_at.clear();
        try {
            mini_load(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const ProgramExit &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(failed_at, c.location);
    }
}

TEST_F(ScriptFileTest, AbandonedTextsAreFreedAfterACaughtFatalError) {
    // A loader without any clean-up, as the game's loaders are: the program
    // normally ends with the error. The lint run catches and abandons.
    write_file("data/a.txt", "x\nbad\n");
    try {
        // Nothing releases this text when the exception leaves the block, so the reader still
        // counts the script as open afterwards.
        ScriptText s = script_read_file("data/a.txt", SCRIPT_MESSAGES_LEVEL_FILE);
        for (int32_t pos = 0; pos < s.size; pos = script_next_line(s.text, s.size, pos))
            if (script_word_is(script_arg(s.text, pos, 0), "bad"))
                fatal_error("Command '%s' not understood!", script_arg(s.text, pos, 0));
        ADD_FAILURE() << "no fatal error";
    } catch (const ProgramExit &) {
    }
    // Path and line outlive the catch, so a caller can still report where the error was, but only
    // until the open scripts are abandoned.
    EXPECT_STREQ(script_current_path(), "data/a.txt");
    EXPECT_EQ(script_current_line(), 2);
    script_abandon_open(); // LeakSanitizer reports the text if this did not free it
    EXPECT_STREQ(script_current_path(), "");
    EXPECT_EQ(script_current_line(), 0);
}

} // namespace
