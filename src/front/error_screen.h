// What the player sees of a fatal error before the shutdown: the message, with
// the place in the content it was raised at, goes to standard error at once,
// and on the desktop with the window open it is also shown in the window (font
// 0 over black, "Press a key") until a key or button is pressed or the window
// is closed. Start-up installs it with fatal_error; tests call the pieces.
#pragma once
#include <cstdint>

struct Palette;
struct Screen;

// Gives fatal_error the script reader's place of an error and report_error.
void install_error_reports();

// fatal_error's report: standard error, then the error screen when it is
// wanted. Returns once the player has seen it; the shutdown follows.
void report_error(const char *message);

// The window shows the error when a display someone can see is open and the
// run is no time demo (that one prints and ends at once, as without a display).
bool error_screen_wanted();

constexpr int32_t ERROR_SCREEN_MARGIN = 8;     // pixels kept free at every edge
constexpr int32_t ERROR_SCREEN_MAX_LINES = 64; // more lines than any screen holds
constexpr const char *ERROR_SCREEN_PROMPT = "Press a key";
// Polls at the start of the screen whose presses do not count yet, so that
// keys hammered while the content loaded (still in the event queue) do not
// close it unread.
constexpr int32_t ERROR_SCREEN_GRACE_POLLS = 10;
constexpr uint32_t ERROR_SCREEN_POLL_MS = 20;

// One line of the message as shown: `length` characters from `start`.
struct ErrorScreenLine {
    int32_t start;
    int32_t length;
};

// Pixels between the tops of two lines of font 0 (its tallest glyph and two
// pixels of space, at least 10).
int32_t error_screen_line_height();
// The message broken into lines as the screen shows them: at each newline,
// and where a line would grow wider than the screen less its margins: at the
// last space before that point (the spaces there dropped), or inside the word
// when the line has no space. A last newline ends the message. At most
// `max_lines` lines.
int32_t error_screen_lines(const char *message, ErrorScreenLine *lines, int32_t max_lines);
// Black, the message's lines from the top-left margin down (as many as fit
// above the prompt), the prompt centred on the bottom line.
void draw_error_screen(Screen *screen, const char *message,
                       const char *prompt = ERROR_SCREEN_PROMPT);
// The colours the screen is shown in: the game palette with data/pal.act over
// its first 128 entries, the colours the fonts are drawn for, and entry 0
// black.
void error_screen_palette(Palette *out);
// Presents main_screen and polls the input until a key or button is pressed
// after the first ERROR_SCREEN_GRACE_POLLS polls, or the window is gone.
// Returns the polls made, the one with the press included.
int32_t error_screen_wait();
// Draws the screen into main_screen, shows it in that palette and waits for
// a press. A closing of the window ends the wait too, by running the
// shutdown from there with status 1 and the message.
void show_error_screen(const char *message);
