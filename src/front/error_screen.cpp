/*
 * Carries a fatal error's text to standard error and, where a display can show it, onto the game's
 * own screen until a press. The report hook prints first, then hands the message on to be kept in
 * a static buffer, wrapped, drawn and waited on. Wrapping, line height and centring all measure
 * with font 0, so they agree with what is drawn. The static copy exists for the quit handler,
 * which is set just for the wait and can end the program from inside it.
 */
#include "front/error_screen.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/demo.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "gfx/gif.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "platform/delay.h"
#include "platform/input.h"
#include "platform/video.h"
#include "resource/pak.h"
#include "resource/script.h"
#include "sound/music.h"

namespace {

constexpr int32_t ERROR_FONT = 0;
constexpr int32_t TEXT_WIDTH = SCREEN_WIDTH - 2 * ERROR_SCREEN_MARGIN;

// Counts 0 while the font is not loaded, so text then wraps at newlines alone. The cast keeps
// bytes above 127 from becoming negative indexes.
int32_t advance_of(char c) {
    const Font &font = fonts[ERROR_FONT];
    return font.loaded ? font.advance[static_cast<unsigned char>(c)] : 0;
}

int32_t text_width(const char *text, int32_t length) {
    int32_t width = 0;
    for (int32_t i = 0; i < length; ++i)
        width += advance_of(text[i]);
    return width;
}

// Queues and draws one piece of text on its own, so that no length of
// message runs into the queue's limit.
void draw_text(Screen *screen, int32_t x, int32_t y, const char *text, int32_t length) {
    char piece[FONT_BUFFER_SIZE];
    if (length >= FONT_BUFFER_SIZE) length = FONT_BUFFER_SIZE - 1;
    std::memcpy(piece, text, size_t(length));
    piece[length] = 0;
    // Drops whatever an interrupted frame had queued, which would otherwise be drawn along with
    // the text.
    clear_sprite_queue();
    // Passed through "%s" so that a percent sign in the message is not read as a format.
    font_print(x, y, ERROR_FONT, "%s", piece);
    draw_sprite_queue(screen);
    clear_sprite_queue();
}

// The message the shutdown prints, for a closing of the window in the middle
// of the screen: the shutdown is then run from there.
char shown_message[MESSAGE_BUFFER_SIZE];

[[noreturn]] void quit_from_error_screen() {
    // Removed first, so that the shutdown cannot be led back into this handler.
    set_quit_handler(nullptr);
    program_exit(1, "%s", shown_message);
}

} // namespace

void install_error_reports() {
    set_error_place(script_place);
    set_error_report(report_error);
}

bool error_screen_wanted() {
    return demo_mode() != DEMO_TIMING && display_visible() && main_screen != nullptr;
}

void report_error(const char *message) {
    // Printed and flushed before any drawing, so the text is out even if the screen cannot be
    // shown.
    std::fputs(message, stderr);
    std::fflush(stderr);
    if (error_screen_wanted()) show_error_screen(message);
}

int32_t error_screen_line_height() {
    int32_t tallest = 0;
    const Font &font = fonts[ERROR_FONT];
    if (font.loaded)
        for (const Sprite *glyph : font.glyphs)
            if (glyph && glyph->height - glyph->centre_y > tallest)
                tallest = glyph->height - glyph->centre_y;
    // A tallest glyph of 7 gives 10, one of 12 gives 14. The floor also keeps the division by this
    // height in draw_error_screen away from zero.
    return tallest + 2 < 10 ? 10 : tallest + 2;
}

// With room for ten equally wide characters, "hello world foo" stops at the "d" (index 10), goes
// back to the space at 5 and gives {0, 5}, then {6, 9}.
int32_t error_screen_lines(const char *message, ErrorScreenLine *lines, int32_t max_lines) {
    int32_t count = 0;
    int32_t at = 0;
    while (message[at] && count < max_lines) {
        int32_t start = at, width = 0, last_space = -1;
        int32_t i = start;
        for (; message[i] && message[i] != '\n'; ++i) {
            int32_t advance = advance_of(message[i]);
            // The first character is taken even if it is too wide, so each line moves forward and
            // the loop ends.
            if (width + advance > TEXT_WIDTH && i > start) break;
            if (message[i] == ' ') last_space = i;
            width += advance;
        }
        int32_t end = i, next = i;
        if (message[i] == '\n') {
            next = i + 1;
        } else if (message[i]) {
            // Too wide: break at the space that does not fit, else at the last
            // one, else inside the word.
            if (message[i] == ' ') {
                // The word before this space fitted whole, so nothing is carried over.
                next = i + 1;
            } else if (last_space > start) {
                end = last_space;
                next = last_space + 1;
            }
            // Reached at width breaks alone: spaces after a newline stay as indentation, and an
            // empty line between two newlines keeps its place with length 0.
            while (message[next] == ' ')
                ++next;
            while (end > start && message[end - 1] == ' ')
                --end;
        }
        lines[count++] = {start, end - start};
        at = next;
    }
    return count;
}

void draw_error_screen(Screen *screen, const char *message, const char *prompt) {
    if (!screen) return;
    screen_clear(screen);
    const int32_t height = error_screen_line_height();
    const int32_t prompt_y = SCREEN_HEIGHT - ERROR_SCREEN_MARGIN - height;
    // A free line between the message and the prompt.
    int32_t room = (prompt_y - height - ERROR_SCREEN_MARGIN) / height;
    if (room > ERROR_SCREEN_MAX_LINES) room = ERROR_SCREEN_MAX_LINES;
    ErrorScreenLine lines[ERROR_SCREEN_MAX_LINES];
    // Lines past the room are left off the screen; standard error has the whole message.
    int32_t count = error_screen_lines(message, lines, room);
    for (int32_t n = 0; n < count; ++n)
        draw_text(screen, ERROR_SCREEN_MARGIN, ERROR_SCREEN_MARGIN + n * height,
                  message + lines[n].start, lines[n].length);
    int32_t prompt_length = int32_t(std::strlen(prompt));
    int32_t prompt_x = (SCREEN_WIDTH - text_width(prompt, prompt_length)) / 2;
    draw_text(screen, prompt_x, prompt_y, prompt, prompt_length);
}

void error_screen_palette(Palette *out) {
    *out = game_palette;
    int handle = pak_open(GAME_PALETTE_FILE, pack_path);
    if (handle >= 0) {
        // As the backgrounds take it: a shorter file replaces what it holds.
        gif_read_bytes(handle, out->rgb, GAME_PALETTE_FILE_BYTES);
        pak_close(handle);
    }
    // Done last, since the file's bytes cover entry 0 too.
    std::memset(out->rgb, 0, 3);
}

int32_t error_screen_wait() {
    int32_t polls = 0;
    while (display_width() > 0) {
        present_main_screen();
        poll_input(control_states, 2);
        ++polls;
        bool pressed =
            take_last_key() != 0 || control_states[0].pressed || control_states[1].pressed;
        // Presses are still taken during the grace polls, so they do not linger. The 11th poll is
        // the earliest that can end the wait, after ten delays of 20 ms, and returns 11.
        if (pressed && polls > ERROR_SCREEN_GRACE_POLLS) break;
        platform_delay(ERROR_SCREEN_POLL_MS);
    }
    return polls;
}

void show_error_screen(const char *message) {
    // Must come before the quit handler is set, which has no other way to the message.
    script_copy_text(shown_message, sizeof shown_message, message);
    // Nothing feeds the music while the screen waits.
    music_stop();
    draw_error_screen(main_screen, message);
    Palette palette;
    error_screen_palette(&palette);
    palette_apply(&palette, settings.gamma, settings.gamma, settings.gamma, settings.brightness,
                  settings.brightness, settings.brightness);
    set_quit_handler(quit_from_error_screen);
    error_screen_wait();
    set_quit_handler(nullptr);
}
