// A content error raised while a script is read names the file and line it
// came from, the same place scrapwick-tool lint reports: a small game with one
// fault at a time is loaded here the way the game starts (the model list, the
// level order, the first level) with the game's report form installed, and
// linted by the tool.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model_list.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "resource/script.h"
#include "support/level_builder.h"
#include "support/test_support.h"

namespace {

ContentFiles base_game() {
    ContentFiles files;
    files.model_list({"load Hero models/hero.txt", "know Thug models/thug.txt"});
    files.model("models/hero.txt", {"name Hero", "type player", "anim idle", "frame f/hero"});
    files.model("models/thug.txt", {"name Thug", "type enemy", "anim idle", "frame f/thug"});
    files.text("data/levels.txt", {"set Normal", "file levels/1.txt"});
    add_level(files, "levels/1.txt", {"panel p/a", "order a", "spawn Thug", "at 0"});
    return files;
}

// What the game's start and first level end with, in the game's report form.
std::string game_error(const std::string &pack) {
    reset_content();
    script_copy_text(pack_path, sizeof pack_path, pack.c_str());
    set_error_place(script_place);
    std::string message = fatal_message_of([] {
        load_model_list();
        load_level_order();
        load_level(level_order.sets[0].entries[0]->path);
    });
    set_error_place(nullptr);
    script_abandon_open();
    reset_content();
    script_copy_text(pack_path, sizeof pack_path, "pmx.pak");
    return message;
}

CommandResult lint(const std::string &pack) {
    const char *tool = std::getenv("SCRAPWICK_TOOL");
    return run_command(std::string(tool ? tool : "scrapwick-tool") + " lint --pak " + pack);
}

struct PlaceCase {
    const char *name;
    // The faulty file replacing the base game's (raw bytes, line ends and all).
    const char *path;
    std::string bytes;
    const char *expected; // the game's whole report
};

void PrintTo(const PlaceCase &c, std::ostream *os) {
    *os << c.name;
}

class ErrorPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ErrorPlaces, TheGameNamesTheFileAndLineLintNames) {
    const PlaceCase &c = GetParam();
    ScratchDir dir;
    ContentFiles files;
    files.add(c.path, c.bytes); // the first entry of a path is the one found
    for (const PackEntry &f : base_game().files)
        files.add(f.name, f.bytes);
    files.write_pack_file("game.pak");

    std::string report = game_error("game.pak");
    EXPECT_EQ(report, c.expected);

    // Lint's line is "error " and the same report without its newline.
    CommandResult r = lint("game.pak");
    std::string line = "error " + std::string(c.expected);
    line.pop_back();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << "lint printed:\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ErrorPlaces,
    ::testing::Values(
        // Comments, blank lines and CR LF ends all count as lines.
        PlaceCase{"level_command", "levels/1.txt",
                  "# street\r\n\r\npanel p/a\r\norder a\r\nspwan Thug\r\nat 0\r\n",
                  "levels/1.txt:5: Command 'spwan' not understood!\n"},
        PlaceCase{"level_unknown_model", "levels/1.txt",
                  script_lines({"panel p/a", "order a", "spawn Ninja", "at 0"}),
                  "levels/1.txt:3: Fatal: no cache entry for 'Ninja' (no model named 'Ninja' is "
                  "loaded or listed in data/models.txt; the nearest are 'Hero' and 'Thug')\n"},
        // A slip of the keys: the name meant comes first.
        PlaceCase{"level_misspelt_model", "levels/1.txt",
                  script_lines({"panel p/a", "order a", "spawn Thgu", "at 0"}),
                  "levels/1.txt:3: Fatal: no cache entry for 'Thgu' (no model named 'Thgu' is "
                  "loaded or listed in data/models.txt; the nearest are 'Thug' and 'Hero')\n"},
        // A picture the level names is not there: the panel's line, the
        // picture and its layer.
        PlaceCase{"panel_picture_missing", "levels/1.txt",
                  script_lines({"panel p/a", "panel p/a p/a_glow", "order ab"}),
                  "levels/1.txt:2: Panel load error in 'levels/1.txt'! (the neon picture "
                  "'p/a_glow': no file of that name in the pack or on disk)\n"},
        // Loaded on demand by the level: the model file's own line.
        PlaceCase{"model_on_demand", "models/thug.txt",
                  script_lines({"name Thug", "type enemy", "anim idle", "frame f/gone"}),
                  "models/thug.txt:4: Unable to load file 'f/gone' (may be out of memory) (no "
                  "file of that name in the pack or on disk)\n"},
        PlaceCase{"model_at_start", "models/hero.txt", script_lines({"name Hero", "type hero"}),
                  "models/hero.txt:2: Model 'models/hero.txt' has invalid type: 'hero'\n"},
        PlaceCase{"model_list_command", "data/models.txt",
                  script_lines({"load Hero models/hero.txt", "", "lod Thug models/thug.txt"}),
                  "data/models.txt:3: Command 'lod' not understood in file "
                  "'data/models.txt'!\n"},
        // The model file does not open: the list's line that named it.
        PlaceCase{
            "model_file_missing", "data/models.txt",
            script_lines({"load Hero models/hero.txt", "# the thug", "load Thug models/none.txt"}),
            "data/models.txt:3: Unable to open file 'models/none.txt' (no file of that name in "
            "the pack or on disk)\n"},
        PlaceCase{"level_order_command", "data/levels.txt",
                  script_lines({"set Normal", "fil levels/1.txt"}),
                  "data/levels.txt:2: Command 'fil' not understood in level order!\n"}),
    [](const testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

TEST(ErrorPlaces, AnErrorOutsideEveryScriptHasNoPlace) {
    // The level is read whole before its panels are counted.
    ScratchDir dir;
    ContentFiles files;
    add_level(files, "levels/1.txt", {"# nothing but a comment", "direction left"});
    for (const PackEntry &f : base_game().files)
        files.add(f.name, f.bytes);
    files.write_pack_file("game.pak");
    EXPECT_EQ(game_error("game.pak"), "Level error: level has no panels\n");
}

TEST(RenamedModels, TheNoteOfARenamedModelGoesWithTheModels) {
    ScratchDir dir;
    reset_content();
    ContentFiles files;
    files.model("models/hero.txt", {"name Champion", "type player"});
    files.write_files();
    cache_model("Hero", "models/hero.txt");
    load_model("Hero");
    const RenamedModel *note = find_renamed_model("HERO");
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note->path, "models/hero.txt");
    EXPECT_STREQ(note->own_name, "Champion");
    EXPECT_EQ(find_renamed_model("Champion"), nullptr);

    // Released with the models: the name is then simply unknown.
    release_models();
    EXPECT_EQ(find_renamed_model("Hero"), nullptr);
    EXPECT_EQ(fatal_message_of([] { load_model("Hero"); }),
              "Fatal: no cache entry for 'Hero' (no model named 'Hero' is loaded or listed in "
              "data/models.txt)");

    // A file without a "name" line leaves its model nameless.
    files.model("models/blank.txt", {"type enemy"});
    files.write_files();
    cache_model("Blank", "models/blank.txt");
    load_model("Blank");
    EXPECT_EQ(fatal_message_of([] { load_model("Blank"); }),
              "Fatal: no cache entry for 'Blank' (data/models.txt lists it with the file "
              "'models/blank.txt', which gives the model no name)");
    reset_content();
}

} // namespace
