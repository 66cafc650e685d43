// The error screen's pieces: the message broken into lines that fit, the
// picture (font 0 over black from the top-left margin, the prompt centred on
// the bottom line), its palette, and the rule that a display nobody sees (the
// dummy driver the tests run on) goes on to the shutdown at once; the wait
// for a press, with the input supplied here. The window under a real display
// is the end-to-end test's.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "front/error_screen.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "platform/input.h"
#include "platform/video.h"
#include "support/gif_builder.h"
#include "support/model_builder.h"
#include "support/pixel_builder.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> lines_of(const std::string &message) {
    ErrorScreenLine lines[ERROR_SCREEN_MAX_LINES];
    int32_t count = error_screen_lines(message.c_str(), lines, ERROR_SCREEN_MAX_LINES);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back(message.substr(size_t(lines[i].start), size_t(lines[i].length)));
    return out;
}

std::string repeat(char c, int n) {
    return std::string(size_t(n), c);
}

struct ErrorScreen : ::testing::Test {
    ScratchDir dir;
    void TearDown() override { font_free(0); }
};

TEST_F(ErrorScreen, TheMessageBreaksAtNewlinesAndWhereALineWouldBeTooWide) {
    // Every character 8 pixels wide: 38 fit between the margins (304 pixels).
    fonts[0].loaded = true;
    for (int32_t &advance : fonts[0].advance)
        advance = 8;
    const std::string x38 = repeat('x', 38);
    struct Case {
        std::string message;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", {"short"}},
        {"one\ntwo\n", {"one", "two"}},
        {"a\n\nb", {"a", "", "b"}},
        {x38, {x38}},
        // At the last space that fits, the spaces there dropped.
        {repeat('a', 30) + " " + repeat('b', 10), {repeat('a', 30), repeat('b', 10)}},
        {x38 + " d", {x38, "d"}},
        {repeat('x', 36) + "    yy", {repeat('x', 36), "yy"}},
        {"aa bb " + repeat('c', 34), {"aa bb", repeat('c', 34)}},
        // A word wider than a line is cut where the line is full.
        {repeat('c', 50), {repeat('c', 38), repeat('c', 12)}},
        {"ab " + repeat('c', 80), {"ab", repeat('c', 38), repeat('c', 38), repeat('c', 4)}},
        {repeat('c', 80), {repeat('c', 38), repeat('c', 38), repeat('c', 4)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lines_of(c.message), c.lines) << c.message;

    ErrorScreenLine lines[3];
    EXPECT_EQ(error_screen_lines("1\n2\n3\n4\n5", lines, 3), 3);
    EXPECT_EQ(lines[2].start, 4);
}

TEST_F(ErrorScreen, LinesAreTheTallestGlyphAndTwoPixelsApartButNoLessThanTen) {
    struct Case {
        int cell, top, height;
        int32_t expected;
    } cases[] = {{8, 1, 6, 10}, {16, 0, 14, 16}, {20, 3, 15, 20}};
    for (const Case &c : cases) {
        write_file("font.gif", make_font_gif(c.cell, c.cell, {{'A', 0, c.top, 2, c.height, 5}}));
        ASSERT_EQ(font_load(0, "font"), 1);
        EXPECT_EQ(error_screen_line_height(), c.expected) << c.cell;
    }
}

// make_test_font_gif's glyphs: a box of 1 + code % 4 columns from the cell's
// second row, cell_size - 2 rows tall, in the colour of its code; advance
// its width, or 2 where that is less than 2 (the space too).
int32_t advance(unsigned char c) {
    int32_t width = (c >= 33 && c <= 126) ? 1 + c % 4 : 0;
    return width < 2 ? 2 : width;
}

void put_text(Screen *screen, int32_t x, int32_t y, const std::string &text) {
    for (unsigned char c : text) {
        if (c >= 33 && c <= 126)
            for (int32_t row = 1; row < 7; ++row)
                for (int32_t k = 0; k < 1 + c % 4; ++k)
                    screen->pixels[(y + row) * screen->width + x + k] = c;
        x += advance(c);
    }
}

TEST_F(ErrorScreen, BlackWithTheLinesFromTheTopLeftAndThePromptCentredAtTheBottom) {
    write_file("font.gif", make_test_font_gif(8));
    ASSERT_EQ(font_load(0, "font"), 1);
    ASSERT_EQ(error_screen_line_height(), 10);

    struct Case {
        std::string message;
        std::vector<std::string> shown; // the lines expected on the screen
    } cases[] = {
        {"levels/1.txt:5: Command 'spwan' not understood!\n",
         {"levels/1.txt:5: Command 'spwan' not understood!"}},
        {"AB\nCD\n", {"AB", "CD"}},
    };
    // Twenty lines fit above the free line over the prompt; the rest is cut.
    std::string many;
    std::vector<std::string> first_twenty;
    for (int i = 1; i <= 25; ++i) {
        many += "L" + std::to_string(i) + "\n";
        if (i <= 20) first_twenty.push_back("L" + std::to_string(i));
    }
    for (const Case &c : {cases[0], cases[1], Case{many, first_twenty}}) {
        SCOPED_TRACE(c.message);
        Screen *got = screen_alloc(320, 240);
        Screen *want = screen_alloc(320, 240);
        std::memset(got->pixels, 200, 320 * 240); // whatever the last frame left
        screen_clear(want);
        for (size_t n = 0; n < c.shown.size(); ++n)
            put_text(want, 8, 8 + 10 * int32_t(n), c.shown[n]);
        int32_t prompt_width = 0;
        for (unsigned char ch : std::string(ERROR_SCREEN_PROMPT))
            prompt_width += advance(ch);
        put_text(want, (320 - prompt_width) / 2, 240 - 8 - 10, ERROR_SCREEN_PROMPT);

        draw_error_screen(got, c.message.c_str());
        EXPECT_EQ(std::memcmp(got->pixels, want->pixels, 320 * 240), 0);
        for (int32_t i = 0; i < 320 * 240; ++i)
            if (got->pixels[i] != want->pixels[i]) {
                ADD_FAILURE() << "first difference at " << i % 320 << "," << i / 320 << ": "
                              << int(got->pixels[i]) << " instead of " << int(want->pixels[i]);
                break;
            }
        screen_free(got);
        screen_free(want);
    }
}

TEST_F(ErrorScreen, ThePaletteIsTheGamePaletteWithTheFileOverItsFirstEntries) {
    Palette game = random_palette(7);
    std::string file(GAME_PALETTE_FILE_BYTES, '\0');
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = char(255 - i % 200);
    struct Case {
        const char *name;
        std::string bytes; // of data/pal.act; "-" for none
        size_t replaced;   // bytes of the file that count
    } cases[] = {{"whole", file, 384},
                 {"short", file.substr(0, 30), 30},
                 {"longer", file + "tail", 384},
                 {"none", "-", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir here;
        if (c.bytes != "-") ContentFiles().add(GAME_PALETTE_FILE, c.bytes).write_files();
        game_palette = game;
        Palette got;
        error_screen_palette(&got);
        Palette want = game;
        std::memcpy(want.rgb, c.bytes.data(), c.replaced);
        std::memset(want.rgb, 0, 3);
        EXPECT_EQ(std::memcmp(got.rgb, want.rgb, sizeof want.rgb), 0);
        EXPECT_EQ(std::memcmp(game_palette.rgb, game.rgb, sizeof game.rgb), 0); // untouched
    }
}

struct DummyDisplay : ::testing::Test {
    ScratchDir dir;
    static void SetUpTestSuite() { ASSERT_TRUE(sdl_start()) << SDL_GetError(); }
    static void TearDownTestSuite() { sdl_stop(); }
    void SetUp() override {
        settings_defaults();
        main_screen = screen_alloc(320, 240);
        screen_clear(main_screen);
    }
    void TearDown() override {
        screen_free(main_screen);
        main_screen = nullptr;
        font_free(0);
    }
};

TEST_F(DummyDisplay, AWindowNobodySeesGoesOnToTheShutdownAtOnce) {
    ASSERT_TRUE(set_video_mode(320, 240));
    ASSERT_GT(display_width(), 0);
    // Asserted: were it shown, the report below would wait for a key.
    ASSERT_FALSE(display_visible());
    ASSERT_FALSE(error_screen_wanted());
    // The report still reaches standard error, whole.
    testing::internal::CaptureStderr();
    report_error("levels/1.txt:5: Command 'spwan' not understood!\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "levels/1.txt:5: Command 'spwan' not understood!\n");
}

// The polls the wait makes, and on which of them a button is newly down.
int32_t polls_seen = 0;
std::vector<int32_t> press_polls;

void pressing_hook(ControlState *states, int) {
    ++polls_seen;
    for (int32_t p : press_polls)
        if (p == polls_seen) states[0].pressed |= CONTROL_ATTACK;
}

TEST_F(DummyDisplay, TheWaitEndsAtTheFirstPressAfterTheGracePolls) {
    ASSERT_TRUE(set_video_mode(320, 240));
    const int32_t first = ERROR_SCREEN_GRACE_POLLS + 1;
    struct Case {
        std::vector<int32_t> presses;
        int32_t polls;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, first},
        {{3, first + 4}, first + 4},
        {{first - 1, first}, first},
    };
    set_poll_hook(pressing_hook);
    for (const Case &c : cases) {
        polls_seen = 0;
        press_polls = c.presses;
        EXPECT_EQ(error_screen_wait(), c.polls);
        EXPECT_EQ(polls_seen, c.polls);
    }
    set_poll_hook(nullptr);
    press_polls.clear();
}

TEST_F(DummyDisplay, ClosingTheWindowRunsTheShutdownWithTheMessage) {
    ASSERT_TRUE(set_video_mode(320, 240));
    const char *message = "levels/1.txt:5: Command 'spwan' not understood!\n";
    // In a child of its own: the default reaction to a quit request ends the
    // process with status 0, which must not pass for this test's own end.
    EXPECT_EXIT(
        {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            if (SDL_PushEvent(&quit) < 0) _exit(10);
            try {
                show_error_screen(message);
            } catch (const ProgramExit &e) {
                _exit(e.status == 1 && std::strcmp(e.what(), message) == 0 ? 7 : 8);
            }
            _exit(9); // the wait ended without the shutdown
        },
        testing::ExitedWithCode(7), "");
}

TEST_F(DummyDisplay, ShownTheScreenIsDrawnInItsPalette) {
    ASSERT_TRUE(set_video_mode(320, 240));
    write_file("font.gif", make_test_font_gif(8));
    ASSERT_EQ(font_load(0, "font"), 1);
    game_palette = random_palette(3);
    const char *message = "models/thug.txt:4: Unable to load file 'f/gone'\n";
    set_poll_hook(pressing_hook);
    polls_seen = 0;
    press_polls = {ERROR_SCREEN_GRACE_POLLS + 1};
    show_error_screen(message);
    set_poll_hook(nullptr);
    EXPECT_EQ(polls_seen, ERROR_SCREEN_GRACE_POLLS + 1);

    Screen *want = screen_alloc(320, 240);
    draw_error_screen(want, message);
    EXPECT_EQ(std::memcmp(main_screen->pixels, want->pixels, 320 * 240), 0);
    screen_free(want);
    Palette palette;
    error_screen_palette(&palette);
    EXPECT_EQ(std::memcmp(display_palette()->rgb, palette.rgb, sizeof palette.rgb), 0);
}

} // namespace
