// Start-up's font step: the four fonts load in number order from their fixed
// paths, and the first one missing ends the program with its own message.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "core/globals.h"
#include "gfx/font.h"
#include "gfx/screen.h"
#include "resource/pak.h"
#include "shell/startup.h"
#include "support/gif_builder.h"
#include "support/test_support.h"

namespace {

TEST(FontStartup, TheFirstMissingFontEndsStartUpWithItsNumber) {
    const char *paths[4] = {"data/sprites/font", "data/sprites/font2", "data/sprites/font3",
                            "data/sprites/font4"};
    for (int missing = 0; missing < 4; ++missing) {
        SCOPED_TRACE(missing);
        ScratchDir dir;
        std::snprintf(pack_path, sizeof pack_path, "%s", "no-such.pak");
        mkdir("data", 0755);
        mkdir("data/sprites", 0755);
        // Each font has its own cell size, so the numbering shows.
        for (int n = 0; n < 4; ++n)
            if (n != missing) write_file(std::string(paths[n]) + ".gif", make_test_font_gif(8 + n));
        std::string message;
        try {
            startup();
        } catch (const ProgramExit &e) {
            message = e.what();
        }
        EXPECT_EQ(message, "Unable to load font #" + std::to_string(missing + 1) + "!\n");
        for (int n = 0; n < missing; ++n) {
            EXPECT_TRUE(fonts[n].loaded);
            EXPECT_EQ(fonts[n].advance[' '], (8 + n) / 3); // an empty cell of this font's size
        }
        EXPECT_FALSE(fonts[missing].loaded);
        for (int n = 0; n < 4; ++n)
            font_free(n);
        screen_free(main_screen);
        main_screen = nullptr;
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
}

} // namespace
