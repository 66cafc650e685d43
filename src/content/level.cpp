/*
 * Turns a level script into a filled Level record and sets up the background, panels, water, music
 * and models its lines name. load_level matches the first word of each line against LEVEL_COMMANDS
 * and runs the handler found, which reads its arguments through the LevelLoad it is given. Spawn
 * entries are put together in the shared spawn_template and stored by cmd_at. Order in the script
 * matters: panels come before "order", and "wait", "group" and "spawn" wipe the template, so the
 * lines that refine an entry follow them.
 */
#include "content/level.h"

#include <cstring>
#include <new>

#include "content/panels.h"
#include "content/script_guard.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "gfx/background.h"
#include "gfx/effects.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "resource/pak.h"
#include "resource/script.h"
#include "sound/music.h"

Level *current_level = nullptr;
float scroll_position = 0.0f;

namespace {

// The entry being filled by the lines between two "at" commands.
SpawnEntry spawn_template;

struct LevelLoad {
    Level *level;
    const char *path;
    const char *text;
    // Start of the line being executed. Handlers leave it alone; only the loop in load_level moves
    // it on.
    int32_t position;
};

// Word 0 is the command itself, word 1 its first argument. The text may live in a buffer that a
// nested script reuses, so handlers that load a model work from a copy.
const char *arg(const LevelLoad &l, int n) { return script_arg(l.text, l.position, n); }
int32_t number(const LevelLoad &l, int n) { return script_arg_number(l.text, l.position, n); }

void clear_template() { spawn_template = SpawnEntry{}; }

void cmd_background(LevelLoad &l) { load_background(arg(l, 1), true); }

void cmd_water(LevelLoad &l) {
    const char *path = arg(l, 1);
    int32_t amplitude = number(l, 2);
    // A second "water" line replaces the first, so the earlier texture is freed before its pointer
    // is overwritten.
    bitmap_free(water_texture);
    water_texture = load_bitmap(path);
    if (!water_texture) fatal_error("Error loading file '%s' (%s)", path, image_failure());
    // The amplitude is held at 2 or more: 0 and -5 both give 2, while 7 stays 7.
    make_wave_table(float(amplitude < 2 ? 2 : amplitude));
}

// Any word other than the three tested, a misspelt one included, means right; there is no error
// for it.
void cmd_direction(LevelLoad &l) {
    const char *word = arg(l, 1);
    if (script_word_is(word, "up")) l.level->direction = DIRECTION_UP;
    else if (script_word_is(word, "down")) l.level->direction = DIRECTION_DOWN;
    else if (script_word_is(word, "left")) l.level->direction = DIRECTION_LEFT;
    else l.level->direction = DIRECTION_RIGHT;
}

void cmd_rock(LevelLoad &l) { l.level->rock = number(l, 1); }
void cmd_mirror(LevelLoad &l) { l.level->mirror = number(l, 1); }
void cmd_music(LevelLoad &l) { play_music(arg(l, 1), true); }

// Only stores the name, whereas "music" calls play_music while the level is still loading.
void cmd_bossmusic(LevelLoad &l) {
    script_copy_text(l.level->bossmusic, sizeof l.level->bossmusic, arg(l, 1));
}

void cmd_frontpanel(LevelLoad &l) {
    const char *path = arg(l, 1);
    if (!add_front_panel(path)) fatal_error("Unable to load '%s'! (%s)", path, panel_failure());
}

void cmd_panel(LevelLoad &l) {
    // Absent layers read as "", which add_panel skips like "none".
    char layers[PANEL_LAYERS][SCRIPT_ARG_BUFFER_SIZE];
    // Layer i is word i + 1. Each word is copied before the next is fetched, so that all three can
    // be held together.
    for (int i = 0; i < PANEL_LAYERS; ++i)
        script_copy_text(layers[i], sizeof layers[i], arg(l, i + 1));
    if (!add_panel(layers[0], layers[1], layers[2]))
        fatal_error("Panel load error in '%s'! (%s)", l.path, panel_failure());
}

void cmd_order(LevelLoad &l) {
    if (panel_table.count == 0)
        fatal_error("You must load the panels before entering the level layout!");
    Level *level = l.level;
    // Several "order" lines add up to one layout. Once MAX_ORDER positions are filled, the
    // remaining letters are dropped without a message.
    for (const char *c = arg(l, 1); *c && level->numorder < MAX_ORDER; ++c) {
        int32_t index;
        // Case is ignored: 'C' and 'c' both give index 2, which needs at least three panels loaded
        // by then.
        if (*c >= 'A' && *c <= 'Z') index = *c - 'A';
        else if (*c >= 'a' && *c <= 'z') index = *c - 'a';
        else {
            // Through unsigned char, a byte above 127 prints as two hex digits instead of a
            // sign-extended value.
            unsigned code = static_cast<unsigned char>(*c);
            fatal_error("Illegal character in panel order: '%c' (%02Xh)", *c, code);
        }
        if (index >= panel_table.count)
            fatal_error("Illegal panel index: %i (only %i panels loaded)", int(index),
                        int(panel_table.count));
        level->order[level->numorder++] = index;
    }
}

void cmd_hole(LevelLoad &l) {
    Level *level = l.level;
    if (level->numholes >= MAX_HOLES) fatal_error("Too many holes in level (max %i)!", MAX_HOLES);
    level->holes[level->numholes++] = number(l, 1);
}

void cmd_blocked(LevelLoad &l) { l.level->blocked = number(l, 1); }
void cmd_endhole(LevelLoad &l) { l.level->endhole = number(l, 1); }

void cmd_wait(LevelLoad &) {
    clear_template();
    spawn_template.wait = 1;
}

void cmd_group(LevelLoad &l) {
    int32_t min = number(l, 1), max = number(l, 2);
    clear_template();
    // Zero or negative limits fall back to 100 and 1. group_min therefore ends up non-zero, which
    // is what marks the entry as a group change.
    spawn_template.group_min = min <= 0 ? 100 : min;
    spawn_template.group_max = max <= 0 ? 1 : max;
}

void cmd_spawn(LevelLoad &l) {
    clear_template();
    script_copy_text(spawn_template.name, sizeof spawn_template.name, arg(l, 1));
    // Loading reads another script: the name is taken from our own copy.
    char name[MODEL_NAME_LENGTH + 1];
    // Both arrays have the same size, so the copy takes the whole field and no more.
    std::memcpy(name, spawn_template.name, sizeof name);
    load_model(name);
}

void cmd_boss(LevelLoad &l) { spawn_template.boss = number(l, 1); }
void cmd_flip(LevelLoad &l) { spawn_template.flip = number(l, 1); }
void cmd_health(LevelLoad &l) { spawn_template.health = number(l, 1); }

void cmd_alias(LevelLoad &l) {
    script_copy_text(spawn_template.alias, sizeof spawn_template.alias, arg(l, 1));
}

void cmd_map(LevelLoad &l) { spawn_template.map = number(l, 1); }

void cmd_item(LevelLoad &l) {
    script_copy_text(spawn_template.item, sizeof spawn_template.item, arg(l, 1));
    // "item" and "2pitem" share the name field, so the later of the two decides both the name and
    // this flag.
    spawn_template.item_2p = 0;
    char name[MODEL_NAME_LENGTH + 1];
    std::memcpy(name, spawn_template.item, sizeof name);
    load_model(name);
}

void cmd_2pitem(LevelLoad &l) {
    // Not loaded here: the model list or another command must load it.
    script_copy_text(spawn_template.item, sizeof spawn_template.item, arg(l, 1));
    spawn_template.item_2p = 1;
}

void cmd_coords(LevelLoad &l) {
    spawn_template.x = number(l, 1);
    spawn_template.z = number(l, 2);
    spawn_template.a = number(l, 3);
}

// Closes the entry: the template is stored by value and then wiped, so nothing carries over to the
// next one. Entries stay in file order; they are not sorted by `at`.
void cmd_at(LevelLoad &l) {
    Level *level = l.level;
    spawn_template.at = number(l, 1);
    if (level->numspawns >= MAX_SPAWNS)
        fatal_error("Level error: too many entries (max. %i)", MAX_SPAWNS);
    level->spawns[level->numspawns++] = spawn_template;
    clear_template();
}

struct LevelCommandEntry {
    const char *word;
    void (*run)(LevelLoad &l);
};

// Matched in this order.
const LevelCommandEntry LEVEL_COMMANDS[] = {
    {"background", cmd_background}, {"water", cmd_water},   {"direction", cmd_direction},
    {"rock", cmd_rock},             {"mirror", cmd_mirror}, {"music", cmd_music},
    {"bossmusic", cmd_bossmusic},   {"frontpanel", cmd_frontpanel}, {"panel", cmd_panel},
    {"order", cmd_order},           {"hole", cmd_hole},     {"blocked", cmd_blocked},
    {"endhole", cmd_endhole},       {"wait", cmd_wait},     {"group", cmd_group},
    {"spawn", cmd_spawn},           {"boss", cmd_boss},     {"flip", cmd_flip},
    {"health", cmd_health},         {"alias", cmd_alias},   {"map", cmd_map},
    {"item", cmd_item},             {"2pitem", cmd_2pitem}, {"coords", cmd_coords},
    {"at", cmd_at},
};

} // namespace

void unload_level() {
    release_background();
    release_panels();
    delete current_level;
    // Nulled so that a second call does not delete the record twice.
    current_level = nullptr;
    scroll_position = 0.0f;
}

bool level_path_in_pack(const char *path) {
    if (!path || !path[0] || path[0] == '/') return false;
    if (std::strchr(path, '\\')) return false;
    if (path[1] == ':') return false; // a drive letter
    for (const char *part = path; *part;) {
        const char *end = std::strchr(part, '/');
        size_t length = end ? size_t(end - part) : std::strlen(part);
        // Only a whole part equal to ".." is refused: "data/../x" fails at its second part, while
        // "a..b/x" passes.
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!end) break;
        part = end + 1;
    }
    return true;
}

int64_t level_file_size(const char *path) {
    int handle = pak_open(path, pack_path);
    if (handle < 0) return -1;
    // Seeking to the end (2 is SEEK_END) yields the size without reading the data.
    int size = pak_seek(handle, 0, 2);
    pak_close(handle);
    return size;
}

void load_level(const char *path) {
    unload_level();
    clear_template();
    // Value-initialised, so counts, flags and names a script never sets stay zero or empty.
    Level *level = new (std::nothrow) Level{};
    if (!level) fatal_error("FATAL: Out of memory!");
    current_level = level;

    // Our own copy: the caller's text may live in the argument buffer.
    char file[SCRIPT_ARG_BUFFER_SIZE];
    script_copy_text(file, sizeof file, path);
    script_copy_text(level->path, sizeof level->path, file);
    int64_t size = level_file_size(file);
    // A file that is not found gives -1, passes this test and is left to script_read_file.
    if (size > LEVEL_FILE_LIMIT)
        fatal_error("Level file '%s' has %lld bytes, more than the %lld a level file may have!",
                    file, static_cast<long long>(size), static_cast<long long>(LEVEL_FILE_LIMIT));
    ScriptGuard script(script_read_file(file, SCRIPT_MESSAGES_LEVEL_FILE));
    LevelLoad l{level, file, script.text(), 0};
    for (; l.position < script.size(); l.position = script_next_line(l.text, script.size(), l.position)) {
        const char *word = arg(l, 0);
        if (!word[0]) continue;
        const LevelCommandEntry *found = nullptr;
        for (const LevelCommandEntry &c : LEVEL_COMMANDS)
            if (script_word_is(word, c.word)) {
                found = &c;
                break;
            }
        if (!found) fatal_error("Command '%s' not understood!", word);
        found->run(l);
    }
    script.release();

    // Worked out after the last line, when all "order" lines have been counted: 12 positions of a
    // 100 pixel panel give 1200. A left-scrolling level then starts one screen width short of that
    // end.
    level->width = panel_width * level->numorder;
    if (level->direction == DIRECTION_LEFT) scroll_position = float(level->width - SCREEN_WIDTH);
    if (level->numorder == 0) fatal_error("Level error: level has no panels");
}
