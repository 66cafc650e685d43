// scrapwick-tool new DIR [--pak PAK]: lays out the smallest mod that plays
// over a game, ready to be packed and played with -mod: one new enemy (a copy
// of the game's first enemy under the name Goon, drawn with that enemy's
// frames from the base pack), a one-screen level where three of them come,
// the last a boss, and the model list and level order of the base with the
// enemy and a set "Goons" added. Only files the mod changes are in it; the
// rest comes from the packs under it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/regular_file.h"
#include "resource/pak.h"
#include "resource/script.h"
#include "tool.h"
#include "tool_common.h"

namespace {

const char *const MODELS = "data/models.txt";
const char *const LEVELS = "data/levels.txt";
const char *const ENEMY_FILE = "data/goon/goon.txt";
const char *const LEVEL_FILE = "data/levels/goons.txt";
constexpr size_t TEXT_LIMIT = 1 << 20; // a script the tool copies

// A resource read whole through the game's lookup (disk, add-on packs, the
// base); false when it cannot be found or is too large for a script.
bool fetch(const char *path, const char *pack, std::string *out) {
    int h = pak_open(path, pack);
    if (h < 0) return false;
    out->clear();
    char buffer[8192];
    int got = 0;
    while ((got = pak_read(h, buffer, sizeof buffer)) > 0 && out->size() <= TEXT_LIMIT)
        out->append(buffer, size_t(got));
    pak_close(h);
    return got == 0 && out->size() <= TEXT_LIMIT;
}

// The lines of a script read by the engine's own script reader: the command
// word and the arguments of each, as the game sees them, and the line as
// written, for copying.
struct ScriptLine {
    const char *text;
    int32_t position;
    int32_t end; // where the next line starts
};

template <typename Visit> void for_each_line(const std::string &script, Visit visit) {
    const char *text = script.c_str();
    const int32_t size = int32_t(script.size());
    for (int32_t at = 0; at < size;) {
        int32_t next = script_next_line(text, size, at);
        if (!visit(ScriptLine{text, at, next})) return;
        at = next;
    }
}

// The line as written, its line end (and any blank lines the reader passed
// over after it) included; a last line without an end gets one.
std::string written(const ScriptLine &line) {
    std::string out(line.text + line.position, size_t(line.end - line.position));
    if (out.find('\n') == std::string::npos) out += "\n";
    return out;
}

// The same with its own text replaced by `text`.
std::string replaced(const ScriptLine &line, const std::string &text) {
    std::string out = written(line);
    return text + out.substr(out.find('\n'));
}

// The line alone, with one line end.
std::string alone(const ScriptLine &line) {
    std::string out = written(line);
    return out.substr(0, out.find('\n') + 1);
}

bool command_is(const ScriptLine &line, const char *word) {
    return script_word_is(script_arg(line.text, line.position, 0), word);
}

// The model file of the first enemy the model list names that walks and
// fights (projectiles are of type enemy too, but have no walk), and its name.
bool find_enemy(const std::string &models, const char *pack, std::string *name,
                std::string *text) {
    bool found = false;
    for_each_line(models, [&](const ScriptLine &line) {
        if (!command_is(line, "load") && !command_is(line, "know")) return true;
        std::string model_name = script_arg(line.text, line.position, 1);
        std::string path = script_arg(line.text, line.position, 2);
        std::string model;
        if (path.empty() || !fetch(path.c_str(), pack, &model)) return true;
        bool enemy = false;
        int needed = 0; // walk, pain, fall and rise: what a fighting enemy is asked for
        for_each_line(model, [&](const ScriptLine &model_line) {
            const char *second = script_arg(model_line.text, model_line.position, 1);
            if (command_is(model_line, "type") && script_word_is(second, "enemy")) enemy = true;
            if (command_is(model_line, "anim"))
                for (const char *anim : {"walk", "pain", "fall", "rise"})
                    if (script_word_is(second, anim)) needed += 1;
            return true;
        });
        if (!enemy || needed < 4) return true;
        *name = model_name;
        *text = model;
        found = true;
        return false;
    });
    return found;
}

// The first level file of the level order.
bool find_level(const std::string &levels, const char *pack, std::string *text) {
    std::string path;
    for_each_line(levels, [&](const ScriptLine &line) {
        if (!command_is(line, "file")) return true;
        path = script_arg(line.text, line.position, 1);
        return false;
    });
    return !path.empty() && fetch(path.c_str(), pack, text);
}

std::string enemy_model(const std::string &template_name, const std::string &template_text) {
    std::string out = "# Goon: made by scrapwick-tool new from " + template_name +
                      "'s model file. Its frames are " + template_name +
                      "'s, read from the packs under this mod;\n"
                      "# change any line, or draw frames of its own (scrapwick-tool import).\n";
    for_each_line(template_text, [&](const ScriptLine &line) {
        out += command_is(line, "name") ? replaced(line, "name Goon") : written(line);
        return true;
    });
    return out;
}

// The first level's scenery (no holes, one screen wide) with three Goons.
std::string arena_level(const std::string &first_level) {
    std::string out = "# Goons: a one-screen level made by scrapwick-tool new, with the scenery of\n"
                      "# the game's first level. Beating the third Goon, the boss, wins it.\n";
    bool panels = false;
    for_each_line(first_level, [&](const ScriptLine &line) {
        if (command_is(line, "group") || command_is(line, "at") || command_is(line, "spawn"))
            return false;
        for (const char *kept : {"music", "background", "frontpanel", "bossmusic", "panel"}) {
            if (!command_is(line, kept)) continue;
            out += alone(line);
            panels = panels || command_is(line, "panel");
        }
        return true;
    });
    if (panels) out += "order AA\n";
    out += "\n"
           "group 1 2\n"
           "at 0\n"
           "\n"
           "spawn Goon\n"
           "coords 300 190 0\n"
           "at 0\n"
           "\n"
           "spawn Goon\n"
           "coords 330 215 0\n"
           "at 0\n"
           "\n"
           "spawn Goon\n"
           "boss 1\n"
           "coords 340 200 0\n"
           "at 0\n";
    return out;
}

bool make_directories(const std::string &root, const char *path) {
    std::string at = root;
    std::string rest = path;
    for (size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/')) {
        at += "/" + rest.substr(0, slash);
        rest = rest.substr(slash + 1);
        if (mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool write_text(const std::string &root, const char *path, const std::string &text) {
    if (!make_directories(root, path)) return false;
    std::string full = root + "/" + path;
    // A new file under a fresh name, renamed over: nothing planted is written through.
    std::vector<char> temp(full.size() + 16);
    int fd = replace_begin(full.c_str(), temp.data(), temp.size());
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return replace_finish(fd, temp.data(), full.c_str(), done == text.size());
}

int run_new(int argc, char **argv) {
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    if (!pak || argc != 2) return tool_fail("usage: new DIR [--pak PAK]");
    const std::string dir = argv[1];
    struct stat info;
    if (lstat(dir.c_str(), &info) == 0) return tool_fail("new: '%s' already exists", dir.c_str());
    std::string models, levels, template_name, template_text, first_level;
    if (!fetch(MODELS, pak, &models)) return tool_fail("new: no %s in '%s'", MODELS, pak);
    if (!fetch(LEVELS, pak, &levels)) return tool_fail("new: no %s in '%s'", LEVELS, pak);
    if (!find_enemy(models, pak, &template_name, &template_text))
        return tool_fail("new: the model list of '%s' names no enemy to start from", pak);
    if (!find_level(levels, pak, &first_level))
        return tool_fail("new: the level order of '%s' names no level file to start from", pak);
    if (mkdir(dir.c_str(), 0755) != 0)
        return tool_fail("new: cannot make '%s': %s", dir.c_str(), std::strerror(errno));

    if (!models.empty() && models.back() != '\n') models += "\n";
    models += "\n# This mod's own enemy, loaded when a level spawns it.\nknow Goon ";
    models += ENEMY_FILE;
    models += "\n";
    if (!levels.empty() && levels.back() != '\n') levels += "\n";
    levels += "\n# This mod's set: its one level.\nset Goons\nfile ";
    levels += LEVEL_FILE;
    levels += "\nnext\n";
    const struct {
        const char *path;
        std::string text;
    } files[] = {
        {MODELS, models},
        {LEVELS, levels},
        {ENEMY_FILE, enemy_model(template_name, template_text)},
        {LEVEL_FILE, arena_level(first_level)},
    };
    for (const auto &file : files)
        if (!write_text(dir, file.path, file.text))
            return tool_fail("new: cannot write '%s/%s': %s", dir.c_str(), file.path,
                             std::strerror(errno));
    std::printf("made %s: a mod adding the enemy Goon (from %s) and the set Goons\n", dir.c_str(),
                template_name.c_str());
    std::printf("  scrapwick-tool pack goons.pak %s\n", dir.c_str());
    std::printf("  scrapwick -pak %s -mod goons.pak\n", pak);
    return 0;
}

} // namespace

constexpr const char *NEW_HELP =
    "lay out a small mod to pack and play over the game with -mod\n"
    "\n"
    "Makes DIR (which must not exist) with a new enemy, Goon (a copy of the\n"
    "first enemy the pack's model list names, drawn with its frames), a\n"
    "one-screen level where three Goons come, the last a boss, and the pack's\n"
    "model list and level order with both added (a set \"Goons\"). Then:\n"
    "'scrapwick-tool pack goons.pak DIR' and 'scrapwick -mod goons.pak'.\n"
    "\n"
    "  DIR                 the mod's folder, laid out like the pack\n"
    "  --pak PAK           the game the mod is for (default pmx.pak)\n"
    "  --mod PACK          add-on packs the mod goes over (repeatable)\n";

REGISTER_TOOL_COMMAND_HELP(new_mod, "new", "new DIR [--pak PAK]", run_new, NEW_HELP);
