/*
 * Gives tests a clock they can set, a temporary working directory, whole-file reads and writes,
 * shell commands with captured output and a count of open descriptors. The clock and the working
 * directory belong to the whole process, so tests that use them affect one another if run in
 * parallel threads.
 */
#include "support/test_support.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/clock.h"

uint32_t scripted_ms = 0;

static uint32_t read_scripted() { return scripted_ms; }

void use_scripted_clock(uint32_t start_ms) {
    scripted_ms = start_ms;
    set_millisecond_clock(read_scripted);
}

void use_real_clock() { set_millisecond_clock(nullptr); }

// If getcwd fails, previous stays empty and the destructor does not change back.
ScratchDir::ScratchDir() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) previous = buffer;
    char templ[] = "/tmp/scrapwick-test-XXXXXX";
    const char *made = mkdtemp(templ);
    if (!made) throw std::runtime_error("mkdtemp failed");
    path = made;
    if (chdir(path.c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScratchDir::~ScratchDir() {
    // Leaves the directory before removing it, so the process is not left in a deleted one.
    if (!previous.empty() && chdir(previous.c_str()) != 0) std::perror("chdir");
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) std::perror("rm");
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream buffer;
    // An empty file sets failbit on buffer here, but str() still returns the empty string.
    buffer << in.rdbuf();
    return buffer.str();
}


CommandResult run_command(const std::string &command) {
    CommandResult r{-1, ""};
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    int status = pclose(pipe);
    // A pclose failure (-1) also fails WIFEXITED and is reported as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

int open_descriptors() {
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    // The entries . and .. and opendir's own descriptor are counted too, so compare two counts.
    while (readdir(dir))
        ++count;
    closedir(dir);
    return count;
}
