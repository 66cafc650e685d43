// Load errors a modder can act on: a file that is not there says so, a panel
// names the picture (and its layer) that failed, and an unknown model names
// the loaded and listed models nearest to the name asked for.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model.h"
#include "content/model_list.h"
#include "content/panels.h"
#include "core/globals.h"
#include "resource/pak.h"
#include "support/model_builder.h"
#include "support/test_support.h"

namespace {

const std::string GONE = "no file of that name in the pack or on disk";

class LoadMessages : public ::testing::Test {
  protected:
    ScratchDir dir;
    void SetUp() override { reset_content(); }
    void TearDown() override { reset_content(); }
};

TEST_F(LoadMessages, AScriptThatIsNotThereSaysSo) {
    struct Case {
        const char *what;
        void (*load)();
        std::string message;
    };
    const Case cases[] = {
        {"model list", [] { load_model_list(); },
         "Error loading model list from data/models.txt (" + GONE + ")"},
        {"level order", [] { load_level_order(); },
         "Error loading level list from data/levels.txt (" + GONE + ")"},
        {"level file", [] { load_level("levels/none.txt"); },
         "Unable to load level file 'levels/none.txt' (" + GONE + ")"},
        {"model file",
         [] {
             cache_model("Ghost", "models/ghost.txt");
             load_model("Ghost");
         },
         "Unable to open file 'models/ghost.txt' (" + GONE + ")"},
    };
    for (const Case &c : cases) {
        reset_content();
        EXPECT_EQ(fatal_message_of(c.load), c.message) << c.what;
    }
}

// A file that is there but cannot be opened for want of a handle is not
// called missing.
TEST_F(LoadMessages, NoFreeHandleIsNotAMissingScript) {
    ContentFiles files;
    files.text("levels/a.txt", {"panel p/a"}).add("held", "x").write_files();
    std::vector<int> held;
    for (int i = 0; i < PAK_HANDLES; ++i)
        held.push_back(pak_open("held", pack_path));
    ASSERT_EQ(pak_handles_in_use(), PAK_HANDLES);
    EXPECT_EQ(fatal_message_of([] { load_level("levels/a.txt"); }),
              "Unable to load level file 'levels/a.txt' (every file handle is in use)");
    for (int handle : held)
        pak_close(handle);
}

// The level names pictures that are not there; the ones it does have are
// made here (the level builder would make every one it names).
TEST_F(LoadMessages, APictureThatIsNotThereIsNamedWithItsLayer) {
    const std::string panel = "Panel load error in 'levels/one.txt'! (";
    struct Case {
        std::vector<std::string> lines;
        std::string message;
    };
    const Case cases[] = {
        {{"panel p/gone"}, panel + "the picture 'p/gone': " + GONE + ")"},
        {{"panel p/a p/gone"}, panel + "the neon picture 'p/gone': " + GONE + ")"},
        {{"panel p/a none p/gone"}, panel + "the screen picture 'p/gone': " + GONE + ")"},
        {{"panel p/a", "panel p/a p/a P/GONE"},
         panel + "the screen picture 'P/GONE': " + GONE + ")"},
        {{"panel p/a", "order a", "frontpanel fp/gone"},
         "Unable to load 'fp/gone'! (" + GONE + ")"},
        {{"background bgs/gone"}, "Error loading file 'bgs/gone' (" + GONE + ")"},
        {{"panel p/a", "water w/gone 3"}, "Error loading file 'w/gone' (" + GONE + ")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.back());
        reset_content();
        ContentFiles files;
        files.text("levels/one.txt", c.lines).gif("p/a", 8, 8).write_files();
        EXPECT_EQ(fatal_message_of([] { load_level("levels/one.txt"); }), c.message);
        // The layers loaded before the failing one are not kept.
        EXPECT_LE(panel_table.count, 1);
    }
}

TEST_F(LoadMessages, AnUnknownModelNamesTheNearestNames) {
    struct Case {
        std::vector<std::string> loaded; // read from their files
        std::vector<std::string> known;  // listed, not read yet
        const char *asked;
        const char *nearest; // what follows the list's name, up to the bracket
    };
    const Case cases[] = {
        // Nearest first, whatever the order they were listed in.
        {{}, {"Rex", "Goons", "Goon"}, "Gooon", "; the nearest are 'Goon', 'Goons' and 'Rex'"},
        // No more than three: a nearer name pushes the farthest out; ties
        // go in alphabetical order.
        {{},
         {"Zyxwvut", "Annie", "Anna", "Ann"},
         "Anne",
         "; the nearest are 'Ann', 'Anna' and 'Annie'"},
        // Case is ignored, as in every lookup of a name.
        {{}, {"Hero", "THUG"}, "thgu", "; the nearest are 'THUG' and 'Hero'"},
        {{}, {"Rex"}, "Rx", "; the nearest is 'Rex'"},
        // Loaded models count as well as listed ones.
        {{"Hero"}, {"Thug"}, "Thud", "; the nearest are 'Thug' and 'Hero'"},
        {{"Hero", "Thug"}, {}, "Thud", "; the nearest are 'Thug' and 'Hero'"},
        // Nothing loaded or listed: nothing to offer.
        {{}, {}, "Nobody", ""},
        // A name longer than any model's is measured whole.
        {{},
         {"Bruno"},
         "BrunoBrunoBrunoBrunoBrunoBrunoBrunoBrunoBrunoBruno",
         "; the nearest is 'Bruno'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        reset_content();
        ContentFiles files;
        for (const std::string &name : c.loaded)
            files.model("models/" + name + ".txt", {"name " + name});
        files.write_files();
        for (const std::string &name : c.loaded) {
            cache_model(name.c_str(), ("models/" + name + ".txt").c_str());
            load_model(name.c_str());
        }
        for (const std::string &name : c.known)
            cache_model(name.c_str(), ("models/" + name + ".txt").c_str());
        const std::string asked = c.asked;
        EXPECT_EQ(fatal_message_of([&] { load_model(asked.c_str()); }),
                  "Fatal: no cache entry for '" + asked + "' (no model named '" + asked +
                      "' is loaded or listed in data/models.txt" + c.nearest + ")");
    }
}

} // namespace
