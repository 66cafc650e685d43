// Command registry of scrapwick-tool: each command lives in its own file
// under tools/tool and registers itself with REGISTER_TOOL_COMMAND, or with
// REGISTER_TOOL_COMMAND_HELP to give `help CMD` and `CMD --help` a text.
#pragma once

using ToolFunction = int (*)(int argc, char **argv); // argv[0] is the command name

struct ToolCommand {
    const char *name;
    const char *usage; // one line, e.g. "pack OUT.pak DIR"
    ToolFunction run;
    // Null, or what `help CMD` prints below the usage line: a one-line
    // summary (the command list shows it too), a blank line, then one line
    // per argument and option, each ending in a line break.
    const char *help;
};

void register_tool_command(const ToolCommand &command);

struct ToolRegistration {
    explicit ToolRegistration(const ToolCommand &command) { register_tool_command(command); }
};

#define REGISTER_TOOL_COMMAND(ident, name, usage, function)                                        \
    static ToolRegistration tool_registration_##ident({name, usage, function, nullptr})

#define REGISTER_TOOL_COMMAND_HELP(ident, name, usage, function, help)                             \
    static ToolRegistration tool_registration_##ident({name, usage, function, help})
