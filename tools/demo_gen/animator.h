// Frame sets of the demo models: poses drawn into GIF frames, with the body
// and attack boxes measured from the drawn pose. Each model's frames are
// written under data/chars/NAME/ and its animation blocks are listed in a
// guide file beside the contact sheet, from which the model files of demo/
// take their frame lines.
#pragma once
#include "figure.h"

#include <functional>
#include <string>

enum Strike {
    HIT_NONE,
    HIT_HAND_NEAR,
    HIT_HAND_FAR,
    HIT_FOOT_NEAR,
    HIT_FOOT_FAR,
    HIT_KNEE_NEAR,
    HIT_HEAD,
    HIT_AROUND,
    HIT_BODY,
    HIT_FRONT_LOW
};

struct FramePlan {
    Pose pose;
    int delay = 0; // 0: the animation's delay
    int strike = HIT_NONE;
    int damage = 0;
    int power = 0;
    int move = 0;
    bool body = true;      // has a body box
    int variant = 0;       // frame number for object artists
    bool full_box = false; // body box over the whole drawing (objects)
    std::string sound;     // sample played when this frame starts
    int kind = 0;          // 0 attack, 1 blast, 2 burn
    // Above 0: the attack box is stretched down to this height above the
    // feet, so a standing blow also lands on crates and barrels.
    int reach_low = 0;
};

struct AnimPlan {
    std::string name;
    int delay = 10;
    int loop = 0;
    std::vector<FramePlan> frames;
    std::vector<std::string> extra; // lines such as "throwframe 1", written after "loop"
};

// A drawing function for one frame: draws onto the canvas with the ground
// point given and returns the measured points (the default draws the figure).
using FrameArtist = std::function<FigurePoints(Canvas &, const FramePlan &, float gx, float gy)>;

struct ModelArt {
    std::string name; // folder name under data/chars
    Look look;
    int width = 120, height = 112; // frame image size
    int ground_x = 60, ground_y = 106;
    FrameArtist artist; // empty: the figure with the look
};

// Writes every frame of every animation and appends the model's frame lines
// to the guide. Returns the number of frames written.
int write_model_frames(const ModelArt &art, const std::vector<AnimPlan> &anims);
// Extent of the opaque pixels, with every named point at the centre.
FigurePoints measure_canvas(const Canvas &c);
// Writes a single still (icon, remap swatch) under data/chars/NAME/.
void write_char_still(const std::string &model, const std::string &file, const Canvas &image);
void guide_append(const std::string &text);
void guide_write(const std::string &path);
// Rewrites the animation part (from the first "anim" line on) of every
// model file demo/data/chars/NAME/NAME.txt with the frame lines measured
// now, keeping the hand-written lines above it. Returns the files changed.
int update_model_files(const std::string &demo_dir);
