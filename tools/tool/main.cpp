// scrapwick-tool: the modder's command-line companion of the engine.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tool.h"

static constexpr int MAX_COMMANDS = 32;
static ToolCommand commands[MAX_COMMANDS];
static int command_count = 0;

void register_tool_command(const ToolCommand &command) {
    if (command_count < MAX_COMMANDS) commands[command_count++] = command;
}

static void print_help(FILE *out) {
    std::fputs("usage: scrapwick-tool COMMAND [ARGS]\n\ncommands:\n", out);
    // Stable order regardless of link order.
    for (int i = 0; i < command_count; ++i)
        for (int j = i + 1; j < command_count; ++j)
            if (std::strcmp(commands[j].name, commands[i].name) < 0) {
                ToolCommand t = commands[i];
                commands[i] = commands[j];
                commands[j] = t;
            }
    for (int i = 0; i < command_count; ++i)
        std::fprintf(out, "  %s\n", commands[i].usage);
    std::fputs("  --help\n", out);
}

int main(int argc, char **argv) {
    // Under a file-size limit a write past it then fails with EFBIG and is
    // reported as a write failure, instead of the signal killing the tool
    // half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        print_help(stderr);
        return 1;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        print_help(stdout);
        return 0;
    }
    for (int i = 0; i < command_count; ++i)
        if (std::strcmp(argv[1], commands[i].name) == 0) return commands[i].run(argc - 1, argv + 1);
    std::fprintf(stderr, "scrapwick-tool: unknown command '%s'\n", argv[1]);
    return 1;
}
