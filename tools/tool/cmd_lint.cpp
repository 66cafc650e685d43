// scrapwick-tool lint [--pak PAK]: loads the content the way the game does,
// headless: data/models.txt with every model it names, data/levels.txt,
// every level file and every scene of every set. Prints "ok PATH" or
// "error PATH:LINE: MESSAGE" for each file with the engine's own message,
// carries on with the next file after an error, and exits 1 if any failed.
//
// Beyond what loading itself rejects, it reports what the game would stop
// on or play wrongly later: a hero lacking the animations it is spawned
// with, and a sound that the mixer cannot play (stereo, compressed, ...),
// which the game would play as silence.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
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
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "resource/pak.h"
#include "resource/script.h"
#include "sample_check.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "tool.h"
#include "tool_common.h"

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

// Files in the order they are first met, with the first error of each.
struct FileReport {
    std::string path;
    bool checked; // read through to its end, or failed
    bool failed;
    std::string text; // the error line
};

std::vector<FileReport> reports;

FileReport &report_for(const std::string &path) {
    for (FileReport &r : reports)
        if (r.path == path) return r;
    reports.push_back({path, false, false, ""});
    return reports.back();
}

void fail(const std::string &path, int32_t line, const std::string &message) {
    FileReport &r = report_for(path);
    r.checked = true;
    if (r.failed) return; // the first error of a file is the one that counts
    r.failed = true;
    // Appended piece by piece: GCC 12 warns (-Wrestrict) on a sum with a
    // short literal on the left.
    r.text = "error ";
    r.text += path;
    if (line > 0) {
        r.text += ':';
        r.text += std::to_string(line);
    }
    r.text += ": ";
    r.text += message;
}

void passed(const std::string &path) {
    report_for(path).checked = true;
}
bool failed(const std::string &path) {
    return report_for(path).failed;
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

// What the game sets a hero to as it spawns it: idle as it enters a level
// (and in player select), jump as it drops in after joining with a credit
// or losing a life. Without them the game stops with the message below.
const struct {
    AnimationId id;
    const char *why;
} HERO_SPAWN_ANIMATIONS[] = {
    {ANIM_IDLE, "a hero needs an 'idle' animation: it stands in it in player select and as "
                "it enters a level"},
    {ANIM_JUMP, "a hero needs a 'jump' animation: it drops in with it after joining with a "
                "credit and after losing a life"},
};

void check_heroes(const std::vector<ListedModel> &listed) {
    for (const ListedModel &m : listed) {
        if (failed(m.path)) continue;
        const Model *model = find_model(m.name.c_str());
        if (!model || model->type != MODEL_TYPE_PLAYER) continue;
        for (const auto &need : HERO_SPAWN_ANIMATIONS) {
            if (model->animations[need.id]) continue;
            char message[256];
            std::snprintf(message, sizeof message,
                          "FATAL: tried to set animation with invalid address (%s, %i) (%s)",
                          model->name, int(need.id), need.why);
            fail(m.path, 0, message);
        }
    }
}

// Sounds the mixer cannot play are silence in the game, not an error: each
// "sound" and "diesound" of a model file that loaded is loaded here with the
// engine's sample loader. A sound that is not there at all is no error.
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
    check_heroes(listed);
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
                report_for(path).text += scene ? " (read as a scene, as data/levels.txt names it)"
                                               : " (read as a level, as data/levels.txt names it)";
        }
    }
}

int run_lint(int argc, char **argv) {
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    if (!pak || argc != 1) return tool_fail("usage: lint [--pak PAK]");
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
    bool any_error = false;
    for (const FileReport &r : reports) {
        if (!r.checked) continue; // never read (a listed file the list did not reach)
        std::string shown(4 * (r.failed ? r.text : r.path).size() + 1, '\0');
        escape_text((r.failed ? r.text : r.path).c_str(), shown.data(), shown.size());
        std::printf(r.failed ? "%s\n" : "ok %s\n", shown.c_str());
        any_error = any_error || r.failed;
    }
    std::fflush(stdout);
    if (!sounds_checked) any_error = tool_fail("lint: no memory to check the sounds") != 0;
    return any_error ? 1 : 0;
}

} // namespace

REGISTER_TOOL_COMMAND(lint, "lint", "lint [--pak PAK]", run_lint);
