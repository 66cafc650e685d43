// The people of the demo game: three heroes, the enemy gang, the biker and
// its rider, the boss and a passer-by. Poses come from one move library with
// a few style knobs per character.
#include "animator.h"

#include <algorithm>
#include <cmath>

namespace {

// Defines the moves as lists of poses and assembles them into complete models. Most move functions
// start from stance or a pose built on it, change a few joint angles and wrap the result with fs
// into a frame plan. generate_characters picks moves and a look for each model and passes them to
// write_model_frames, which draws the images and measures the boxes. Frame positions matter:
// sounds and extra lines such as "throwframe 1" refer to a frame by its index, so a move cannot
// gain or lose a frame without checking its callers.
constexpr float PI = 3.14159265f;

// The knobs that make one move library look different per character. guard multiplies the shoulder
// angles of the stance, so 0.6 lowers the far arm from 38 to 22.8, while crouch is added to the
// knee angles.
struct Style {
    float guard = 1.0f;  // how high the fists are held
    float crouch = 0.0f; // knee bend added to every stance
    float lean = 8.0f;
    int prop = PROP_NONE;
};

// The base pose of nearly every move, so a change here shows in almost all animations. Index 0 is
// the far arm or leg and 1 the near one. breath runs from 0 to 1 and shifts the pose a little: at
// guard 1 the near shoulder goes from 26 to 24 and the far one from 38 to 41.
Pose stance(const Style &st, float breath = 0) {
    Pose p;
    p.lean = st.lean + breath * 1.5f;
    p.head = -4;
    p.arm_s[0] = 38 * st.guard + breath * 3;
    p.arm_e[0] = 100;
    p.arm_s[1] = 26 * st.guard - breath * 2;
    p.arm_e[1] = 112;
    p.leg_h[0] = -14;
    p.leg_k[0] = 10 + st.crouch + breath * 4;
    p.leg_h[1] = 16;
    p.leg_k[1] = 12 + st.crouch + breath * 4;
    p.prop = st.prop;
    return p;
}

// Sets the pose and the strike values. Everything else keeps the FramePlan defaults, so the delay
// is 0, meaning the animation's own, until a caller changes it.
FramePlan fs(const Pose &p, int strike = HIT_NONE, int damage = 0, int power = 0) {
    FramePlan f;
    f.pose = p;
    f.strike = strike;
    f.damage = damage;
    f.power = power;
    return f;
}

AnimPlan idle(const Style &st) {
    AnimPlan a{"idle", 18, 1, {}, {}};
    // The breath goes up and comes back through 0.5, so the loop returns to its first frame
    // without a jump.
    const float b[4] = {0, 0.5f, 1, 0.5f};
    for (float v : b)
        a.frames.push_back(fs(stance(st, v)));
    return a;
}

// phase runs from 0 to 2 PI over one full cycle of two steps. Each arm swings against the leg on
// its own side.
Pose walk_pose(const Style &st, float phase, bool guard = true) {
    Pose p;
    float s = std::sin(phase), c = std::cos(phase);
    p.lean = st.lean * 0.8f;
    p.head = -3;
    for (int i = 0; i < 2; i++) {
        // The far leg runs half a cycle away from the near one, so one goes forward while the
        // other goes back.
        float ph = i == 1 ? phase : phase + PI;
        float si = std::sin(ph), co = std::cos(ph);
        p.leg_h[i] = 26 * si;
        // The knee bends while the leg swings forward, when the cosine is positive, and stays
        // nearly straight while it moves back. With no crouch at phase 0 the near knee is at about
        // 51 and the far one at 6.
        p.leg_k[i] =
            6 + st.crouch + 42 * std::max(0.0f, co) * std::max(0.0f, std::sin(ph + 0.9f) + 0.3f);
    }
    if (guard) {
        p.arm_s[0] = 34 * st.guard + 10 * s;
        p.arm_e[0] = 95;
        p.arm_s[1] = 24 * st.guard - 12 * s;
        p.arm_e[1] = 100;
    } else {
        p.arm_s[0] = 22 * s;
        p.arm_e[0] = 25;
        p.arm_s[1] = -22 * s;
        p.arm_e[1] = 25;
    }
    (void)c;
    p.prop = st.prop;
    return p;
}

AnimPlan walk(const Style &st, bool guard = true, int frames = 8) {
    AnimPlan a{"walk", 9, 1, {}, {}};
    // Eight frames are 45 degrees apart. The last one stops a step short of the full circle,
    // because the loop continues with frame 0 and a repeat would make the walk stutter.
    for (int i = 0; i < frames; i++)
        a.frames.push_back(fs(walk_pose(st, 2 * PI * i / frames, guard)));
    return a;
}

// A depth of 0 is nearly upright and 1 is a deep squat; 0.5 adds 9 to the lean and sets the knees
// to 60 and 67.5. The leg angles are replaced, so Style::crouch has no effect on these poses.
Pose crouch(const Style &st, float depth) {
    Pose p = stance(st);
    p.lean = st.lean + 18 * depth;
    p.leg_h[0] = -10 + 40 * depth;
    p.leg_k[0] = 20 + 80 * depth;
    p.leg_h[1] = 20 + 45 * depth;
    p.leg_k[1] = 25 + 85 * depth;
    return p;
}

// A short squat to push off, then a tucked pose in the air.
AnimPlan jump(const Style &st) {
    AnimPlan a{"jump", 12, 0, {}, {}};
    a.frames.push_back(fs(crouch(st, 0.5f)));
    Pose air = stance(st);
    air.lean = st.lean + 10;
    air.leg_h[0] = 30;
    air.leg_k[0] = 95;
    air.leg_h[1] = 70;
    air.leg_k[1] = 110;
    air.arm_s[0] = 70;
    air.arm_s[1] = 60;
    air.arm_e[1] = 90;
    FramePlan f = fs(air);
    // Five times the animation's delay of 12, so the single air pose lasts through the flight.
    f.delay = 60;
    a.frames.push_back(f);
    return a;
}

// Goes from a deeper squat to a shallow one, so the figure appears to absorb the landing and
// straighten up.
AnimPlan land(const Style &st) {
    AnimPlan a{"land", 10, 0, {}, {}};
    a.frames.push_back(fs(crouch(st, 0.6f)));
    a.frames.push_back(fs(crouch(st, 0.25f)));
    return a;
}

// amount scales how far the body and head are thrown back and the arms fly up. The lean replaces
// the style's own, so all characters bend backwards alike; fall passes 1.3 for a stronger jolt
// than pain.
Pose hurt_pose(const Style &st, float amount) {
    Pose p = stance(st);
    p.lean = -14 * amount;
    p.head = -22 * amount;
    p.arm_s[0] = 30 + 40 * amount;
    p.arm_e[0] = 20;
    p.arm_s[1] = 10 + 50 * amount;
    p.arm_e[1] = 30;
    p.leg_h[0] = -20;
    p.leg_h[1] = 22;
    return p;
}

AnimPlan pain(const Style &st) {
    AnimPlan a{"pain", 10, 0, {}, {}};
    a.frames.push_back(fs(hurt_pose(st, 1.0f)));
    a.frames.push_back(fs(hurt_pose(st, 0.6f)));
    return a;
}

// Turns the whole figure by -90, which is past the limit of 45 in body_box, so the body box covers
// the full length of the lying figure. lift_legs raises the far leg only: 25 gives a hip of 33 and
// a knee of 35.
Pose lying(float lift_legs) {
    Pose p;
    p.lean = 0;
    p.rot = -90;
    p.head = 10;
    p.arm_s[0] = 150;
    p.arm_e[0] = 20;
    p.arm_s[1] = 120;
    p.arm_e[1] = 40;
    p.leg_h[0] = 8 + lift_legs;
    p.leg_k[0] = 10 + lift_legs;
    p.leg_h[1] = 2;
    p.leg_k[1] = 4;
    return p;
}

// Stagger, flight, impact with a leg still up, then flat. The delays of 10, 25, 8 and 100 make the
// impact brief and the rest on the ground long.
AnimPlan fall(const Style &st) {
    AnimPlan a{"fall", 10, 0, {}, {}};
    a.frames.push_back(fs(hurt_pose(st, 1.3f)));
    Pose air = hurt_pose(st, 1.0f);
    // Being past 45, this tilt already gives the wide body box that the lying frames use.
    air.rot = -55;
    air.leg_h[0] = 30;
    air.leg_h[1] = 45;
    air.leg_k[1] = 40;
    air.arm_s[0] = 150;
    air.arm_s[1] = 120;
    FramePlan f = fs(air);
    f.delay = 25;
    a.frames.push_back(f);
    FramePlan down = fs(lying(25));
    down.delay = 8;
    a.frames.push_back(down);
    FramePlan flat = fs(lying(0));
    flat.delay = 100;
    a.frames.push_back(flat);
    return a;
}

// Sits up first, then passes through two ever shallower crouches. The sitting turn of -35 is below
// the limit of 45, so the body box is back to the narrow upright kind from the first frame.
AnimPlan rise(const Style &st) {
    AnimPlan a{"rise", 16, 0, {}, {}};
    Pose sit;
    sit.lean = 30;
    sit.rot = -35;
    sit.leg_h[0] = 80;
    sit.leg_k[0] = 100;
    sit.leg_h[1] = 70;
    sit.leg_k[1] = 30;
    sit.arm_s[0] = -30;
    sit.arm_e[0] = 0;
    sit.arm_s[1] = 20;
    sit.arm_e[1] = 20;
    a.frames.push_back(fs(sit));
    a.frames.push_back(fs(crouch(st, 0.8f)));
    a.frames.push_back(fs(crouch(st, 0.35f)));
    return a;
}

// A straight punch: wind up, extend, recover. far = the rear hand.
AnimPlan punch(const char *name, const Style &st, bool far, int damage, int power, int speed = 7) {
    // A quick wind-up: a jab lands a few ticks after the press.
    AnimPlan a{name, std::max(3, speed / 2), 0, {}, {}};
    // Selects the arm that moves. It has to agree with the strike chosen below, or the attack box
    // would follow the hand that stays in guard.
    int i = far ? 0 : 1;
    Pose wind = stance(st);
    wind.lean = st.lean - 4;
    wind.arm_s[i] = 40;
    wind.arm_e[i] = 120;
    a.frames.push_back(fs(wind));
    Pose hit = stance(st);
    hit.lean = st.lean + (far ? 18 : 10);
    hit.arm_s[i] = 88;
    hit.arm_e[i] = 4;
    hit.leg_h[1] = 24;
    hit.leg_h[0] = -20;
    FramePlan f = fs(hit, far ? HIT_HAND_FAR : HIT_HAND_NEAR, damage, power);
    // With speed 6 the frames last 3, 9 and 6 ticks, with speed 10 they last 5, 13 and 10. The
    // extended arm stays longest, and the wind-up is not allowed below 3.
    f.delay = speed + 3;
    a.frames.push_back(f);
    Pose back = stance(st);
    back.arm_s[i] = 60;
    back.arm_e[i] = 70;
    FramePlan recover = fs(back);
    recover.delay = speed;
    a.frames.push_back(recover);
    return a;
}

// Raises the knee, kicks, and goes back through the same raised knee to the stance. The body leans
// back to -18 while the leg comes up to 98. Frame 1 is the strike, and callers attach the swing
// sound to that index.
AnimPlan high_kick(const char *name, const Style &st, int damage, int power) {
    AnimPlan a{name, 8, 0, {}, {}};
    Pose chamber = stance(st);
    chamber.lean = st.lean - 6;
    chamber.leg_h[1] = 70;
    chamber.leg_k[1] = 100;
    a.frames.push_back(fs(chamber));
    Pose kick = stance(st);
    kick.lean = -18;
    kick.head = 8;
    kick.leg_h[1] = 98;
    kick.leg_k[1] = 2;
    kick.leg_h[0] = -10;
    kick.leg_k[0] = 6;
    kick.arm_s[0] = 60;
    kick.arm_e[0] = 60;
    kick.arm_s[1] = -20;
    kick.arm_e[1] = 60;
    FramePlan f = fs(kick, HIT_FOOT_NEAR, damage, power);
    f.delay = 14;
    a.frames.push_back(f);
    a.frames.push_back(fs(chamber));
    a.frames.push_back(fs(stance(st)));
    return a;
}

// Dips and then straightens both legs while the near arm goes up to 160. The strike is frame 1,
// which the "jumpframe 1" line of the leaper depends on.
AnimPlan uppercut(const char *name, const Style &st, int damage) {
    AnimPlan a{name, 8, 0, {}, {}};
    a.frames.push_back(fs(crouch(st, 0.4f)));
    Pose up = stance(st);
    up.lean = -6;
    up.head = -10;
    up.arm_s[1] = 160;
    up.arm_e[1] = 20;
    up.leg_h[1] = 10;
    up.leg_k[1] = 2;
    up.leg_h[0] = -18;
    up.leg_k[0] = 2;
    FramePlan f = fs(up, HIT_HAND_NEAR, damage, 1);
    f.delay = 14;
    a.frames.push_back(f);
    a.frames.push_back(fs(stance(st)));
    return a;
}

// Both frames share one pose except for the near leg, which is folded first and then stretched.
// The strike is frame 1, and the leaper ties its sound and its throwframe line to it.
AnimPlan flying_kick(const char *name, const Style &st, int damage) {
    AnimPlan a{name, 10, 0, {}, {}};
    Pose p = stance(st);
    p.lean = -22;
    p.leg_h[1] = 82;
    p.leg_k[1] = 0;
    p.leg_h[0] = 20;
    p.leg_k[0] = 110;
    p.arm_s[0] = 90;
    p.arm_e[0] = 40;
    p.arm_s[1] = -30;
    p.arm_e[1] = 50;
    Pose tuck = p;
    tuck.leg_h[1] = 60;
    tuck.leg_k[1] = 90;
    a.frames.push_back(fs(tuck));
    FramePlan f = fs(p, HIT_FOOT_NEAR, damage, 1);
    // Ten times the animation's own delay, so the leg stays out and the attack box stays active
    // while the figure is in the air.
    f.delay = 100;
    a.frames.push_back(f);
    return a;
}

// Built like the flying kick, but the body leans forward and the box sits on the near knee, for a
// blow that comes down on someone below.
AnimPlan dive_knee(const char *name, const Style &st, int damage) {
    AnimPlan a{name, 10, 0, {}, {}};
    Pose p = stance(st);
    p.lean = 35;
    p.head = -20;
    p.leg_h[1] = 75;
    p.leg_k[1] = 115;
    p.leg_h[0] = -15;
    p.leg_k[0] = 60;
    p.arm_s[0] = 120;
    p.arm_e[0] = 10;
    p.arm_s[1] = 80;
    p.arm_e[1] = 10;
    a.frames.push_back(fs(crouch(st, 0.3f)));
    FramePlan f = fs(p, HIT_KNEE_NEAR, damage, 1);
    f.delay = 100;
    a.frames.push_back(f);
    return a;
}

AnimPlan get(const Style &st) {
    AnimPlan a{"get", 12, 0, {}, {}};
    Pose p = crouch(st, 0.9f);
    // Replaces the lean that the crouch has worked out, so all characters bend down equally far
    // whatever their style.
    p.lean = 50;
    p.arm_s[1] = 20;
    p.arm_e[1] = 10;
    a.frames.push_back(fs(p));
    a.frames.push_back(fs(crouch(st, 0.4f)));
    return a;
}

// The shared pose of grab, knee strike, headbutt and the start of the throw. As these all begin
// from it or return to it, the arms do not jump when one follows another; change it here and not
// in a single move.
Pose hold(const Style &st) {
    Pose p = stance(st);
    p.lean = st.lean + 6;
    p.arm_s[0] = 72;
    p.arm_e[0] = 30;
    p.arm_s[1] = 66;
    p.arm_e[1] = 26;
    return p;
}

AnimPlan grab(const Style &st) {
    AnimPlan a{"grab", 30, 0, {}, {}};
    a.frames.push_back(fs(hold(st)));
    return a;
}

// Frame 1 carries the strike, and the last frame is the hold again, so the grip looks unbroken
// after the blow.
AnimPlan knee_strike(const char *name, const Style &st, int damage, int power) {
    AnimPlan a{name, 8, 0, {}, {}};
    Pose up = hold(st);
    up.leg_h[1] = 50;
    up.leg_k[1] = 80;
    a.frames.push_back(fs(up));
    Pose hit = hold(st);
    hit.lean = st.lean + 12;
    hit.leg_h[1] = 85;
    hit.leg_k[1] = 120;
    FramePlan f = fs(hit, HIT_KNEE_NEAR, damage, power);
    f.delay = 12;
    a.frames.push_back(f);
    a.frames.push_back(fs(hold(st)));
    return a;
}

// Draws the head back to -10 and then snaps the body forward to 30, which carries the head box
// ahead with it. It returns to the hold like the knee strike.
AnimPlan headbutt(const char *name, const Style &st, int damage, int power) {
    AnimPlan a{name, 9, 0, {}, {}};
    Pose back = hold(st);
    back.lean = -10;
    back.head = -10;
    a.frames.push_back(fs(back));
    Pose hit = hold(st);
    hit.lean = 30;
    hit.head = 15;
    FramePlan f = fs(hit, HIT_HEAD, damage, power);
    f.delay = 14;
    a.frames.push_back(f);
    a.frames.push_back(fs(hold(st)));
    return a;
}

// Hold, lift overhead, toss, recover. None of the frames has a strike, so no attack box is
// written. The toss is frame 2, where the heroes' swing sound is attached.
AnimPlan throw_anim(const Style &st) {
    AnimPlan a{"throw", 12, 0, {}, {}};
    a.frames.push_back(fs(hold(st)));
    Pose lift = stance(st);
    lift.lean = -25;
    lift.head = -15;
    lift.arm_s[0] = 165;
    lift.arm_e[0] = 10;
    lift.arm_s[1] = 160;
    lift.arm_e[1] = 15;
    a.frames.push_back(fs(lift));
    Pose toss = stance(st);
    toss.lean = 35;
    toss.arm_s[0] = 100;
    toss.arm_e[0] = 0;
    toss.arm_s[1] = 95;
    toss.arm_e[1] = 0;
    toss.leg_h[1] = 30;
    a.frames.push_back(fs(toss));
    FramePlan end = fs(stance(st));
    end.delay = 16;
    a.frames.push_back(end);
    return a;
}

// A spinning backfist that hits all around; the far side frames are the
// figure drawn with both arms flung out.
AnimPlan spin_special(const char *name, const Style &st, int damage) {
    AnimPlan a{name, 6, 0, {}, {}};
    for (int i = 0; i < 6; i++) {
        Pose p = stance(st);
        // Frames 1 to 4 are the spin and frames 0 and 5 the guard before and after it. Within the
        // spin, odd and even frames alternate: frame 1 leans -6 with the arms at 84 and -84, frame
        // 2 leans 6 with them at 92 and -92.
        bool out = i >= 1 && i <= 4;
        p.lean = out ? (i % 2 ? -6 : 6) : st.lean;
        p.arm_s[1] = out ? 92 - 8 * (i % 2) : 40;
        p.arm_e[1] = out ? 0 : 110;
        p.arm_s[0] = out ? -92 + 8 * (i % 2) : 40;
        p.arm_e[0] = out ? 0 : 110;
        p.leg_h[1] = out ? (i % 2 ? 25 : -5) : 16;
        p.leg_h[0] = out ? (i % 2 ? -5 : -25) : -14;
        p.lift = out ? 5 : 0;
        // The damage is given to every frame, but write_model_frames drops it where the strike is
        // HIT_NONE, so the two guard frames do not hurt.
        a.frames.push_back(fs(p, out ? HIT_AROUND : HIT_NONE, damage, 1));
    }
    return a;
}

// The forward movement goes 6, 8, 4 and 0, so the dash speeds up and then brakes.
AnimPlan dash_punch(const char *name, const Style &st, int damage) {
    AnimPlan a{name, 8, 0, {}, {}};
    Pose lean = stance(st);
    lean.lean = 30;
    lean.leg_h[0] = -40;
    lean.leg_k[0] = 10;
    lean.leg_h[1] = 40;
    lean.leg_k[1] = 40;
    FramePlan f0 = fs(lean);
    f0.move = 6;
    a.frames.push_back(f0);
    Pose hit = lean;
    hit.arm_s[1] = 92;
    hit.arm_e[1] = 0;
    hit.arm_s[0] = -30;
    hit.arm_e[0] = 40;
    FramePlan f1 = fs(hit, HIT_HAND_NEAR, damage, 1);
    f1.move = 8;
    a.frames.push_back(f1);
    // Same pose and same damage as the frame before, so no second attack line is written and the
    // blow counts as one. The frame exists to slow the movement.
    FramePlan f2 = fs(hit, HIT_HAND_NEAR, damage, 1);
    f2.move = 4;
    a.frames.push_back(f2);
    FramePlan f3 = fs(stance(st));
    // Returning to 0 makes the frame writer add a "move 0" line, which ends the slide that the
    // previous value of 4 would otherwise keep up.
    f3.move = 0;
    a.frames.push_back(f3);
    return a;
}

// Throwing something from the hand: wind back, release, follow through.
AnimPlan toss_anim(const char *name, const Style &st, int release_frame_prop) {
    AnimPlan a{name, 10, 0, {}, {}};
    Pose back = stance(st);
    back.lean = -8;
    back.arm_s[1] = 150;
    back.arm_e[1] = 60;
    // The object is in the hand in this frame only and gone from frame 1 on, so the thrown object
    // must appear at frame 1 to take its place.
    back.prop = release_frame_prop;
    back.prop_angle = 180;
    a.frames.push_back(fs(back));
    Pose out = stance(st);
    out.lean = 22;
    out.arm_s[1] = 95;
    out.arm_e[1] = 0;
    out.prop = PROP_NONE;
    FramePlan f = fs(out);
    f.delay = 16;
    a.frames.push_back(f);
    Pose rec = stance(st);
    rec.prop = PROP_NONE;
    a.frames.push_back(fs(rec));
    return a;
}

// A long aim before the shot gives the player time to step out of line, and
// a long hold after it keeps the shots apart.
AnimPlan shoot_anim(const char *name, const Style &st) {
    // The frames last 24, 8, 40 and 10 ticks. The recoil is frame 1, which the caller names in its
    // shootframe line and gives the shot sound. No frame has a strike, so the gun arm itself does
    // no damage.
    AnimPlan a{name, 10, 0, {}, {}};
    Pose aim = stance(st);
    aim.lean = 2;
    aim.arm_s[1] = 90;
    aim.arm_e[1] = 0;
    aim.prop = PROP_GUN;
    FramePlan take_aim = fs(aim);
    take_aim.delay = 24;
    a.frames.push_back(take_aim);
    Pose kick = aim;
    kick.lean = -4;
    kick.arm_s[1] = 100;
    kick.prop_angle = -15;
    FramePlan f = fs(kick);
    f.delay = 8;
    a.frames.push_back(f);
    FramePlan hold_aim = fs(aim);
    hold_aim.delay = 40;
    a.frames.push_back(hold_aim);
    a.frames.push_back(fs(stance(st)));
    return a;
}

// Jacket, gloves and headband share the red ramp, so a remap that replaces red recolours all three
// together. Fields not set here keep the defaults of Look.
Look hero_rex() {
    Look l;
    l.skin = R_SKIN_LIGHT;
    l.hair = R_HAIR_BLACK;
    l.hair_style = HAIR_SPIKY;
    l.shirt = R_CLOTH_WHITE;
    l.jacket = R_RED;
    l.pants = R_DENIM;
    l.shoes = R_LEATHER;
    l.gloves = R_RED;
    l.bulk = 1.08f;
    l.band = R_RED;
    return l;
}

// Shirt and belt share the teal ramp and change together in a remap. The scale below 1 also
// shrinks the attack boxes, as strike_box multiplies by it.
Look hero_mira() {
    Look l;
    l.skin = R_SKIN_TAN;
    l.hair = R_HAIR_BLOND;
    l.hair_style = HAIR_PONYTAIL;
    l.shirt = R_TEAL;
    l.pants = R_GREY;
    l.shoes = R_CLOTH_WHITE;
    l.belt = R_TEAL;
    l.gloves = R_CLOTH_WHITE;
    l.scale = 0.94f;
    l.bulk = 0.88f;
    return l;
}

// Scale and bulk multiply to about 1.38, which widens the upright body box to 12.4 on each side
// instead of 9. The size therefore affects play as well as looks.
Look hero_tank() {
    Look l;
    l.skin = R_SKIN_DARK;
    l.hair = R_HAIR_BLACK;
    l.hair_style = HAIR_BALD;
    l.beard = true;
    l.shirt = R_GREEN;
    l.pants = R_OLIVE;
    l.shoes = R_LEATHER;
    l.belt = R_GOLD;
    l.gloves = R_GOLD;
    l.scale = 1.06f;
    l.bulk = 1.3f;
    return l;
}

// Takes the plan by value and returns the changed copy, so it can be wrapped around a move inside
// a push_back. An index past the last frame leaves the plan silent and reports nothing.
AnimPlan with_sound(AnimPlan a, size_t frame, const char *path) {
    if (frame < a.frames.size()) a.frames[frame].sound = path;
    return a;
}

Look look_bruno() {
    Look l;
    l.skin = R_SKIN_LIGHT;
    l.hair = R_HAIR_RED;
    l.hair_style = HAIR_MOHAWK;
    l.shirt = R_GREY;
    l.jacket = R_LEATHER;
    l.pants = R_DENIM;
    l.shoes = R_GREY;
    l.scale = 1.04f;
    l.bulk = 1.12f;
    return l;
}

// Cap band and shirt both use the olive ramp, the one ramp that his remap replaces.
Look look_slicer() {
    Look l;
    l.skin = R_SKIN_TAN;
    l.hair = R_HAIR_BLACK;
    l.hair_style = HAIR_CAP;
    l.band = R_OLIVE;
    l.shirt = R_OLIVE;
    l.pants = R_LEATHER;
    l.shoes = R_GREY;
    l.scale = 0.97f;
    l.bulk = 0.95f;
    return l;
}

// Any ramp may serve any part, as the white cloth does for his hair and the black hair ramp for
// his trousers. With a scale of 1.1 he is drawn on a larger canvas than the other models.
Look look_magnus() {
    Look l;
    l.skin = R_SKIN_LIGHT;
    l.hair = R_CLOTH_WHITE;
    l.hair_style = HAIR_LONG;
    l.beard = true;
    l.shirt = R_GOLD;
    l.jacket = R_PURPLE;
    l.long_sleeves = true;
    l.pants = R_HAIR_BLACK;
    l.shoes = R_GOLD;
    l.belt = R_GOLD;
    l.gloves = R_GOLD;
    l.scale = 1.1f;
    l.bulk = 1.3f;
    return l;
}

// Obstacles stand 40 and more tall (crate 40, barrels 42); a hero lying on
// the ground is at most 31. A standing blow reaching down to 36 breaks every
// obstacle but still passes over a fallen enemy.
constexpr int HERO_REACH_LOW = 36;

// Marks the striking frames of a finished plan; write_model_frames later turns the mark into a
// taller attack box. hero_anims applies it to the three standing attacks and not to jumps or
// grabs.
AnimPlan reaching_low(AnimPlan a) {
    for (FramePlan &f : a.frames)
        if (f.strike) f.reach_low = HERO_REACH_LOW;
    return a;
}

// power_scale counts in tenths, 10 being normal. The product is formed before the division, since
// 4 / 10 alone would be 0, and fractions are cut off: the first punch does 3 at scale 9, 4 at 10
// and 5 at 13.
std::vector<AnimPlan> hero_anims(const Style &st, int power_scale) {
    int p = power_scale;
    std::vector<AnimPlan> v;
    v.push_back(idle(st));
    v.push_back(walk(st));
    v.push_back(jump(st));
    v.push_back(land(st));
    v.push_back(pain(st));
    v.push_back(fall(st));
    v.push_back(rise(st));
    v.push_back(reaching_low(punch("attack1", st, false, 4 * p / 10, 0, 6)));
    v.push_back(reaching_low(punch("attack2", st, true, 6 * p / 10, 0, 7)));
    v.push_back(reaching_low(high_kick("attack3", st, 10 * p / 10, 1)));
    v.push_back(flying_kick("jumpattack", st, 10 * p / 10));
    v.push_back(dive_knee("jumpattack2", st, 12 * p / 10));
    v.push_back(get(st));
    v.push_back(grab(st));
    v.push_back(knee_strike("grabattack", st, 6 * p / 10, 0));
    v.push_back(headbutt("grabattack2", st, 10 * p / 10, 1));
    // Index 2 is the toss, the frame in which the arms come forward.
    v.push_back(with_sound(throw_anim(st), 2, "data/sounds/swing.wav"));
    v.push_back(with_sound(spin_special("special", st, 12 * p / 10), 0, "data/sounds/special.wav"));
    v.push_back(
        with_sound(dash_punch("freespecial", st, 12 * p / 10), 0, "data/sounds/special.wav"));
    return v;
}

// Enemies get the basic set; their attacks are added per kind.
std::vector<AnimPlan> enemy_base(const Style &st) {
    std::vector<AnimPlan> v;
    v.push_back(idle(st));
    v.push_back(walk(st));
    v.push_back(pain(st));
    v.push_back(fall(st));
    v.push_back(rise(st));
    return v;
}

// Adds a line that is written after "loop". Plans are copied when pushed into a model's list, so
// this has to be called before the push.
void set_range(AnimPlan &a, int lo, int hi) {
    a.extra.push_back("range " + std::to_string(lo) + " " + std::to_string(hi));
}

// The icon: the head and shoulders of the idle pose in a small frame.
void write_icon(const std::string &name, const Look &look) {
    Canvas big(120, 112, 0);
    // A default style is used, so all icons show the same stance whatever the character's own
    // style is.
    Style st;
    FigurePoints f = draw_figure(big, look, stance(st), 60, 106);
    Canvas icon(20, 20, 0);
    fill_rect(icon, 0, 0, 20, 20, OUTLINE);
    fill_rect(icon, 1, 1, 18, 18, uint8_t(ramp_index(R_STEEL, 1)));
    // Puts the head's centre at icon pixel (9, 8). The copy loop covers 1 to 18 in both directions
    // and so leaves the dark one-pixel border intact.
    int cx = int(f.head[0]) - 9, cy = int(f.head[1]) - 8;
    for (int y = 1; y < 19; y++)
        for (int x = 1; x < 19; x++) {
            uint8_t p = big.get(cx + x, cy + y);
            if (p) icon.set(x, y, p);
        }
    write_char_still(name, "icon", icon);
}

// Remap swatches: the model's ramps in the first image, the replacement
// ramps at the same places in the second.
void write_remap(const std::string &name, const std::string &file,
                 const std::vector<std::pair<int, int>> &swaps) {
    // Each swap takes five pixels, one per ramp step, in a single row. For red to blue and denim
    // to grey both images are 10 wide: red stands at pixels 0 to 4 in the first and blue at the
    // same places in the second.
    Canvas from(int(swaps.size()) * 5, 1, 0), to(int(swaps.size()) * 5, 1, 0);
    for (size_t i = 0; i < swaps.size(); i++)
        for (int s = 0; s < 5; s++) {
            from.set(int(i) * 5 + s, 0, uint8_t(ramp_index(swaps[i].first, s)));
            to.set(int(i) * 5 + s, 0, uint8_t(ramp_index(swaps[i].second, s)));
        }
    write_char_still(name, file + "_from", from);
    write_char_still(name, file + "_to", to);
}

// ---- the biker: a motorbike with its rider ------------------------------

FigurePoints draw_bike(Canvas &c, const FramePlan &plan, float gx, float gy, int frame_wobble) {
    float wob = float(frame_wobble);
    // The empty bike of a knocked-off rider rears up on its back wheel.
    bool empty = plan.variant >= 9;
    // Raises only the front wheel; the rear one stays on the ground as the pivot.
    float lift = empty ? 14 : 0;
    float wr = 10;
    float bx = gx - 26, fx = gx + 26, wy = gy - wr;
    float fy = wy - lift;
    for (float x : {bx, fx}) {
        float y = x == bx ? wy : fy;
        draw_ball(c, x, y, wr, wr, R_HAIR_BLACK);
        draw_ball(c, x, y, 4, 4, R_STEEL);
    }
    // Frame, tank and seat, tilted with the front wheel.
    auto ty = [&](float x) { return (x - bx) / (fx - bx) * -lift; };
    // ty shifts a point upwards in proportion to its distance from the rear wheel, from 0 there to
    // the full lift at the front. With a lift of 14 the point at gx + 4 rises by about 8; with no
    // lift everything stays level.
    Capsule body[5] = {
        {bx, wy, gx + 4, wy - 10 + ty(gx + 4), 3, 3, R_STEEL},
        {gx - 12, wy - 14 + ty(gx - 12), gx + 14, wy - 16 + ty(gx + 14), 6, 7, R_CRIMSON},
        {gx - 22, wy - 17 + ty(gx - 22), gx - 6, wy - 17 + ty(gx - 6), 3.5f, 3.5f, R_LEATHER},
        {gx + 14, wy - 16 + ty(gx + 14), fx, fy, 2.5f, 2.5f, R_STEEL},
        {gx - 24, wy - 4 + ty(gx - 24), gx - 6, wy - 3 + ty(gx - 6), 3, 2.5f, R_STEEL},
    };
    draw_part(c, body, 5);
    Capsule bar = {gx + 14, wy - 18 + ty(gx + 14), gx + 19, wy - 27 + ty(gx + 19), 2, 2, R_STEEL};
    draw_part(c, &bar, 1);
    // Exhaust puff while riding.
    if (plan.strike)
        fill_ellipse(c, bx - 14 - wob, wy - 2, 4 + wob, 3, uint8_t(ramp_index(R_GREY, 3)));
    if (empty) {
        // The bike without its rider ends here, measured before any figure is drawn.
        FigurePoints f = measure_canvas(c);
        f.hip[1] = gy - 20;
        return f;
    }
    // Rider seated: hips on the seat, hands on the bar.
    Look rider;
    rider.skin = R_SKIN_TAN;
    rider.hair_style = HAIR_CAP;
    rider.band = R_CRIMSON;
    rider.shirt = R_CRIMSON;
    rider.jacket = R_LEATHER;
    rider.long_sleeves = true;
    rider.pants = R_DENIM;
    rider.shades = true;
    rider.gloves = R_LEATHER;
    Pose p;
    // The wobble tilts the rider slightly, so the two riding frames differ in his posture as well
    // as in the exhaust puff.
    p.lean = 30 + wob;
    p.head = -20;
    p.arm_s[0] = 75;
    p.arm_e[0] = 10;
    p.arm_s[1] = 70;
    p.arm_e[1] = 12;
    p.leg_h[0] = 85;
    p.leg_k[0] = 95;
    p.leg_h[1] = 80;
    p.leg_k[1] = 90;
    // The rider is drawn on a canvas of his own and laid over the finished bike, which puts him in
    // front of it.
    Canvas rider_layer(c.w, c.h, 0);
    draw_figure(rider_layer, rider, p, gx - 10, wy - 4 + 12);
    blit(c, rider_layer, 0, 0);
    // Measured after the rider has been added, so the extents take in both him and the bike.
    FigurePoints f = measure_canvas(c);
    f.hip[1] = gy - 20;
    return f;
}

} // namespace

// Gives other code the same looks that the sprites are drawn with. Names whose look is put
// together inside generate_characters, such as "gunner" or "leaper", are not known here and end in
// gen_fail.
Look character_look(const std::string &name) {
    if (name == "rex") return hero_rex();
    if (name == "mira") return hero_mira();
    if (name == "tank") return hero_tank();
    if (name == "bruno") return look_bruno();
    if (name == "slicer") return look_slicer();
    if (name == "magnus") return look_magnus();
    gen_fail("no look for %s", name.c_str());
    return Look{};
}

// Builds the models one after another; their order here is their order in the guide and on the
// contact sheet. Images go to paths relative to the current directory.
void generate_characters() {
    // Heroes.
    struct Hero {
        // One row per hero. power is the scale in tenths for hero_anims, and the two swap pairs
        // name the ramps that the first remap replaces and their new colours.
        const char *name;
        Look look;
        Style style;
        int power;
        int swap_from;
        int swap_to;
        int swap2_from;
        int swap2_to;
    };
    Style rex_style;
    Style mira_style;
    mira_style.guard = 1.15f;
    mira_style.lean = 4;
    Style tank_style;
    tank_style.guard = 0.85f;
    tank_style.crouch = 6;
    tank_style.lean = 10;
    const Hero heroes[3] = {
        {"rex", hero_rex(), rex_style, 10, R_RED, R_BLUE, R_DENIM, R_GREY},
        {"mira", hero_mira(), mira_style, 9, R_TEAL, R_ORANGE, R_GREY, R_DENIM},
        {"tank", hero_tank(), tank_style, 13, R_GREEN, R_CRIMSON, R_OLIVE, R_LEATHER},
    };
    for (const Hero &h : heroes) {
        ModelArt art;
        art.name = h.name;
        art.look = h.look;
        write_model_frames(art, hero_anims(h.style, h.power));
        write_icon(h.name, h.look);
        write_remap(h.name, "remap1", {{h.swap_from, h.swap_to}, {h.swap2_from, h.swap2_to}});
        // Starts from the same two ramps as the first remap, so both recolour the same clothes.
        write_remap(h.name, "remap2", {{h.swap_from, R_PURPLE}, {h.swap2_from, R_LEATHER}});
    }

    // The brawler: three attacks, a grab with a knee and a throw.
    {
        Style st;
        st.guard = 0.8f;
        st.crouch = 4;
        Look l = look_bruno();
        std::vector<AnimPlan> v = enemy_base(st);
        // A speed of 9 gives a wind-up of 4 ticks against 3 for a hero's first punch, which leaves
        // the player a little more time to react.
        AnimPlan a1 = punch("attack1", st, false, 5, 0, 9);
        set_range(a1, 10, 50);
        AnimPlan a2 = punch("attack2", st, true, 7, 0, 10);
        set_range(a2, 10, 50);
        AnimPlan a3 = with_sound(high_kick("attack3", st, 9, 1), 1, "data/sounds/swing.wav");
        set_range(a3, 20, 60);
        v.push_back(a1);
        v.push_back(a2);
        v.push_back(a3);
        // The knee strike is stored under the name "grab", so he strikes in the very animation
        // that holds the victim.
        v.push_back(knee_strike("grab", st, 4, 0));
        ModelArt art;
        art.name = "bruno";
        art.look = l;
        write_model_frames(art, v);
        write_icon("bruno", l);
        write_remap("bruno", "remap1", {{R_LEATHER, R_OLIVE}, {R_HAIR_RED, R_HAIR_BLOND}});
        write_remap("bruno", "remap2", {{R_LEATHER, R_PURPLE}, {R_DENIM, R_GREY}});
    }
    // The knife thrower.
    {
        Style st;
        // Set in the style, so the knife shows in all poses built from the stance or the walk. The
        // lying poses take no style and show none of it.
        st.prop = PROP_KNIFE;
        Look l = look_slicer();
        std::vector<AnimPlan> v = enemy_base(st);
        AnimPlan a1 = with_sound(toss_anim("attack1", st, PROP_KNIFE), 1, "data/sounds/throw.wav");
        // Frame 1 is the one in which toss_anim empties the hand.
        a1.extra.push_back("throwframe 1");
        // The throw begins where the slash ends and reaches no farther than
        // 200: closer than that he always stops to attack, so he can be
        // caught instead of hanging about just out of reach.
        set_range(a1, 70, 200);
        AnimPlan a2 = punch("attack2", st, false, 6, 0, 8);
        a2.frames[1].pose.prop = PROP_KNIFE;
        set_range(a2, 10, 70);
        v.push_back(a1);
        v.push_back(a2);
        ModelArt art;
        art.name = "slicer";
        art.look = l;
        write_model_frames(art, v);
        write_icon("slicer", l);
        write_remap("slicer", "remap1", {{R_OLIVE, R_ORANGE}});
    }
    // The gunner.
    {
        Style st;
        st.guard = 0.6f;
        Look l;
        l.skin = R_SKIN_LIGHT;
        l.hair = R_HAIR_BLOND;
        l.hair_style = HAIR_SHORT;
        l.shades = true;
        l.shirt = R_CLOTH_WHITE;
        l.jacket = R_STEEL;
        l.long_sleeves = true;
        l.pants = R_STEEL;
        l.shoes = R_LEATHER;
        l.scale = 1.0f;
        std::vector<AnimPlan> v = enemy_base(st);
        AnimPlan a1 = with_sound(shoot_anim("attack1", st), 1, "data/sounds/shot.wav");
        a1.extra.push_back("shootframe 1");
        // This range and the punch's range of 10 to 50 do not overlap, so the distance alone
        // separates the two attacks.
        set_range(a1, 100, 300);
        AnimPlan a2 = punch("attack2", st, true, 6, 1, 9);
        set_range(a2, 10, 50);
        v.push_back(a1);
        v.push_back(a2);
        ModelArt art;
        art.name = "gunner";
        art.look = l;
        write_model_frames(art, v);
        write_icon("gunner", l);
    }
    // The leaper: jump attack that throws stars, an upper and a kick.
    {
        Style st;
        st.guard = 1.1f;
        st.crouch = 10;
        st.lean = 14;
        Look l;
        l.skin = R_SKIN_LIGHT;
        l.hair = R_HAIR_BLACK;
        l.hair_style = HAIR_LONG;
        l.band = R_PINK;
        l.shirt = R_PURPLE;
        l.long_sleeves = true;
        l.pants = R_PURPLE;
        l.belt = R_PINK;
        l.shoes = R_HAIR_BLACK;
        l.gloves = R_HAIR_BLACK;
        l.scale = 0.95f;
        l.bulk = 0.9f;
        std::vector<AnimPlan> v = enemy_base(st);
        AnimPlan a1 = high_kick("attack1", st, 7, 1);
        set_range(a1, 20, 60);
        AnimPlan up = uppercut("upper", st, 8);
        up.extra.push_back("jumpframe 1"); // a hopping uppercut
        AnimPlan ja = with_sound(flying_kick("jumpattack", st, 8), 1, "data/sounds/throw.wav");
        // Frame 1 is the stretched kick, so the throw begins together with the leg's attack box
        // and the sound.
        ja.extra.push_back("throwframe 1");
        v.push_back(a1);
        v.push_back(up);
        v.push_back(ja);
        // Added here because the basic enemy set has no jump.
        v.push_back(jump(st));
        ModelArt art;
        art.name = "leaper";
        art.look = l;
        write_model_frames(art, v);
        write_icon("leaper", l);
        write_remap("leaper", "remap1", {{R_PURPLE, R_CRIMSON}, {R_PINK, R_GOLD}});
    }
    // The rider on foot, "K'".
    {
        Style st;
        // Repeats the look of the rider drawn in draw_bike, so that the man on foot matches the
        // one who was on the bike. The two are separate copies and must be changed together.
        Look l;
        l.skin = R_SKIN_TAN;
        l.hair_style = HAIR_CAP;
        l.band = R_CRIMSON;
        l.shirt = R_CRIMSON;
        l.jacket = R_LEATHER;
        l.long_sleeves = true;
        l.pants = R_DENIM;
        l.shades = true;
        l.gloves = R_LEATHER;
        std::vector<AnimPlan> v = enemy_base(st);
        AnimPlan a1 = punch("attack1", st, false, 5, 0, 8);
        set_range(a1, 10, 50);
        AnimPlan a2 = high_kick("attack2", st, 8, 1);
        set_range(a2, 20, 60);
        v.push_back(a1);
        v.push_back(a2);
        ModelArt art;
        art.name = "rider";
        art.look = l;
        write_model_frames(art, v);
        write_icon("rider", l);
    }
    // The biker: the motorbike with its rider; hit, it loses the rider.
    {
        ModelArt art;
        art.name = "biker";
        art.width = 112;
        art.height = 80;
        art.ground_x = 56;
        art.ground_y = 76;
        int wobble = 0;
        // The variant is used twice: it is the wobble passed on here and the test for the empty
        // bike inside draw_bike. Riding uses 0 and 1; 9 removes the rider and also widens the
        // exhaust puff to a radius of 13.
        art.artist = [&wobble](Canvas &c, const FramePlan &plan, float gx, float gy) {
            return draw_bike(c, plan, gx, gy, plan.variant);
        };
        (void)wobble;
        std::vector<AnimPlan> v;
        AnimPlan ride{"idle", 6, 1, {}, {}};
        for (int i = 0; i < 2; i++) {
            FramePlan f;
            f.variant = i;
            // Needed because measure_canvas puts hip, chest and head at the centre. Without it the
            // body box would be a narrow strip in the middle of the bike.
            f.full_box = true;
            f.strike = HIT_FRONT_LOW;
            f.damage = 12;
            f.power = 1;
            ride.frames.push_back(f);
        }
        v.push_back(ride);
        // Hit: the rider is off (he fights on as K') and the bike flies on.
        AnimPlan hurt{"pain", 10, 0, {}, {}};
        FramePlan f;
        f.variant = 9;
        f.full_box = true;
        // The bike keeps its front attack box after losing the rider, so it still hurts whoever
        // stands in its way.
        f.strike = HIT_FRONT_LOW;
        f.damage = 12;
        f.power = 1;
        hurt.frames.push_back(f);
        v.push_back(hurt);
        write_model_frames(art, v);
    }
    // The boss: big, long-haired, with grabs, a throw, an upper, a leap and
    // a special to break free.
    {
        Style st;
        st.guard = 0.9f;
        st.crouch = 4;
        st.lean = 10;
        Look l = look_magnus();
        std::vector<AnimPlan> v = enemy_base(st);
        AnimPlan a1 = punch("attack1", st, false, 8, 0, 8);
        set_range(a1, 10, 60);
        AnimPlan a2 = punch("attack2", st, true, 10, 1, 9);
        set_range(a2, 10, 60);
        AnimPlan a3 = high_kick("attack3", st, 14, 1);
        set_range(a3, 20, 70);
        AnimPlan up = uppercut("upper", st, 12);
        AnimPlan ja = flying_kick("jumpattack", st, 14);
        AnimPlan ja2 = dive_knee("jumpattack2", st, 16);
        AnimPlan gr = headbutt("grab", st, 6, 0);
        AnimPlan th = throw_anim(st);
        AnimPlan sp = with_sound(spin_special("special", st, 10), 0, "data/sounds/special.wav");
        // Has to come before the plans are copied into the list below. With kind 2 the striking
        // frames are written as "burn" lines, which carry damage but no power.
        for (FramePlan &f : sp.frames)
            f.kind = 2; // his spin burns
        for (AnimPlan *a : {&a1, &a2, &a3, &up, &ja, &ja2, &gr, &th, &sp})
            v.push_back(*a);
        ModelArt art;
        art.name = "magnus";
        art.look = l;
        // The larger canvas makes room for a scale of 1.1 and his long reach. The ground point
        // stays in the middle and 6 above the lower edge, as in the default size.
        art.width = 140;
        art.height = 124;
        art.ground_x = 70;
        art.ground_y = 118;
        write_model_frames(art, v);
        write_icon("magnus", l);
    }
    // A passer-by in a long coat, walking without guard.
    {
        Style st;
        st.lean = 3;
        Look l;
        l.skin = R_SKIN_LIGHT;
        l.hair = R_HAIR_BLOND;
        l.hair_style = HAIR_SHORT;
        l.shirt = R_GOLD;
        l.jacket = R_WOOD;
        l.long_sleeves = true;
        l.pants = R_LEATHER;
        l.shoes = R_HAIR_BLACK;
        l.scale = 0.96f;
        std::vector<AnimPlan> v;
        AnimPlan stand{"idle", 30, 1, {}, {}};
        Pose p = walk_pose(st, 0, false);
        FramePlan f = fs(p);
        // No bbox line is written for a model whose frames all have this off, so he has no body
        // box to be hit. The walk frames below are treated the same way.
        f.body = false;
        stand.frames.push_back(f);
        v.push_back(stand);
        AnimPlan w = walk(st, false, 8);
        // Eight frames of 11 ticks make a cycle of 88 instead of 72, a calmer pace than the
        // fighters'.
        w.delay = 11;
        for (FramePlan &g : w.frames)
            g.body = false;
        v.push_back(w);
        ModelArt art;
        art.name = "walker";
        art.look = l;
        write_model_frames(art, v);
    }
}
