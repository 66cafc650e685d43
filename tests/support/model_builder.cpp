/*
 * Collects script, image and model files in memory as path and byte pairs, then writes them to a
 * folder tree or into one pack. Each adder ends in add, which keeps the first bytes given for a
 * path, so the order of calls decides what a file holds. Nothing reaches the disk before one of
 * the two write calls. reset_content stands apart and clears what the loaders keep in globals.
 */
#include "support/model_builder.h"

#include <filesystem>
#include <sstream>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model_list.h"
#include "core/globals.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "support/gif_builder.h"
#include "world/level_run.h"

std::string script_lines(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

std::string tiny_gif(int width, int height, const std::vector<uint8_t> &pixels, uint8_t fill) {
    std::vector<uint8_t> data = pixels;
    if (data.empty()) data.assign(size_t(width) * size_t(height), fill);
    return make_simple_gif(width, height, data, 256);
}

bool ContentFiles::has(const std::string &path) const {
    for (const PackEntry &f : files)
        if (f.name == path) return true;
    return false;
}

ContentFiles &ContentFiles::add(const std::string &path, const std::string &bytes) {
    // A second add of the same path is dropped silently, so a test that needs its own pixels for
    // an image must add it before the model that names it.
    if (!has(path)) files.push_back({path, bytes});
    return *this;
}

ContentFiles &ContentFiles::text(const std::string &path, const std::vector<std::string> &lines) {
    return add(path, script_lines(lines));
}

ContentFiles &ContentFiles::gif(const std::string &path, int width, int height,
                                const std::vector<uint8_t> &pixels, uint8_t fill) {
    return add(path, tiny_gif(width, height, pixels, fill));
}

namespace {

// The command word (lower case) and the first argument of a script line.
void split_line(const std::string &line, std::string &word, std::vector<std::string> &args) {
    // Everything from the first # is cut off; without one, find gives npos and substr keeps the
    // whole line.
    std::istringstream in(line.substr(0, line.find('#')));
    word.clear();
    args.clear();
    in >> word;
    // tolower is undefined for most negative values, and a plain char above 127 can be negative.
    for (char &c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string a;
    while (in >> a) args.push_back(a);
}

} // namespace

bool loadable_image_path(const std::string &path) { return path.size() < 124; }

ContentFiles &ContentFiles::model(const std::string &path, const std::vector<std::string> &lines) {
    text(path, lines);
    std::string word;
    std::vector<std::string> args;
    for (const std::string &line : lines) {
        split_line(line, word, args);
        // args is tested before args[0] is read, as a bare "frame" line has no argument.
        if ((word == "frame" || word == "icon") && !args.empty() && loadable_image_path(args[0]))
            gif(args[0], 4, 4);
    }
    return *this;
}

ContentFiles &ContentFiles::model_list(const std::vector<std::string> &lines) {
    return text("data/models.txt", lines);
}

void ContentFiles::write_files(const std::string &directory) const {
    for (const PackEntry &f : files) {
        std::filesystem::path target = std::filesystem::path(directory) / f.name;
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
        write_file(target.string(), f.bytes);
    }
}

void ContentFiles::write_pack_file(const std::string &pack) const { write_pack(pack, files); }

void reset_content() {
    release_level();
    release_level_order();
    release_models();
    release_sprites();
    secret_allowed = 0;
    // Allocated only when there is none, so repeated resets do not pile up screens.
    if (!main_screen) main_screen = screen_alloc(SCREEN_WIDTH, SCREEN_HEIGHT);
}
