// The tool prints pack entry names escaped: a control byte in a name shows
// as \xHH and can neither split a listing's line nor reach the terminal.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "support/pack_builder.h"
#include "support/test_support.h"

namespace {

// The tool in the working directory.
ToolResult tool(const std::string &args) {
    return run_tool_here(args);
}

TEST(ToolEscapes, ListShowsOneLinePerEntryWithControlBytesEscaped) {
    ScratchDir dir;
    write_pack(
        "odd.pak",
        {{"fake\n9\tdata/other", "x"}, {"title\x1b]0;owned\x07", "yz"}, {"caf\xc3\xa9", "abc"}});
    ToolResult r = tool("list odd.pak");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\tfake\\x0a9\\x09data/other\n"
                     "2\ttitle\\x1b]0;owned\\x07\n"
                     "3\tcaf\xc3\xa9\n");
}

TEST(ToolEscapes, ExtractNamesARefusedEntryEscaped) {
    ScratchDir dir;
    write_pack("odd.pak", {{"..\\\x1b]0;owned\x07", "x"}});
    ToolResult r = tool("extract odd.pak dest");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'../\\x1b]0;owned\\x07': refused"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

} // namespace
