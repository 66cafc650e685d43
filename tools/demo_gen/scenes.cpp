// Animated GIFs of the scenes: the logo, the intro story, the how-to-play
// page and the cut-scenes between stages. Later frames are small patches
// with a transparent colour where that saves bytes; the first intro picture
// is interlaced.
#include "figure.h"
#include "scenery.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The player keeps a transparent colour from frame to frame and from one
// animation to the next, so every frame names its own: a colour it does not
// use.
int unused_index(const Canvas &c, const Canvas *before = nullptr) {
    // Marks each colour index found in c, and in before when it is given, then searches down from
    // 255 for one left unmarked. Index 0 is not offered even if it is free, so a picture that uses
    // all of 1 to 255 gives -1, and callers must allow for that.
    bool used[256] = {};
    for (uint8_t p : c.px)
        used[p] = true;
    if (before)
        for (uint8_t p : before->px)
            used[p] = true;
    for (int i = 255; i > 0; i--)
        if (!used[i]) return i;
    return -1;
}

// Sends the whole picture at the default offset. The transparent index may be -1 here when the
// picture leaves no colour free.
GifFrame full_frame(const Canvas &c, int delay) {
    GifFrame f;
    f.image = c;
    f.delay_cs = delay;
    f.transparent = unused_index(c);
    return f;
}

// The difference between two pictures as a patch over their changed area,
// unchanged pixels made transparent.
GifFrame patch_frame(const Canvas &before, const Canvas &after, int delay) {
    // The box starts inside out, so the first changed pixel sets all four edges, and an x1 still
    // at -1 after the loop means nothing changed. Both pictures must have the same size, as before
    // is read at the coordinates of after.
    int x0 = after.w, y0 = after.h, x1 = -1, y1 = -1;
    for (int y = 0; y < after.h; y++)
        for (int x = 0; x < after.w; x++)
            if (before.get(x, y) != after.get(x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    GifFrame f;
    f.delay_cs = delay;
    int transparent = unused_index(after, &before);
    // Without a spare index, unchanged pixels inside the box could not be told from painted ones,
    // so the complete picture is sent instead.
    if (transparent < 0) return full_frame(after, delay);
    f.transparent = transparent;
    // Equal pictures still need a frame to carry the delay, and one transparent pixel is enough
    // for that. The last two frames of the third intro picture come here, because its figures stop
    // at i = 5.
    if (x1 < 0) {
        f.image = Canvas(1, 1, uint8_t(transparent));
        return f;
    }
    f.left = x0;
    f.top = y0;
    // The edges are inclusive, hence the + 1: changes in columns 10 to 14 give a width of 5. The
    // canvas is filled with the transparent index first, so the loop writes changed pixels only.
    f.image = Canvas(x1 - x0 + 1, y1 - y0 + 1, uint8_t(transparent));
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (before.get(x, y) != after.get(x, y)) f.image.set(x - x0, y - y0, after.get(x, y));
    return f;
}

// Centres the text on a 320 pixel wide picture: a width of 100 starts at x = 110. The outline
// copy, one pixel down and right, must be drawn first so that the bright letters cover it.
void caption(Canvas &c, int y, const char *text, int scale = 2) {
    int w = letter_width(text, scale);
    int x = (320 - w) / 2;
    letter_text(c, x + 1, y + 1, text, scale, OUTLINE, OUTLINE);
    letter_text(c, x, y, text, scale, WHITE, uint8_t(ramp_index(R_GREY, 4)));
}

// Builds frames by successive pictures: the first full, later ones as patches.
struct Reel {
    std::vector<GifFrame> frames;
    Canvas last;
    // Read only when the first picture is added, so it has to be set before that.
    bool interlace_first = false;
    void add(const Canvas &c, int delay) {
        if (frames.empty()) {
            GifFrame f = full_frame(c, delay);
            f.interlaced = interlace_first;
            frames.push_back(f);
        } else {
            frames.push_back(patch_frame(last, c, delay));
        }
        // Keeps the complete picture, not the patch, because the next patch must be measured
        // against what the player has on screen by then.
        last = c;
    }
};

Palette scene_palette(const SceneryColours &colours) {
    return scenery_palette(colours);
}

Canvas street_picture(int pan) {
    Canvas c(320, 240, 0);
    paint_sky(c, 0, 200, 0, 6);
    paint_stars(c, 120, 61);
    fill_ellipse(c, 240, 50, 18, 18, sc(S_WINDOW, 7));
    // Both skylines are twice the picture's width, so shifting them left uncovers no empty edge at
    // the pans used here, 88 at most. Far buildings move half as fast as near ones, which gives
    // depth: pan 88 shifts them by 44 and 88. The fixed seeds keep the same buildings in each
    // frame.
    Canvas far(640, 240, 0), near(640, 240, 0);
    paint_skyline(far, 190, 60, 150, S_FAR, 62, true, 0);
    paint_skyline(near, 215, 30, 90, S_NEAR, 63, true, 0);
    blit(c, far, -pan / 2, 0);
    blit(c, near, -pan, 0);
    paint_floor(c, 215, 240, S_STREET, 24, pan);
    return c;
}

void logo_scene() {
    Palette pal = scene_palette(night_colours());
    Reel reel;
    Canvas c(320, 240, 0);
    // The brightness term rises from 0 at the top row to 2 at row 120 and falls again below, for
    // instance 1 at row 60. Dither is added before the cut to a whole shade, which breaks up the
    // bands.
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            c.set(x, y, sc(S_SKY, int(2.0f * (1 - std::fabs(y - 120) / 120.0f) + dither(x, y))));
    reel.add(c, 20);
    // Each picture starts again from the bare background, so the spark of the previous letter
    // disappears. k counts letters while logo_letter_x counts from 0, hence k - 1.
    for (int k = 1; k <= 9; k++) {
        Canvas n = c;
        logo_lettering(n, k, false);
        // A spark at the newest letter.
        fill_ellipse(n, logo_letter_x(k - 1) + 12, LOGO_Y, 4, 4, sc(S_WINDOW, 7));
        reel.add(n, 7);
    }
    Canvas done = c;
    logo_lettering(done, 9, true);
    reel.add(done, 150);
    write_animated_gif("data/scenes/logo.gif", 320, 240, reel.frames, pal);
}

void intro_scene() {
    // 1: the city at night, panning (interlaced).
    {
        Palette pal = scene_palette(night_colours());
        Reel reel;
        reel.interlace_first = true;
        // The near skyline moves 8 pixels a frame and the far one 4. The last picture is held for
        // 1.2 seconds.
        for (int i = 0; i < 12; i++) {
            Canvas c = street_picture(i * 8);
            caption(c, 20, "THE CITY NEVER SLEEPS", 2);
            reel.add(c, i == 11 ? 120 : 12);
        }
        write_animated_gif("data/scenes/intro1.gif", 320, 240, reel.frames, pal);
    }
    // 2: the boss and his gang under a red sky.
    {
        Palette pal = scene_palette(palace_colours());
        Reel reel;
        for (int i = 0; i < 6; i++) {
            Canvas c(320, 240, 0);
            paint_sky(c, 0, 240, 0, 5);
            paint_skyline(c, 200, 60, 140, S_FAR, 71, true, 0);
            for (int y = 200; y < 240; y++)
                for (int x = 0; x < 320; x++)
                    c.set(x, y, sc(S_STREET, 1 + int(dither(x, y))));
            Look boss = character_look("magnus");
            boss.scale = 1.9f;
            Pose p;
            p.lean = 4;
            p.arm_s[0] = 20;
            p.arm_e[0] = 20;
            p.arm_s[1] = 40 + i * 8;
            p.arm_e[1] = 90;
            draw_figure(c, boss, p, 160, 228);
            Look thug = character_look("bruno");
            thug.scale = 1.3f;
            Pose t;
            t.arm_s[1] = 30;
            t.arm_e[1] = 110;
            draw_figure(c, thug, t, 60 - 10 + i * 2, 232);
            Look knife = character_look("slicer");
            knife.scale = 1.3f;
            Pose t2 = t;
            t2.prop = PROP_KNIFE;
            // The second gang member is drawn on an empty canvas and copied back to front so that
            // he faces the other way. Index 0 counts as empty in the copy. His x of 70 to 60 lands
            // on columns 249 to 259.
            Canvas mirror(320, 240, 0);
            draw_figure(mirror, knife, t2, 60 + 10 - i * 2, 232);
            for (int y = 0; y < 240; y++)
                for (int x = 0; x < 320; x++)
                    if (uint8_t v = mirror.get(319 - x, y)) c.set(x, y, v);
            caption(c, 16, "MAGNUS RULES THE STREETS", 2);
            reel.add(c, i == 5 ? 140 : 16);
        }
        write_animated_gif("data/scenes/intro2.gif", 320, 240, reel.frames, pal);
    }
    // 3: the three heroes step forward.
    {
        Palette pal = scene_palette(night_colours());
        Reel reel;
        for (int i = 0; i < 8; i++) {
            Canvas c = street_picture(40);
            Look rex = character_look("rex");
            rex.scale = 1.5f;
            Look mira = character_look("mira");
            mira.scale = 1.4f;
            Look tank = character_look("tank");
            tank.scale = 1.6f;
            Pose guard;
            guard.arm_s[0] = 38;
            guard.arm_e[0] = 100;
            guard.arm_s[1] = 26;
            guard.arm_e[1] = 112;
            guard.leg_h[0] = -14;
            guard.leg_h[1] = 16;
            // The outer two close in by 6 pixels a frame and stop after 30, Mira going from 60 to
            // 90 and Tank from 250 to 220. Rex stays in the middle and is drawn last, in front of
            // them.
            float step = std::min(i, 5) * 6.0f;
            draw_figure(c, mira, guard, 60 + step, 236);
            draw_figure(c, tank, guard, 250 - step, 236);
            draw_figure(c, rex, guard, 150, 238);
            caption(c, 20, i < 4 ? "BUT THREE FIGHT BACK" : "NEON KNUCKLES", 2);
            reel.add(c, i == 7 ? 160 : 14);
        }
        write_animated_gif("data/scenes/intro3.gif", 320, 240, reel.frames, pal);
    }
}

Pose guard_pose() {
    Pose p;
    p.lean = 8;
    p.head = -4;
    p.arm_s[0] = 38;
    p.arm_e[0] = 100;
    p.arm_s[1] = 26;
    p.arm_e[1] = 112;
    p.leg_h[0] = -14;
    p.leg_k[0] = 10;
    p.leg_h[1] = 16;
    p.leg_k[1] = 12;
    return p;
}

// A small stage under the text where Rex shows the move of the page.
void demo_strip(Canvas &c, int page, int beat) {
    // The floor brightens towards the viewer: the added term grows from 0 at row 196 to almost 2
    // at row 239.
    for (int y = 196; y < 240; y++)
        for (int x = 0; x < 320; x++)
            c.set(x, y, sc(S_STREET, 2 + int(dither(x, y) + (y - 196) / 22.0f)));
    Look rex = character_look("rex");
    Pose p = guard_pose();
    if (page == 0) {
        // Punch, punch, kick.
        int move = beat % 4;
        // Move 0 keeps the plain guard pose between rounds. Move 1 stretches arm 1, move 2 arm 0,
        // and move 3 leans back and raises leg 1. Of the page's 18 beats, the last is beat 17, so
        // the long hold shows a punch.
        if (move == 1 || move == 2) {
            p.lean = 16;
            p.arm_s[move == 1 ? 1 : 0] = 88;
            p.arm_e[move == 1 ? 1 : 0] = 4;
        } else if (move == 3) {
            p.lean = -18;
            p.leg_h[1] = 98;
            p.leg_k[1] = 2;
        }
        draw_figure(c, rex, p, 140, 230);
    } else if (page == 1) {
        Look thug = character_look("bruno");
        Pose held = guard_pose();
        held.lean = -12;
        held.head = -20;
        held.arm_s[0] = 50;
        held.arm_e[0] = 20;
        held.arm_s[1] = 60;
        held.arm_e[1] = 30;
        // The thug is placed at 320 - 196 = 124 here and lands at column 195 after the flip, to
        // the right of Rex at 160. Rex is drawn afterwards and so covers him where they overlap.
        Canvas other(320, 240, 0);
        draw_figure(other, thug, held, 320 - 196, 230); // mirrored below: faces Rex
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                if (uint8_t v = other.get(319 - x, y)) c.set(x, y, v);
        p.lean = 14;
        p.arm_s[0] = 72;
        p.arm_e[0] = 30;
        p.arm_s[1] = 66;
        p.arm_e[1] = 26;
        // Odd beats raise the knee, even beats lower it while the grip stays.
        if (beat % 2) {
            p.leg_h[1] = 85;
            p.leg_k[1] = 120;
        }
        draw_figure(c, rex, p, 160, 230);
    } else {
        for (int k = 0; k < 6; k++)
            draw_item_picture(c, k, 40 + k * 48, 224);
        // The bar under the items moves on one item per beat and is 32 pixels wide, centred on it:
        // item 2 is at x = 136, its bar from 120 to 151.
        int at = beat % 6;
        fill_rect(c, 40 + at * 48 - 16, 228, 32, 2, sc(S_GOLD, 7));
    }
}

void howto_scene() {
    Palette pal = scene_palette(night_colours());
    Reel reel;
    // The keys named are the desktop's defaults for player 1 and the
    // gamepad's buttons (south, east, west as on most pads).
    struct Page {
        const char *title;
        // Each page must fill all six entries, with "" for a blank line. A missing one would be a
        // null pointer, and the drawing loop reads its first character.
        const char *lines[6];
    };
    const Page pages[] = {
        {"CONTROLS",
         {"MOVE: ARROW KEYS, OR THE D-PAD", "ATTACK: LEFT CTRL, OR SOUTH BUTTON",
          "JUMP: LEFT ALT, OR EAST BUTTON", "SPECIAL: LEFT SHIFT, OR WEST BUTTON",
          "JOIN, PAUSE: RETURN, OR START", "BACK: ESC"}},
        {"FIGHTING",
         {"ATTACK AGAIN AND AGAIN: PUNCH COMBO", "JUMP, THEN ATTACK: FLYING KICK",
          "SPECIAL: A SPIN THAT COSTS HEALTH", "WALK INTO AN ENEMY TO GRAB HIM",
          "HOLDING ON, ATTACK: KNEE, HEADBUTT", "HOLDING ON, AWAY + ATTACK: THROW"}},
        {"ITEMS",
         {"FOOD HEALS, MONEY SCORES", "THE CLOCK RESETS THE TIMER", "THE HEART GIVES A LIFE",
          "BREAK CRATES AND BARRELS", "", "MODDING: F5 RELOADS THE LEVEL"}},
    };
    // A new line every 0.8 seconds; the full page then stays for over seven.
    constexpr int BEATS = 18, BEAT_CS = 40, LAST_CS = 500, LINE_BEATS = 2;
    // All three pages share one reel, so the first picture of a page is a patch over the last one
    // of the page before.
    for (int page = 0; page < 3; page++) {
        for (int beat = 0; beat < BEATS; beat++) {
            Canvas c(320, 240, 0);
            paint_sky(c, 0, 240, 0, 3);
            caption(c, 14, pages[page].title, 3);
            // Six lines, all above the heads on the small stage below.
            int lines = std::min(6, 1 + beat / LINE_BEATS);
            for (int l = 0; l < lines; l++)
                if (pages[page].lines[l][0]) caption(c, 46 + l * 15, pages[page].lines[l], 1);
            demo_strip(c, page, beat);
            reel.add(c, beat == BEATS - 1 ? LAST_CS : BEAT_CS);
        }
    }
    write_animated_gif("data/scenes/howto.gif", 320, 240, reel.frames, pal);
}

void cut_scene(const char *path, const SceneryColours &colours, const char *line1,
               const char *line2, bool boat) {
    Palette pal = scene_palette(colours);
    Reel reel;
    for (int i = 0; i < 10; i++) {
        Canvas c(320, 240, 0);
        paint_sky(c, 0, 150, 0, 7);
        if (boat) {
            // The frame number shifts the phase of the sine, which makes the waves travel. Adding
            // 1 keeps the sine term between 0 and 2, so the shade does not fall below 2 through
            // it.
            for (int y = 150; y < 240; y++)
                for (int x = 0; x < 320; x++)
                    c.set(
                        x, y,
                        sc(S_WATER, 2 + int(std::sin(x * 0.1f + y * 0.3f + i) + 1 + dither(x, y))));
            // The boat moves 16 pixels a frame, from 40 to 184. With its 90 pixels of deck it ends
            // at 274, still inside the picture.
            int bx = 40 + i * 16;
            // Four corners as x, y pairs: the deck is 90 wide at row 150, the bottom 66 wide at
            // row 172.
            float hull[8] = {float(bx),      150, float(bx + 90), 150,
                             float(bx + 76), 172, float(bx + 10), 172};
            fill_polygon(c, hull, 4, sc(S_BRICK, 3));
            fill_rect(c, bx + 20, 132, 40, 18, sc(S_CONCRETE, 5));
            fill_rect(c, bx + 36, 116, 6, 16, sc(S_METAL, 2));
        } else {
            paint_skyline(c, 200, 60, 150, S_FAR, 81, true, 0);
            for (int y = 200; y < 240; y++)
                for (int x = 0; x < 320; x++)
                    c.set(x, y, sc(S_STREET, 1 + int(dither(x, y))));
        }
        caption(c, 30, line1, 2);
        // The second line joins after four frames, 0.72 seconds in. Without the boat it is the
        // only thing that changes, so the other later frames shrink to a single transparent pixel.
        if (i >= 4) caption(c, 54, line2, 2);
        reel.add(c, i == 9 ? 200 : 18);
    }
    write_animated_gif(path, 320, 240, reel.frames, pal);
}

} // namespace

// Each scene builds its own reel and palette and writes its own files, so the calls do not depend
// on their order.
void generate_scenes_art() {
    logo_scene();
    intro_scene();
    howto_scene();
    cut_scene("data/scenes/harbour.gif", dusk_colours(), "THE GANG FLEES", "TO THE HARBOUR", true);
    cut_scene("data/scenes/tower.gif", steel_colours(), "THEIR HIDEOUT:", "THE TOWER", false);
    cut_scene("data/scenes/ending.gif", night_colours(), "MAGNUS IS BEATEN", "THE CITY IS FREE",
              false);
}
