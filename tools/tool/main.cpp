// scrapwick-tool: the modder's command-line companion of the engine.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "resource/pak.h"
#include "tool.h"
#include "tool_common.h"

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

static bool count_entry(const PakEntryInfo &, void *) {
    return false; // one entry read is enough to know a pack
}

static bool is_readable_pack(const char *path) {
    return pak_scan(path, count_entry, nullptr) >= 0;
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
    // `--mod PACK`, as often as wanted and anywhere after the command: add-on
    // packs over the base for every command that reads resources, the later
    // ones over the earlier, as the game's -mod.
    const char *mods[PAK_MODS];
    int mod_count = 0, kept = 2;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mod") != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        if (i + 1 >= argc) return tool_fail("--mod needs a pack file");
        if (mod_count == PAK_MODS) return tool_fail("at most %d add-on packs (--mod)", PAK_MODS);
        mods[mod_count++] = argv[++i];
    }
    argc = kept;
    argv[argc] = nullptr;
    for (int i = 0; i < mod_count; ++i) {
        if (!is_readable_pack(mods[i]))
            return tool_fail("--mod: '%s' is not a readable pack file", mods[i]);
    }
    if (!pak_set_mods(mods, mod_count)) return tool_fail("--mod: a pack path is too long");
    for (int i = 0; i < command_count; ++i)
        if (std::strcmp(argv[1], commands[i].name) == 0) return commands[i].run(argc - 1, argv + 1);
    std::fprintf(stderr, "scrapwick-tool: unknown command '%s'\n", argv[1]);
    return 1;
}
