/*
 * Takes the program from its command line to a running game: it parses the options, checks them,
 * sets up packs, network session and demo, then calls startup and the game's flow. program_main
 * does this in a fixed order because later steps use earlier results: the add-on packs must be set
 * before anything is hashed, and the host or the demo must have been read before the level to play
 * is known. The helpers that look for a problem return null when there is none, otherwise their
 * message in the caller's buffer. A failed check returns 1 before startup is reached.
 */
#include "shell/program.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "content/level.h"
#include "core/escape.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/version.h"
#include "front/demo.h"
#include "front/net_play.h"
#include "front/scene_player.h"
#include "front/stats.h"
#include "front/sync_test.h"
#include "gfx/screen.h"
#include "net/session.h"
#include "platform/input.h"
#include "platform/video.h"
#include "resource/pak.h"
#include "shell/startup.h"

// Printed as a printf format with the refused option as its one argument, so a literal percent
// sign added here would have to be doubled.
static const char *const USAGE =
    "Option '%s' not recognized or improperly used.\n\nAvaliable options:\n-pak [filename]        "
    "Use alternative PAK file\n-res [width] [height]  Use alternative resolution\n\nExample:\n"
    "pmx.exe -pak custom.pak\npmx.exe -res 640 480\n\n";

static const char *const PACK_MISSING =
    "\n\n\nFATAL: packfile '%s' not found.\nIf you are trying to run this program from a ZIP "
    "file,\nthink again and UNZIP it first, smartypants.\n\nNow press a key and try again.\n\n\n\n";

// Written with fputs, not printf, so percent signs stand as they are. The limits appear as plain
// words (8 add-on packs, 1 to 8 frames, port 28760) and do not follow the constants; a changed
// limit or option must be changed here too.
const char *const HELP_TEXT =
    "Usage: scrapwick [options]\n"
    "\n"
    "-pak FILE              use another pack file instead of pmx.pak\n"
    "-mod FILE              an add-on pack over the pack, entry by entry; repeat it\n"
    "                       for more (up to 8), each later one over the ones before\n"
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
    "-demoshots             a played demo's own screenshot presses take pictures\n"
    "                       (without it only this player's screenshot key does)\n"
    "-statdump FILE         write a statistics line at the end of every level and\n"
    "                       one at exit to FILE\n"
    "-synctest N            (with -playdemo or -timedemo) play every frame inside a\n"
    "                       level a second time from the game's state N frames\n"
    "                       back (1 to 8) and stop at the first field that differs\n"
    "-host [PORT]           host a network game for two (default port 28760, UDP);\n"
    "                       the host plays player 1\n"
    "-join HOST[:PORT]      join the network game at HOST as player 2 (an IPv6\n"
    "                       address with a port is written [ADDRESS]:PORT)\n"
    "-netinput FILE         (for tests) in a network game, the local player's input\n"
    "                       comes from that player's column of the demo FILE, and\n"
    "                       the program ends when the file does\n"
    "-netunpaced            (for tests, with -netinput) the frame times are the\n"
    "                       script's own milliseconds (the host's make the\n"
    "                       session's) and the display's pace is not waited for,\n"
    "                       so a scripted session runs as fast as both programs can\n"
    "-help, --help          print this text and exit\n"
    "-version, --version    print the version and exit\n"
    "\n"
    "Option names are compared without regard to case; a later option overrides\n"
    "an earlier one.\n";

// Handed to set_scene_wait in place of a sleeping wait, for runs whose pace comes from a demo or a
// network session.
static void no_wait(uint32_t) {}

// A window closed in a network game: the other player still hears goodbye
// (and the input it lacks) before the program ends at once as always.
[[noreturn]] static void quit_network_game() {
    net_play_finish();
    std::fflush(stdout);
    std::exit(0);
}

// Settles what to play when both the command line and a demo may name a level and a hero. Each is
// decided separately: the command line wins, the recording fills a gap, and a real difference
// prints a warning but is still obeyed. The result borrows its texts from `line` and `played`, so
// both must outlive it.
WarpChoice choose_warp(const CommandLine &line, const DemoHeader &played, const char *demo_path) {
    WarpChoice choice{line.warp_path, line.hero};
    // The warp and hero of a header below version 2 are not consulted; the command line alone
    // decides.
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
        // `given` points at the field inside `choice`, so this assignment changes the result
        // itself. With -hero on the command line and only a level in the demo, the choice ends up
        // with one from each.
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

// In a network game the host's choice is the run. A joining player gets the agreed texts, with an
// empty one turned into null, and is told about each own option that is not played. The pointers
// lead into `agreed`, which must stay alive as long as the choice is used.
WarpChoice choose_net_warp(const CommandLine &line, const NetAgreement &agreed) {
    WarpChoice choice{agreed.warp[0] ? agreed.warp : nullptr,
                      agreed.hero[0] ? agreed.hero : nullptr};
    // The host returns its own command line's pointers, not the agreed copies; program_main later
    // compares pointers to see whose level it is.
    if (agreed.host) return WarpChoice{line.warp_path, line.hero};
    const struct {
        const char *given;
        const char *played;
        const char *option;
    } options[2] = {{line.warp_path, choice.warp, "-warp"}, {line.hero, choice.hero, "-hero"}};
    for (const auto &option : options) {
        if (!option.given) continue;
        // Naming the same level or hero as the host is no conflict, so it passes without a
        // warning.
        if (option.played && std::strcmp(option.given, option.played) == 0) continue;
        std::fprintf(stderr, "Warning: the host decides the run: %s %s is not played (%s).\n",
                     option.option, option.given,
                     option.played ? option.played : "the host gave none");
    }
    return choice;
}

// Returns null when the level may be played or none is named, otherwise `out` with the reason.
// `source` says who named the level: null means this player's own command line, which may name any
// file and is held only to the size limit, while a level from a demo or a host must also be a path
// inside the pack.
const char *warp_problem(const WarpChoice &choice, const char *source, char *out, uint32_t size) {
    if (!choice.warp) return nullptr;
    // Room for four characters for each one of the path, and the closing zero.
    char shown[4 * LEVEL_PATH_LENGTH + 1];
    escape_text(choice.warp, shown, sizeof shown);
    if (source && !level_path_in_pack(choice.warp)) {
        std::snprintf(out, size, "%s gives -warp '%s', which is no level path inside the pack",
                      source, shown);
        return out;
    }
    int64_t bytes = level_file_size(choice.warp);
    if (bytes > LEVEL_FILE_LIMIT) {
        // The two pieces around `source` make one sentence in both cases: "Demo file 'x': its
        // -warp level file ..." or "The -warp level file ...".
        std::snprintf(out, size,
                      "%s%s-warp level file '%s' has %lld bytes, more than the %lld a level file "
                      "may have",
                      source ? source : "", source ? ": its " : "The ", shown,
                      static_cast<long long>(bytes), static_cast<long long>(LEVEL_FILE_LIMIT));
        return out;
    }
    return nullptr;
}

// The bytes a run plays from, as one hash and size: the base pack, then
// each add-on pack in the order given. Without add-on packs, the pack's own
// hash and size, as demos and the network handshake always had them.
static bool hash_pack_stack(const char *pack, uint64_t *hash, uint64_t *size) {
    // The add-on packs come from the list pak_set_mods stored, not from the command line, so that
    // call must come first. Each one continues the running hash and size, and a failure leaves the
    // two outputs unfit for use.
    if (!demo_hash_file(pack, hash, size)) return false;
    for (int i = 0; i < pak_mod_count(); ++i)
        if (!demo_hash_more(pak_mod_path(i), hash, size)) return false;
    return true;
}

static bool count_entry(const PakEntryInfo &, void *) {
    return false; // one entry read is enough to know a pack
}

static bool is_readable_pack(const char *path) {
    // The walk stops after one entry, so even a large pack costs little here. A pack without
    // entries gives 0 and still counts as readable; only -1 does not.
    return pak_scan(path, count_entry, nullptr) >= 0;
}

// Returns true when a warning was printed, either because the packs differ or because they could
// not be read to find out. Playback goes on in both cases. Headers below version 2 are not
// compared.
bool warn_of_other_pack(const DemoHeader &played, const char *demo_path, const char *pack) {
    if (played.version < 2) return false;
    uint64_t hash = 0, size = 0;
    if (!hash_pack_stack(pack, &hash, &size)) {
        std::fprintf(stderr,
                     "Warning: pack file '%s' or an add-on pack cannot be read through to compare "
                     "them with the ones demo file '%s' was recorded with.\n",
                     pack, demo_path);
        return true;
    }
    if (hash == played.pack_hash && size == played.pack_size) return false;
    // The packs of this run by name: the recording knows its own only by
    // their bytes, so a missing or an extra -mod is the likely difference.
    char packs[PAK_MODS * 300 + 300];
    int at = std::snprintf(packs, sizeof packs, "'%s'", pack);
    if (pak_mod_count() == 0) {
        std::snprintf(packs + at, sizeof packs - size_t(at), " with no add-on pack");
    } else {
        // snprintf returns the length it wanted, not what fitted, so `at` can pass the end of the
        // buffer once a name is cut. The loop condition stops then, before the remaining size
        // could wrap around.
        for (int i = 0; i < pak_mod_count() && at < int(sizeof packs); ++i)
            at += std::snprintf(packs + at, sizeof packs - size_t(at), "%s'%s'",
                                i == 0 ? " with -mod " : ", ", pak_mod_path(i));
    }
    std::fprintf(stderr,
                 "Warning: demo file '%s' was recorded with another pack (%llu bytes, hash "
                 "%016llx); %s (%llu bytes, hash %016llx) may play it differently (a demo "
                 "recorded with -mod plays as recorded with the same packs in the same "
                 "order).\n",
                 demo_path, static_cast<unsigned long long>(played.pack_size),
                 static_cast<unsigned long long>(played.pack_hash), packs,
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(hash));
    return true;
}

void note_disk_overrides(const char *pack) {
    int count = pak_overrides(pack, nullptr, nullptr);
    // Covers both no overrides and -1 for a pack that cannot be read; this is only a note, so a
    // failure stays silent here.
    if (count <= 0) return;
    std::fprintf(stderr,
                 "Note: %d %s in the working directory %s the pack '%s' "
                 "(scrapwick-tool overrides --pak '%s' names %s).\n",
                 count, count == 1 ? "file" : "files",
                 count == 1 ? "overrides an entry of" : "override entries of", pack, pack,
                 count == 1 ? "it" : "them");
}

// Looks for an output file that is at the same time something this run reads, or the other output.
// Files are compared by device and inode, not by name, so "a.pak", "./a.pak" and a link to it all
// count as one. Returns null when nothing collides.
const char *output_problem(const CommandLine &line, const char *pack, char *out, uint32_t size) {
    struct Output {
        const char *option; // how the message names it
        const char *path;
    };
    struct Input {
        const char *what; // how the message names it, around the path
        const char *path;
    };
    const bool recording = line.demo_mode == DEMO_RECORDING;
    const Output outputs[2] = {{"-record", recording ? line.demo_path : nullptr},
                               {"-statdump", line.stat_path}};
    // Depending on `recording`, the demo path fills either the second entry or the last one, never
    // both. The last is there so that -statdump cannot be pointed at an existing file that -record
    // is about to write.
    const Input inputs[5] = {
        {"the pack '%s' this run reads", pack},
        {"the demo '%s' this run plays", recording ? nullptr : line.demo_path},
        {"the -netinput script '%s' this run reads", line.net_input_path},
        {"the level '%s' this run warps to", line.warp_path},
        {"the demo '%s' this run records", recording ? line.demo_path : nullptr}};
    // Five fixed inputs and the add-on packs; an entry with a null path is skipped in the
    // comparison below.
    Input all[5 + PAK_MODS];
    int input_count = 0;
    for (const Input &input : inputs)
        all[input_count++] = input;
    for (int i = 0; i < line.mod_count && i < PAK_MODS; ++i)
        all[input_count++] = {"the add-on pack '%s' this run reads", line.mod_paths[i]};
    for (const Output &output : outputs) {
        struct stat written;
        // A file that is not there yet is no one's input; a link is judged
        // by the file it leads to.
        if (!output.path || stat(output.path, &written) != 0) continue;
        for (int k = 0; k < input_count; ++k) {
            const Input &input = all[k];
            struct stat read;
            // Comparing pointers, not text, skips only the -record path meeting its own entry in
            // the inputs. The same name typed for two options sits in two arguments, so it still
            // reaches the comparison of the files.
            if (!input.path || input.path == output.path || stat(input.path, &read) != 0) continue;
            if (read.st_dev != written.st_dev || read.st_ino != written.st_ino) continue;
            char what[320];
            // `input.what` is itself the format, with one %s for the path, so each text in the
            // table must keep exactly one.
            std::snprintf(what, sizeof what, input.what, input.path);
            std::snprintf(out, size, "%s: '%s' is %s; choose another file", output.option,
                          output.path, what);
            return out;
        }
    }
    return nullptr;
}

// Reads a decimal number and clamps it to 32 bits, so 5000000000 becomes INT32_MAX and is then
// caught by the caller's range check instead of wrapping. Text without digits gives 0, which is
// why callers ask option_is_number as well.
int32_t read_option_number(const char *text) {
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// strtoll leaves `end` at the start when it found no number at all. Only the beginning of the text
// has to be a number.
bool option_is_number(const char *text) {
    char *end = nullptr;
    errno = 0;
    std::strtoll(text, &end, 10);
    return end != text;
}

// Returns null for a usable size, otherwise the first problem found. The texts are checked before
// the values because a word reads as 0: "-res 640 abc" is reported as a height that is not a
// number, not as one that is not positive.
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
    // Rounding down to a multiple of 4 would turn a width of 1 to 3 into 0.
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

// Fills `out` from the arguments and returns false after printing the usage text. It judges only
// the form of the options; whether the values make sense together is left to program_main. The
// texts are not copied, so `out` is valid only as long as `argv`.
bool parse_command_line(int argc, char **argv, CommandLine *out) {
    *out = CommandLine{};
    for (int i = 1; i < argc;) {
        // Each branch moves i past the option and its values. An option at the end without its
        // value fails the test on argc, falls through to the last branch and is reported there. A
        // value is taken as it comes, even if it starts with a dash.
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
        } else if (strcasecmp(arg, "-mod") == 0 && i + 1 < argc) {
            // One pack too many is only remembered, so that program_main can give its own message
            // with the limit instead of the usage text.
            if (out->mod_count < PAK_MODS)
                out->mod_paths[out->mod_count++] = argv[i + 1];
            else
                out->too_many_mods = true;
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
        } else if (strcasecmp(arg, "-host") == 0) {
            // -host and -join undo each other, so the later of the two decides which side this
            // program plays.
            out->net_host = true;
            out->net_join = nullptr;
            out->net_port = NET_DEFAULT_PORT;
            i += 1;
            // The port is optional: an argument that starts with a dash is the next option, so
            // "-host -warp x" keeps the default port. Any other argument has to be a port.
            if (i < argc && argv[i][0] != '-') {
                // A port, 1 to 65535; anything else is no option of -host's.
                const char *text = argv[i];
                size_t length = std::strlen(text);
                // strspn keeps out the signs and blanks strtol would accept, and five digits at
                // most keep the value at 99999 or less, so the range test below sees the true
                // number.
                bool digits =
                    length > 0 && length <= 5 && std::strspn(text, "0123456789") == length;
                long value = digits ? std::strtol(text, nullptr, 10) : 0;
                if (value < 1 || value > 65535) {
                    std::printf(USAGE, arg);
                    return false;
                }
                out->net_port = static_cast<uint16_t>(value);
                i += 1;
            }
        } else if (strcasecmp(arg, "-join") == 0 && i + 1 < argc) {
            out->net_join = argv[i + 1];
            out->net_host = false;
            i += 2;
        } else if (strcasecmp(arg, "-netinput") == 0 && i + 1 < argc) {
            out->net_input_path = argv[i + 1];
            i += 2;
        } else if (strcasecmp(arg, "-netunpaced") == 0) {
            out->net_unpaced = true;
            i += 1;
        } else if (strcasecmp(arg, "-demoshots") == 0) {
            out->demo_shots = true;
            i += 1;
        } else if (strcasecmp(arg, "-synctest") == 0 && i + 1 < argc) {
            out->sync_test = read_option_number(argv[i + 1]);
            out->sync_test_text = argv[i + 1];
            i += 2;
        } else if (strcasecmp(arg, "-fullscreen") == 0) {
            out->fullscreen = true;
            i += 1;
        } else if (strcasecmp(arg, "-fractional") == 0) {
            out->fractional = true;
            i += 1;
        } else if (strcasecmp(arg, "-help") == 0 || strcasecmp(arg, "--help") == 0) {
            out->help = true;
            // Ends the parsing at once; arguments after it are not looked at, while a mistake
            // before it has already been refused.
            return true;
        } else if (strcasecmp(arg, "-version") == 0 || strcasecmp(arg, "--version") == 0) {
            out->version = true;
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
    if (line.version) {
        std::printf("Scrapwick %s\n", program_version_text());
        std::fflush(stdout);
        return 0;
    }
    set_demo_screenshots(line.demo_shots);
    // The text, not the number, tells whether the option was given: "-synctest 0" must be refused,
    // not taken for a missing option.
    if (line.sync_test_text) {
        if (!option_is_number(line.sync_test_text) || line.sync_test < 1 ||
            line.sync_test > SYNC_TEST_MAX_FRAMES) {
            std::printf("-synctest: the depth must be a number of frames from 1 to %d!\n",
                        SYNC_TEST_MAX_FRAMES);
            return 1;
        }
        if (line.demo_mode != DEMO_PLAYING && line.demo_mode != DEMO_TIMING) {
            std::printf("-synctest checks a played demo (-playdemo or -timedemo)!\n");
            return 1;
        }
        sync_test_begin(line.sync_test);
    }
    if (line.has_res) {
        char problem[160];
        if (display_size_problem(line, problem, sizeof problem)) {
            std::printf("%s!\n", problem);
            return 1;
        }
        // The old screen is given up only after the size has passed every check, and before the
        // new one is allocated, so the two are not held at once.
        screen_free(output_screen);
        output_screen = screen_alloc(line.res_width, line.res_height);
        if (!output_screen) {
            std::printf("Not enough memory for %ix%i mode!\n", line.res_width, line.res_height);
            return 1;
        }
    }
    if (line.pack_path) {
        // A path that does not fit is refused, not cut, since a shortened path could name another
        // file.
        if (std::strlen(line.pack_path) >= sizeof pack_path) {
            std::printf(PACK_MISSING, line.pack_path);
            return 1;
        }
        std::snprintf(pack_path, sizeof pack_path, "%s", line.pack_path);
    }
    // Opened only to see that the file is there and may be read; its contents are not looked at
    // here. pack_path is the global that the script loader also reads through, so it has to be
    // final by now.
    int fd = open(pack_path, O_RDONLY);
    if (fd < 0) {
        std::printf(PACK_MISSING, pack_path);
        return 1;
    }
    close(fd);
    if (line.too_many_mods) {
        std::printf("At most %d add-on packs (-mod) can be played at once!\n", PAK_MODS);
        return 1;
    }
    // Each add-on pack is tried before the list is set, so the message can name the one that
    // fails.
    for (int i = 0; i < line.mod_count; ++i) {
        if (!is_readable_pack(line.mod_paths[i])) {
            char shown[4 * 256 + 1];
            escape_text(line.mod_paths[i], shown, sizeof shown);
            std::printf("Unable to read add-on pack file '%s'!\n", shown);
            return 1;
        }
    }
    // Too many packs were refused above, so false can only mean a path over the length limit.
    if (!pak_set_mods(line.mod_paths, line.mod_count)) {
        std::printf("An add-on pack's path is longer than %d characters!\n", PAK_PATH_LIMIT);
        return 1;
    }
    // Has to follow pak_set_mods, because the overrides are counted over the add-on packs as well
    // as the base pack.
    note_disk_overrides(pack_path);
    // Before anything is written: an output over the pack or an input would
    // destroy what the run is about to read.
    char collision[800];
    if (output_problem(line, pack_path, collision, sizeof collision)) {
        std::printf("%s!\n", collision);
        return 1;
    }

    // Files named on the command line are opened here, before anything can
    // change the working directory.
    if (line.stat_path && !stats_open(line.stat_path)) {
        std::printf("Unable to create statistics file '%s'!\n", line.stat_path);
        return 1;
    }
    WarpChoice warp{line.warp_path, line.hero};
    // One flag for both sides; `agreed.host` tells them apart later.
    const bool network = line.net_host || line.net_join;
    if (network && line.demo_path && line.demo_mode != DEMO_RECORDING) {
        std::printf("A network game cannot play a demo!\n");
        stats_close();
        return 1;
    }
    if (!network && line.net_input_path) {
        std::printf("-netinput is for network games (-host or -join)!\n");
        stats_close();
        return 1;
    }
    if (line.net_unpaced && !line.net_input_path) {
        std::printf("-netunpaced goes with -netinput!\n");
        stats_close();
        return 1;
    }
    // Read before anyone is waited for, so a bad script fails at once.
    std::unique_ptr<DemoFrame[]> net_script;
    uint32_t net_script_frames = 0;
    if (line.net_input_path) {
        net_script = demo_load_records(line.net_input_path, &net_script_frames);
        if (!net_script) {
            std::printf("%s!\n", demo_error());
            stats_close();
            return 1;
        }
    }
    uint64_t pack_hash = 0, pack_size = 0;
    // Hashing reads every pack through, so it is done only for a handshake or a recording. A
    // played demo gets its hash in warn_of_other_pack instead.
    if ((network || line.demo_mode == DEMO_RECORDING) &&
        !hash_pack_stack(pack_path, &pack_hash, &pack_size)) {
        std::printf("Unable to read pack file '%s' for the %s!\n", pack_path,
                    network ? "network game's handshake" : "demo's header");
        stats_close();
        return 1;
    }
    NetAgreement agreed{};
    if (network) {
        // The host's count of finished games is the session's.
        settings_load();
        // What this side brings to the handshake. net_host and net_join both take it and leave the
        // settled run in `agreed`.
        NetRunInfo mine{pack_path,      pack_hash, pack_size,
                        line.warp_path, line.hero, settings.games_finished};
        bool joined = false;
        if (line.net_host) {
            joined = net_host(line.net_port, mine, &agreed);
        } else {
            char host[256];
            uint16_t port = 0;
            if (!net_parse_address(line.net_join, host, sizeof host, &port)) {
                std::printf("-join: '%s' is no HOST, HOST:PORT or [ADDRESS]:PORT!\n",
                            line.net_join);
                stats_close();
                return 1;
            }
            joined = net_join(host, port, mine, &agreed);
        }
        if (!joined) {
            std::fprintf(stderr, "%s.\n", net_error());
            stats_close();
            return 1;
        }
        // Must follow the handshake. For a joining player the choice now points into `agreed`,
        // which lives until program_main ends.
        warp = choose_net_warp(line, agreed);
    }
    if (line.demo_path) {
        bool started = false;
        if (line.demo_mode == DEMO_RECORDING) {
            // The pack was read through once, before the recording's clock
            // starts, for the header's hash.
            DemoRunOptions options{warp.warp, warp.hero, pack_hash, pack_size};
            started = demo_start_recording(line.demo_path, &options);
        } else {
            started = demo_start_playback(line.demo_path, static_cast<DemoMode>(line.demo_mode));
        }
        if (!started) {
            std::printf("%s!\n", demo_error());
            stats_close();
            net_close();
            return 1;
        }
        if (demo_notice()[0]) std::fprintf(stderr, "Warning: %s.\n", demo_notice());
        if (line.demo_mode != DEMO_RECORDING) {
            // The header is there only once playback has started, so the comparison of the packs
            // and the final choice of level wait until here.
            warn_of_other_pack(demo_played_header(), line.demo_path, pack_path);
            warp = choose_warp(line, demo_played_header(), line.demo_path);
        }
    }
    if (network) {
        // From now on closing the window goes through quit_network_game, so the other player gets
        // the remaining input and the goodbye.
        set_quit_handler(quit_network_game);
        // A scene's pictures wait frame by frame: each frame's time reaches
        // the game clock only with the input delay, and a long sleep in one
        // frame would hold the other player's input back as long.
        set_scene_wait(no_wait);
        DemoRunOptions run{warp.warp, warp.hero, pack_hash, pack_size};
        // Hands the scripted input over for good; `net_script` is null afterwards, and its length
        // travels as a separate count.
        net_play_begin(agreed, run, std::move(net_script), net_script_frames, line.net_unpaced);
        // Scripted times need no display: the session runs as fast as the
        // two programs (and the exchange between them) allow.
        if (line.net_unpaced) set_frame_pacing(false);
    }
    // Played demos bring their own pace; a time demo has none at all.
    if (demo_mode() == DEMO_PLAYING || demo_mode() == DEMO_TIMING) {
        set_frame_pacing(false);
        set_scene_wait(no_wait);
    }
    // A level named by a demo or by the host is checked before anything
    // reads it; the command line's own -warp may name any file on disk.
    char warp_source[1100] = "";
    // Compares pointers on purpose: the pointer from the command line means this player chose the
    // level. A joining player who typed the same path as the host still has the agreed text here,
    // so the stricter check applies to it.
    if (warp.warp && warp.warp != line.warp_path) {
        char shown[4 * LEVEL_PATH_LENGTH + 1];
        if (network) {
            escape_text(agreed.peer, shown, sizeof shown);
            std::snprintf(warp_source, sizeof warp_source, "The host at %s", shown);
        } else {
            escape_text(line.demo_path, shown, sizeof shown);
            std::snprintf(warp_source, sizeof warp_source, "Demo file '%s'", shown);
        }
    }
    char refused[2400];
    // An empty source is passed as null, which marks the level as this player's own. This comes
    // before startup, so a refused level ends the program before any of the game is set up.
    if (warp_problem(warp, warp_source[0] ? warp_source : nullptr, refused, sizeof refused)) {
        std::printf("%s!\n", refused);
        stats_close();
        net_close();
        return 1;
    }
    set_fullscreen(line.fullscreen);
    if (line.fractional) set_fractional_scaling(true);

    // Registered before startup, so a failure during startup already finds the handler in place.
    set_exit_handler(shutdown_program);
    startup();
    net_play_apply_settings();
    // The warped level runs first; when it returns, the normal flow takes over.
    if (warp.warp) warp_flow(warp.warp, warp.hero);
    program_flow();
}
