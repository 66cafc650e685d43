// What a player sees of the demo game's content: the engine prints its texts
// at fixed places, so the demo's fonts must fit them. With the four fonts
// loaded from the built pack, every text of the menus, the status display,
// the pause menu, player select and the tally screens is measured glyph by
// glyph as font_print queues it: none may leave the screen (or the menus'
// plate), run into the next field, or into the bars and the timer's box the
// status display draws. Besides: every printable character has a glyph that
// stays inside its own advance, the logo's lettering fits and is centred,
// spawns stand on the floor, neon hangs on solid walls and the mirror level
// shows its reflections only through glass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model.h"
#include "content/model_list.h"
#include "content/panels.h"
#include "core/globals.h"
#include "core/settings.h"
#include "gfx/anim_gif.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_queue.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "support/model_builder.h"
#include "support/test_support.h"
#include "world/movement.h"

namespace {

constexpr int SCREEN_W = 320, SCREEN_H = 240;

// Inclusive pixel rectangle; empty when x1 < x0.
struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0 || y1 < y0; }
    bool inside(const Box &o) const {
        return empty() || (x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1);
    }
    bool meets(const Box &o) const {
        return !empty() && !o.empty() && x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
    }
    void add(const Box &o) {
        if (o.empty()) return;
        if (empty()) {
            *this = o;
            return;
        }
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
};

std::ostream &operator<<(std::ostream &out, const Box &b) {
    return out << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
}

const Box WHOLE_SCREEN{0, 0, SCREEN_W - 1, SCREEN_H - 1};
// The dark plate of the menu picture, inside its two-pixel frame: every menu
// and option screen prints on it.
const Box MENU_PLATE{48, 84, 304, 232};

// Where the glyphs font_print queues for a text land on the screen.
Box text_box(int font, int x, int y, const std::string &text) {
    clear_sprite_queue();
    font_print(x, y, font, "%s", text.c_str());
    Box box;
    for (uint32_t i = 0; i < sprite_queue_count(); i++) {
        const SpriteQueueEntry *e = sprite_queue_entry(i);
        const Sprite *s = e->sprite;
        if (!s || s->width <= 0 || s->height <= 0) continue;
        int left = e->x - s->centre_x, top = e->y - s->centre_y;
        box.add(Box{left, top, left + s->width - 1, top + s->height - 1});
    }
    clear_sprite_queue();
    return box;
}

// One text as a screen prints it, and the area it must stay in.
struct Field {
    int font, x, y;
    std::string text;
    Box within = WHOLE_SCREEN;
};

// What a screen shows at once: its texts, and what else it draws that text
// must keep off (life bars, the timer's frame).
struct Layout {
    std::string name;
    std::vector<Field> fields;
    std::vector<Box> drawn;
    Layout(std::string n, std::vector<Field> f, std::vector<Box> d = {})
        : name(std::move(n)), fields(std::move(f)), drawn(std::move(d)) {}
};

class DemoLayout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char *build = std::getenv("SCRAPWICK_BUILD_DIR");
        ASSERT_TRUE(build) << "SCRAPWICK_BUILD_DIR is not set";
        std::snprintf(pack_path, sizeof pack_path, "%s/pmx.pak", build);
    }
    void SetUp() override {
        scratch = std::make_unique<ScratchDir>(); // nothing on disk overrides the pack
        reset_content();
        settings_defaults();
        settings.sound_enabled = 0;
        settings.music_enabled = 0;
        const char *paths[4] = {"data/sprites/font", "data/sprites/font2", "data/sprites/font3",
                                "data/sprites/font4"};
        for (int f = 0; f < 4; f++)
            ASSERT_EQ(font_load(f, paths[f]), 1) << paths[f];
    }
    void TearDown() override {
        for (int f = 0; f < 4; f++)
            font_free(f);
        clear_sprite_queue();
        release_level_order();
        reset_content();
    }

    // Every field inside its area, and no two fields, nor a field and a
    // drawn part, on the same pixel.
    void check(const Layout &layout) {
        std::vector<Box> boxes;
        for (const Field &f : layout.fields) {
            Box b = text_box(f.font, f.x, f.y, f.text);
            EXPECT_FALSE(b.empty()) << layout.name << ": \"" << f.text << "\" draws nothing";
            EXPECT_TRUE(b.inside(f.within))
                << layout.name << ": \"" << f.text << "\" in font " << f.font << " covers " << b
                << ", outside " << f.within;
            for (size_t k = 0; k < boxes.size(); k++)
                EXPECT_FALSE(b.meets(boxes[k]))
                    << layout.name << ": \"" << f.text << "\" " << b << " runs into \""
                    << layout.fields[k].text << "\" " << boxes[k];
            for (const Box &d : layout.drawn)
                EXPECT_FALSE(b.meets(d))
                    << layout.name << ": \"" << f.text << "\" " << b << " covers " << d;
            boxes.push_back(b);
        }
    }

    // The set menu's lines as the engine words them, for the demo's sets
    // (a locked set shows how to open it: the longer line).
    std::vector<std::string> set_lines() {
        load_level_order();
        std::vector<std::string> lines;
        char text[200];
        for (int32_t i = 0; i < level_order.numsets; i++) {
            const LevelSet &set = level_order.sets[i];
            if (set.ifcomplete > 1)
                std::snprintf(text, sizeof text, "%s - finish game %i times to unlock", set.name,
                              set.ifcomplete);
            else if (set.ifcomplete == 1)
                std::snprintf(text, sizeof text, "%s - finish game to unlock", set.name);
            else
                std::snprintf(text, sizeof text, "%s", set.name);
            lines.push_back(text);
        }
        return lines;
    }

    // The widest of some texts in font 0.
    static std::string widest(const std::vector<std::string> &texts) {
        std::string best;
        int width = -1;
        for (const std::string &t : texts) {
            Box b = text_box(0, 0, 0, t);
            int w = b.empty() ? 0 : b.x1 + 1;
            if (w > width) {
                width = w;
                best = t;
            }
        }
        return best;
    }

    std::unique_ptr<ScratchDir> scratch;
};

// ---- the glyphs ---------------------------------------------------------

TEST_F(DemoLayout, EveryPrintableCharacterHasAGlyphInsideItsAdvanceInAllFourFonts) {
    for (int f = 0; f < 4; f++) {
        const Font &font = fonts[f];
        // The space is an empty cell with a width of its own.
        EXPECT_GT(font.advance[' '], 1) << "font " << f;
        for (int code = 33; code < 127; code++) {
            const Sprite *g = font.glyphs[code];
            ASSERT_NE(g, nullptr) << "font " << f << " code " << code;
            EXPECT_GT(g->width, 0) << "font " << f << " has no glyph for '" << char(code) << "'";
            // Drawn from the pen on (the trimmed-off columns come first), the
            // glyph must end before the next character's pen position.
            int left = -g->centre_x;
            EXPECT_LE(left + g->width, font.advance[code])
                << "font " << f << " '" << char(code) << "' reaches into the next character";
        }
    }
}

TEST_F(DemoLayout, TheScreenshotMessageShowsItsDot) {
    // "shot0000.png": the dot must show between the digits and the "png".
    const std::string message = "Screenshot saved as shot0000.png";
    Box whole = text_box(0, 0, 230, message);
    EXPECT_TRUE(whole.inside(WHOLE_SCREEN)) << whole;
    clear_sprite_queue();
    font_print(0, 230, 0, "%s", message.c_str());
    size_t dot = message.find('.');
    const SpriteQueueEntry *d = sprite_queue_entry(uint32_t(dot));
    const SpriteQueueEntry *next = sprite_queue_entry(uint32_t(dot + 1));
    ASSERT_TRUE(d && next);
    ASSERT_EQ(d->sprite, fonts[0].glyphs['.']) << "one queued glyph per character";
    ASSERT_EQ(next->sprite, fonts[0].glyphs['p']);
    int dot_right = d->x - d->sprite->centre_x + d->sprite->width - 1;
    int p_left = next->x - next->sprite->centre_x;
    EXPECT_LT(dot_right, p_left) << "the 'p' is drawn over the dot";
    clear_sprite_queue();
}

// ---- the screens --------------------------------------------------------

// Options (display) and sound options, each with its widest values, once
// with every line unchosen and once with every line under the cursor.
TEST_F(DemoLayout, OptionScreensFitTheirPlate) {
    for (int item_font : {0, 1}) {
        auto f = [&](int x, int y, const std::string &t) {
            return Field{item_font, x, y, t, MENU_PLATE};
        };
        Field heading{2, 60, 90, "Options", MENU_PLATE};
        for (const char *offset : {"-2", "20"}) {
            check({"options",
                   {heading, f(60, 120, "Brightness:"), f(160, 120, "-256"), f(60, 130, "Gamma:"),
                    f(160, 130, "-256"), f(60, 140, "Setup input devices..."),
                    f(60, 150, "Setup sound card..."), f(60, 160, "Sound options..."),
                    f(60, 170, "Window offset"),
                    f(160, 170, std::string(offset) + "   10-20 needed for some TV's"),
                    f(60, 210, "Back")}});
        }
        for (const char *music : {"Enabled", "Disabled"})
            for (const char *titles : {"Yes", "No"})
                check(
                    {"sound options",
                     {heading, f(60, 120, "Sound volume:"), f(160, 120, "15"),
                      f(60, 130, "Sound effects volume:"), f(160, 130, "512"),
                      f(60, 140, "Background music:"), f(160, 140, music),
                      f(60, 150, "Music volume:"), f(160, 150, "512"),
                      f(60, 160, "Show music titles:"), f(160, 160, titles), f(60, 210, "Back")}});
    }
}

TEST_F(DemoLayout, InputSoundCardAndControlsScreensFitTheirPlate) {
    // The widest name any key or joystick input can show in the controls setup.
    std::vector<std::string> names;
    for (int32_t code = 0; code < KEY_CODE_LIMIT; code++)
        names.push_back(control_key_name(code));
    std::string key = widest(names);
    for (int item_font : {0, 1}) {
        auto f = [&](int x, int y, const std::string &t) {
            return Field{item_font, x, y, t, MENU_PLATE};
        };
        for (const char *pad : {"Gamepad enabled", "Gamepad disabled"})
            check({"input options",
                   {Field{2, 60, 90, "Input options", MENU_PLATE}, f(60, 120, pad),
                    f(160, 120, "* device is not ready"), f(60, 130, "Setup controls P1..."),
                    f(60, 140, "Setup controls P2..."), f(60, 210, "Back")}});
        check({"sound card options",
               {Field{2, 60, 90, "Sound card options", MENU_PLATE}, f(60, 120, "Frequency: 44100"),
                f(60, 130, "Bits: 16"), f(60, 150, "Apply"), f(60, 160, "Discard"),
                f(60, 210, "Back")}});
        Layout controls{"controls setup, key \"" + key + "\"",
                        {Field{2, 60, 90, "Setup controls for player 2", MENU_PLATE}},
                        {}};
        const char *items[9] = {"Move up", "Move down", "Move left", "Move right", "Special",
                                "Attack",  "Jump",      "Start",     "Screenshot"};
        for (int i = 0; i < 9; i++) {
            controls.fields.push_back(f(60, 110 + 10 * i, items[i]));
            controls.fields.push_back(f(160, 110 + 10 * i, key));
        }
        controls.fields.push_back(f(60, 210, "OK"));
        controls.fields.push_back(f(60, 220, "Cancel"));
        check(controls);
    }
}

TEST_F(DemoLayout, TitleMainMenuAndSetMenuFit) {
    std::vector<std::string> sets = set_lines();
    ASSERT_FALSE(sets.empty());
    for (int item_font : {0, 1}) {
        auto f = [&](int x, int y, const std::string &t) {
            return Field{item_font, x, y, t, MENU_PLATE};
        };
        check({"title", {Field{0, 129, 160, "PRESS START"}}});
        check({"main menu",
               {f(120, 160, "Start game"), f(120, 170, "Options"), f(120, 180, "How to play"),
                f(120, 190, "Quit")}});
        Layout menu{"set menu", {Field{2, 120, 140, "Difficulty", MENU_PLATE}}, {}};
        for (size_t i = 0; i < sets.size(); i++)
            menu.fields.push_back(f(120, 160 + 10 * int(i), sets[i]));
        menu.fields.push_back(f(120, 165 + 10 * int(sets.size()), "Back"));
        check(menu);
    }
}

TEST_F(DemoLayout, StageCompleteGameOverPauseAndPlayerSelectFit) {
    // The highest stage number a set of the demo reaches.
    load_level_order();
    int stages = 0;
    for (int32_t s = 0; s < level_order.numsets; s++) {
        int n = 0;
        for (int32_t e = 0; e < level_order.sets[s].numentries; e++)
            n += level_order.sets[s].entries[e]->next != 0;
        stages = std::max(stages, n);
    }
    ASSERT_GT(stages, 0);
    for (int stage = 1; stage <= stages; stage++)
        check({"stage complete",
               {Field{3, 75, 60, "Stage " + std::to_string(stage) + " complete!"},
                Field{0, 10, 100, "Clear bonus"}, Field{0, 10, 120, "Life bonus"},
                Field{0, 10, 140, "Total score"}, Field{0, 100, 100, "10000"},
                Field{0, 100, 120, "9000"}, Field{0, 100, 140, "999999999"},
                Field{0, 200, 100, "10000"}, Field{0, 200, 120, "9000"},
                Field{0, 200, 140, "999999999"}}});
    check({"game over", {Field{3, 113, 110, "GAME OVER"}}});
    check({"time over", {Field{3, 113, 110, "TIME OVER"}}});
    for (int chosen : {0, 1})
        check({"pause",
               {Field{3, 130, 100, "pause"}, Field{chosen == 0 ? 1 : 0, 130, 120, "Continue"},
                Field{chosen == 1 ? 1 : 0, 130, 132, "End game"}}});
    check({"player select",
           {Field{0, 53, 173, "Player 1 ready!"}, Field{0, 205, 173, "Player 2 ready!"}}});
    check({"loading", {Field{0, 120, 110, "Loading..."}}});
}

// The status display at the top and bottom of the window offset's range,
// with the demo's heroes and the names its enemies are shown with.
TEST_F(DemoLayout, StatusDisplayKeepsNamesScoresLivesAndTimerApart) {
    load_model_list();
    std::vector<std::string> heroes, names;
    for (int32_t i = 0; i < model_count; i++)
        if (loaded_models[i]->type == MODEL_TYPE_PLAYER) heroes.push_back(loaded_models[i]->name);
    for (int32_t i = 0; i < known_model_count; i++)
        names.push_back(known_models[i]->name);
    for (const char *level :
         {"data/levels/street.txt", "data/levels/street_easy.txt", "data/levels/harbour.txt",
          "data/levels/lift.txt", "data/levels/palace.txt", "data/levels/palace_hard.txt"}) {
        load_level(level);
        for (int32_t i = 0; i < current_level->numspawns; i++)
            if (current_level->spawns[i].alias[0]) names.push_back(current_level->spawns[i].alias);
    }
    unload_level();
    ASSERT_FALSE(heroes.empty());
    std::string opponent = widest(names);
    for (int h : {-2, 0, 20}) {
        auto bar = [&](int x, int y) { return Box{x, y, x + 102, y + 7}; };
        // The timer's two frames, white and black, each a line all round.
        std::vector<Box> frame = {{148, h + 3, 170, h + 4},
                                  {148, h + 23, 170, h + 24},
                                  {148, h + 3, 149, h + 24},
                                  {169, h + 3, 170, h + 24}};
        const Box inside_frame{150, h + 5, 168, h + 22};
        for (const std::string &hero : heroes) {
            Layout both{"two players, offset " + std::to_string(h) + ", " + hero + " against " +
                            opponent,
                        {},
                        {bar(20, h + 10), bar(20, h + 27), bar(200, h + 10), bar(200, h + 27)}};
            both.drawn.insert(both.drawn.end(), frame.begin(), frame.end());
            for (int i = 0; i < 2; i++) {
                int x = 21 + 180 * i;
                both.fields.push_back(Field{0, x, h + 2, hero + " - 999999999"});
                both.fields.push_back(Field{0, x + 103, h + 9, "x"});
                both.fields.push_back(Field{3, x + 110, h + 2, "9"});
                both.fields.push_back(Field{0, x, h + 19, opponent});
            }
            both.fields.push_back(Field{3, 151, h + 6, "88", inside_frame});
            check(both);
            for (const char *absent : {"Press start", "Credit 4"})
                check({"player 2 absent, offset " + std::to_string(h),
                       {Field{0, 21, h + 2, hero + " - 999999999"}, Field{0, 124, h + 9, "x"},
                        Field{3, 131, h + 2, "9"}, Field{0, 201, h + 2, absent},
                        Field{3, 151, h + 6, "88", inside_frame}},
                       {bar(20, h + 10), frame[0], frame[1], frame[2], frame[3]}});
            check({"player 2 joining, offset " + std::to_string(h),
                   {Field{0, 201, h + 2, hero}, Field{0, 201, h + 12, "Select hero"},
                    Field{3, 151, h + 6, "88", inside_frame}},
                   frame});
        }
        // Every timer value stays in the frame.
        for (int t = 0; t < 100; t++) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02i", t);
            check({"timer", {Field{3, 151, h + 6, digits, inside_frame}}, frame});
        }
    }
}

// ---- the logo -----------------------------------------------------------

// The columns and rows that differ from a plain picture, split into the
// bands of rows separated by unchanged rows: the lines of lettering.
std::vector<Box> lettering_lines(const Screen *picture, const Screen *plain) {
    std::vector<Box> lines;
    bool open = false;
    for (int y = 0; y < picture->height; y++) {
        Box row;
        for (int x = 0; x < picture->width; x++)
            if (picture->pixels[y * picture->width + x] != plain->pixels[y * plain->width + x])
                row.add(Box{x, y, x, y});
        if (row.empty()) {
            open = false;
            continue;
        }
        if (!open)
            lines.push_back(row);
        else
            lines.back().add(row);
        open = true;
    }
    return lines;
}

// The scene's frames, decoded one after the other into one screen.
std::vector<std::vector<uint8_t>> scene_frames(const char *path, Screen *screen) {
    std::vector<std::vector<uint8_t>> frames;
    if (!anim_open(path, nullptr)) return frames;
    screen_clear(screen);
    for (int guard = 0; guard < 10000; guard++) {
        int32_t r = anim_next_frame(screen, nullptr, 0, 0);
        if (r == ANIM_ENDED) break;
        if (r == ANIM_FRAME)
            frames.emplace_back(screen->pixels, screen->pixels + screen->width * screen->height);
    }
    anim_close();
    return frames;
}

TEST_F(DemoLayout, TheLogoFitsAndIsCentredInTheStillAndTheScene) {
    Screen *screen = screen_alloc(SCREEN_W, SCREEN_H);
    Screen *plain = screen_alloc(SCREEN_W, SCREEN_H);
    ASSERT_TRUE(screen && plain);
    std::vector<std::vector<uint8_t>> frames = scene_frames("data/scenes/logo.gif", screen);
    ASSERT_GE(frames.size(), 2u);
    // The scene opens on the plain backdrop that the letters are put on.
    std::copy(frames.front().begin(), frames.front().end(), plain->pixels);
    std::copy(frames.back().begin(), frames.back().end(), screen->pixels);
    Screen *still = load_screen("data/bgs/logo", nullptr);
    ASSERT_NE(still, nullptr);
    ASSERT_EQ(still->width, SCREEN_W);
    for (const Screen *picture :
         {static_cast<const Screen *>(screen), static_cast<const Screen *>(still)}) {
        const char *what = picture == still ? "data/bgs/logo" : "the logo scene's last frame";
        std::vector<Box> lines = lettering_lines(picture, plain);
        // The name, and "ENGINE" under it.
        ASSERT_EQ(lines.size(), 2u) << what;
        for (const Box &line : lines) {
            EXPECT_GE(line.x0, 8) << what << " " << line;
            EXPECT_LE(line.x1, SCREEN_W - 9) << what << " " << line;
            // Centred, allowing for the drop shadow to the right.
            EXPECT_LE(std::abs(line.x0 - (SCREEN_W - 1 - line.x1)), 4) << what << " " << line;
        }
        EXPECT_LT(lines[0].y1, lines[1].y0) << what;
        // The name is nine letters of equal width: wider than the six of
        // "ENGINE" in proportion, so no letter was left out.
        EXPECT_GT(lines[0].x1 - lines[0].x0, 2 * (lines[1].x1 - lines[1].x0)) << what;
    }
    screen_free(still);
    screen_free(plain);
    screen_free(screen);
}

// ---- the levels ---------------------------------------------------------

class DemoLevelContent : public DemoLayout, public ::testing::WithParamInterface<const char *> {
  protected:
    void SetUp() override {
        DemoLayout::SetUp();
        load_model_list();
        load_level(GetParam());
        ASSERT_NE(current_level, nullptr);
    }
    void TearDown() override {
        unload_level();
        DemoLayout::TearDown();
    }
    // A panel layer drawn with its untrimmed top-left corner at (0, 0).
    static Screen *layer_picture(int32_t panel, int32_t layer) {
        Screen *canvas = screen_alloc(400, 300);
        if (!canvas) return nullptr;
        screen_clear(canvas);
        if (const Sprite *s = panel_table.layers[panel][layer]) draw_sprite(0, 0, s, canvas);
        return canvas;
    }
};

// Each spawn, at the scroll position its entry names, stands on the floor
// inside the band: not over a hole nor past the end, where it would sink
// behind the floor.
TEST_P(DemoLevelContent, SpawnsStandOnTheFloor) {
    const Level &level = *current_level;
    int max_scroll = std::max(0, level.width - SCREEN_W);
    for (int32_t i = 0; i < level.numspawns; i++) {
        const SpawnEntry &e = level.spawns[i];
        if (!e.name[0]) continue; // a wait or a group change
        int scroll = 0;
        if (level.direction == DIRECTION_RIGHT)
            scroll = std::min(e.at, max_scroll);
        else if (level.direction == DIRECTION_LEFT)
            scroll = std::max(0, max_scroll - e.at);
        int x = scroll + e.x;
        EXPECT_GE(e.z, int(BAND_TOP)) << GetParam() << " " << e.name << " at " << e.at;
        EXPECT_LE(e.z, int(BAND_BOTTOM)) << GetParam() << " " << e.name << " at " << e.at;
        EXPECT_EQ(terrain_at(x, e.z), TERRAIN_FLOOR)
            << GetParam() << ": " << e.name << " of the entry at " << e.at << " lands at x " << x
            << ", z " << e.z << ", off the floor (level width " << level.width << ")";
    }
}

// Whatever is drawn behind the panels (mirror images, a fall past the end)
// must not show between a sign's letters: every neon pixel has the normal
// layer under it.
TEST_P(DemoLevelContent, NeonHangsOnSolidWalls) {
    for (int32_t p = 0; p < panel_table.count; p++) {
        if (!panel_table.layers[p][PANEL_LAYER_NEON]) continue;
        Screen *normal = layer_picture(p, PANEL_LAYER_NORMAL);
        Screen *neon = layer_picture(p, PANEL_LAYER_NEON);
        ASSERT_TRUE(normal && neon);
        int bare = 0, lit = 0;
        Box where;
        for (int i = 0; i < neon->width * neon->height; i++) {
            if (!neon->pixels[i]) continue;
            lit++;
            if (!normal->pixels[i]) {
                bare++;
                where.add(Box{i % neon->width, i / neon->width, i % neon->width, i / neon->width});
            }
        }
        EXPECT_GT(lit, 0) << GetParam() << " panel " << p;
        EXPECT_EQ(bare, 0) << GetParam() << " panel " << p << ": neon over nothing at " << where;
        screen_free(neon);
        screen_free(normal);
    }
}

// Mirror images are drawn behind every panel layer, as reflections in a wall
// at the back of the floor: where a mirror level's wall is see-through it
// must be glass (a screen layer), never open sky.
class DemoMirrorLevel : public DemoLevelContent {};

TEST_P(DemoMirrorLevel, MirrorImagesShowOnlyThroughGlass) {
    ASSERT_NE(current_level->mirror, 0) << GetParam();
    for (int32_t p = 0; p < panel_table.count; p++) {
        Screen *normal = layer_picture(p, PANEL_LAYER_NORMAL);
        Screen *glass = layer_picture(p, PANEL_LAYER_SCREEN);
        ASSERT_TRUE(normal && glass);
        int open = 0;
        Box where;
        // The rows a reflection can reach: above the floor's back edge (a
        // fighter at the back, z 160, has his reflection's feet at row 150
        // of the panel, which the still screen draws 4 rows up).
        int width = panel_width;
        for (int y = 0; y < 150; y++)
            for (int x = 0; x < width; x++) {
                int i = y * normal->width + x;
                if (normal->pixels[i] || glass->pixels[i]) continue;
                open++;
                where.add(Box{x, y, x, y});
            }
        EXPECT_EQ(open, 0) << GetParam() << " panel " << p << ": open wall at " << where;
        screen_free(glass);
        screen_free(normal);
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoLevelContent,
                         ::testing::Values("data/levels/street.txt", "data/levels/street_easy.txt",
                                           "data/levels/harbour.txt", "data/levels/lift.txt",
                                           "data/levels/palace.txt", "data/levels/palace_hard.txt"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             name = name.substr(name.rfind('/') + 1);
                             return name.substr(0, name.find('.'));
                         });

INSTANTIATE_TEST_SUITE_P(Demo, DemoMirrorLevel,
                         ::testing::Values("data/levels/palace.txt", "data/levels/palace_hard.txt"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             name = name.substr(name.rfind('/') + 1);
                             return name.substr(0, name.find('.'));
                         });

} // namespace
