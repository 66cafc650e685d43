// scrapwick-tool: the modder's command-line companion of the engine.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/version.h"
#include "resource/pak.h"
#include "tool.h"
#include "tool_common.h"

static constexpr int MAX_COMMANDS = 32;
static ToolCommand commands[MAX_COMMANDS];
static int command_count = 0;

void register_tool_command(const ToolCommand &command) {
    if (command_count < MAX_COMMANDS) commands[command_count++] = command;
}

// Stable order regardless of link order.
static void sort_commands() {
    for (int i = 0; i < command_count; ++i)
        for (int j = i + 1; j < command_count; ++j)
            if (std::strcmp(commands[j].name, commands[i].name) < 0) {
                ToolCommand t = commands[i];
                commands[i] = commands[j];
                commands[j] = t;
            }
}

static bool count_entry(const PakEntryInfo &, void *) {
    return false; // one entry read is enough to know a pack
}

static bool is_readable_pack(const char *path) {
    return pak_scan(path, count_entry, nullptr) >= 0;
}

static const ToolCommand *find_command(const char *name) {
    for (int i = 0; i < command_count; ++i)
        if (std::strcmp(name, commands[i].name) == 0) return &commands[i];
    return nullptr;
}

static bool is_help_option(const char *arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

static void print_overview(FILE *out) {
    std::fputs("usage: scrapwick-tool COMMAND [ARGS]\n"
               "       scrapwick-tool help [COMMAND]\n"
               "       scrapwick-tool --version\n\ncommands:\n",
               out);
    for (int i = 0; i < command_count; ++i) {
        std::fprintf(out, "  %s\n", commands[i].usage);
        // The summary is the help text's first line.
        if (const char *help = commands[i].help) {
            const char *end = std::strchr(help, '\n');
            int length = end ? int(end - help) : int(std::strlen(help));
            std::fprintf(out, "      %.*s\n", length, help);
        }
    }
    std::fputs("  --help\n"
               "      print this list and exit\n"
               "  --version\n"
               "      print the version and exit\n"
               "\n"
               "'scrapwick-tool help COMMAND' or 'scrapwick-tool COMMAND --help' describes a\n"
               "command's arguments and options. Every command that reads resources also\n"
               "takes --mod PACK, as often as needed: add-on packs over --pak, the later\n"
               "over the earlier, as the game's -mod.\n",
               out);
}

static int print_command_help(const ToolCommand &command) {
    std::printf("usage: scrapwick-tool %s\n", command.usage);
    if (command.help)
        std::printf("\n%s  -h, --help          print this help and exit\n", command.help);
    return std::fflush(stdout) == 0 ? 0 : tool_fail("%s: cannot write the help", command.name);
}

static int run_help(int argc, char **argv) {
    if (argc == 1) {
        print_overview(stdout);
        return std::fflush(stdout) == 0 ? 0 : tool_fail("help: cannot write the help");
    }
    if (argc != 2) return tool_fail("usage: help [COMMAND]");
    const ToolCommand *command = find_command(argv[1]);
    if (!command)
        return tool_fail("help: unknown command '%s' ('scrapwick-tool help' lists them)", argv[1]);
    return print_command_help(*command);
}

REGISTER_TOOL_COMMAND_HELP(help, "help", "help [COMMAND]", run_help,
                           "print the list of commands, or one command's arguments and options\n"
                           "\n"
                           "  COMMAND             the command to describe (without it: every "
                           "command)\n");

int main(int argc, char **argv) {
    // Under a file-size limit a write past it then fails with EFBIG and is
    // reported as a write failure, instead of the signal killing the tool
    // half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    sort_commands();
    if (argc < 2) {
        print_overview(stderr);
        return 1;
    }
    // "--help CMD" is "help CMD".
    if (is_help_option(argv[1])) return run_help(argc - 1, argv + 1);
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("scrapwick-tool (Scrapwick %s)\n", program_version_text());
        return std::fflush(stdout) == 0 ? 0 : tool_fail("cannot write the version");
    }
    const ToolCommand *command = find_command(argv[1]);
    if (!command)
        return tool_fail("unknown command '%s' ('scrapwick-tool help' lists the commands)",
                         argv[1]);
    // "--help" or "-h" anywhere after the command asks for its help instead
    // of running it; no resource path or option value of a command begins so.
    for (int i = 2; i < argc; ++i)
        if (is_help_option(argv[i])) return print_command_help(*command);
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
    return command->run(argc - 1, argv + 1);
}
