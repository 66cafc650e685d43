// Level files for the loader's tests: the lines of a level file, with the
// background, panel, front panel and water images it names made as GIFs of
// chosen sizes (images already in the fixture are kept).
#pragma once
#include <string>
#include <vector>

#include "support/model_builder.h"

struct LevelImages {
    int panel_width = 16; // panels and front panels
    int panel_height = 8;
    int background_width = 8;
    int background_height = 8;
    int water_width = 8;
    int water_height = 8;
};

// Adds the level file at `path` and an image for every "background",
// "panel" layer (not "none"), "frontpanel" and "water" line that names a
// file not in the fixture yet.
ContentFiles &add_level(ContentFiles &files, const std::string &path,
                        const std::vector<std::string> &lines, const LevelImages &images = {});

// `count` copies of `line`, for files that run into a limit.
std::vector<std::string> repeated_lines(const std::string &line, int count);
