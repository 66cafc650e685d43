// Content fixtures for the loaders' tests: script files made from lines,
// model files whose frame and icon images are made for them as tiny GIFs,
// laid out under a directory (normally a ScratchDir) or packed into a pack.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/pack_builder.h"
#include "support/test_support.h"

// The lines joined with line feeds, the last one ended too.
std::string script_lines(const std::vector<std::string> &lines);

// A GIF of width x height with a 256-colour table and the given pixels
// (width * height of them); empty pixels: every pixel `fill`.
std::string tiny_gif(int width, int height, const std::vector<uint8_t> &pixels = {},
                     uint8_t fill = 1);

// False for names the image loader never opens (124 characters or more):
// the builders make no image for those.
bool loadable_image_path(const std::string &path);

struct ContentFiles {
    std::vector<PackEntry> files; // in the order added; the first of a path wins

    bool has(const std::string &path) const;
    ContentFiles &add(const std::string &path, const std::string &bytes);
    ContentFiles &text(const std::string &path, const std::vector<std::string> &lines);
    ContentFiles &gif(const std::string &path, int width, int height,
                      const std::vector<uint8_t> &pixels = {}, uint8_t fill = 1);

    // A model file from its lines; every image named by a "frame" or "icon"
    // line that has no file yet gets a 4x4 opaque GIF.
    ContentFiles &model(const std::string &path, const std::vector<std::string> &lines);
    // data/models.txt from its lines.
    ContentFiles &model_list(const std::vector<std::string> &lines);

    // Writes every file under `directory`, creating the folders it needs.
    void write_files(const std::string &directory = ".") const;
    // Writes every file into one pack at `pack`.
    void write_pack_file(const std::string &pack) const;
};

// Empties everything the content loaders fill (models, animations, known
// entries, the level and its panels, the level order and the sprite store),
// and gives the loaders that draw a main screen.
void reset_content();

// The message of the fatal error that running `load` ends with, or
// "(no fatal error)".
template <typename Load> std::string fatal_message_of(Load load) {
    try {
        load();
    } catch (const ProgramExit &e) {
        return e.what();
    }
    return "(no fatal error)";
}
