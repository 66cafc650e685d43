// scrapwick-tool lint [--pak PAK] [--quiet] [--werror]: loads the content the
// way the game does, headless: data/models.txt with every model it names,
// data/levels.txt, every level file and every scene of every set. Prints
// "ok PATH" or "error PATH:LINE: MESSAGE" for each file with the engine's
// own message, carries on with the next file after an error, ends with one
// summary line and exits 1 if any failed.
//
// Beyond what loading itself rejects, it reports what the game would stop
// on or play wrongly later: a model lacking an animation the world starts
// for its type, an animation without frames, a palette file of the wrong
// size, music or a sound that is not there or cannot be played, spawns
// outside the walkable band or out of order, and paths that only match a
// pack entry by ignoring case (a mod folder played from disk misses them).
// Warnings: frames whose own colours change when drawn with the game palette.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model.h"
#include "content/model_list.h"
#include "content/script_guard.h"
#include "core/escape.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "gfx/background.h"
#include "gfx/gif.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "resource/pak.h"
#include "resource/script.h"
#include "sample_check.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "tool.h"
#include "tool_common.h"
#include "world/movement.h"

namespace {

// Where the last fatal error came from, captured before the loaders unwind.
struct LintStop {};
std::string stop_message;
std::string stop_path;
int32_t stop_line = 0;

[[noreturn]] void lint_exit(int, const char *message) {
    // One line per report: the engine's multi-line messages are joined.
    stop_message.clear();
    for (const char *c = message; *c; ++c) {
        char ch = (*c == '\n' || *c == '\t') ? ' ' : *c;
        if (ch == ' ' && (stop_message.empty() || stop_message.back() == ' ')) continue;
        stop_message += ch;
    }
    while (!stop_message.empty() && stop_message.back() == ' ')
        stop_message.pop_back();
    stop_path = script_current_path();
    stop_line = script_current_line();
    throw LintStop{};
}

// Files in the order they are first met. A file's loading stops at its
// first error, which is the one that counts; the checks after loading can
// add further errors and warnings, one line each.
struct FileReport {
    std::string path;
    bool checked;     // read through to its end, or failed
    bool load_failed; // its loading stopped at an error
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

std::vector<FileReport> reports;

FileReport &report_for(const std::string &path) {
    for (FileReport &r : reports)
        if (r.path == path) return r;
    reports.push_back({path, false, false, {}, {}});
    return reports.back();
}

std::string report_line(const char *kind, const std::string &path, int32_t line,
                        const std::string &message) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict) on a sum with a
    // short literal on the left.
    std::string text = kind;
    text += ' ';
    text += path;
    if (line > 0) {
        text += ':';
        text += std::to_string(line);
    }
    text += ": ";
    text += message;
    return text;
}

void fail(const std::string &path, int32_t line, const std::string &message) {
    FileReport &r = report_for(path);
    r.checked = true;
    if (r.load_failed) return; // the first error of a file is the one that counts
    r.load_failed = true;
    r.errors.push_back(report_line("error", path, line, message));
}

// An error or warning found by a check after loading; each is said once.
void add_problem(bool warning, const std::string &path, int32_t line, const std::string &message) {
    FileReport &r = report_for(path);
    r.checked = true;
    std::vector<std::string> &lines = warning ? r.warnings : r.errors;
    std::string text = report_line(warning ? "warning" : "error", path, line, message);
    for (const std::string &known : lines)
        if (known == text) return;
    lines.push_back(text);
}

void passed(const std::string &path) {
    report_for(path).checked = true;
}
bool failed(const std::string &path) {
    return report_for(path).load_failed;
}

// Runs one unit of loading for `path`. An error inside a file that the unit
// reads on its way (a model named by a level) is that file's error; the
// unit's own file is marked as stopped by it unless `own_lines_only`.
template <typename Load>
bool attempt(const std::string &path, Load load, bool own_lines_only = false) {
    report_for(path);
    try {
        load();
        return true;
    } catch (const LintStop &) {
        std::string where = stop_path.empty() ? path : stop_path;
        fail(where, stop_line, stop_message);
        if (where != path && !own_lines_only) fail(path, 0, "stopped by the error in " + where);
        return false;
    }
}

const ScriptMessages SCENE_MESSAGES = {"Unable to open scene file '%s'",
                                       "Unable to create buffer for scene file '%s' (%i bytes)",
                                       "Read error accessing scene file '%s'", false};

// A scene file: the animations must open as GIFs and the music must be a
// music file; the game skips either silently, so a modder learns it here.
void check_scene(const char *path) {
    ScriptGuard script(script_read_file(path, SCENE_MESSAGES));
    for (int32_t pos = 0; pos < script.size();
         pos = script_next_line(script.text(), script.size(), pos)) {
        const char *word = script_arg(script.text(), pos, 0);
        bool animation = script_word_is(word, "animation");
        if (!animation && !script_word_is(word, "music")) continue;
        char file[SCRIPT_ARG_BUFFER_SIZE];
        script_copy_text(file, sizeof file, script_arg(script.text(), pos, 1));
        int handle = pak_open(file, pack_path);
        uint8_t header[MUSIC_HEADER_SIZE] = {};
        int want = animation ? 3 : MUSIC_HEADER_SIZE;
        int got = handle >= 0 ? pak_read(handle, header, want) : -1;
        if (handle >= 0) pak_close(handle);
        if (animation) {
            if (got != 3 || std::memcmp(header, "GIF", 3) != 0)
                fatal_error("Unable to open animation '%s' as a GIF", file);
        } else {
            MusicHeaderInfo info;
            if (got != MUSIC_HEADER_SIZE || !music_parse_header(header, &info))
                fatal_error("Can't play music file '%s'", file);
        }
    }
}

struct ListedModel {
    std::string name;
    std::string path;
};

// When the world starts each animation, by the kind of model: it stops the
// game with "tried to set animation with invalid address" when the slot is
// empty. Every model starts in idle as it is spawned; the rest by type.
enum AnimationNeed {
    NEED_ALWAYS,
    NEED_WITH_ATTACK1,                   // the combination goes on from attack1
    NEED_WITH_GRABATTACK_NO_GRABATTACK2, // the third grab attack falls back to attack3
};

struct AnimationRule {
    int32_t kind; // a KIND_* below
    AnimationId id;
    AnimationNeed need;
    const char *when;
};

// The kinds of model the world treats apart: the model types, bikers (an
// enemy subtype) and the projectiles enemies throw and shoot, which are
// spawned by name and never start as enemies do.
enum ModelKind {
    KIND_PLAYER,
    KIND_ENEMY,
    KIND_BIKER,
    KIND_ITEM,
    KIND_OBSTACLE,
    KIND_STEAMER,
    KIND_NONE,
    KIND_PROJECTILE
};

const char *const KIND_NAMES[] = {
    "player", "enemy", "biker", "item", "obstacle", "steamer", "model of type none", "projectile"};

const AnimationRule ANIMATION_RULES[] = {
    {KIND_PLAYER, ANIM_IDLE, NEED_ALWAYS,
     "it stands in it in player select and as it enters a level"},
    {KIND_PLAYER, ANIM_WALK, NEED_ALWAYS, "it walks"},
    {KIND_PLAYER, ANIM_JUMP, NEED_ALWAYS,
     "it jumps, and drops in with it after joining with a credit and after losing a life"},
    {KIND_PLAYER, ANIM_PAIN, NEED_ALWAYS, "it is hit, or grabbed"},
    {KIND_PLAYER, ANIM_FALL, NEED_ALWAYS, "it is knocked down or thrown"},
    {KIND_PLAYER, ANIM_RISE, NEED_ALWAYS, "it gets up after a fall"},
    {KIND_PLAYER, ANIM_GET, NEED_ALWAYS, "it picks up an item"},
    {KIND_PLAYER, ANIM_GRAB, NEED_ALWAYS, "it walks into a foe and holds it"},
    {KIND_PLAYER, ANIM_THROW, NEED_ALWAYS, "it throws the foe it holds"},
    {KIND_PLAYER, ANIM_ATTACK2, NEED_WITH_ATTACK1, "it hits a second time in a combination"},
    {KIND_PLAYER, ANIM_ATTACK3, NEED_WITH_ATTACK1, "it hits a third time in a combination"},
    {KIND_PLAYER, ANIM_ATTACK3, NEED_WITH_GRABATTACK_NO_GRABATTACK2,
     "it strikes a third time at the foe it holds, lacking grabattack2"},
    {KIND_ENEMY, ANIM_IDLE, NEED_ALWAYS, "it is spawned"},
    {KIND_ENEMY, ANIM_WALK, NEED_ALWAYS, "it walks"},
    {KIND_ENEMY, ANIM_PAIN, NEED_ALWAYS, "it is hit, or grabbed"},
    {KIND_ENEMY, ANIM_FALL, NEED_ALWAYS, "it is knocked down or thrown"},
    {KIND_ENEMY, ANIM_RISE, NEED_ALWAYS, "it gets up after a fall"},
    {KIND_BIKER, ANIM_IDLE, NEED_ALWAYS, "it is spawned"},
    {KIND_BIKER, ANIM_PAIN, NEED_ALWAYS, "it is hit and its rider falls off"},
    {KIND_ITEM, ANIM_IDLE, NEED_ALWAYS, "it is spawned"},
    {KIND_OBSTACLE, ANIM_IDLE, NEED_ALWAYS, "it is spawned"},
    {KIND_OBSTACLE, ANIM_FALL, NEED_ALWAYS, "it breaks and flies off"},
    {KIND_STEAMER, ANIM_IDLE, NEED_ALWAYS, "it is spawned"},
    {KIND_NONE, ANIM_IDLE, NEED_ALWAYS, "it is spawned"},
    {KIND_PROJECTILE, ANIM_IDLE, NEED_ALWAYS, "it is thrown or shot"},
};

// Spawned by the world under these names when an enemy throws or shoots.
const char *const PROJECTILE_NAMES[] = {"Knife", "Shot", "Star"};

// Names the levels' "spawn" lines start as their type says, in lower case:
// a projectile spawned so is an enemy like any other.
std::set<std::string> level_spawns;

std::string lower_name(const char *name) {
    std::string lower = name;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

int32_t model_kind(const Model *model) {
    for (const char *name : PROJECTILE_NAMES)
        if (script_word_is(model->name, name) && !level_spawns.count(lower_name(model->name)))
            return KIND_PROJECTILE;
    switch (model->type) {
    case MODEL_TYPE_PLAYER: return KIND_PLAYER;
    case MODEL_TYPE_ENEMY: return model->subtype == MODEL_SUBTYPE_BIKER ? KIND_BIKER : KIND_ENEMY;
    case MODEL_TYPE_ITEM: return KIND_ITEM;
    case MODEL_TYPE_OBSTACLE: return KIND_OBSTACLE;
    case MODEL_TYPE_STEAMER: return KIND_STEAMER;
    default: return KIND_NONE;
    }
}

bool rule_applies(const AnimationRule &rule, const Model *model) {
    Animation *const *a = model->animations;
    switch (rule.need) {
    case NEED_WITH_ATTACK1: return a[ANIM_ATTACK1] != nullptr;
    case NEED_WITH_GRABATTACK_NO_GRABATTACK2:
        return a[ANIM_GRABATTACK] != nullptr && a[ANIM_GRABATTACK2] == nullptr;
    default: return true;
    }
}

// Where a model file says what it is, and its animations without frames.
struct ModelFileFacts {
    int32_t type_line = 0; // the last "type" line: the one that counts
    std::vector<std::pair<int32_t, std::string>> empty_animations; // line, name
};

ModelFileFacts read_model_facts(const std::string &path) {
    ModelFileFacts facts;
    ScriptGuard script(script_read_file(path.c_str(), SCRIPT_MESSAGES_MODEL_FILE));
    int32_t anim_line = 0, frames = 0;
    std::string anim_name;
    auto close_animation = [&] {
        if (anim_line > 0 && frames == 0) facts.empty_animations.push_back({anim_line, anim_name});
    };
    for (int32_t pos = 0; pos < script.size();
         pos = script_next_line(script.text(), script.size(), pos)) {
        const char *word = script_arg(script.text(), pos, 0);
        if (script_word_is(word, "type")) facts.type_line = script_current_line();
        if (script_word_is(word, "anim")) {
            close_animation();
            anim_line = script_current_line();
            anim_name = script_arg(script.text(), pos, 1);
            frames = 0;
        }
        if (script_word_is(word, "frame")) ++frames;
    }
    close_animation();
    return facts;
}

void check_model_animations(const std::vector<ListedModel> &listed) {
    std::set<std::string> seen;
    for (const ListedModel &m : listed) {
        if (failed(m.path) || !report_for(m.path).checked) continue;
        const Model *model = find_model(m.name.c_str());
        if (!model || !seen.insert(m.path).second) continue;
        ModelFileFacts facts;
        if (!attempt(m.path, [&] { facts = read_model_facts(m.path); })) continue;
        int32_t kind = model_kind(model);
        int32_t line = facts.type_line > 0 ? facts.type_line : 1;
        for (const AnimationRule &rule : ANIMATION_RULES) {
            if (rule.kind != kind || model->animations[rule.id] || !rule_applies(rule, model))
                continue;
            char message[512];
            std::snprintf(message, sizeof message,
                          "FATAL: tried to set animation with invalid address (%s, %i): %s '%s' "
                          "has no '%s' animation, which the game starts when %s",
                          model->name, int(rule.id), KIND_NAMES[kind], model->name,
                          animation_keyword(rule.id), rule.when);
            add_problem(false, m.path, line, message);
        }
        for (const auto &[anim_line, name] : facts.empty_animations)
            add_problem(false, m.path, anim_line,
                        "animation '" + name +
                            "' has no frames: the model shows nothing while it plays");
    }
}

// Sounds the mixer cannot play are silence in the game, where the game
// itself goes on: each "sound" and "diesound" of a model file that loaded is
// loaded here with the engine's sample loader. A sound that is not there at
// all is reported with the other paths (check_path).
void check_model_sounds(const std::vector<ListedModel> &listed) {
    std::map<std::string, std::string> problems; // by path: each file is judged once
    std::set<std::string> scanned;
    for (const ListedModel &m : listed) {
        if (failed(m.path) || !report_for(m.path).checked || !scanned.insert(m.path).second)
            continue;
        attempt(m.path, [&] {
            ScriptGuard script(script_read_file(m.path.c_str(), SCRIPT_MESSAGES_MODEL_FILE));
            for (int32_t pos = 0; pos < script.size();
                 pos = script_next_line(script.text(), script.size(), pos)) {
                const char *word = script_arg(script.text(), pos, 0);
                if (!script_word_is(word, "sound") && !script_word_is(word, "diesound")) continue;
                std::string path = script_arg(script.text(), pos, 1);
                if (path.empty()) continue;
                if (path.size() > 255)
                    fatal_error("Sound '%s' plays as silence: its path is longer than the 255 "
                                "characters the game keeps",
                                path.c_str());
                int handle = pak_open(path.c_str(), pack_path);
                if (handle < 0) continue;
                pak_close(handle);
                auto known = problems.find(path);
                if (known == problems.end())
                    known = problems.emplace(path, sample_problem(path.c_str())).first;
                if (!known->second.empty())
                    fatal_error("Sound '%s' plays as silence: %s", path.c_str(),
                                known->second.c_str());
            }
        });
    }
}

// The pack's entry names as pak_open matches them: case ignored, the first
// entry of a name wins. Played from a mod folder on disk, only the exact
// spelling opens.
std::map<std::string, std::string> pack_names; // lower case with "/" -> as stored

std::string lower_path(const std::string &path) {
    std::string lower = path;
    for (char &c : lower) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return lower;
}

bool collect_pack_name(const PakEntryInfo &entry, void *) {
    std::string name = entry.name;
    for (char &c : name)
        if (c == '\\') c = '/';
    pack_names.emplace(lower_path(name), name);
    return true;
}

bool on_disk(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

enum Spelling { SPELLING_MISSING, SPELLING_EXACT, SPELLING_BY_CASE };

// How `path` is found: on disk or under its exact name in the pack, only by
// ignoring case in the pack (`stored` gets the pack's spelling), or not at all.
Spelling spelling_of(const std::string &path, std::string *stored) {
    if (path.empty()) return SPELLING_MISSING;
    if (on_disk(path)) return SPELLING_EXACT;
    auto found = pack_names.find(lower_path(path));
    if (found == pack_names.end()) return SPELLING_MISSING;
    if (found->second == path) return SPELLING_EXACT;
    *stored = found->second;
    return SPELLING_BY_CASE;
}

enum PathKind { PATH_FILE, PATH_IMAGE, PATH_MUSIC, PATH_SOUND };

struct PathArgument {
    const char *word;
    int first, last; // arguments holding paths
    PathKind kind;
};

const PathArgument MODEL_LIST_PATHS[] = {{"load", 2, 2, PATH_FILE}, {"know", 2, 2, PATH_FILE}};
const PathArgument LEVEL_ORDER_PATHS[] = {{"file", 1, 1, PATH_FILE}, {"scene", 1, 1, PATH_FILE}};
const PathArgument MODEL_PATHS[] = {{"frame", 1, 1, PATH_IMAGE},
                                    {"icon", 1, 1, PATH_IMAGE},
                                    {"remap", 1, 2, PATH_IMAGE},
                                    {"sound", 1, 1, PATH_SOUND},
                                    {"diesound", 1, 1, PATH_SOUND}};
const PathArgument LEVEL_PATHS[] = {
    {"background", 1, 1, PATH_IMAGE}, {"water", 1, 1, PATH_IMAGE}, {"frontpanel", 1, 1, PATH_IMAGE},
    {"panel", 1, 3, PATH_IMAGE},      {"music", 1, 1, PATH_MUSIC}, {"bossmusic", 1, 1, PATH_MUSIC}};
const PathArgument SCENE_PATHS[] = {{"animation", 1, 1, PATH_FILE}, {"music", 1, 1, PATH_MUSIC}};

// Whether the file at `path` starts as a music file the game can play.
bool plays_as_music(const std::string &path) {
    int handle = pak_open(path.c_str(), pack_path);
    if (handle < 0) return false;
    uint8_t header[MUSIC_HEADER_SIZE] = {};
    int got = pak_read(handle, header, MUSIC_HEADER_SIZE);
    pak_close(handle);
    MusicHeaderInfo info;
    return got == MUSIC_HEADER_SIZE && music_parse_header(header, &info);
}

// Checks the path of one argument of a script line: music and sounds must be
// found (the game plays silence instead), and nothing may be found only by
// ignoring case.
void check_path(const std::string &file, int32_t line, const std::string &path, PathKind kind) {
    if (path.empty()) return;
    std::string stored;
    Spelling spelling = spelling_of(path, &stored);
    std::string shown = path;
    if (kind == PATH_IMAGE && spelling == SPELLING_MISSING) {
        // The image loader tries the name as given, then with ".gif".
        shown = path + ".gif";
        spelling = spelling_of(shown, &stored);
    }
    if (spelling == SPELLING_BY_CASE) {
        add_problem(false, file, line,
                    "'" + shown + "' is only found as the pack's '" + stored +
                        "': the pack ignores case but a folder on disk does not, so played "
                        "from its folder the game misses it");
        return;
    }
    if (kind == PATH_MUSIC && (spelling == SPELLING_MISSING || !plays_as_music(path)))
        add_problem(false, file, line, "Can't play music file '" + path + "'");
    if (kind == PATH_SOUND && spelling == SPELLING_MISSING)
        add_problem(false, file, line,
                    "Sound '" + path +
                        "' plays as silence: no file of that name in the pack or "
                        "on disk");
}

// Goes through the script at `path` and checks every path its commands name.
template <size_t N>
void check_script_paths(const std::string &path, const PathArgument (&table)[N],
                        const ScriptMessages &messages) {
    attempt(path, [&] {
        ScriptGuard script(script_read_file(path.c_str(), messages));
        for (int32_t pos = 0; pos < script.size();
             pos = script_next_line(script.text(), script.size(), pos)) {
            const char *word = script_arg(script.text(), pos, 0);
            for (const PathArgument &p : table) {
                if (!script_word_is(word, p.word)) continue;
                int32_t line = script_current_line();
                for (int n = p.first; n <= p.last; ++n) {
                    std::string arg = script_arg(script.text(), pos, n);
                    if (p.kind == PATH_IMAGE && script_word_is(arg.c_str(), "none")) continue;
                    check_path(path, line, arg, p.kind);
                }
            }
        }
    });
}

// The game palette file gives the first 128 colours of every level's
// palette, its first 384 bytes; a file cut short leaves the colours it
// lacks to whatever the background had there.
void check_palette_file() {
    int handle = pak_open(GAME_PALETTE_FILE, pack_path);
    if (handle < 0) return; // none: the backgrounds' own colours stay
    int size = pak_seek(handle, 0, 2);
    pak_close(handle);
    if (size >= GAME_PALETTE_FILE_BYTES) {
        passed(GAME_PALETTE_FILE);
        return;
    }
    add_problem(false, GAME_PALETTE_FILE, 0,
                "the palette file has " + std::to_string(size) + " bytes; the game reads " +
                    std::to_string(GAME_PALETTE_FILE_BYTES) +
                    " (colours 0 to 127), the colours it lacks stay the background's");
}

// A level's palette is its background's: colours 128 to 255 come from the
// background's colour table, which must therefore have all 256 entries (a
// smaller table leaves the colours of whatever was shown before).
void check_background_palette(const std::string &level, int32_t line, const char *path) {
    if (!image_open(path)) return; // the level's loading has said why
    uint8_t flags = open_image.header.flags;
    image_close();
    int32_t entries = (flags & 0x80) ? gif_table_entries(flags) : 0;
    if (entries >= 256) return;
    add_problem(false, level, line,
                "background '" + std::string(path) + "' has a palette of " +
                    std::to_string(entries) +
                    " colours; a level's palette needs 256 (colours 128 to 255 come from it)");
}

// A level's palette and spawns: each spawn must stand in the walkable band, and the entries
// must come in the order of their "at" values, since the game takes them in
// file order and an entry waits until every one before it has been taken.
void check_level_spawns(const std::string &path) {
    attempt(path, [&] {
        ScriptGuard script(script_read_file(path.c_str(), SCRIPT_MESSAGES_LEVEL_FILE));
        bool have_at = false;
        int32_t last_at = 0, last_at_line = 0;
        for (int32_t pos = 0; pos < script.size();
             pos = script_next_line(script.text(), script.size(), pos)) {
            const char *word = script_arg(script.text(), pos, 0);
            if (script_word_is(word, "spawn")) {
                level_spawns.insert(lower_name(script_arg(script.text(), pos, 1)));
            } else if (script_word_is(word, "background")) {
                char image[SCRIPT_ARG_BUFFER_SIZE];
                script_copy_text(image, sizeof image, script_arg(script.text(), pos, 1));
                check_background_palette(path, script_current_line(), image);
            } else if (script_word_is(word, "coords")) {
                int32_t z = script_arg_number(script.text(), pos, 2);
                if (float(z) < BAND_TOP || float(z) > BAND_BOTTOM) {
                    char message[200];
                    std::snprintf(message, sizeof message,
                                  "coords z %i is outside the walkable band, %i to %i", int(z),
                                  int(BAND_TOP), int(BAND_BOTTOM));
                    add_problem(false, path, script_current_line(), message);
                }
            } else if (script_word_is(word, "at")) {
                int32_t at = script_arg_number(script.text(), pos, 1);
                int32_t line = script_current_line();
                if (have_at && at < last_at) {
                    char message[200];
                    std::snprintf(message, sizeof message,
                                  "at %i comes after at %i (line %i): entries are taken in file "
                                  "order, so this one waits for the one before",
                                  int(at), int(last_at), int(last_at_line));
                    add_problem(false, path, line, message);
                }
                have_at = true;
                last_at = at;
                last_at_line = line;
            }
        }
    });
}

// The palette a level draws sprites with: its background's, colours 0 to
// 127 from the game palette file, colour 0 black (as the level loads it).
struct LevelPalette {
    std::string level;
    Palette palette;
};

bool level_palette(const std::string &level, const std::string &background, LevelPalette *out) {
    out->level = level;
    std::memset(out->palette.rgb, 0, sizeof out->palette.rgb);
    Screen *screen = load_screen(background.c_str(), &out->palette);
    if (!screen) return false;
    screen_free(screen);
    int handle = pak_open(GAME_PALETTE_FILE, pack_path);
    if (handle >= 0) {
        pak_read(handle, out->palette.rgb, GAME_PALETTE_FILE_BYTES);
        pak_close(handle);
    }
    std::memset(out->palette.rgb, 0, 3);
    return true;
}

// Sprites keep their colour indices and are drawn with the level's palette:
// a frame whose own GIF palette gives another colour for an index it uses
// shows those pixels in the level's colour. Colour 0 is transparent.
void check_frame_palettes(const std::vector<ListedModel> &listed,
                          const std::vector<LevelPalette> &palettes) {
    if (palettes.empty()) return;
    struct FrameResult {
        int64_t pixels; // that change colour in the worst level
        std::string level;
    };
    std::map<std::string, FrameResult> frames;
    std::set<std::string> done;
    for (const ListedModel &m : listed) {
        if (!report_for(m.path).checked || failed(m.path) || !done.insert(m.path).second) continue;
        attempt(m.path, [&] {
            ScriptGuard script(script_read_file(m.path.c_str(), SCRIPT_MESSAGES_MODEL_FILE));
            for (int32_t pos = 0; pos < script.size();
                 pos = script_next_line(script.text(), script.size(), pos)) {
                if (!script_word_is(script_arg(script.text(), pos, 0), "frame")) continue;
                int32_t line = script_current_line();
                std::string frame = script_arg(script.text(), pos, 1);
                auto known = frames.find(frame);
                if (known == frames.end()) {
                    FrameResult result{0, ""};
                    Palette own{};
                    Screen *image = load_screen(frame.c_str(), &own);
                    if (image) {
                        size_t count = size_t(image->width) * size_t(image->height);
                        for (const LevelPalette &level : palettes) {
                            int64_t changed = 0;
                            for (size_t i = 0; i < count; ++i) {
                                uint8_t index = image->pixels[i];
                                if (index != 0 && std::memcmp(own.rgb + 3 * index,
                                                              level.palette.rgb + 3 * index, 3))
                                    ++changed;
                            }
                            if (changed > result.pixels) result = {changed, level.level};
                        }
                        screen_free(image);
                    }
                    known = frames.emplace(frame, result).first;
                }
                if (known->second.pixels == 0) continue;
                char message[512];
                std::snprintf(message, sizeof message,
                              "frame '%s': %lld pixel%s change colour when drawn with the palette "
                              "of %s (the frame's own palette differs in colours it uses)",
                              frame.c_str(), static_cast<long long>(known->second.pixels),
                              known->second.pixels == 1 ? "" : "s", known->second.level.c_str());
                add_problem(true, m.path, line, message);
            }
        });
    }
}

// The checks that read the scripts once more after loading, on every file
// that loaded.
void check_content_files(const std::vector<ListedModel> &listed) {
    std::vector<LevelPalette> palettes;
    pack_names.clear();
    // In the order the game looks: the last add-on pack first, the base
    // last, so each name keeps the spelling of the entry the game opens.
    for (int i = pak_mod_count() - 1; i >= 0; --i)
        pak_scan(pak_mod_path(i), collect_pack_name, nullptr);
    pak_scan(pack_path, collect_pack_name, nullptr);
    check_palette_file();
    if (report_for(MODEL_LIST_FILE).checked && !failed(MODEL_LIST_FILE))
        check_script_paths(MODEL_LIST_FILE, MODEL_LIST_PATHS, SCRIPT_MESSAGES_MODEL_LIST);
    std::set<std::string> done;
    for (const ListedModel &m : listed)
        if (report_for(m.path).checked && !failed(m.path) && done.insert(m.path).second)
            check_script_paths(m.path, MODEL_PATHS, SCRIPT_MESSAGES_MODEL_FILE);
    if (!report_for(LEVEL_ORDER_FILE).checked || failed(LEVEL_ORDER_FILE)) return;
    check_script_paths(LEVEL_ORDER_FILE, LEVEL_ORDER_PATHS, SCRIPT_MESSAGES_LEVEL_ORDER);
    auto add_palette = [&](const std::string &level) {
        // The level's last "background" line is the one it plays with.
        std::string background;
        attempt(level, [&] {
            ScriptGuard script(script_read_file(level.c_str(), SCRIPT_MESSAGES_LEVEL_FILE));
            for (int32_t pos = 0; pos < script.size();
                 pos = script_next_line(script.text(), script.size(), pos))
                if (script_word_is(script_arg(script.text(), pos, 0), "background"))
                    background = script_arg(script.text(), pos, 1);
        });
        LevelPalette palette;
        if (!background.empty() && level_palette(level, background, &palette))
            palettes.push_back(palette);
    };
    for (int32_t s = 0; s < level_order.numsets; ++s) {
        const LevelSet &set = level_order.sets[s];
        for (int32_t e = 0; e < set.numentries; ++e) {
            const LevelOrderEntry *entry = set.entries[e];
            std::string path = entry->path;
            if (!done.insert((entry->scene ? "scene " : "level ") + path).second) continue;
            if (failed(path)) continue;
            if (entry->scene) {
                check_script_paths(path, SCENE_PATHS, SCENE_MESSAGES);
            } else {
                check_script_paths(path, LEVEL_PATHS, SCRIPT_MESSAGES_LEVEL_FILE);
                check_level_spawns(path);
                add_palette(path);
            }
        }
    }
    check_frame_palettes(listed, palettes);
}

void lint_models(std::vector<ListedModel> &listed) {
    ScriptText text{};
    bool read = attempt(MODEL_LIST_FILE, [&] {
        text = script_read_file(MODEL_LIST_FILE, SCRIPT_MESSAGES_MODEL_LIST);
    });
    if (!read) return;
    ScriptGuard script(text);
    bool list_ok = true;
    for (int32_t pos = 0; pos < script.size();
         pos = script_next_line(script.text(), script.size(), pos)) {
        const char *word = script_arg(script.text(), pos, 0);
        if (script_word_is(word, "load") || script_word_is(word, "know")) {
            std::string name = script_arg(script.text(), pos, 1);
            std::string path = script_arg(script.text(), pos, 2);
            listed.push_back({name, path.substr(0, 127)});
            report_for(listed.back().path); // reported in list order
        }
        // A broken model file is that file's error: the list goes on.
        bool ok = attempt(
            MODEL_LIST_FILE, [&] { model_list_line(script.text(), pos); }, true);
        if (!ok && stop_path == MODEL_LIST_FILE) {
            list_ok = false; // the game stops reading the list here
            break;
        }
    }
    script.release();
    if (!list_ok) return; // the game would not get past start-up
    passed(MODEL_LIST_FILE);
    // Models only known are read too: a level or a model may ask for them.
    for (const ListedModel &m : listed) {
        if (failed(m.path) || !find_known_model(m.name.c_str())) continue;
        attempt(m.path, [&] { load_model(m.name.c_str()); });
    }
    // A model file counts as checked once its model has left the known list.
    for (const ListedModel &m : listed)
        if (!failed(m.path) && !find_known_model(m.name.c_str())) passed(m.path);
}

void lint_levels() {
    if (!attempt(LEVEL_ORDER_FILE, [] { load_level_order(); })) return;
    passed(LEVEL_ORDER_FILE);
    // A file is read once in each role the level order gives it, whatever
    // else it was read as: data/levels.txt named as a level is a level too.
    std::set<std::pair<bool, std::string>> read_as;
    for (int32_t s = 0; s < level_order.numsets; ++s) {
        const LevelSet &set = level_order.sets[s];
        for (int32_t e = 0; e < set.numentries; ++e) {
            const LevelOrderEntry *entry = set.entries[e];
            std::string path = entry->path;
            bool scene = entry->scene != 0;
            if (!read_as.insert({scene, path}).second) continue;
            bool met_before = false;
            for (const FileReport &r : reports)
                met_before = met_before || r.path == path;
            bool failed_before = met_before && failed(path);
            bool ok = scene ? attempt(path, [&] { check_scene(path.c_str()); })
                            : attempt(path, [&] { load_level(path.c_str()); });
            if (ok) passed(path);
            // The message alone would puzzle: say which role the file failed in.
            if (!ok && met_before && !failed_before)
                report_for(path).errors.back() +=
                    scene ? " (read as a scene, as data/levels.txt names it)"
                          : " (read as a level, as data/levels.txt names it)";
        }
    }
}

int run_lint(int argc, char **argv) {
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    bool quiet_output = false, warnings_fail = false;
    bool usage_ok = pak != nullptr;
    for (int i = 1; usage_ok && i < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet") == 0)
            quiet_output = true;
        else if (std::strcmp(argv[i], "--werror") == 0)
            warnings_fail = true;
        else
            usage_ok = false;
    }
    if (!usage_ok) return tool_fail("usage: lint [--pak PAK] [--quiet] [--werror]");
    script_copy_text(pack_path, sizeof pack_path, pak);

    // Headless and silent: nothing is shown or played, only loaded.
    settings_defaults();
    settings.sound_enabled = 0;
    settings.music_enabled = 0;
    if (!main_screen) main_screen = screen_alloc(SCREEN_WIDTH, SCREEN_HEIGHT);
    set_exit_handler(lint_exit);
    reports.clear();

    // The loaders' progress trace ("Cacheing ...") is not part of the report.
    std::fflush(stdout);
    int saved_stdout = dup(1);
    int quiet = open("/dev/null", O_WRONLY);
    if (saved_stdout >= 0 && quiet >= 0) dup2(quiet, 1);
    if (quiet >= 0) close(quiet);

    std::vector<ListedModel> listed;
    lint_models(listed);
    lint_levels();
    level_spawns.clear();
    check_content_files(listed);
    check_model_animations(listed); // after the levels: what they spawn counts
    // The mixer is set up only now, so that loading above kept no samples.
    bool sounds_checked = sound_init(6) != 0;
    if (sounds_checked) {
        check_model_sounds(listed);
        sound_exit();
    }

    unload_level();
    release_level_order();
    release_models();
    release_sprites();
    screen_free(main_screen);
    main_screen = nullptr;

    std::fflush(stdout);
    if (saved_stdout >= 0) {
        dup2(saved_stdout, 1);
        close(saved_stdout);
    }
    int32_t files = 0, errors = 0, warnings = 0;
    auto print_escaped = [](const std::string &text) {
        std::string shown(4 * text.size() + 1, '\0');
        escape_text(text.c_str(), shown.data(), shown.size());
        std::printf("%s\n", shown.c_str());
    };
    for (const FileReport &r : reports) {
        if (!r.checked) continue; // never read (a listed file the list did not reach)
        ++files;
        if (r.errors.empty() && !quiet_output) print_escaped("ok " + r.path);
        for (const std::string &line : r.errors)
            print_escaped(line);
        for (const std::string &line : r.warnings)
            print_escaped(line);
        errors += int32_t(r.errors.size());
        warnings += int32_t(r.warnings.size());
    }
    std::printf("lint: %i file%s, %i error%s, %i warning%s\n", int(files), files == 1 ? "" : "s",
                int(errors), errors == 1 ? "" : "s", int(warnings), warnings == 1 ? "" : "s");
    std::fflush(stdout);
    bool any_error = errors > 0 || (warnings_fail && warnings > 0);
    if (!sounds_checked) any_error = tool_fail("lint: no memory to check the sounds") != 0;
    return any_error ? 1 : 0;
}

} // namespace

constexpr const char *LINT_HELP =
    "check a game's content as the game would load and play it\n"
    "\n"
    "Prints 'ok PATH' or 'error PATH:LINE: MESSAGE' for every file the model\n"
    "list, the level order, the levels and the scenes name, 'warning PATH:LINE:'\n"
    "lines for frames whose own colours differ from the level's, then one\n"
    "summary line. Exits 1 on any error.\n"
    "\n"
    "  --pak PAK           the pack to check (default pmx.pak); files on disk\n"
    "                      come first, as in the game\n"
    "  --mod PACK          an add-on pack over it, as the game's -mod (repeatable)\n"
    "  --quiet             only errors, warnings and the summary line\n"
    "  --werror            warnings fail the run too (exit status 1)\n";

REGISTER_TOOL_COMMAND_HELP(lint, "lint", "lint [--pak PAK] [--quiet] [--werror]", run_lint,
                           LINT_HELP);
