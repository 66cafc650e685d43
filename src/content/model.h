// Models and their animations: the Model and Animation records, the ids of
// the animation slots and the model file loader (load_model). Filled at
// start-up and level load; read by the world, the status display and player select.
#pragma once
#include <cstdint>

#include "gfx/screen.h" // RemapTable

constexpr int32_t MODEL_NAME_LENGTH = 20; // characters, zero terminator not counted
constexpr int32_t MAX_FRAMES = 32;        // frames per animation
constexpr int32_t MAX_REMAPS = 7;         // colour remap slots per model
constexpr int32_t MODEL_FILE_LENGTH = 255; // characters of a model file's path kept

// Model types: single bits, so the world can test a set of them at once.
constexpr int32_t MODEL_TYPE_NONE = 0;
constexpr int32_t MODEL_TYPE_PLAYER = 1;
constexpr int32_t MODEL_TYPE_ENEMY = 2;
constexpr int32_t MODEL_TYPE_ITEM = 4;
constexpr int32_t MODEL_TYPE_OBSTACLE = 8;
constexpr int32_t MODEL_TYPE_STEAMER = 16;

constexpr int32_t MODEL_SUBTYPE_NONE = 0;
constexpr int32_t MODEL_SUBTYPE_BIKER = 1;

// attack_kind values.
constexpr int32_t ATTACK_KIND_PLAIN = 0;
constexpr int32_t ATTACK_KIND_BLAST = 1;
constexpr int32_t ATTACK_KIND_BURN = 2;

// Animation slots, named after the model file keyword that fills them.
enum AnimationId : int32_t {
    ANIM_IDLE = 0,
    ANIM_WALK = 1,
    ANIM_JUMP = 2,
    ANIM_LAND = 3,
    ANIM_PAIN = 4,
    ANIM_FALL = 5,
    ANIM_RISE = 6,
    ANIM_ATTACK1 = 7,
    ANIM_ATTACK2 = 8,
    ANIM_ATTACK3 = 9,
    ANIM_UPPER = 10,
    ANIM_SLIDE = 11,
    ANIM_JUMPATTACK = 12,
    ANIM_JUMPATTACK2 = 13,
    ANIM_GET = 14,
    ANIM_GRAB = 15,
    ANIM_GRABATTACK = 16,
    ANIM_GRABATTACK2 = 17,
    ANIM_THROW = 18,
    ANIM_SPECIAL = 19,
    ANIM_UNUSED = 20, // no keyword fills it; always null
    ANIM_FREESPECIAL = 21,
};
constexpr int32_t MAX_ANIMS = 22;

// One "anim" of a model file. Boxes are x1, y1, x2, y2 from the frame's hot
// spot, x to the right and y downwards, for an entity facing right.
struct Animation {
    int32_t frame_count;         // 0..32
    int32_t loop;                // non-zero: starts over after the last frame
    int32_t throw_frame;         // -1: none
    int32_t shoot_frame;         // -1: none
    int32_t jump_frame;          // -1: none
    int32_t sound_frame;         // frame at which sound_id plays
    int32_t sound_id;            // -1: none
    int32_t sprites[MAX_FRAMES]; // sprite store indices
    int32_t delays[MAX_FRAMES];  // ticks
    int32_t moves[MAX_FRAMES];   // pixels, applied when the frame starts
    int32_t bbox_on[MAX_FRAMES]; // 1: the frame has a body box
    // bboxes and attack_boxes lie back to back: box 32 + n is the attack box
    // of frame n. Use animation_box() to address them as one table of 64.
    int32_t bboxes[MAX_FRAMES][4];
    int32_t attack_boxes[MAX_FRAMES][4]; // all zero when the frame does not attack
    int32_t attack_damage[MAX_FRAMES];
    int32_t attack_power[MAX_FRAMES]; // non-zero: the hit knocks down
    int32_t attack_kind[MAX_FRAMES];  // ATTACK_KIND_*
    int32_t range_min; // -10 unless "range" says otherwise
    int32_t range_max; // 80 unless "range" says otherwise
};

// Box `index` of the 64 boxes of an animation: 0..31 body boxes, 32..63 the
// attack boxes of frames 0..31. Null for any other index.
inline int32_t *animation_box(Animation *animation, int32_t index) {
    if (index < 0 || index >= 2 * MAX_FRAMES) return nullptr;
    return index < MAX_FRAMES ? animation->bboxes[index]
                              : animation->attack_boxes[index - MAX_FRAMES];
}
inline const int32_t *animation_box(const Animation *animation, int32_t index) {
    return animation_box(const_cast<Animation *>(animation), index);
}

struct Model {
    char name[MODEL_NAME_LENGTH + 1]; // found by this name, case ignored
    char file[MODEL_FILE_LENGTH + 1]; // the model file it was read from, for messages
    int32_t health;
    int32_t score;
    int32_t type;      // MODEL_TYPE_*
    int32_t subtype;   // MODEL_SUBTYPE_*
    int32_t icon;      // sprite store index, -1: none
    int32_t shadow;    // 0: none; n: shadow_sprites[n]
    int32_t die_sound; // sample id, -1: could not be loaded
    int32_t secret;    // non-zero: offered only when secret_allowed
    float speed;       // 0.5 .. 30.0; 1.0 is normal
    // Colour remap tables in "remap" order; null slots are unused. Owned by
    // the model.
    RemapTable *remaps[MAX_REMAPS];
    // Indexed by AnimationId; null: the model lacks it. Owned by the pool.
    Animation *animations[MAX_ANIMS];
};

// Makes sure the named model is loaded, reading its file through the
// known-model list when it is not. Every failure ends in fatal_error.
void load_model(const char *name);

// The AnimationId of a keyword ("idle" .. "freespecial", case ignored), or -1.
int32_t animation_id_of(const char *keyword);
// The keyword of an animation slot, or null for slot 20 and out-of-range ids.
const char *animation_keyword(int32_t id);
// The value of a type keyword ("none" .. "steamer", case ignored), or -1.
int32_t model_type_of(const char *keyword);
