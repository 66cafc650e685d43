#include "shell/program.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "core/fatal.h"
#include "core/globals.h"
#include "front/demo.h"
#include "front/scene_player.h"
#include "front/stats.h"
#include "gfx/screen.h"
#include "platform/video.h"
#include "resource/pak.h"
#include "shell/startup.h"

static const char *const USAGE =
    "Option '%s' not recognized or improperly used.\n\nAvaliable options:\n-pak [filename]        "
    "Use alternative PAK file\n-res [width] [height]  Use alternative resolution\n\nExample:\n"
    "pmx.exe -pak custom.pak\npmx.exe -res 640 480\n\n";

static const char *const PACK_MISSING =
    "\n\n\nFATAL: packfile '%s' not found.\nIf you are trying to run this program from a ZIP "
    "file,\nthink again and UNZIP it first, smartypants.\n\nNow press a key and try again.\n\n\n\n";

const char *const HELP_TEXT =
    "Usage: scrapwick [options]\n"
    "\n"
    "-pak FILE              use another pack file instead of pmx.pak\n"
    "-res WIDTH HEIGHT      present at another display size (sharp pixel scaling)\n"
    "-fullscreen            start full screen (Alt+Enter switches while running)\n"
    "-fractional            fill a resized or full-screen window in the picture's\n"
    "                       own shape instead of whole multiples of its size\n"
    "-warp PATH             play that level file at once, skipping logo, title and\n"
    "                       player select; the title screen follows the level\n"
    "-hero NAME             the hero -warp plays with (default: the first selectable)\n"
    "-record FILE           record the input and timing of the run as a demo\n"
    "-playdemo FILE         play a demo back in real time\n"
    "-timedemo FILE         play a demo back as fast as possible, then print\n"
    "                       'timedemo: F frames, T ticks, S seconds, R fps'\n"
    "                       (a demo plays the -warp and -hero it was recorded with,\n"
    "                       unless the command line gives its own)\n"
    "-statdump FILE         write a statistics line at the end of every level and\n"
    "                       one at exit to FILE\n"
    "-help                  print this text and exit\n"
    "\n"
    "Option names are compared without regard to case; a later option overrides\n"
    "an earlier one.\n";

static void no_wait(uint32_t) {}

WarpChoice choose_warp(const CommandLine &line, const DemoHeader &played, const char *demo_path) {
    WarpChoice choice{line.warp_path, line.hero};
    if (played.version < 2) return choice;
    const struct {
        const char **given;
        const char *recorded;
        const char *option;
        bool any_case; // heroes are found without regard to case
    } options[2] = {{&choice.warp, played.warp, "-warp", false},
                    {&choice.hero, played.hero, "-hero", true}};
    for (const auto &option : options) {
        if (!option.recorded[0]) continue;
        if (!*option.given) {
            *option.given = option.recorded;
            continue;
        }
        bool same = option.any_case ? strcasecmp(*option.given, option.recorded) == 0
                                    : std::strcmp(*option.given, option.recorded) == 0;
        if (!same) {
            std::fprintf(stderr,
                         "Warning: demo file '%s' was recorded with %s %s; the command line's "
                         "%s %s is played instead.\n",
                         demo_path, option.option, option.recorded, option.option, *option.given);
        }
    }
    return choice;
}

bool warn_of_other_pack(const DemoHeader &played, const char *demo_path, const char *pack) {
    if (played.version < 2) return false;
    uint64_t hash = 0, size = 0;
    if (!demo_hash_file(pack, &hash, &size)) {
        std::fprintf(stderr,
                     "Warning: pack file '%s' cannot be read through to compare it with the one "
                     "demo file '%s' was recorded with.\n",
                     pack, demo_path);
        return true;
    }
    if (hash == played.pack_hash && size == played.pack_size) return false;
    std::fprintf(stderr,
                 "Warning: demo file '%s' was recorded with another pack (%llu bytes, hash "
                 "%016llx); '%s' (%llu bytes, hash %016llx) may play it differently.\n",
                 demo_path, static_cast<unsigned long long>(played.pack_size),
                 static_cast<unsigned long long>(played.pack_hash), pack,
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(hash));
    return true;
}

void note_disk_overrides(const char *pack) {
    int count = pak_overrides(pack, nullptr, nullptr);
    if (count <= 0) return;
    std::fprintf(stderr,
                 "Note: %d %s in the working directory %s the pack '%s' "
                 "(scrapwick-tool overrides --pak '%s' names %s).\n",
                 count, count == 1 ? "file" : "files",
                 count == 1 ? "overrides an entry of" : "override entries of", pack, pack,
                 count == 1 ? "it" : "them");
}

int32_t read_option_number(const char *text) {
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool option_is_number(const char *text) {
    char *end = nullptr;
    errno = 0;
    std::strtoll(text, &end, 10);
    return end != text;
}

const char *display_size_problem(const CommandLine &line, char *out, uint32_t size) {
    const char *texts[2] = {line.res_width_text ? line.res_width_text : "",
                            line.res_height_text ? line.res_height_text : ""};
    const int32_t values[2] = {line.res_width, line.res_height};
    const char *const sides[2] = {"width", "height"};
    for (int i = 0; i < 2; ++i) {
        if (!option_is_number(texts[i])) {
            std::snprintf(out, size, "-res: the %s '%s' is not a number", sides[i], texts[i]);
            return out;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (values[i] <= 0) {
            std::snprintf(out, size, "-res: the %s %i is not positive", sides[i], values[i]);
            return out;
        }
    }
    if (values[0] < 4) {
        std::snprintf(out, size,
                      "-res: the width %i is below 4 (a width is rounded down to a multiple of 4)",
                      values[0]);
        return out;
    }
    if (values[0] > DISPLAY_SIDE_LIMIT || values[1] > DISPLAY_SIDE_LIMIT) {
        std::snprintf(out, size, "-res: the size %ix%i is larger than %i on a side", values[0],
                      values[1], DISPLAY_SIDE_LIMIT);
        return out;
    }
    return nullptr;
}

bool parse_command_line(int argc, char **argv, CommandLine *out) {
    *out = CommandLine{};
    for (int i = 1; i < argc;) {
        const char *arg = argv[i];
        if (strcasecmp(arg, "-res") == 0 && i + 2 < argc) {
            out->has_res = true;
            out->res_width = read_option_number(argv[i + 1]);
            out->res_height = read_option_number(argv[i + 2]);
            out->res_width_text = argv[i + 1];
            out->res_height_text = argv[i + 2];
            i += 3;
        } else if (strcasecmp(arg, "-pak") == 0 && i + 1 < argc) {
            out->pack_path = argv[i + 1];
            i += 2;
        } else if (strcasecmp(arg, "-record") == 0 && i + 1 < argc) {
            out->demo_mode = DEMO_RECORDING;
            out->demo_path = argv[i + 1];
            i += 2;
        } else if (strcasecmp(arg, "-playdemo") == 0 && i + 1 < argc) {
            out->demo_mode = DEMO_PLAYING;
            out->demo_path = argv[i + 1];
            i += 2;
        } else if (strcasecmp(arg, "-timedemo") == 0 && i + 1 < argc) {
            out->demo_mode = DEMO_TIMING;
            out->demo_path = argv[i + 1];
            i += 2;
        } else if (strcasecmp(arg, "-statdump") == 0 && i + 1 < argc) {
            out->stat_path = argv[i + 1];
            i += 2;
        } else if (strcasecmp(arg, "-warp") == 0 && i + 1 < argc) {
            out->warp_path = argv[i + 1];
            i += 2;
        } else if (strcasecmp(arg, "-hero") == 0 && i + 1 < argc) {
            out->hero = argv[i + 1];
            i += 2;
        } else if (strcasecmp(arg, "-fullscreen") == 0) {
            out->fullscreen = true;
            i += 1;
        } else if (strcasecmp(arg, "-fractional") == 0) {
            out->fractional = true;
            i += 1;
        } else if (strcasecmp(arg, "-help") == 0) {
            out->help = true;
            return true;
        } else {
            std::printf(USAGE, arg);
            return false;
        }
    }
    return true;
}

int program_main(int argc, char **argv) {
    // A write beyond the file-size limit is a failed write that the writer
    // reports (the demo, the settings, the statistics), not the end of the
    // program.
    std::signal(SIGXFSZ, SIG_IGN);
    CommandLine line;
    if (!parse_command_line(argc, argv, &line)) return 1;
    if (line.help) {
        std::fputs(HELP_TEXT, stdout);
        std::fflush(stdout);
        return 0;
    }
    if (line.has_res) {
        char problem[160];
        if (display_size_problem(line, problem, sizeof problem)) {
            std::printf("%s!\n", problem);
            return 1;
        }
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
    note_disk_overrides(pack_path);

    // Files named on the command line are opened here, before anything can
    // change the working directory.
    if (line.stat_path && !stats_open(line.stat_path)) {
        std::printf("Unable to create statistics file '%s'!\n", line.stat_path);
        return 1;
    }
    WarpChoice warp{line.warp_path, line.hero};
    if (line.demo_path) {
        bool started = false;
        if (line.demo_mode == DEMO_RECORDING) {
            // The pack is read through once, before the recording's clock
            // starts, for the header's hash.
            DemoRunOptions options{line.warp_path, line.hero, 0, 0};
            if (!demo_hash_file(pack_path, &options.pack_hash, &options.pack_size)) {
                std::printf("Unable to read pack file '%s' for the demo's header!\n", pack_path);
                stats_close();
                return 1;
            }
            started = demo_start_recording(line.demo_path, &options);
        } else {
            started = demo_start_playback(line.demo_path, static_cast<DemoMode>(line.demo_mode));
        }
        if (!started) {
            std::printf("%s!\n", demo_error());
            stats_close();
            return 1;
        }
        if (demo_notice()[0]) std::fprintf(stderr, "Warning: %s.\n", demo_notice());
        if (line.demo_mode != DEMO_RECORDING) {
            warn_of_other_pack(demo_played_header(), line.demo_path, pack_path);
            warp = choose_warp(line, demo_played_header(), line.demo_path);
        }
    }
    // Played demos bring their own pace; a time demo has none at all.
    if (demo_mode() == DEMO_PLAYING || demo_mode() == DEMO_TIMING) {
        set_frame_pacing(false);
        set_scene_wait(no_wait);
    }
    set_fullscreen(line.fullscreen);
    if (line.fractional) set_fractional_scaling(true);

    set_exit_handler(shutdown_program);
    startup();
    if (warp.warp) warp_flow(warp.warp, warp.hero);
    program_flow();
}
