// scrapwick-tool pack stopped by SIGINT, SIGTERM or SIGHUP while it writes:
// its hidden temporary file beside OUT is gone, OUT is as it was, and the
// tool still ends as killed by that signal.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Names in the current directory other than the source tree.
std::vector<std::string> names_beside_tree() {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator("."))
        if (e.path().filename() != "tree") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool temp_file_exists() {
    for (const std::string &name : names_beside_tree())
        if (name.rfind(".out.pak.", 0) == 0) return true;
    return false;
}

TEST(PackInterrupted, EachSignalLeavesNoTemporaryFileAndTheOldPack) {
    const char *exe = std::getenv("SCRAPWICK_TOOL");
    ASSERT_NE(exe, nullptr) << "SCRAPWICK_TOOL is not set (ctest sets it)";
    ScratchDir dir;
    // Files that take no room on disk but far longer to copy than the time
    // it takes to see the temporary file and send the signal.
    fs::create_directory("tree");
    for (int i = 0; i < 3; ++i) {
        std::string path = "tree/big" + std::to_string(i);
        write_file(path, "");
        ASSERT_EQ(truncate(path.c_str(), off_t(1) << 30), 0);
    }
    const struct {
        int number;
        const char *name;
    } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto &s : signals) {
        write_file("out.pak", "the old pack");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // The test's own dispositions are not the tool's to inherit.
            std::signal(s.number, SIG_DFL);
            execl(exe, "scrapwick-tool", "pack", "out.pak", "tree", static_cast<char *>(nullptr));
            _exit(97);
        }
        // Bounded only by the tool's own end: a tool that finished first
        // has no temporary file left to look for.
        int raw = 0;
        bool seen = false;
        while (!seen) {
            seen = temp_file_exists();
            if (!seen && waitpid(child, &raw, WNOHANG) == child) break;
            if (!seen) usleep(200);
        }
        ASSERT_TRUE(seen) << s.name << ": the tool ended before its temporary file was seen";
        ASSERT_EQ(kill(child, s.number), 0) << s.name;
        ASSERT_EQ(waitpid(child, &raw, 0), child) << s.name;
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == s.number)
            << s.name << ": the tool did not end by the signal (status " << raw << ")";
        EXPECT_EQ(names_beside_tree(), std::vector<std::string>{"out.pak"}) << s.name;
        EXPECT_EQ(read_file("out.pak"), "the old pack") << s.name;
    }
}

} // namespace
