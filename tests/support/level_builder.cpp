/*
 * Registers a level's text and then scans its lines for image names, so that a test level comes
 * with the pictures it refers to.
 */
#include "support/level_builder.h"

#include <cctype>
#include <sstream>

namespace {

std::string lower(std::string text) {
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

ContentFiles &add_level(ContentFiles &files, const std::string &path,
                        const std::vector<std::string> &lines, const LevelImages &images) {
    files.text(path, lines);
    for (const std::string &line : lines) {
        // Drops a trailing comment; without a '#' find returns npos and the whole line stays.
        std::istringstream in(line.substr(0, line.find('#')));
        std::string word;
        std::vector<std::string> args;
        in >> word;
        // Keywords match in any case, while file names keep theirs.
        word = lower(word);
        for (std::string a; in >> a;) args.push_back(a);
        // Skips lines without arguments and first arguments that are no loadable image path, for
        // panel lines as well.
        if (args.empty() || !loadable_image_path(args[0])) continue;
        if (word == "background")
            files.gif(args[0], images.background_width, images.background_height);
        else if (word == "water")
            files.gif(args[0], images.water_width, images.water_height);
        else if (word == "frontpanel")
            files.gif(args[0], images.panel_width, images.panel_height);
        else if (word == "panel")
            for (size_t i = 0; i < args.size() && i < 3; ++i)
                if (lower(args[i]) != "none" && loadable_image_path(args[i]))
                    files.gif(args[i], images.panel_width, images.panel_height);
    }
    return files;
}

// `count` must not be negative, as it is converted to an unsigned size.
std::vector<std::string> repeated_lines(const std::string &line, int count) {
    return std::vector<std::string>(size_t(count), line);
}
