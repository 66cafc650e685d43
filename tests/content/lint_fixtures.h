// Models for the lint tests that the game can play whole: every animation
// the world starts for their type is there, each with one frame.
#pragma once
#include <string>
#include <vector>

// What the world asks of each type (see the lint's table of animations).
inline const std::vector<std::string> HERO_ANIMATIONS = {"idle", "walk", "jump", "pain", "fall",
                                                         "rise", "get",  "grab", "throw"};
inline const std::vector<std::string> ENEMY_ANIMATIONS = {"idle", "walk", "pain", "fall", "rise"};

// "name NAME", "type TYPE", then "anim A" and "frame f/a" for each animation.
inline std::vector<std::string> model_lines(const std::string &name, const std::string &type,
                                            const std::vector<std::string> &animations) {
    std::vector<std::string> lines = {"name " + name, "type " + type};
    for (const std::string &a : animations) {
        lines.push_back("anim " + a);
        lines.push_back("frame f/a");
    }
    return lines;
}

// The lint's last line.
inline std::string lint_summary(int files, int errors, int warnings) {
    return "lint: " + std::to_string(files) + (files == 1 ? " file, " : " files, ") +
           std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
           std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n");
}
