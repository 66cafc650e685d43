#include "shell/program.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "gfx/screen.h"
#include "shell/fatal.h"
#include "shell/globals.h"
#include "shell/startup.h"

static const char *const USAGE =
    "Option '%s' not recognized or improperly used.\n\nAvaliable options:\n-pak [filename]        "
    "Use alternative PAK file\n-res [width] [height]  Use alternative resolution\n\nExample:\n"
    "pmx.exe -pak custom.pak\npmx.exe -res 640 480\n\n";

static const char *const PACK_MISSING =
    "\n\n\nFATAL: packfile '%s' not found.\nIf you are trying to run this program from a ZIP "
    "file,\nthink again and UNZIP it first, smartypants.\n\nNow press a key and try again.\n\n\n\n";

int32_t read_option_number(const char *text) {
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool parse_command_line(int argc, char **argv, CommandLine *out) {
    *out = CommandLine{};
    for (int i = 1; i < argc;) {
        const char *arg = argv[i];
        if (strcasecmp(arg, "-res") == 0 && i + 2 < argc) {
            out->has_res = true;
            out->res_width = read_option_number(argv[i + 1]);
            out->res_height = read_option_number(argv[i + 2]);
            i += 3;
        } else if (strcasecmp(arg, "-pak") == 0 && i + 1 < argc) {
            out->pack_path = argv[i + 1];
            i += 2;
        } else {
            std::printf(USAGE, arg);
            return false;
        }
    }
    return true;
}

int program_main(int argc, char **argv) {
    CommandLine line;
    if (!parse_command_line(argc, argv, &line)) return 1;
    if (line.has_res) {
        screen_free(output_screen);
        output_screen = screen_alloc(line.res_width, line.res_height);
        if (!output_screen) {
            std::printf("Not enough memory for %ix%i mode!\n", line.res_width, line.res_height);
            return 1;
        }
    }
    if (line.pack_path) {
        if (std::strlen(line.pack_path) >= sizeof pack_path) {
            std::printf(PACK_MISSING, line.pack_path);
            return 1;
        }
        std::snprintf(pack_path, sizeof pack_path, "%s", line.pack_path);
    }
    int fd = open(pack_path, O_RDONLY);
    if (fd < 0) {
        std::printf(PACK_MISSING, pack_path);
        return 1;
    }
    close(fd);

    set_exit_handler(shutdown_program);
    startup();
    program_flow();
}
