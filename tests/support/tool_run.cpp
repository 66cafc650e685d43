// run_tool_here, apart from the rest of the test support: it reports through
// GoogleTest, which the benchmarks that share the support do not link.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

ToolResult run_tool_here(const std::string &args) {
    const char *exe = std::getenv("SCRAPWICK_TOOL");
    if (!exe) {
        ADD_FAILURE() << "SCRAPWICK_TOOL is not set (ctest sets it)";
        return {-1, "", ""};
    }
    std::string command = std::string("'") + exe + "' " + args + " >tool.out 2>tool.err";
    int raw = std::system(command.c_str());
    ToolResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file("tool.out"),
                 read_file("tool.err")};
    unlink("tool.out");
    unlink("tool.err");
    return r;
}
