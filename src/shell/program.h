// The program entry: command line, the pack-file check, then start-up and the
// program flow. Everything but the error paths of the command line ends in
// the shutdown sequence.
#pragma once
#include <cstdint>

#include "resource/pak.h"

#include "front/demo.h"

struct CommandLine {
    const char *pack_path; // null: keep the default
    bool has_res;
    int32_t res_width;
    int32_t res_height;
    const char *res_width_text; // the two values as given, for the messages
    const char *res_height_text;
    // -record, -playdemo, -timedemo: one demo per run, the last one given wins.
    int32_t demo_mode;     // a DemoMode
    const char *demo_path; // null: none
    const char *stat_path; // -statdump FILE, or null
    const char *warp_path; // -warp PATH, or null
    const char *hero;      // -hero NAME, or null
    bool fullscreen;
    bool fractional; // -fractional: fit resized windows in the picture's shape
    bool help;       // -help or --help
    bool version;    // -version or --version
    // -host [PORT] and -join HOST[:PORT]: a network game.
    bool net_host;
    const char *net_join;       // the address as given, or null
    uint16_t net_port;          // -host's port
    const char *net_input_path; // -netinput FILE: the local player's scripted input
    bool net_unpaced;           // -netunpaced: the script's frame times, no display pace
    bool demo_shots;            // -demoshots: a played demo's screenshot presses take pictures
    int32_t sync_test;          // -synctest N: the depth, 0 without it
    const char *sync_test_text; // N as given, or null
    // -mod FILE, repeatable: add-on packs over the base pack, in the order given.
    const char *mod_paths[PAK_MODS];
    int32_t mod_count;
    bool too_many_mods; // more -mod than PAK_MODS
};

// The text -help prints: every option of the game.
extern const char *const HELP_TEXT;

// Scans the arguments; on a bad option prints the usage text and returns
// false. -help (or --help) stops the scan there with help set, -version (or
// --version) with version set.
bool parse_command_line(int argc, char **argv, CommandLine *out);
// Reads a decimal integer the way the command line does: text that is not a
// number reads as 0, values beyond 32 bits saturate.
int32_t read_option_number(const char *text);
// Whether read_option_number finds a number at the start of the text at all.
bool option_is_number(const char *text);

// The largest display -res may ask for, on either side.
constexpr int32_t DISPLAY_SIDE_LIMIT = 8192;
// Null when the -res size of `line` can be tried; else the message that
// refuses it (a value that is not a number, not positive, or beyond
// DISPLAY_SIDE_LIMIT), without the newline.
const char *display_size_problem(const CommandLine &line, char *out, uint32_t size);
// Null when no output of `line` (-record, -statdump) is, after links are
// followed, the same file as the pack `pack` or an input of the run (the
// played demo, the -netinput script, the -warp level on disk) or the other
// output; else the message that refuses the run, without the "!" and the
// newline, e.g. "-record: 'x.pak' is the pack 'x.pak' this run reads;
// choose another file".
const char *output_problem(const CommandLine &line, const char *pack, char *out, uint32_t size);
// The level and hero a run warps to: the command line's -warp and -hero,
// each taken from the played demo (a file of the second version) where the
// command line gives none. Where both give one and they differ, the command
// line's is played and a warning on standard error names the recorded one.
struct WarpChoice {
    const char *warp; // null: no warp, the program flow from the logo
    const char *hero; // null: the first selectable hero
};
WarpChoice choose_warp(const CommandLine &line, const DemoHeader &played, const char *demo_path);
// The level and hero of a network game: the host's own command line's; on
// the guest the host's, with a warning for each the guest's command line
// gave otherwise.
struct NetAgreement;
WarpChoice choose_net_warp(const CommandLine &line, const NetAgreement &agreed);
// Null when the run may warp to `choice.warp`; else the message that refuses
// it, without the newline. A level that came from elsewhere than the command
// line (`source` names it: the played demo file or the host; null for the
// command line) must be a path inside the pack (level_path_in_pack); and no
// warp's level file may be larger than a level file may be. A file that is
// not found is left to the level loader's own message.
const char *warp_problem(const WarpChoice &choice, const char *source, char *out, uint32_t size);
// Warns on standard error when `pack` is not the pack a played demo of the
// second version was recorded with (its size or hash differ, or it cannot be
// read); true when it warned.
bool warn_of_other_pack(const DemoHeader &played, const char *demo_path, const char *pack);
// Says on standard error how many plain files in the working directory hide
// entries of `pack` from the game (nothing when none do).
void note_disk_overrides(const char *pack);

// Returns the exit code of the error paths; otherwise never returns.
int program_main(int argc, char **argv);
