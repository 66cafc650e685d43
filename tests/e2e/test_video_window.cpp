// The real program under a real X server: it opens its window and presents
// frames. The logo background is decoded here with the engine's own loader;
// the window must show it pixel for pixel, through the display palette and,
// with -res, doubled; full screen (under a window manager, which X needs for
// it) it fills the desktop at a whole multiple, or in its own shape with
// -fractional.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/globals.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "support/test_support.h"
#include "support/xvfb_server.h"

namespace {

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The logo as the display must show it at w x h (the truncated 16.16 steps
// of the stretch): red, green, blue per window pixel.
std::vector<uint8_t> expected_logo(const std::string &pack, int32_t w, int32_t h) {
    char saved[sizeof pack_path];
    std::memcpy(saved, pack_path, sizeof saved);
    std::snprintf(pack_path, sizeof pack_path, "%s", pack.c_str());
    Palette palette{};
    Screen *logo = load_screen("data/bgs/logo", &palette);
    std::memcpy(pack_path, saved, sizeof saved);
    if (!logo) return {};
    std::memset(palette.rgb, 0, 3); // the background loader forces colour 0 to black
    int64_t step_x = (int64_t{logo->width} * 65536) / w;
    int64_t step_y = (int64_t{logo->height} * 65536) / h;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t index = logo->pixels[((y * step_y) >> 16) * logo->width + ((x * step_x) >> 16)];
            std::memcpy(&rgb[(size_t(y) * w + x) * 3], palette.rgb + index * 3, 3);
        }
    screen_free(logo);
    return rgb;
}

struct GameProcess {
    pid_t pid = -1;
    ~GameProcess() { stop(); }
    bool running() {
        if (pid <= 0) return false;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        return true;
    }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 100 && running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (pid > 0) {
            kill(pid, SIGKILL);
            int status;
            waitpid(pid, &status, 0);
            pid = -1;
        }
    }
};

struct WindowCase {
    const char *name;
    std::vector<const char *> options;
    int32_t w, h;
    int32_t x, y;        // where the picture shows; -1: at the top-left corner or centred
    bool window_manager; // full screen on X needs one
};

// A window manager on the test's display, for as long as the test runs.
struct WindowManager {
    pid_t pid = -1;
    bool start(const std::string &display) {
        if (!program_on_path("openbox")) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            setenv("DISPLAY", display.c_str(), 1);
            execlp("openbox", "openbox", static_cast<char *>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return true;
    }
    ~WindowManager() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
    }
};

class VideoWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(VideoWindow, ShowsTheLogoInItsWindow) {
    const WindowCase &c = GetParam();
    XvfbServer server;
    std::string problem;
    if (!server.start(1024, 768, &problem)) GTEST_SKIP() << "no X server: " << problem;

    std::string game = environment("SCRAPWICK_GAME");
    std::string pack = environment("SCRAPWICK_BUILD_DIR") + "/pmx.pak";
    ASSERT_TRUE(file_exists(game)) << "SCRAPWICK_GAME not set or missing: " << game;
    ASSERT_TRUE(file_exists(pack)) << "the demo pack is built with the default target: " << pack;
    WindowManager manager;
    if (c.window_manager) {
#ifndef SCRAPWICK_SDL2
        GTEST_SKIP() << "the SDL 1.2 display changes the mode for full screen";
#endif
        ASSERT_TRUE(manager.start(server.display_name()))
            << "openbox (installed by tools/install-deps.sh) is needed for full screen";
    }
    std::vector<uint8_t> want = expected_logo(pack, c.w, c.h);
    ASSERT_FALSE(want.empty()) << "the logo does not load from " << pack;

    ScratchDir dir;
    std::string log = dir.file("game.log");
    GameProcess process;
    process.pid = fork();
    ASSERT_GE(process.pid, 0);
    if (process.pid == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        setenv("DISPLAY", server.display_name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The X client libraries that SDL loads keep allocations until exit
        // that leak checking cannot attribute; the engine's own allocations
        // are leak-checked by every other test.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<const char *> args = {game.c_str(), "-pak", pack.c_str()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(nullptr);
        execv(game.c_str(), const_cast<char *const *>(args.data()));
        _exit(127);
    }

    // Without a window manager the window sits at the top-left corner or in
    // the middle of the screen.
    const int32_t w = c.w, h = c.h;
    const int32_t places[2][2] = {{0, 0}, {(server.width - w) / 2, (server.height - h) / 2}};
    const int32_t fixed[1][2] = {{c.x, c.y}};
    size_t best_mismatch = want.size();
    bool shown = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!shown && std::chrono::steady_clock::now() < deadline && process.running()) {
        for (const auto &place :
             c.x < 0 ? std::span<const int32_t[2]>(places) : std::span<const int32_t[2]>(fixed)) {
            std::vector<uint8_t> got;
            if (!server.read_rgb(place[0], place[1], w, h, &got)) continue;
            size_t mismatch = 0;
            for (size_t i = 0; i < got.size(); ++i)
                mismatch += got[i] != want[i];
            best_mismatch = std::min(best_mismatch, mismatch);
            if (mismatch == 0) shown = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool still_running = process.running();
    process.stop();
    std::string output = read_file(log);
    EXPECT_TRUE(shown) << "the window never showed the logo (closest frame: " << best_mismatch
                       << " channel values differ; program "
                       << (still_running ? "still running" : "ended") << "); its output:\n"
                       << output;
    EXPECT_NE(output.find("Video mode..."), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, VideoWindow,
    ::testing::Values(
        WindowCase{"native", {}, 320, 240, -1, -1, false},
        WindowCase{"doubled", {"-res", "640", "480"}, 640, 480, -1, -1, false},
        // The desktop is 1024x768: 3x fits, centred.
        WindowCase{"full_screen", {"-fullscreen"}, 960, 720, 32, 24, true},
        WindowCase{
            "full_screen_fractional", {"-fullscreen", "-fractional"}, 1024, 768, 0, 0, true}),
    [](const testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.name); });

} // namespace
