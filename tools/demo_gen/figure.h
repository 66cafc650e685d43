// The character rig of the generator: a jointed side-view figure posed by a
// few angles and drawn with shaded ramps and dark outlines. Used by the
// character module for heroes, enemies, the boss and the passer-by.
#pragma once
#include "gen.h"

#include <string>

enum HairStyle {
    HAIR_SHORT,
    HAIR_SPIKY,
    HAIR_PONYTAIL,
    HAIR_MOHAWK,
    HAIR_BALD,
    HAIR_CAP,
    HAIR_LONG
};
enum Prop { PROP_NONE, PROP_KNIFE, PROP_GUN, PROP_STAR };

struct Look {
    int skin = R_SKIN_LIGHT;
    int hair = R_HAIR_BLACK;
    int hair_style = HAIR_SHORT;
    int shirt = R_CLOTH_WHITE;
    int jacket = -1; // open jacket over the shirt, or -1
    int pants = R_DENIM;
    int shoes = R_LEATHER;
    int gloves = -1; // -1: bare hands
    int belt = R_LEATHER;
    int band = -1; // headband ramp or -1
    bool long_sleeves = false;
    bool shades = false; // sunglasses
    bool beard = false;
    float scale = 1.0f; // 1.0 gives a figure of about 78 pixels
    float bulk = 1.0f;  // width of torso and limbs
};

struct Pose {
    float lean = 6; // torso, degrees from upright, + leans forward
    float head = 0; // head tilt relative to the torso
    float arm_s[2] = {20,
                      25}; // shoulder: 0 hangs down, 90 points forward, 180 up; [0] far, [1] near
    float arm_e[2] = {60, 70}; // elbow: + folds the forearm forward and up
    float leg_h[2] = {-8, 10}; // hip: 0 straight down, + forward
    float leg_k[2] = {6, 8};   // knee: + bends the shin backwards
    float lift = 0;            // height of the lowest point above the ground
    float rot = 0;             // whole body rotation about the hips (lying), + tips forward
    float dx = 0;              // hip shift along x
    int prop = PROP_NONE;      // held in the near hand
    float prop_angle = 0;      // extra angle of the prop
};

// The looks of the demo's main characters ("rex", "mira", "tank", "bruno",
// "slicer", "magnus"), shared by the models and the scenes.
Look character_look(const std::string &name);

// Points of a posed figure in image coordinates, for hit boxes.
struct FigurePoints {
    float hip[2], chest[2], head[2], head_r;
    float hand[2][2], foot[2][2], knee[2][2], elbow[2][2];
    float min_x, min_y, max_x, max_y; // extent of the drawn figure
};

// Draws the figure with its feet (or lowest point) on ground (gx, gy).
FigurePoints draw_figure(Canvas &c, const Look &look, const Pose &pose, float gx, float gy);

// A shaded capsule primitive, also used for props and objects.
struct Capsule {
    float ax, ay, bx, by, ra, rb;
    int ramp;
};
// Draws the union of the capsules as one outlined, shaded part.
void draw_part(Canvas &c, const Capsule *caps, int count, bool outline = true);
// A shaded ellipse (sphere lighting) with outline.
void draw_ball(Canvas &c, float cx, float cy, float rx, float ry, int ramp, bool outline = true);
