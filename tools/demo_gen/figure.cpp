// Jointed figure rig: forward kinematics from a Pose, then shaded parts with
// outlines, drawn back to front (far arm, far leg, torso, near leg, head,
// near arm).
#include "figure.h"

#include <algorithm>
#include <cmath>

static constexpr float DEG = 3.14159265f / 180.0f;
// Points from the surface towards the light: left, up (canvas y grows downwards) and out of the
// picture. Its length is very nearly 1, so the dot product with a unit normal is the cosine of the
// angle between them.
static const float LIGHT[3] = {-0.48f, -0.62f, 0.62f};

// Returns a ramp step from 0 (unlit) to 4 (facing the light). Before dithering, a surface turned
// away gives 0.18 * 4.6 = 0.83 and one facing the light gives 1.08 * 4.6 = 4.97. The dither offset
// can carry a value over the next whole step, so the result is clamped. The dither takes canvas
// coordinates, which keeps its pattern continuous across neighbouring parts.
static int shade_of(float nx, float ny, float nz, int x, int y) {
    float l = nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2];
    float v = 0.18f + 0.9f * std::max(0.0f, l);
    int s = int(v * 4.6f + (dither(x, y) - 0.5f) * 0.55f);
    return std::clamp(s, 0, 4);
}

// Renders the capsules into a private colour buffer first and then copies it to the canvas.
// Capsules in one call therefore blend into a single silhouette with one outline around the union,
// while separate calls get separate outlines and later calls cover earlier ones. In the buffer 0
// means "not covered".
void draw_part(Canvas &c, const Capsule *caps, int count, bool outline) {
    // The bounds start inverted, so a call with no capsules gives a negative width and leaves at
    // the size check.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < count; i++) {
        const Capsule &k = caps[i];
        float r = std::max(k.ra, k.rb);
        x0 = std::min({x0, k.ax - r, k.bx - r});
        y0 = std::min({y0, k.ay - r, k.by - r});
        x1 = std::max({x1, k.ax + r, k.bx + r});
        y1 = std::max({y1, k.ay + r, k.by + r});
    }
    // The box is padded so that outline pixels fit around the shape. For x from 10.2 to 14.7, bx0
    // is 9 and bw is 8, giving columns 9 to 16: the shape fills at most 10 to 14 and the outline
    // needs 9 and 15.
    int bx0 = int(std::floor(x0)) - 1, by0 = int(std::floor(y0)) - 1;
    int bw = int(std::ceil(x1)) - bx0 + 2, bh = int(std::ceil(y1)) - by0 + 2;
    // A part with an empty or oversized box is dropped whole, before the buffer is allocated.
    if (bw <= 0 || bh <= 0 || bw > 4000 || bh > 4000) return;
    std::vector<int> colour(size_t(bw) * bh, 0);
    for (int y = 0; y < bh; y++)
        for (int x = 0; x < bw; x++) {
            float px = bx0 + x + 0.5f, py = by0 + y + 0.5f;
            float best = -1e9f, bnx = 0, bny = 0, bnz = 1;
            int bramp = -1;
            for (int i = 0; i < count; i++) {
                const Capsule &k = caps[i];
                float vx = k.bx - k.ax, vy = k.by - k.ay;
                float len2 = vx * vx + vy * vy;
                // Position of the nearest axis point, 0 at end a and 1 at end b. A capsule whose
                // ends coincide has no direction to project on, so t stays 0 and it draws as a
                // ball of radius ra; hands and the skull rely on this.
                float t = len2 > 0 ? ((px - k.ax) * vx + (py - k.ay) * vy) / len2 : 0;
                t = std::clamp(t, 0.0f, 1.0f);
                float cx = k.ax + vx * t, cy = k.ay + vy * t;
                float r = k.ra + (k.rb - k.ra) * t;
                float dx = px - cx, dy = py - cy;
                float d = std::sqrt(dx * dx + dy * dy);
                // Rejecting r <= 0 also protects the divisions by r below.
                if (d > r || r <= 0) continue;
                // Depth is relative to each capsule's own radius: about 1 on the axis and 0 at the
                // rim. A pixel 1 away from the axis of a radius 2 capsule scores 0.5, while one 3
                // away in a radius 10 capsule scores 0.7 and wins. The index bias means array
                // order matters where capsules overlap.
                float depth = (r - d) / r + i * 0.001f; // later capsules win ties
                if (depth > best) {
                    best = depth;
                    bnx = dx / r;
                    bny = dy / r;
                    // Completes a unit normal as if the cross-section were round. The max keeps
                    // rounding at the rim from giving the square root a negative value.
                    bnz = std::sqrt(std::max(0.0f, 1.0f - bnx * bnx - bny * bny));
                    bramp = k.ramp;
                }
            }
            if (bramp >= 0)
                colour[size_t(y) * bw + x] =
                    ramp_index(bramp, shade_of(bnx, bny, bnz, bx0 + x, by0 + y));
        }
    if (outline) {
        for (int y = 0; y < bh; y++)
            for (int x = 0; x < bw; x++) {
                // Only uncovered pixels can become outline, so the line lies outside the shape and
                // does not thin it. Edges go straight to the canvas, not into the buffer, because
                // a stored edge would count as covered and make the outline spread as the scan
                // goes on.
                if (colour[size_t(y) * bw + x]) continue;
                bool edge = false;
                for (int k = 0; k < 4 && !edge; k++) {
                    static const int ox[4] = {1, -1, 0, 0}, oy[4] = {0, 0, 1, -1};
                    int nx = x + ox[k], ny = y + oy[k];
                    if (nx >= 0 && ny >= 0 && nx < bw && ny < bh && colour[size_t(ny) * bw + nx])
                        edge = true;
                }
                if (edge) c.set(bx0 + x, by0 + y, OUTLINE);
            }
    }
    for (int y = 0; y < bh; y++)
        for (int x = 0; x < bw; x++)
            if (int v = colour[size_t(y) * bw + x]) c.set(bx0 + x, by0 + y, uint8_t(v));
}

// Works like draw_part for a single axis-aligned ellipse. Both radii must be positive, since they
// divide the pixel offsets.
void draw_ball(Canvas &c, float cx, float cy, float rx, float ry, int ramp, bool outline) {
    int x0 = int(std::floor(cx - rx)) - 1, y0 = int(std::floor(cy - ry)) - 1;
    // Leaves room for the outline: with cx = 10 and rx = 3, x0 is 6 and w is 10, so columns 6 to
    // 15 hold a ball covering 7 to 12 and its edge at 6 and 13.
    int w = int(2 * rx) + 4, h = int(2 * ry) + 4;
    std::vector<int> colour(size_t(w) * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Dividing by the radii maps the ellipse to a unit circle, so nx, ny and sqrt(1 - d2)
            // form a unit normal directly.
            float nx = (x0 + x + 0.5f - cx) / rx, ny = (y0 + y + 0.5f - cy) / ry;
            float d2 = nx * nx + ny * ny;
            if (d2 > 1.0f) continue;
            colour[size_t(y) * w + x] =
                ramp_index(ramp, shade_of(nx, ny, std::sqrt(1 - d2), x0 + x, y0 + y));
        }
    if (outline)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                if (colour[size_t(y) * w + x]) continue;
                auto at = [&](int i, int j) {
                    // The range tests must come before the lookup, because neighbours of border
                    // pixels lie outside the buffer.
                    return i >= 0 && j >= 0 && i < w && j < h && colour[size_t(j) * w + i];
                };
                if (at(x + 1, y) || at(x - 1, y) || at(x, y + 1) || at(x, y - 1))
                    c.set(x0 + x, y0 + y, OUTLINE);
            }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (int v = colour[size_t(y) * w + x]) c.set(x0 + x, y0 + y, uint8_t(v));
}

namespace {

// Joint positions of one figure, with y growing downwards. build_rig places them relative to the
// hip and shift moves them to canvas coordinates. In the paired arrays index 0 is the far limb and
// 1 the near limb. Angles are in radians, and up is a unit vector from hip to chest.
struct Rig {
    float s; // scale
    float hip[2], chest[2], neck[2], head[2];
    float shoulder[2][2], elbow[2][2], hand[2][2];
    float knee[2][2], ankle[2][2], toe[2][2];
    float up[2];      // torso direction
    float head_angle; // total head angle
};

void rotate_about(float *p, const float *o, float a) {
    float ca = std::cos(a), sa = std::sin(a);
    // Both offsets are read before p is written, since each output needs both of them. With y
    // downwards, a positive angle turns clockwise on screen.
    float x = p[0] - o[0], y = p[1] - o[1];
    p[0] = o[0] + x * ca - y * sa;
    p[1] = o[1] + x * sa + y * ca;
}

// Forward kinematics with the hip at the origin: each joint is its parent plus a bone length along
// an accumulated angle. Limb angles are measured from straight down, positive towards +x, so 0
// hangs and 90 degrees points forward. The result still has to be shifted before drawing.
Rig build_rig(const Look &look, const Pose &pose) {
    Rig r{};
    float s = look.scale;
    r.s = s;
    const float thigh = 17 * s, shin = 17 * s, torso = 22 * s, neck = 4 * s;
    const float upper = 12.5f * s, fore = 11.5f * s, foot = 7 * s;
    r.hip[0] = 0;
    r.hip[1] = 0;
    float lean = pose.lean * DEG;
    // An upright pose gives up = (0, -1); a lean of 90 degrees gives (1, 0).
    r.up[0] = std::sin(lean);
    r.up[1] = -std::cos(lean);
    r.chest[0] = r.up[0] * torso;
    r.chest[1] = r.up[1] * torso;
    r.neck[0] = r.chest[0] + r.up[0] * neck;
    r.neck[1] = r.chest[1] + r.up[1] * neck;
    r.head_angle = (pose.lean + pose.head) * DEG;
    float hr = 8 * s;
    // The head centre sits 0.85 of a head radius beyond the neck, so the head overlaps the neck
    // and no gap opens when it tilts.
    r.head[0] = r.neck[0] + std::sin(r.head_angle) * hr * 0.85f;
    r.head[1] = r.neck[1] - std::cos(r.head_angle) * hr * 0.85f;
    for (int i = 0; i < 2; i++) {
        float side = i == 0 ? -1.5f : 1.5f;
        // Shoulders sit 3 units down the torso from the chest and 1.5 units to either side,
        // measured across the leaning torso.
        r.shoulder[i][0] = r.chest[0] - r.up[0] * 3 * s + side * s * std::cos(lean);
        r.shoulder[i][1] = r.chest[1] - r.up[1] * 3 * s + side * s * std::sin(lean);
        // Arms add the lean and so swing with the torso. Leg angles below leave it out, so leaning
        // does not move the feet.
        float a = pose.arm_s[i] * DEG + lean;
        r.elbow[i][0] = r.shoulder[i][0] + std::sin(a) * upper;
        r.elbow[i][1] = r.shoulder[i][1] + std::cos(a) * upper;
        float b = a + pose.arm_e[i] * DEG;
        r.hand[i][0] = r.elbow[i][0] + std::sin(b) * fore;
        r.hand[i][1] = r.elbow[i][1] + std::cos(b) * fore;
        float h = pose.leg_h[i] * DEG;
        float hx = r.hip[0] + (i == 0 ? -1.0f : 1.0f) * s;
        r.knee[i][0] = hx + std::sin(h) * thigh;
        r.knee[i][1] = r.hip[1] + std::cos(h) * thigh;
        // Knees bend the opposite way to elbows, hence the subtraction. With leg_h = 30 and leg_k
        // = 50 the thigh points 30 degrees forward and the shin 20 degrees backward.
        float k = h - pose.leg_k[i] * DEG;
        r.ankle[i][0] = r.knee[i][0] + std::sin(k) * shin;
        r.ankle[i][1] = r.knee[i][1] + std::cos(k) * shin;
        // The foot points forward, square to the shin but never pointing up much.
        float f = k + 90 * DEG;
        r.toe[i][0] = r.ankle[i][0] + std::sin(f) * foot;
        // The vertical reach is flattened to 0.6 and the toe dropped a little. For a vertical shin
        // the toe lands 7 units ahead of the ankle and 1.5 below it.
        r.toe[i][1] = r.ankle[i][1] + std::cos(f) * foot * 0.6f + 1.5f * s;
    }
    // Whole-body rotation is applied last, on top of the finished pose. The hip is the pivot and
    // so is missing from the list; any joint added to Rig must be added here and in shift.
    if (pose.rot != 0) {
        float o[2] = {r.hip[0], r.hip[1]};
        float a = pose.rot * DEG;
        float *pts[] = {r.chest,    r.neck,     r.head,     r.shoulder[0], r.shoulder[1],
                        r.elbow[0], r.elbow[1], r.hand[0],  r.hand[1],     r.knee[0],
                        r.knee[1],  r.ankle[0], r.ankle[1], r.toe[0],      r.toe[1]};
        for (float *p : pts)
            rotate_about(p, o, a);
        // up is a direction, so it turns without a pivot. The old values are saved because up[0]
        // is overwritten before up[1] is computed.
        float ux = r.up[0], uy = r.up[1];
        r.up[0] = ux * std::cos(a) - uy * std::sin(a);
        r.up[1] = ux * std::sin(a) + uy * std::cos(a);
        // Hair and face are placed from head_angle, so it has to turn along with the joints.
        r.head_angle += a;
    }
    return r;
}

// Moves every joint, this time including the hip. up and head_angle do not change under
// translation.
void shift(Rig &r, float dx, float dy) {
    float *pts[] = {r.hip,      r.chest,    r.neck,    r.head,    r.shoulder[0], r.shoulder[1],
                    r.elbow[0], r.elbow[1], r.hand[0], r.hand[1], r.knee[0],     r.knee[1],
                    r.ankle[0], r.ankle[1], r.toe[0],  r.toe[1]};
    for (float *p : pts) {
        p[0] += dx;
        p[1] += dy;
    }
}

// Estimates the largest y the figure reaches by adding a flesh margin to each joint. Hands,
// elbows, knees, chest and head count too, so a crouching or lying pose also rests on the ground.
// Standing straight at scale 1, the ankle gives 34 + 3 = 37 and the toe 35.5 + 2.5 = 38, so the
// result is 38.
float lowest_point(const Rig &r) {
    float m = r.hip[1] + 6 * r.s;
    float s = r.s;
    for (int i = 0; i < 2; i++) {
        m = std::max({m, r.ankle[i][1] + 3 * s, r.toe[i][1] + 2.5f * s, r.knee[i][1] + 4 * s,
                      r.hand[i][1] + 3 * s, r.elbow[i][1] + 3 * s});
    }
    m = std::max({m, r.head[1] + 8 * s, r.chest[1] + 8 * s});
    return m;
}

void draw_arm(Canvas &c, const Rig &r, const Look &look, int i, int prop, float prop_angle) {
    // Bulk thickens the limb radii only; bone lengths come from the rig and depend on scale alone.
    float s = r.s * look.bulk;
    // A negative jacket or gloves ramp means the item is not worn, and the shirt or skin colour
    // takes its place.
    int sleeve = look.jacket >= 0 ? look.jacket : look.shirt;
    int hand = look.gloves >= 0 ? look.gloves : look.skin;
    Capsule caps[4];
    int n = 0;
    caps[n++] = {r.shoulder[i][0], r.shoulder[i][1], r.elbow[i][0], r.elbow[i][1],
                 4.2f * s,         3.4f * s,         sleeve};
    // The forearm: sleeve when long, skin otherwise; the hand is a ball at its end.
    float hx = r.hand[i][0], hy = r.hand[i][1];
    caps[n++] = {r.elbow[i][0],
                 r.elbow[i][1],
                 hx,
                 hy,
                 3.3f * s,
                 2.8f * s,
                 look.long_sleeves ? sleeve : look.skin};
    caps[n++] = {hx, hy, hx, hy, 3.4f * s, 3.4f * s, hand};
    // Props go to the near arm only. The knife is drawn before the arm so that the fist covers its
    // handle end.
    if (i == 1 && prop == PROP_KNIFE) {
        float ex = hx - r.elbow[i][0], ey = hy - r.elbow[i][1];
        float len = std::sqrt(ex * ex + ey * ey) + 0.001f;
        // The blade angle is relative to the forearm, so the knife follows the arm's movement.
        float a = std::atan2(ey, ex) + prop_angle * DEG;
        Capsule blade = {
            hx, hy, hx + std::cos(a) * 10 * r.s, hy + std::sin(a) * 10 * r.s, 1.4f, 0.6f, R_STEEL};
        (void)len;
        draw_part(c, &blade, 1);
    }
    draw_part(c, caps, n);
    if (i == 1 && prop == PROP_GUN) {
        // Unlike the knife, the gun uses prop_angle as a canvas angle: 0 points along +x whatever
        // the arm or body rotation does. It is drawn after the arm and so lies over the hand, and
        // its grip always extends downwards.
        float a = prop_angle * DEG;
        float ca = std::cos(a), sa = std::sin(a);
        Capsule gun[2] = {
            {hx - 1, hy - 1.5f, hx + ca * 11 * r.s, hy - 1.5f + sa * 11 * r.s, 2.2f, 2.0f, R_STEEL},
            {hx, hy, hx - 1, hy + 5 * r.s, 1.8f, 1.8f, R_LEATHER}};
        draw_part(c, gun, 2);
    }
}

void draw_leg(Canvas &c, const Rig &r, const Look &look, int i) {
    float s = r.s * look.bulk;
    // Recovers the torso's tilt from up, including the whole-body rotation, and shrinks the hip
    // spacing to match. Upright gives cos(0) = 1 and one unit to each side; a horizontal torso
    // gives 0, so both legs start at the same x.
    float hx = r.hip[0] + (i == 0 ? -1.0f : 1.0f) * r.s * std::cos(std::atan2(r.up[0], -r.up[1]));
    Capsule caps[3] = {
        {hx, r.hip[1], r.knee[i][0], r.knee[i][1], 5.2f * s, 4.2f * s, look.pants},
        {r.knee[i][0], r.knee[i][1], r.ankle[i][0], r.ankle[i][1], 4.2f * s, 3.4f * s, look.pants},
        {r.ankle[i][0], r.ankle[i][1], r.toe[i][0], r.toe[i][1], 3.3f * s, 2.7f * s, look.shoes},
    };
    // Thigh, shin and foot go in one call, so no outline cuts across the knee or ankle.
    draw_part(c, caps, 3);
}

void draw_torso(Canvas &c, const Rig &r, const Look &look) {
    float s = r.s * look.bulk;
    int top = look.jacket >= 0 ? look.jacket : look.shirt;
    // Six is exactly the most that can be added: torso, near shoulder, shirt front, hips, belt and
    // neck. Another layer needs a larger array.
    Capsule caps[6];
    int n = 0;
    caps[n++] = {r.hip[0] + r.up[0] * 4 * r.s,
                 r.hip[1] + r.up[1] * 4 * r.s,
                 r.chest[0],
                 r.chest[1],
                 7.8f * s,
                 9.6f * s,
                 top};
    caps[n++] = {r.shoulder[1][0],
                 r.shoulder[1][1],
                 r.shoulder[1][0],
                 r.shoulder[1][1],
                 5.0f * s,
                 5.0f * s,
                 top};
    if (look.jacket >= 0) {
        // Shirt showing down the open front of the jacket.
        float fx = std::cos(std::atan2(r.up[1], r.up[0]) + 1.5708f);
        float fy = std::sin(std::atan2(r.up[1], r.up[0]) + 1.5708f);
        (void)fx;
        (void)fy;
        // For an upright torso, up = (0, -1) gives (1, 0), the side the face is on.
        float nx = -r.up[1], ny = r.up[0]; // forward normal for a figure facing right
        caps[n++] = {r.hip[0] + r.up[0] * 6 * r.s + nx * 5 * s,
                     r.hip[1] + r.up[1] * 6 * r.s + ny * 5 * s,
                     r.chest[0] + nx * 5.5f * s - r.up[0] * 2,
                     r.chest[1] + ny * 5.5f * s - r.up[1] * 2,
                     3.4f * s,
                     3.8f * s,
                     look.shirt};
    }
    caps[n++] = {
        r.hip[0], r.hip[1],  r.hip[0] + r.up[0] * 3 * r.s, r.hip[1] + r.up[1] * 3 * r.s, 7.0f * s,
        7.2f * s, look.pants};
    // The belt is a short band slightly wider than the hips. It comes after the trousers so that
    // the index bias in draw_part favours it where the two are equally deep.
    caps[n++] = {r.hip[0] + r.up[0] * 4.5f * r.s,
                 r.hip[1] + r.up[1] * 4.5f * r.s,
                 r.hip[0] + r.up[0] * 5.5f * r.s,
                 r.hip[1] + r.up[1] * 5.5f * r.s,
                 7.3f * s,
                 7.3f * s,
                 look.belt};
    caps[n++] = {r.chest[0], r.chest[1], r.neck[0], r.neck[1], 2.8f * s, 2.8f * s, look.skin};
    draw_part(c, caps, n);
}

// Paints in layers: back hair, skull, hair or cap, headband, then face details, each over the
// last. Sizes follow scale only, so bulk leaves the head unchanged.
void draw_head(Canvas &c, const Rig &r, const Look &look) {
    float s = r.s;
    float hx = r.head[0], hy = r.head[1];
    float rx = 6.8f * s, ry = 8.0f * s;
    float a = r.head_angle;
    float ca = std::cos(a), sa = std::sin(a);
    // Local head coordinates: u forward (face side), v down.
    auto at = [&](float u, float v, float *o) {
        // Rotates a local point by the head angle and writes it to o. p and q are scratch buffers
        // reused throughout, so each result must be consumed before the next call overwrites it.
        o[0] = hx + u * ca - v * sa;
        o[1] = hy + u * sa + v * ca;
    };
    float p[2], q[2];
    // Hair behind the head (long styles, ponytail) goes first.
    if (look.hair_style == HAIR_PONYTAIL) {
        at(-6 * s, -3 * s, p);
        at(-11 * s, 6 * s, q);
        Capsule tail = {p[0], p[1], q[0], q[1], 2.8f * s, 1.8f * s, look.hair};
        draw_part(c, &tail, 1);
    } else if (look.hair_style == HAIR_LONG) {
        at(-3 * s, -2 * s, p);
        at(-5 * s, 10 * s, q);
        Capsule mane = {p[0], p[1], q[0], q[1], 6.0f * s, 4.5f * s, look.hair};
        draw_part(c, &mane, 1);
    }
    // Skull and jaw as one part.
    at(2.2f * s, 3.5f * s, p);
    Capsule skull[2] = {{hx, hy, hx, hy, rx, rx, look.skin},
                        {hx, hy + 1, p[0], p[1], 5.5f * s, 4.0f * s, look.skin}};
    draw_part(c, skull, 2);
    // Hair cap over the top and back.
    if (look.hair_style != HAIR_BALD) {
        // A cap is coloured by the band ramp, and a negative ramp falls back to red so that
        // ramp_index gets a usable value.
        int ramp = look.hair_style == HAIR_CAP ? look.band : look.hair;
        if (ramp < 0) ramp = R_RED;
        for (int y = int(hy - ry - 3); y <= int(hy + ry); y++)
            for (int x = int(hx - rx - 3); x <= int(hx + rx + 3); x++) {
                float dx = x + 0.5f - hx, dy = y + 0.5f - hy;
                // The inverse of the rotation in at. Visiting canvas pixels and turning them back
                // into head coordinates fills the area without the holes that rotating local
                // points forward could leave.
                float u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
                float d = (u * u) / ((rx + 1) * (rx + 1)) + (v * v) / ((ry - 0.5f) * (ry - 0.5f));
                if (d > 1.0f) continue;
                // The hairline: high at the brow, low at the nape.
                float line = -2.5f * s + (-u) * 0.55f;
                if (look.hair_style == HAIR_CAP) line = -1.5f * s;
                // The second test extends hair down the back of the head. At scale 1 the hairline
                // is v = -4.7 at u = 4 and -0.3 at u = -4, while behind u = -3.5 hair reaches down
                // to v = 3.
                if (v < line || (u < -3.5f * s && v < 3.0f * s)) {
                    float nx = u / (rx + 1), ny = v / ry;
                    // The normal is rotated back to canvas space, because the light stays fixed
                    // while the head turns.
                    int shade = shade_of(nx * ca - ny * sa, nx * sa + ny * ca,
                                         std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny)), x, y);
                    c.set(x, y, uint8_t(ramp_index(ramp, shade)));
                }
            }
        if (look.hair_style == HAIR_SPIKY) {
            for (int k = 0; k < 4; k++) {
                // Spikes start at u = -5, -1.8, 1.4 and 4.6 units, with tips swept back by 4. They
                // are drawn without an outline so that they merge with the hair beneath.
                float u0 = (-5 + 3.2f * k) * s;
                at(u0, -6 * s, p);
                at(u0 - 4 * s, -11.5f * s + k * 0.7f, q);
                Capsule spike = {p[0], p[1], q[0], q[1], 2.4f * s, 0.6f, look.hair};
                draw_part(c, &spike, 1, false);
            }
        } else if (look.hair_style == HAIR_MOHAWK) {
            at(2 * s, -7.5f * s, p);
            at(-6 * s, -8 * s, q);
            Capsule crest = {p[0], p[1], q[0], q[1], 2.2f * s, 2.8f * s, look.hair};
            draw_part(c, &crest, 1);
        } else if (look.hair_style == HAIR_CAP) {
            at(3 * s, -2.5f * s, p);
            at(9.5f * s, -1.5f * s, q);
            Capsule peak = {
                p[0], p[1], q[0], q[1], 1.6f * s, 1.2f * s, look.band >= 0 ? look.band : R_RED};
            draw_part(c, &peak, 1);
        }
    }
    // With a cap, the band ramp has already coloured the cap itself, so no headband is drawn.
    if (look.band >= 0 && look.hair_style != HAIR_CAP) {
        for (int t = -7; t <= 7; t++) {
            // The band drops towards the back of the head: the offset is 0 up to t = -4 and grows
            // to 0.9 pixels at t = -7.
            at(t * 0.95f * s, -2.6f * s + (t < -4 ? (t + 4) * -0.3f : 0), p);
            c.set(int(p[0]), int(p[1]), uint8_t(ramp_index(look.band, t > 0 ? 3 : 2)));
            c.set(int(p[0]), int(p[1] + 1), uint8_t(ramp_index(look.band, 1)));
        }
        // A loose end of the band trails behind the head.
        at(-7 * s, -2 * s, p);
        at(-11 * s, 1 * s, q);
        draw_line(c, int(p[0]), int(p[1]), int(q[0]), int(q[1]), uint8_t(ramp_index(look.band, 2)));
    }
    // Face: eye, brow, nose, mouth, ear.
    if (look.shades) {
        // Shades replace both eye and brow. The pixel at t = 4 in the lower row is a light glint.
        for (int t = 1; t <= 6; t++) {
            at(t * s, -0.5f * s, p);
            c.set(int(p[0]), int(p[1]), OUTLINE);
            c.set(int(p[0]), int(p[1] + 1), t == 4 ? uint8_t(ramp_index(R_STEEL, 4)) : OUTLINE);
        }
    } else {
        at(3.6f * s, -0.5f * s, p);
        c.set(int(p[0]), int(p[1]), WHITE);
        // The dark pixels are offset in canvas pixels, not head units, so they stay to the right
        // of the white one even when the head is tilted.
        c.set(int(p[0]) + 1, int(p[1]), OUTLINE);
        c.set(int(p[0]) + 1, int(p[1] + 1), OUTLINE);
        at(3.0f * s, -2.6f * s, p);
        at(5.6f * s, -2.4f * s, q);
        draw_line(c, int(p[0]), int(p[1]), int(q[0]), int(q[1]),
                  uint8_t(ramp_index(look.hair == R_HAIR_BLOND ? R_LEATHER : look.hair, 0)));
    }
    at(7.2f * s, 1.2f * s, p);
    c.set(int(p[0]), int(p[1]), uint8_t(ramp_index(look.skin, 3)));
    at(4.5f * s, 4.6f * s, p);
    at(6.2f * s, 4.4f * s, q);
    draw_line(c, int(p[0]), int(p[1]), int(q[0]), int(q[1]), uint8_t(ramp_index(look.skin, 0)));
    at(-1.2f * s, 0.8f * s, p);
    c.set(int(p[0]), int(p[1]), uint8_t(ramp_index(look.skin, 1)));
    c.set(int(p[0]), int(p[1] + 1), uint8_t(ramp_index(look.skin, 1)));
    if (look.beard) {
        for (float u = -1; u <= 6.5f; u += 0.7f)
            for (float v = 3.5f; v <= 7.5f; v += 0.7f) {
                at(u * s, v * s, p);
                // Restricts the beard to the front of the face and the lower jaw. Reading the
                // canvas keeps outline pixels already drawn from being overwritten.
                if (c.get(int(p[0]), int(p[1])) != OUTLINE && (u > 3 || v > 5.5f))
                    c.set(int(p[0]), int(p[1]), uint8_t(ramp_index(look.hair, v > 6 ? 1 : 2)));
            }
    }
}

} // namespace

// Poses the figure, stands it on the ground line gy with the hip at gx + pose.dx, draws it and
// returns the final joint positions in canvas coordinates.
FigurePoints draw_figure(Canvas &c, const Look &look, const Pose &pose, float gx, float gy) {
    Rig r = build_rig(look, pose);
    float low = lowest_point(r);
    // Subtracting low puts the estimated lowest point on gy, and a positive lift raises it above.
    // With low = 38, gy = 100 and no lift, the hip ends up at y = 62. This must come before any
    // drawing, since the draw functions use the joints as canvas positions.
    shift(r, gx + pose.dx, gy - low - pose.lift);
    draw_arm(c, r, look, 0, PROP_NONE, 0);
    draw_leg(c, r, look, 0);
    draw_torso(c, r, look);
    draw_leg(c, r, look, 1);
    draw_head(c, r, look);
    draw_arm(c, r, look, 1, pose.prop, pose.prop_angle);
    FigurePoints f{};
    f.hip[0] = r.hip[0];
    f.hip[1] = r.hip[1];
    f.chest[0] = r.chest[0];
    f.chest[1] = r.chest[1];
    f.head[0] = r.head[0];
    f.head[1] = r.head[1];
    f.head_r = 8 * r.s;
    for (int i = 0; i < 2; i++)
        for (int k = 0; k < 2; k++) {
            f.hand[i][k] = r.hand[i][k];
            // The foot point is the midpoint between ankle and toe.
            f.foot[i][k] = (r.ankle[i][k] + r.toe[i][k]) * 0.5f;
            f.knee[i][k] = r.knee[i][k];
            f.elbow[i][k] = r.elbow[i][k];
        }
    // The bounds come from scanning the whole canvas for non-zero pixels, so they include hair,
    // props and outlines, but also anything drawn before this call. The maxima are inclusive pixel
    // indices. If nothing is set, the inverted values 1e9 and -1e9 remain.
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
    return f;
}
