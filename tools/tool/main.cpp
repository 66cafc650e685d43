// scrapwick-tool: the modder's command-line companion of the engine.
#include <cstdio>
#include <cstring>

static const char *const HELP =
    "usage: scrapwick-tool COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  --help    show this text\n";

int main(int argc, char **argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(HELP, argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    std::fprintf(stderr, "scrapwick-tool: unknown command '%s'\n", argv[1]);
    return 1;
}
