// The program entry: command line, the pack-file check, then start-up and the
// program flow. Everything but the error paths of the command line ends in
// the shutdown sequence.
#pragma once
#include <cstdint>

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
    bool help;
};

// The text -help prints: every option of the game.
extern const char *const HELP_TEXT;

// Scans the arguments; on a bad option prints the usage text and returns
// false. -help stops the scan there (help is set).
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
// Returns the exit code of the error paths; otherwise never returns.
int program_main(int argc, char **argv);
