#include "content/model.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "content/model_list.h"
#include "content/script_guard.h"
#include "core/fatal.h"
#include "gfx/background.h"
#include "gfx/sprite.h"
#include "resource/script.h"
#include "sound/sample_cache.h"

namespace {

const char *const ANIMATION_KEYWORDS[MAX_ANIMS] = {
    "idle",       "walk",        "jump", "land",       "pain",        "fall",
    "rise",       "attack1",     "attack2", "attack3", "upper",       "slide",
    "jumpattack", "jumpattack2", "get",  "grab",       "grabattack",  "grabattack2",
    "throw",      "special",     nullptr, "freespecial"};

struct TypeWord {
    const char *word;
    int32_t value;
};
const TypeWord TYPE_WORDS[] = {{"none", MODEL_TYPE_NONE},         {"player", MODEL_TYPE_PLAYER},
                               {"enemy", MODEL_TYPE_ENEMY},       {"item", MODEL_TYPE_ITEM},
                               {"obstacle", MODEL_TYPE_OBSTACLE}, {"steamer", MODEL_TYPE_STEAMER}};

// Everything one model file's lines work on; lives while the file is read.
struct ModelLoad {
    Model *model;
    const char *path; // the model file, named by every message
    const char *text;
    int32_t position; // start of the line being executed
    Animation *animation; // current animation, null before the first "anim"
    // Pending frame settings, copied into every new frame.
    int32_t offset_x, offset_y;
    int32_t bbox_x, bbox_y, bbox_w, bbox_h;
    int32_t attack_x, attack_y, attack_w, attack_h;
    int32_t damage, power, kind;
    int32_t move;
    int32_t delay;
    int32_t frames_added;
};

const char *arg(const ModelLoad &l, int n) { return script_arg(l.text, l.position, n); }
int32_t number(const ModelLoad &l, int n) { return script_arg_number(l.text, l.position, n); }

// Box corners and delays are sums and products of untrusted numbers: work in
// 64 bits and keep the result inside the record's 32-bit fields.
int32_t clamp32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

constexpr int32_t HOT_SPOT_LIMIT = 1 << 24;
int32_t hot_spot(int32_t offset) {
    return offset < -HOT_SPOT_LIMIT ? -HOT_SPOT_LIMIT : offset > HOT_SPOT_LIMIT ? HOT_SPOT_LIMIT : offset;
}

// The animation a frame-level command needs; without one the file is wrong.
Animation *need_animation(const ModelLoad &l) {
    if (!l.animation)
        fatal_error("Can't set %s: no animation specified in file '%s'!", arg(l, 0), l.path);
    return l.animation;
}

// The sample cache keeps paths of up to 255 characters and marks free entries
// with the empty path: neither can name a real sample.
int32_t model_sound(const char *path) {
    if (path[0] == 0 || std::strlen(path) > 255) return -1;
    return sound_cache_load(path);
}

bool same_name(const char *a, const char *b) { return script_word_is(a, b); }

void cmd_name(ModelLoad &l) {
    char name[MODEL_NAME_LENGTH + 1];
    script_copy_text(name, sizeof name, arg(l, 1));
    for (int32_t i = 0; i < model_count; ++i)
        if (loaded_models[i] && same_name(loaded_models[i]->name, name))
            fatal_error("Duplicate model name '%s'", name);
    std::memcpy(l.model->name, name, sizeof name);
}

void cmd_health(ModelLoad &l) { l.model->health = number(l, 1); }

void cmd_load(ModelLoad &l) {
    // The nested file reuses the argument buffer: keep our own copy.
    char name[SCRIPT_ARG_BUFFER_SIZE];
    script_copy_text(name, sizeof name, arg(l, 1));
    load_model(name);
}

void cmd_score(ModelLoad &l) { l.model->score = number(l, 1); }
void cmd_secret(ModelLoad &l) { l.model->secret = number(l, 1); }

void cmd_speed(ModelLoad &l) {
    float speed = float(number(l, 1)) / 10.0f; // tenths: 10 is normal speed
    if (speed < 0.5f) speed = 0.5f;
    if (speed > 30.0f) speed = 30.0f;
    l.model->speed = speed;
}

void cmd_shadow(ModelLoad &l) { l.model->shadow = number(l, 1); }
void cmd_diesound(ModelLoad &l) { l.model->die_sound = model_sound(arg(l, 1)); }

void cmd_icon(ModelLoad &l) {
    if (l.model->icon >= 0) fatal_error("Error: model '%s' has multiple icons defined", l.path);
    l.model->icon = load_sprite(arg(l, 1), 0, 0);
}

void cmd_type(ModelLoad &l) {
    const char *word = arg(l, 1);
    int32_t type = model_type_of(word);
    if (type < 0) fatal_error("Model '%s' has invalid type: '%s'", l.path, word);
    l.model->type = type;
}

void cmd_subtype(ModelLoad &l) {
    const char *word = arg(l, 1);
    if (!script_word_is(word, "biker"))
        fatal_error("Model '%s' has invalid subtype: '%s'", l.path, word);
    l.model->subtype = MODEL_SUBTYPE_BIKER;
}

void cmd_remap(ModelLoad &l) {
    // The image loader does not touch the argument buffer, but the message
    // must show the paths as written whatever happens in between.
    char base[SCRIPT_ARG_BUFFER_SIZE], recoloured[SCRIPT_ARG_BUFFER_SIZE];
    script_copy_text(base, sizeof base, arg(l, 1));
    script_copy_text(recoloured, sizeof recoloured, arg(l, 2));
    if (!make_remap(l.model, base, recoloured))
        fatal_error("Failed to create colourmap from images\n\t'%s'\nand\n\t'%s'. (%s)", base,
                    recoloured, remap_failure());
}

void cmd_anim(ModelLoad &l) {
    if (animation_count >= MAX_ANIMATIONS) fatal_error("Not enough memory for animations!");
    const char *name = arg(l, 1);
    int32_t id = animation_id_of(name);
    // An unknown name is refused before anything is taken from the pool.
    if (id < 0) fatal_error("Invalid animation name '%s'", name);
    Animation *animation = new (std::nothrow) Animation{};
    if (!animation) fatal_error("Not enough memory for animations!");
    animation_pool[animation_count++] = animation;
    l.model->animations[id] = animation; // a second "anim" of a name replaces the first
    animation->range_min = -10;
    animation->range_max = 80;
    animation->sound_id = -1;
    animation->throw_frame = -1;
    animation->shoot_frame = -1;
    animation->jump_frame = -1;
    // Delay, power and kind carry over from the animation before.
    l.offset_x = l.offset_y = 0;
    l.bbox_x = l.bbox_y = l.bbox_w = l.bbox_h = 0;
    l.attack_x = l.attack_y = l.attack_w = l.attack_h = 0;
    l.damage = 0;
    l.move = 0;
    l.frames_added = 0;
    l.animation = animation;
}

void cmd_loop(ModelLoad &l) {
    if (!l.animation) fatal_error("Can't set loop: no animation specified!");
    l.animation->loop = number(l, 1);
}

void cmd_delay(ModelLoad &l) { l.delay = number(l, 1); }

void cmd_offset(ModelLoad &l) {
    l.offset_x = number(l, 1);
    l.offset_y = number(l, 2);
}

void cmd_throwframe(ModelLoad &l) { need_animation(l)->throw_frame = number(l, 1); }
void cmd_shootframe(ModelLoad &l) { need_animation(l)->shoot_frame = number(l, 1); }
void cmd_jumpframe(ModelLoad &l) { need_animation(l)->jump_frame = number(l, 1); }

void cmd_sound(ModelLoad &l) {
    Animation *animation = need_animation(l);
    animation->sound_frame = l.frames_added; // the frame defined next
    animation->sound_id = model_sound(arg(l, 1));
}

void cmd_bbox(ModelLoad &l) {
    l.bbox_x = number(l, 1);
    l.bbox_y = number(l, 2);
    l.bbox_w = number(l, 3);
    l.bbox_h = number(l, 4);
}

void set_attack(ModelLoad &l, int32_t power, int32_t kind) {
    l.attack_x = number(l, 1);
    l.attack_y = number(l, 2);
    l.attack_w = number(l, 3);
    l.attack_h = number(l, 4);
    l.damage = number(l, 5);
    l.power = power;
    l.kind = kind;
}

void cmd_attack(ModelLoad &l) { set_attack(l, number(l, 6), ATTACK_KIND_PLAIN); }
void cmd_blast(ModelLoad &l) { set_attack(l, 1, ATTACK_KIND_BLAST); }
void cmd_burn(ModelLoad &l) { set_attack(l, 1, ATTACK_KIND_BURN); }
void cmd_move(ModelLoad &l) { l.move = number(l, 1); }

void cmd_range(ModelLoad &l) {
    if (!l.animation) fatal_error("Cannot set range: no animation!");
    l.animation->range_min = number(l, 1);
    l.animation->range_max = number(l, 2);
}

void cmd_frame(ModelLoad &l) {
    if (!l.animation) fatal_error("Cannot add frame: animation not specified!");
    // Every frame loads its image anew, the 33rd included. The sprite layer
    // works its hot spots out in 32 bits: an offset far beyond any image is
    // held at a size no image reaches.
    int32_t sprite = load_sprite(arg(l, 1), hot_spot(l.offset_x), hot_spot(l.offset_y));
    Animation *a = l.animation;
    if (a->frame_count >= MAX_FRAMES) return;
    int32_t n = a->frame_count;
    int64_t ox = l.offset_x, oy = l.offset_y;
    a->sprites[n] = sprite;
    a->delays[n] = clamp32(2 * int64_t(l.delay)); // "delay" counts hundredths of a second
    if (l.bbox_w != 0 && l.bbox_h != 0) {
        a->bbox_on[n] = 1;
        a->bboxes[n][0] = clamp32(l.bbox_x - ox);
        a->bboxes[n][1] = clamp32(l.bbox_y - oy);
        a->bboxes[n][2] = clamp32(int64_t(l.bbox_x) + l.bbox_w - ox);
        a->bboxes[n][3] = clamp32(int64_t(l.bbox_y) + l.bbox_h - oy);
    }
    a->attack_boxes[n][0] = clamp32(l.attack_x - ox);
    a->attack_boxes[n][1] = clamp32(l.attack_y - oy);
    a->attack_boxes[n][2] = clamp32(int64_t(l.attack_x) + l.attack_w - ox);
    a->attack_boxes[n][3] = clamp32(int64_t(l.attack_y) + l.attack_h - oy);
    a->moves[n] = l.move;
    a->attack_damage[n] = l.damage;
    a->attack_power[n] = l.power;
    a->attack_kind[n] = l.kind;
    a->frame_count = n + 1;
    l.frames_added = n + 1;
}

struct ModelCommandEntry {
    const char *word;
    void (*run)(ModelLoad &l);
};

// Matched in this order.
const ModelCommandEntry MODEL_COMMANDS[] = {
    {"name", cmd_name},           {"health", cmd_health},         {"load", cmd_load},
    {"score", cmd_score},         {"secret", cmd_secret},         {"speed", cmd_speed},
    {"shadow", cmd_shadow},       {"diesound", cmd_diesound},     {"icon", cmd_icon},
    {"type", cmd_type},           {"subtype", cmd_subtype},       {"remap", cmd_remap},
    {"anim", cmd_anim},           {"loop", cmd_loop},             {"delay", cmd_delay},
    {"offset", cmd_offset},       {"throwframe", cmd_throwframe}, {"shootframe", cmd_shootframe},
    {"jumpframe", cmd_jumpframe}, {"sound", cmd_sound},           {"bbox", cmd_bbox},
    {"attack", cmd_attack},       {"blast", cmd_blast},           {"burn", cmd_burn},
    {"move", cmd_move},           {"range", cmd_range},           {"frame", cmd_frame},
};

// Names of the models whose files are being read, outermost first: a "load"
// chain that comes back to one of them would read its file forever.
const char *reading[MAX_MODELS];
int32_t reading_count = 0;

struct ReadingEntry {
    explicit ReadingEntry(const char *name) { reading[reading_count++] = name; }
    ~ReadingEntry() { --reading_count; }
    ReadingEntry(const ReadingEntry &) = delete;
    ReadingEntry &operator=(const ReadingEntry &) = delete;
};

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Edits (a character put in, left out or changed, case ignored) that turn
// `wanted` into the model name `name`.
int32_t edit_distance(const char *wanted, const char *name) {
    const size_t length = strnlen(name, MODEL_NAME_LENGTH);
    int32_t row[MODEL_NAME_LENGTH + 1];
    for (size_t j = 0; j <= length; ++j)
        row[j] = int32_t(j);
    for (size_t i = 0; wanted[i]; ++i) {
        int32_t diagonal = row[0];
        row[0] = int32_t(i + 1);
        for (size_t j = 1; j <= length; ++j) {
            int32_t above = row[j];
            int32_t changed = diagonal + (lower_ascii(wanted[i]) != lower_ascii(name[j - 1]));
            int32_t best = changed < above + 1 ? changed : above + 1;
            row[j] = best < row[j - 1] + 1 ? best : row[j - 1] + 1;
            diagonal = above;
        }
    }
    return row[length];
}

constexpr int32_t NEAREST_NAMES = 3;

struct Nearest {
    const char *names[NEAREST_NAMES];
    int32_t distances[NEAREST_NAMES];
    int32_t count;
};

// Keeps the three names closest to `wanted`, ties in alphabetical order, each
// name once whatever its case.
void consider(Nearest &nearest, const char *wanted, const char *name) {
    if (!name[0]) return;
    for (int32_t i = 0; i < nearest.count; ++i)
        if (script_word_is(nearest.names[i], name)) return;
    int32_t distance = edit_distance(wanted, name);
    int32_t at = nearest.count;
    while (at > 0 &&
           (distance < nearest.distances[at - 1] ||
            (distance == nearest.distances[at - 1] && strcasecmp(name, nearest.names[at - 1]) < 0)))
        --at;
    if (at >= NEAREST_NAMES) return;
    int32_t last = nearest.count < NEAREST_NAMES ? nearest.count : NEAREST_NAMES - 1;
    for (int32_t i = last; i > at; --i) {
        nearest.names[i] = nearest.names[i - 1];
        nearest.distances[i] = nearest.distances[i - 1];
    }
    nearest.names[at] = name;
    nearest.distances[at] = distance;
    if (nearest.count < NEAREST_NAMES) ++nearest.count;
}

// No loaded model and no known entry of that name: say which of the two ways
// that comes about it is, or else the names nearest to it, which a typing
// slip most likely meant.
[[noreturn]] void fail_unknown_model(const char *name) {
    const RenamedModel *renamed = find_renamed_model(name);
    if (!renamed) {
        Nearest nearest{};
        for (int32_t i = 0; i < model_count; ++i)
            if (loaded_models[i]) consider(nearest, name, loaded_models[i]->name);
        for (int32_t i = 0; i < known_model_count; ++i)
            consider(nearest, name, known_models[i]->name);
        char names[NEAREST_NAMES * (MODEL_NAME_LENGTH + 8) + 32] = "";
        for (int32_t i = 0; i < nearest.count; ++i) {
            const char *joint =
                i == 0 ? (nearest.count == 1 ? "; the nearest is '" : "; the nearest are '")
                : i == nearest.count - 1 ? "' and '"
                                         : "', '";
            size_t used = std::strlen(names);
            std::snprintf(names + used, sizeof names - used, "%s%.*s", joint,
                          int(MODEL_NAME_LENGTH), nearest.names[i]);
        }
        fatal_error("Fatal: no cache entry for '%s' (no model named '%s' is loaded or listed in "
                    "%s%s%s)",
                    name, name, MODEL_LIST_FILE, names, nearest.count ? "'" : "");
    }
    if (!renamed->own_name[0])
        fatal_error("Fatal: no cache entry for '%s' (%s lists it with the file '%s', which "
                    "gives the model no name)",
                    name, MODEL_LIST_FILE, renamed->path);
    fatal_error("Fatal: no cache entry for '%s' (%s lists it with the file '%s', whose "
                "\"name\" line calls the model '%s')",
                name, MODEL_LIST_FILE, renamed->path, renamed->own_name);
}

} // namespace

int32_t animation_id_of(const char *keyword) {
    for (int32_t i = 0; i < MAX_ANIMS; ++i)
        if (ANIMATION_KEYWORDS[i] && script_word_is(keyword, ANIMATION_KEYWORDS[i])) return i;
    return -1;
}

const char *animation_keyword(int32_t id) {
    if (id < 0 || id >= MAX_ANIMS) return nullptr;
    return ANIMATION_KEYWORDS[id];
}

int32_t model_type_of(const char *keyword) {
    for (const TypeWord &t : TYPE_WORDS)
        if (script_word_is(keyword, t.word)) return t.value;
    return -1;
}

void load_model(const char *name) {
    if (find_model(name)) return;
    const char *known = find_known_model(name);
    if (!known) fail_unknown_model(name);
    // The known entry may move while nested loads forget theirs: copy both.
    char path[KNOWN_PATH_LENGTH + 1];
    script_copy_text(path, sizeof path, known);
    char requested[SCRIPT_ARG_BUFFER_SIZE];
    script_copy_text(requested, sizeof requested, name);
    for (int32_t i = 0; i < reading_count; ++i)
        if (script_word_is(reading[i], requested))
            fatal_error("Model '%s' is loaded again by a chain of \"load\" commands while its "
                        "file '%s' is being read",
                        requested, path);
    if (model_count >= MAX_MODELS)
        fatal_error("Cannot load model from '%s' - too many models", path);

    ScriptGuard script(script_read_file(path, SCRIPT_MESSAGES_MODEL_FILE));
    Model *model = new (std::nothrow) Model{};
    if (!model) fatal_error("Out of memory loading model from '%s'", path);
    model->icon = -1;
    model->speed = 1.0f;
    script_copy_text(model->file, sizeof model->file, path);
    // Listed at once, nameless until its "name" line, while its file is read.
    loaded_models[model_count++] = model;

    ReadingEntry entry(requested);
    ModelLoad l{};
    l.model = model;
    l.path = path;
    l.text = script.text();
    for (l.position = 0; l.position < script.size();
         l.position = script_next_line(l.text, script.size(), l.position)) {
        const char *word = arg(l, 0);
        if (!word[0]) continue;
        const ModelCommandEntry *found = nullptr;
        for (const ModelCommandEntry &c : MODEL_COMMANDS)
            if (script_word_is(word, c.word)) {
                found = &c;
                break;
            }
        if (!found) fatal_error("Command '%s' not understood in file '%s'!", word, path);
        found->run(l);
    }
    script.release();
    forget_known_model(requested);
    if (!same_name(model->name, requested)) note_renamed_model(requested, path, model->name);
}
