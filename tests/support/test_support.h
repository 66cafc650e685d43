// Shared helpers of the test programs: the throwing exit handler, a scripted
// millisecond clock and a scratch directory per test.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

// Thrown by the exit handler the tests install, in place of the shutdown.
struct ProgramExit : std::runtime_error {
    int status;
    ProgramExit(int status_, const std::string &message)
        : std::runtime_error(message), status(status_) {}
};

// Scripted time: the millisecond clock reads scripted_ms.
extern uint32_t scripted_ms;
void use_scripted_clock(uint32_t start_ms = 0);
void use_real_clock();

// A fresh empty directory that becomes the working directory until the
// returned guard is destroyed.
struct ScratchDir {
    std::string path;
    std::string previous;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

void write_file(const std::string &path, const std::string &bytes);

// Runs a shell command and collects its standard output (add 2>&1 to the
// command for standard error too).
struct CommandResult {
    int status;         // exit status; -1 when it did not run or was killed
    std::string output;
};
CommandResult run_command(const std::string &command);

// Runs scrapwick-tool (SCRAPWICK_TOOL) with `args`, already shell-quoted
// where needed, in the working directory: its exit status (-1 when it did
// not exit normally or could not run, with a test failure when the harness
// did not name the tool), standard output and standard error.
struct ToolResult {
    int status;
    std::string out, err;
};
ToolResult run_tool_here(const std::string &args);
std::string read_file(const std::string &path);

// Open file descriptors of this process (-1 when /proc cannot tell): a
// reader that leaks handles shows as a rising count.
int open_descriptors();
