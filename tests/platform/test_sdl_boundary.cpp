// Only the two SDL layers under src/platform touch SDL: the layer check
// (tools/check-layers.sh, run by make test) refuses an SDL header or call
// anywhere else, and does not take a comment or a string for code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "support/test_support.h"

namespace {

struct BoundaryCase {
    const char *path; // under src/
    const char *text;
    bool refused;
};

const BoundaryCase CASES[] = {
    {"sound/mixer.cpp", "#include <SDL.h>\n", true},
    {"front/scene.cpp", "  #  include <SDL/SDL.h>\n", true},
    {"sound/mixer.h", "#include <SDL2/SDL_audio.h>\n", true},
    {"front/scene.cpp", "void wait() {\n    SDL_Delay(5);\n}\n", true},
    {"core/clock.cpp", "unsigned now() { return SDL_GetTicks (); }\n", true},
    // The folder's shared, SDL-free part is no SDL layer.
    {"platform/video.cpp", "#include <SDL.h>\n", true},
    {"platform/input.cpp", "void f() { SDL_PumpEvents(); }\n", true},
    // Neither a character literal nor a finished comment hides a call.
    {"world/a.cpp", "char c = '\"'; SDL_Delay(1); // \"\n", true},
    {"world/a.cpp", "/* one\n   two */ SDL_Delay(1);\n", true},
    {"platform/sdl2/audio_sdl2.cpp", "#include <SDL.h>\nvoid f() { SDL_Delay(1); }\n", false},
    {"platform/sdl12/audio_sdl12.cpp", "#include <SDL/SDL.h>\nvoid f() { SDL_CloseAudio(); }\n",
     false},
    {"shell/startup.cpp", "void f() { step(\"Error on SDL_Init() \\\"x\\\"\"); }\n", false},
    {"sound/mixer.cpp", "// once SDL_CloseAudio() returns the callback is done\n", false},
    {"sound/mixer.cpp", "/* SDL_LockAudio() */ int x;\n/* SDL_Delay(1)\n   SDL_Delay(2) */\n",
     false},
    {"front/scene.cpp", "void f() { my_SDL_wait(1); wait_SDL_(2); }\n", false},
};

std::string check_script() {
    const char *source = std::getenv("SCRAPWICK_SOURCE_DIR");
    return std::string(source ? source : "") + "/tools/check-layers.sh";
}

TEST(SdlBoundary, LayerCheckRefusesSdlOutsideTheSdlLayers) {
    ASSERT_NE(std::getenv("SCRAPWICK_SOURCE_DIR"), nullptr);
    for (const BoundaryCase &c : CASES) {
        SCOPED_TRACE(std::string(c.path) + ":\n" + c.text);
        ScratchDir dir;
        std::string path = dir.file("src/") + c.path;
        // Every folder on the way to the file.
        for (size_t slash = dir.path.size() + 1; (slash = path.find('/', slash)) != path.npos;
             ++slash)
            mkdir(path.substr(0, slash).c_str(), 0755);
        write_file(path, c.text);
        CommandResult r = run_command("sh '" + check_script() + "' '" + dir.file("src") + "' 2>&1");
        EXPECT_EQ(r.status, c.refused ? 1 : 0) << r.output;
        if (c.refused) {
            EXPECT_NE(r.output.find(path + ":"), std::string::npos) << r.output;
        }
    }
}

} // namespace
