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
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/regular_file.h"
#include "resource/pak.h"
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

std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        if (at >= line.size() || line[at] == '#') break;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool same_word(const std::string &a, const char *b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The model file of the first enemy the model list names that walks and
// fights (projectiles are of type enemy too, but have no walk), and its name.
bool find_enemy(const std::string &models, const char *pack, std::string *name, std::string *text) {
    for (const std::string &line : lines_of(models)) {
        std::vector<std::string> w = words_of(line);
        if (w.size() < 3 || !(same_word(w[0], "load") || same_word(w[0], "know"))) continue;
        std::string model;
        if (!fetch(w[2].c_str(), pack, &model)) continue;
        bool enemy = false;
        int needed = 0; // walk, pain, fall and rise: what a fighting enemy is asked for
        for (const std::string &model_line : lines_of(model)) {
            std::vector<std::string> m = words_of(model_line);
            if (m.size() < 2) continue;
            if (same_word(m[0], "type") && same_word(m[1], "enemy")) enemy = true;
            if (same_word(m[0], "anim"))
                for (const char *anim : {"walk", "pain", "fall", "rise"})
                    if (same_word(m[1], anim)) needed += 1;
        }
        if (enemy && needed >= 4) {
            *name = w[1];
            *text = model;
            return true;
        }
    }
    return false;
}

// The first level file of the level order.
bool find_level(const std::string &levels, const char *pack, std::string *text) {
    for (const std::string &line : lines_of(levels)) {
        std::vector<std::string> w = words_of(line);
        if (w.size() >= 2 && same_word(w[0], "file")) return fetch(w[1].c_str(), pack, text);
    }
    return false;
}

std::string enemy_model(const std::string &template_name, const std::string &template_text) {
    std::string out = "# Goon: made by scrapwick-tool new from " + template_name +
                      "'s model file. Its frames are " + template_name +
                      "'s, read from the packs under this mod;\n"
                      "# change any line, or draw frames of its own (scrapwick-tool import).\n";
    for (const std::string &line : lines_of(template_text)) {
        std::vector<std::string> w = words_of(line);
        if (w.size() >= 1 && same_word(w[0], "name"))
            out += "name Goon\n";
        else
            out += line + "\n";
    }
    return out;
}

// The first level's scenery (no holes, one screen wide) with three Goons.
std::string arena_level(const std::string &first_level) {
    std::string out =
        "# Goons: a one-screen level made by scrapwick-tool new, with the scenery of\n"
        "# the game's first level. Beating the third Goon, the boss, wins it.\n";
    bool panels = false;
    for (const std::string &line : lines_of(first_level)) {
        std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        const std::string &command = w[0];
        if (same_word(command, "group") || same_word(command, "at") || same_word(command, "spawn"))
            break;
        if (same_word(command, "music") || same_word(command, "background") ||
            same_word(command, "frontpanel") || same_word(command, "bossmusic")) {
            out += line + "\n";
        } else if (same_word(command, "panel")) {
            out += line + "\n";
            panels = true;
        }
    }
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
