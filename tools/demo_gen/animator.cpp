// Writes model frames, measures their boxes and keeps the guide of frame
// lines and the contact sheet of every frame.
#include "animator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

// Turns animation plans into GIF frames and into the text lines that describe them.
// write_model_frames draws a frame, measures its body and attack boxes, writes the image, hands a
// copy to the contact sheet and adds script lines where a value changed. The finished text goes to
// guide_text and model_blocks, the images to sheet_rows. These three grow for the whole run and
// are not cleared, so guide_write, update_model_files and sheet_write must run after the models
// they are to cover.
static std::string guide_text;
// One entry is added per write_model_frames call. Two entries with the same folder would both
// rewrite the same model file, the later one winning, and both could be counted as changes.
static std::vector<std::pair<std::string, std::string>> model_blocks; // folder, frame lines

void guide_append(const std::string &text) {
    guide_text += text;
}

// Rebuilds the file in memory as header plus fresh block and writes it just when the result
// differs, so running it twice with the same measurements changes nothing the second time.
int update_model_files(const std::string &demo_dir) {
    int changed = 0;
    for (const auto &[name, block] : model_blocks) {
        std::string path = demo_dir + "/data/chars/" + name + "/" + name + ".txt";
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) gen_fail("no model file %s to update", path.c_str());
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
        // The header ends where the first line starting with "anim" begins.
        size_t at = text.rfind("anim ", 0) == 0 ? 0 : text.find("\nanim ");
        // The +1 keeps the newline that ended the last header line. For "name x\n\nanim idle" the
        // match is at 7 and the header is "name x\n\n". Without any anim line the whole file
        // counts as header and the block is appended.
        std::string header = at == std::string::npos ? text : text.substr(0, at == 0 ? 0 : at + 1);
        // Trims the header to a single closing newline. The next step adds one more, so exactly
        // one blank line separates the parts and repeated runs do not pile up empty lines.
        while (header.size() >= 2 && header.compare(header.size() - 2, 2, "\n\n") == 0)
            header.pop_back();
        std::string updated = header + (header.empty() ? "" : "\n") + block;
        if (updated == text) continue;
        // Opening for writing truncates the file, so the old text has to be fully read and its
        // handle closed before this point.
        f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(updated.data(), 1, updated.size(), f) != updated.size())
            gen_fail("cannot write %s", path.c_str());
        std::fclose(f);
        changed++;
    }
    return changed;
}

void guide_write(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) gen_fail("cannot create %s", path.c_str());
    std::fwrite(guide_text.data(), 1, guide_text.size(), f);
    std::fclose(f);
}

// Uses the same palette as the animation frames, so a ramp index has the same colour in a still
// and in a frame.
void write_char_still(const std::string &model, const std::string &file, const Canvas &image) {
    write_gif("data/chars/" + model + "/" + file + ".gif", image, sprite_palette());
}

namespace {

// A width of 0 stands for "no box"; the frame writer tests exactly that.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator!=(const Box &o) const { return x != o.x || y != o.y || w != o.w || h != o.h; }
};

// An upright figure gets a box around hip, chest and head, so a stretched arm or kicking leg does
// not make it easier to hit. A figure turned by more than 45, or a plan with full_box, gets the
// full drawn width. The fall pose at -55 takes the wide box, the sitting pose at -35 the narrow
// one.
Box body_box(const FigurePoints &f, const Look &look, const FramePlan &plan) {
    Box b;
    // Inverted extents mean nothing was drawn, as measure_canvas leaves them for an empty canvas.
    if (f.max_x < f.min_x) return b;
    float s = look.scale * look.bulk;
    float rot = std::fabs(plan.pose.rot);
    float x0, x1;
    if (rot > 45 || plan.full_box) {
        x0 = f.min_x;
        x1 = f.max_x;
    } else {
        x0 = std::min({f.hip[0], f.chest[0], f.head[0]}) - 9 * s;
        x1 = std::max({f.hip[0], f.chest[0], f.head[0]}) + 9 * s;
        // The margin of 9 times the size may reach past a slim drawing, so it is cut back to the
        // drawn pixels.
        x0 = std::max(x0, f.min_x);
        x1 = std::min(x1, f.max_x);
    }
    float y0 = f.min_y + (rot > 45 ? 0 : 1), y1 = f.max_y;
    b.x = int(std::floor(x0));
    b.y = int(std::floor(y0));
    // At least 1, because a width of 0 would be read as having no body box. An extent from 48.4 to
    // 69.1 gives x 48 and width 21.
    b.w = std::max(1, int(std::ceil(x1 - x0)));
    b.h = std::max(1, int(std::ceil(y1 - y0)));
    return b;
}

// Places the attack box on the striking limb; index 1 is the near side and 0 the far side. The
// size follows scale but not bulk. HIT_NONE ends in the default case and yields an empty box.
Box strike_box(const FigurePoints &f, const Look &look, int strike) {
    float s = look.scale;
    float px = 0, py = 0, w = 20 * s, h = 14 * s;
    switch (strike) {
    case HIT_HAND_NEAR:
        px = f.hand[1][0];
        py = f.hand[1][1];
        break;
    case HIT_HAND_FAR:
        px = f.hand[0][0];
        py = f.hand[0][1];
        break;
    case HIT_FOOT_NEAR:
        px = f.foot[1][0];
        py = f.foot[1][1];
        break;
    case HIT_FOOT_FAR:
        px = f.foot[0][0];
        py = f.foot[0][1];
        break;
    case HIT_KNEE_NEAR:
        px = f.knee[1][0];
        py = f.knee[1][1];
        break;
    case HIT_HEAD:
        px = f.head[0] + 4 * s;
        py = f.head[1];
        w = 16 * s;
        h = 16 * s;
        break;
    // Covers the whole drawn width plus 2 pixels on either side, in a band that starts 10 above
    // the chest and is 26 high at scale 1.
    case HIT_AROUND: {
        Box b;
        b.x = int(f.min_x) - 2;
        b.w = int(f.max_x - f.min_x) + 4;
        b.y = int(f.chest[1] - 10 * s);
        b.h = int(26 * s);
        return b;
    }
    case HIT_BODY:
    case HIT_FRONT_LOW: {
        Box b;
        b.x = int(f.min_x);
        b.w = int(f.max_x - f.min_x) + 1;
        b.y = int(f.min_y);
        b.h = int(f.max_y - f.min_y) + 1;
        if (strike == HIT_FRONT_LOW) {
            // The front wheel: low, so a jump clears it, and no further
            // forward than a punch reaches.
            b.x = int(f.max_x) - 24;
            b.w = 20;
            b.y = int(f.max_y) - 22;
            b.h = 23;
        }
        return b;
    }
    default: return Box{};
    }
    Box b;
    // Slightly more of the box lies ahead of the point than behind it. At scale 1 a fist at (90,
    // 50) gives x 81, y 43, width 20 and height 14.
    b.x = int(std::lround(px - w * 0.45f));
    b.y = int(std::lround(py - h * 0.5f));
    b.w = int(std::lround(w));
    b.h = int(std::lround(h));
    return b;
}

} // namespace

// Scans for nonzero pixels. The extents start inverted and stay so on an empty canvas, which
// body_box relies on. Hand, foot and knee points are not measured, so frames using this need a
// strike built from the extents.
FigurePoints measure_canvas(const Canvas &c) {
    FigurePoints f{};
    f.min_x = f.min_y = 1e9f;
    f.max_x = f.max_y = -1e9f;
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++)
            if (c.get(x, y)) {
                f.min_x = std::min(f.min_x, float(x));
                f.max_x = std::max(f.max_x, float(x));
                f.min_y = std::min(f.min_y, float(y));
                f.max_y = std::max(f.max_y, float(y));
            }
    float cx = (f.min_x + f.max_x) / 2, cy = (f.min_y + f.max_y) / 2;
    f.hip[0] = f.chest[0] = f.head[0] = cx;
    f.hip[1] = f.chest[1] = f.head[1] = cy;
    return f;
}

// The text records changes: a delay, box or move is written when it differs from the last one
// written, and otherwise the earlier line is left to hold.
int write_model_frames(const ModelArt &art, const std::vector<AnimPlan> &anims) {
    Palette pal = sprite_palette();
    std::string text;
    int written = 0;
    for (const AnimPlan &anim : anims) {
        char line[256];
        text += "anim " + anim.name + "\n";
        std::snprintf(line, sizeof line, "loop %d\n", anim.loop);
        text += line;
        for (const std::string &e : anim.extra)
            text += e + "\n";
        std::snprintf(line, sizeof line, "delay %d\noffset %d %d\n", anim.delay, art.ground_x,
                      art.ground_y);
        text += line;
        // Declared inside the loop so that every animation starts from a fresh state and repeats
        // what it needs, whatever the animation before it ended with.
        Box last_body, last_attack;
        int last_damage = 0, last_power = -1, last_kind = 0, last_move = 0, last_delay = anim.delay;
        bool body_set = false;
        for (size_t i = 0; i < anim.frames.size(); i++) {
            const FramePlan &plan = anim.frames[i];
            Canvas c(art.width, art.height, 0);
            FigurePoints f =
                art.artist
                    ? art.artist(c, plan, float(art.ground_x), float(art.ground_y))
                    : draw_figure(c, art.look, plan.pose, float(art.ground_x), float(art.ground_y));
            // Animation names must be unique within a model, since "attack1" frame 0 becomes
            // attack1_0 and a second one would overwrite that image.
            std::string file = anim.name + "_" + std::to_string(i);
            write_gif("data/chars/" + art.name + "/" + file + ".gif", c, pal);
            sheet_add(art.name, c);
            written++;
            // A punch of speed 6 has an animation delay of 3 and then frames of 9 and 6, so the
            // text gets "delay 3", "delay 9" and "delay 6".
            int delay = plan.delay ? plan.delay : anim.delay;
            if (delay != last_delay) {
                std::snprintf(line, sizeof line, "delay %d\n", delay);
                text += line;
                last_delay = delay;
            }
            Box body = plan.body ? body_box(f, art.look, plan) : Box{};
            // Boxes only change when the pose moves them noticeably, so the
            // frame lines stay readable.
            auto near = [](const Box &a, const Box &b) {
                // The comparison is with the last box written, not the previous frame's, so a slow
                // drift still gets a line once it adds up. From x 50, a move to 52 is skipped and
                // one to 53 is written.
                return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 &&
                       std::abs(a.w - b.w) <= 3 && std::abs(a.h - b.h) <= 3;
            };
            // "anim" starts without a body box, so none needs no line at first.
            if (!body_set && body.w == 0) body_set = true;
            if (!body_set || (body != last_body && !near(body, last_body)) ||
                (body.w == 0) != (last_body.w == 0)) {
                std::snprintf(line, sizeof line, "bbox %d %d %d %d\n", body.x, body.y, body.w,
                              body.h);
                text += line;
                last_body = body;
                body_set = true;
            }
            Box attack = strike_box(f, art.look, plan.strike);
            // Stretches the box downwards and never shortens it. With the ground at 106 and a
            // reach of 36 the bottom is 70, so a box at y 43 with height 14 grows to 27.
            if (plan.strike && plan.reach_low > 0) {
                int bottom = art.ground_y - plan.reach_low;
                if (attack.y + attack.h < bottom) attack.h = bottom - attack.y;
            }
            // Frames without a strike are forced to zero, even if the plan carries a damage. The
            // change from the last strike then writes an all-zero attack line, which ends the
            // attack.
            int damage = plan.strike ? plan.damage : 0;
            int power = plan.strike ? plan.power : 0;
            int kind = plan.strike ? plan.kind : 0;
            if (attack != last_attack || damage != last_damage || kind != last_kind ||
                (plan.strike && power != last_power)) {
                if (plan.strike && plan.kind)
                    std::snprintf(line, sizeof line, "%s %d %d %d %d %d\n",
                                  plan.kind == 1 ? "blast" : "burn", attack.x, attack.y, attack.w,
                                  attack.h, damage);
                else
                    std::snprintf(line, sizeof line, "attack %d %d %d %d %d %d\n", attack.x,
                                  attack.y, attack.w, attack.h, damage, power);
                text += line;
                last_attack = attack;
                last_damage = damage;
                last_power = power;
                last_kind = kind;
            }
            if (plan.move != last_move) {
                std::snprintf(line, sizeof line, "move %d\n", plan.move);
                text += line;
                last_move = plan.move;
            }
            // A sound is not compared with the one before; it belongs to one frame and must stand
            // directly before that frame's line.
            if (!plan.sound.empty()) text += "sound " + plan.sound + "\n";
            text += "frame data/chars/" + art.name + "/" + file + "\n";
        }
        text += "\n";
    }
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0)
        text.pop_back();
    guide_append("# ---- " + art.name + "\n" + text + "\n");
    // The model file takes the bare lines; the "# ----" heading goes to the guide alone.
    model_blocks.push_back({art.name, text});
    return written;
}

// ---- contact sheet ------------------------------------------------------

namespace {
struct SheetRow {
    std::string model;
    std::vector<Canvas> frames;
};
std::vector<SheetRow> sheet_rows;
} // namespace

// Compares with the last row only, so a model's frames must be added in one go to share a row. The
// canvas is copied, and the caller's may be dropped afterwards.
void sheet_add(const std::string &model, const Canvas &frame) {
    if (sheet_rows.empty() || sheet_rows.back().model != model) sheet_rows.push_back({model, {}});
    sheet_rows.back().frames.push_back(frame);
}

// Places all cells first, because the sheet's height is known only then, and draws them in a
// second pass. An empty "only" takes every model; a name that matches none leaves a strip 4 pixels
// high.
void sheet_write(const std::string &path, const std::string &only, int scale) {
    const int SHEET_W = only.empty() ? 1600 : 1000;
    // Lay frames out left to right, each model starting on a new line.
    int y = 4, height = 4;
    struct Placed {
        // Points into sheet_rows, so no frame may be added while the sheet is being laid out and
        // drawn.
        const Canvas *c;
        int x, y;
    };
    std::vector<Placed> placed;
    for (const SheetRow &row : sheet_rows) {
        if (!only.empty() && row.model != only) continue;
        int x = 4, line_h = 0;
        for (const Canvas &c : row.frames) {
            // Frames 120 wide advance by 122, so 13 fit on a line of the 1600 sheet and 8 on the
            // 1000 one.
            if (x + c.w > SHEET_W - 4) {
                x = 4;
                y += line_h + 2;
                line_h = 0;
            }
            placed.push_back({&c, x, y});
            x += c.w + 2;
            line_h = std::max(line_h, c.h);
        }
        y += line_h + 8;
        height = y;
    }
    Canvas sheet(SHEET_W, height, 0);
    for (const Placed &p : placed) {
        // A faint frame around each cell shows the image bounds.
        for (int i = -1; i <= p.c->w; i++) {
            sheet.set(p.x + i, p.y - 1, 255);
            sheet.set(p.x + i, p.y + p.c->h, 255);
        }
        for (int j = -1; j <= p.c->h; j++) {
            sheet.set(p.x - 1, p.y + j, 255);
            sheet.set(p.x + p.c->w, p.y + j, 255);
        }
        blit(sheet, *p.c, p.x, p.y);
    }
    Palette pal = sprite_palette();
    pal[0] = {84, 96, 112};
    pal[255] = {60, 70, 84};
    // Enlarges by repeating pixels: integer division maps each scale by scale block to one source
    // pixel, so no blended colours arise that the palette lacks.
    if (scale > 1) {
        Canvas big(sheet.w * scale, sheet.h * scale, 0);
        for (int y = 0; y < big.h; y++)
            for (int x = 0; x < big.w; x++)
                big.px[size_t(y) * big.w + x] = sheet.get(x / scale, y / scale);
        write_png(path, big, pal);
    } else {
        write_png(path, sheet, pal);
    }
}
