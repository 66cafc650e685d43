// The built demo pack as a whole: the lint tool accepts every file of it, and
// the generator makes the same pack byte for byte from the same sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string env_or_fail(const char *name) {
    const char *value = std::getenv(name);
    if (!value || !*value) ADD_FAILURE() << name << " is not set (the test harness sets it)";
    return value ? value : "";
}

struct CommandResult {
    int status;
    std::string output; // standard output only
};

CommandResult run(const std::string &command) {
    CommandResult r{-1, ""};
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string shell_quote(const std::string &s) {
    return "'" + s + "'";
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Paths named by "file" and "scene" lines of the demo's level order.
std::set<std::string> level_order_entries(const std::string &source_dir) {
    std::set<std::string> paths;
    std::ifstream in(source_dir + "/demo/data/levels.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word, path;
        words >> word >> path;
        if ((word == "file" || word == "scene") && !path.empty()) paths.insert(path);
    }
    return paths;
}

TEST(DemoPack, LintPrintsOnlyOkLinesAndCoversEveryLevelAndScene) {
    std::string tool = env_or_fail("SCRAPWICK_TOOL");
    std::string pak = env_or_fail("SCRAPWICK_BUILD_DIR") + "/pmx.pak";
    std::string source = env_or_fail("SCRAPWICK_SOURCE_DIR");
    ASSERT_TRUE(fs::exists(pak)) << "the demo pack was not built: " << pak;
    ScratchDir scratch; // no stray disk files can override pack entries here
    CommandResult r = run(shell_quote(tool) + " lint --pak " + shell_quote(pak));
    EXPECT_EQ(r.status, 0) << r.output;
    std::set<std::string> checked;
    std::vector<std::string> lines = lines_of(r.output);
    ASSERT_FALSE(lines.empty());
    // The last line sums the run up.
    EXPECT_EQ(lines.back(), "lint: " + std::to_string(lines.size() - 1) +
                                " files, 0 errors, 0 warnings");
    lines.pop_back();
    for (const std::string &line : lines) {
        ASSERT_EQ(line.rfind("ok ", 0), 0u) << "lint reported: " << line;
        checked.insert(line.substr(3));
    }
    std::set<std::string> expected = level_order_entries(source);
    ASSERT_FALSE(expected.empty());
    expected.insert("data/models.txt");
    expected.insert("data/levels.txt");
    expected.insert("data/chars/rex/rex.txt");
    expected.insert("data/chars/magnus/magnus.txt");
    for (const std::string &path : expected)
        EXPECT_TRUE(checked.count(path)) << path << " was not linted";
}

std::string file_bytes(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file of a tree, by relative path.
std::vector<std::string> tree_files(const fs::path &root) {
    std::vector<std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// Two runs of the generator give the same tree and the same pack, equal to
// the one the build made; the second run also re-measures the frame lines of
// a copy of demo/, which must find them already in step with the art.
TEST(DemoPack, GeneratorIsDeterministicAndModelFilesMatchTheArt) {
    std::string build = env_or_fail("SCRAPWICK_BUILD_DIR");
    std::string source = env_or_fail("SCRAPWICK_SOURCE_DIR");
    std::string tool = env_or_fail("SCRAPWICK_TOOL");
    std::string generator = build + "/scrapwick-demo-gen";
    ASSERT_TRUE(fs::exists(generator)) << generator;
    ScratchDir scratch;
    std::string demo_copy = scratch.file("demo");
    fs::copy(source + "/demo", demo_copy, fs::copy_options::recursive);
    std::string packs[2];
    for (int i = 0; i < 2; i++) {
        std::string tree = scratch.file("tree" + std::to_string(i));
        std::string options = i == 0 ? "" : "--update-models ";
        CommandResult g = run(shell_quote(generator) + " " + options + shell_quote(tree) + " " +
                              shell_quote(i == 0 ? source + "/demo" : demo_copy));
        ASSERT_EQ(g.status, 0) << "generator run " << i;
        std::string pak = scratch.file("run" + std::to_string(i) + ".pak");
        ASSERT_EQ(
            run(shell_quote(tool) + " pack " + shell_quote(pak) + " " + shell_quote(tree)).status,
            0);
        packs[i] = file_bytes(pak);
    }
    // Name the first differing file, if any, before comparing the packs.
    std::vector<std::string> a = tree_files(scratch.file("tree0")),
                             b = tree_files(scratch.file("tree1"));
    ASSERT_EQ(a, b);
    for (const std::string &f : a)
        ASSERT_EQ(file_bytes(scratch.file("tree0/" + f)), file_bytes(scratch.file("tree1/" + f)))
            << f << " differs";
    ASSERT_GT(packs[0].size(), 1000u);
    EXPECT_TRUE(packs[0] == packs[1]) << "two runs gave different packs";
    for (const std::string &f : tree_files(source + "/demo"))
        EXPECT_EQ(file_bytes(source + "/demo/" + f), file_bytes(demo_copy + "/" + f))
            << f
            << ": frame lines out of step with the art (run scrapwick-demo-gen --update-models)";
    // The pack the build made comes from the same sources.
    EXPECT_TRUE(file_bytes(build + "/pmx.pak") == packs[0])
        << "build/pmx.pak is stale or not reproducible";
}

} // namespace
