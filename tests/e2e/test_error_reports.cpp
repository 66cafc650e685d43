// The real program on the demo pack with one broken file beside it (files on
// disk come before the pack): it stops with exit status 1 and the error's
// file and line, the same as lint's, on standard error and at the end of
// standard output. Without a display it ends at once; under a real X server
// the window shows the error until a key is pressed or the window is closed;
// a time demo never waits.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/globals.h"
#include "front/error_screen.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "support/demo_builder.h"
#include "support/game_run.h"
#include "support/model_builder.h"
#include "support/test_support.h"
#include "support/xvfb_server.h"

namespace {

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

const char *const LEVEL = "data/levels/broken.txt";
const char *const BRUNO = "data/chars/bruno/bruno.txt";

// A panel of the demo's street, so that only the line under test can fail.
const std::vector<std::string> LEVEL_START = {"# a level made to fail", "",
                                              "panel data/levels/street/panel_a", "order A"};

struct Fault {
    std::string name;
    std::vector<PackEntry> files; // written beside the pack
    std::string report;           // what the game must say
};

void PrintTo(const Fault &f, std::ostream *os) {
    *os << f.name;
}

std::vector<std::string> with_start(std::vector<std::string> lines) {
    lines.insert(lines.begin(), LEVEL_START.begin(), LEVEL_START.end());
    return lines;
}

// The demo's Bruno with one frame image renamed to one that does not exist:
// loaded on demand when the level spawns him. The report names his file's
// line, found here in the demo's own script.
Fault bruno_on_demand() {
    std::ifstream in(environment("SCRAPWICK_SOURCE_DIR") + "/demo/" + BRUNO);
    std::string line, text;
    int number = 0, broken = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!broken && line.rfind("frame ", 0) == 0) {
            line = "frame data/chars/bruno/no_such_frame";
            broken = number;
        }
        text += line + "\n";
    }
    Fault f{"model_on_demand", {}, ""};
    f.files.push_back({BRUNO, text});
    f.files.push_back({LEVEL, script_lines(with_start({"spawn Bruno", "at 0"}))});
    f.report = std::string(BRUNO) + ":" + std::to_string(broken) +
               ": Unable to load file 'data/chars/bruno/no_such_frame' (may be out of memory) "
               "(no file of that name in the pack or on disk)\n";
    return f;
}

std::vector<Fault> faults() {
    return {
        {"level_command",
         {{LEVEL, script_lines(with_start({"spwan Bruno", "at 0"}))}},
         std::string(LEVEL) + ":5: Command 'spwan' not understood!\n"},
        {"unknown_model",
         {{LEVEL,
           script_lines(with_start({"music data/music/street.pmx", "spawn Ninja", "at 0"}))}},
         std::string(LEVEL) +
             ":6: Fatal: no cache entry for 'Ninja' (no model named 'Ninja' is loaded or listed in "
             "data/models.txt; the nearest are 'Mira', 'Biker' and 'Knife')\n"},
        bruno_on_demand(),
    };
}

// The broken files, and a level order that names the broken level so that
// lint reads it too.
void write_fault(const Fault &f, const std::string &dir) {
    ContentFiles files;
    for (const PackEntry &e : f.files)
        files.add(e.name, e.bytes);
    files.text("data/levels.txt", {"set Broken", std::string("file ") + LEVEL});
    files.write_files(dir);
}

std::string game_command(const std::string &dir, const std::string &args) {
    // Standard error must hold the report alone: no summary of leak
    // suppressions. A game that waited for a key is stopped.
    return "export LSAN_OPTIONS=\"$LSAN_OPTIONS:print_suppressions=0\"; cd '" + dir +
           "' && timeout 120 '" + environment("SCRAPWICK_GAME") + "' -pak '" + demo_pack_path() +
           "' " + args + " </dev/null >out.txt 2>err.txt";
}

// Standard error without the start-up note on files beside the pack (the
// faults here are such files): what is left is the error report.
std::string report_of(const std::string &err) {
    std::string kept;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        std::string line = err.substr(start, end - start);
        if (line.rfind("Note: ", 0) != 0 ||
            line.find(" in the working directory override") == std::string::npos)
            kept += line;
        start = end;
    }
    return kept;
}

std::string ending_of(const std::string &text, size_t length) {
    return text.size() < length ? text : text.substr(text.size() - length);
}

class ErrorReports : public ::testing::TestWithParam<Fault> {};

TEST_P(ErrorReports, WithoutADisplayTheGameStopsAtOnceNamingTheFileAndLine) {
    if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    const Fault &f = GetParam();
    ScratchDir dir;
    write_fault(f, dir.path);

    // The harness's dummy driver: nobody could see a window. No key ever
    // comes (standard input is /dev/null, the dummy driver has no keyboard),
    // so a game that entered the error screen's wait would only end by
    // game_command's timeout, with status 124 and no shutdown after the
    // report; a status of 1 and "Done." before the report show it went
    // straight on to the shutdown.
    CommandResult run = run_command(game_command(dir.path, std::string("-warp ") + LEVEL));
    EXPECT_EQ(run.status, 1) << "124: stopped while waiting for a key nobody can press";
    std::string out = read_file(dir.file("out.txt"));
    EXPECT_EQ(report_of(read_file(dir.file("err.txt"))), f.report);
    // Where the shutdown prints it, after the release steps.
    EXPECT_EQ(ending_of(out, f.report.size() + 8), "Done.\n\n\n" + f.report) << out;

    // Lint prints the same place and message.
    const std::string tool = environment("SCRAPWICK_TOOL");
    CommandResult lint = run_command("cd '" + dir.path + "' && '" + tool + "' lint --pak '" +
                                     demo_pack_path() + "'");
    EXPECT_EQ(lint.status, 1);
    std::string line = "error " + f.report;
    EXPECT_NE(lint.output.find(line), std::string::npos) << "lint printed:\n" << lint.output;
}

INSTANTIATE_TEST_SUITE_P(Faults, ErrorReports, ::testing::ValuesIn(faults()),
                         [](const testing::TestParamInfo<Fault> &info) { return info.param.name; });

struct GameProcess {
    pid_t pid = -1;
    int status = -1; // exit status once ended; -1 while running or when killed
    ~GameProcess() { stop(); }
    bool running() {
        if (pid <= 0) return false;
        int raw;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            pid = -1;
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            return false;
        }
        return true;
    }
    bool wait_end(int seconds) {
        for (int i = 0; i < seconds * 20 && running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !running();
    }
    void stop() {
        if (!running()) return;
        kill(pid, SIGKILL);
        int raw;
        waitpid(pid, &raw, 0);
        pid = -1;
    }
};

// The game under the X server, its output in out.txt and err.txt of `dir`.
void start_game(GameProcess &process, const XvfbServer &server, const std::string &dir,
                const std::vector<std::string> &options) {
    std::string game = environment("SCRAPWICK_GAME");
    std::string pack = demo_pack_path();
    process.pid = fork();
    if (process.pid != 0) return;
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    setenv("DISPLAY", server.display_name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The X client libraries keep allocations until exit that leak checking
    // cannot attribute; the engine's own are leak-checked everywhere else.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    setenv("LSAN_OPTIONS", "print_suppressions=0", 1);
    std::vector<const char *> args = {game.c_str(), "-pak", pack.c_str()};
    for (const std::string &o : options)
        args.push_back(o.c_str());
    args.push_back(nullptr);
    execv(game.c_str(), const_cast<char *const *>(args.data()));
    _exit(127);
}

// The error screen as the window must show it: drawn here by the engine's
// own code with the demo's font, in the screen's palette, as red, green,
// blue per pixel.
std::vector<uint8_t> expected_screen(const std::string &report) {
    char saved[sizeof pack_path];
    std::memcpy(saved, pack_path, sizeof saved);
    std::snprintf(pack_path, sizeof pack_path, "%s", demo_pack_path().c_str());
    std::vector<uint8_t> rgb;
    Screen *screen = screen_alloc(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (font_load(0, "data/sprites/font")) {
        std::memset(game_palette.rgb, 0, sizeof game_palette.rgb);
        Palette palette;
        error_screen_palette(&palette);
        draw_error_screen(screen, report.c_str());
        for (int32_t i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
            rgb.insert(rgb.end(), palette.rgb + screen->pixels[i] * 3,
                       palette.rgb + screen->pixels[i] * 3 + 3);
    }
    font_free(0);
    screen_free(screen);
    std::memcpy(pack_path, saved, sizeof saved);
    return rgb;
}

// Waits until the screen shows `want` somewhere (a window manager places
// the window where it likes); `closest` tells how near the best frame came.
bool screen_shows(const XvfbServer &server, const std::vector<uint8_t> &want, GameProcess &process,
                  size_t *closest) {
    const int32_t w = SCREEN_WIDTH, h = SCREEN_HEIGHT;
    // A few lit pixels of the picture to try each place with before comparing all.
    std::vector<size_t> probes;
    for (size_t i = 0; i < want.size() && probes.size() < 8; i += 3)
        if (want[i] || want[i + 1] || want[i + 2]) {
            probes.push_back(i / 3);
            i += 3 * 97; // spread over the text
        }
    *closest = want.size();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline && process.running()) {
        std::vector<uint8_t> screen;
        if (server.read_rgb(0, 0, server.width, server.height, &screen)) {
            for (int32_t y = 0; y + h <= server.height; ++y)
                for (int32_t x = 0; x + w <= server.width; ++x) {
                    auto at = [&](size_t pixel) {
                        size_t row = pixel / size_t(w), column = pixel % size_t(w);
                        return ((size_t(y) + row) * size_t(server.width) + size_t(x) + column) * 3;
                    };
                    bool candidate = true;
                    for (size_t p : probes)
                        candidate = candidate && std::memcmp(&screen[at(p)], &want[p * 3], 3) == 0;
                    if (!candidate) continue;
                    size_t mismatch = 0;
                    for (size_t p = 0; p < size_t(w) * size_t(h); ++p)
                        mismatch += std::memcmp(&screen[at(p)], &want[p * 3], 3) != 0;
                    *closest = std::min(*closest, mismatch);
                    if (mismatch == 0) return true;
                }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// How the player leaves the error screen.
struct Dismissal {
    const char *name;
    bool window_manager; // the window is closed through one
    std::vector<std::string> xdotool;
};

// A window manager on the test's display, for as long as the test runs:
// windows are closed through it.
struct WindowManager {
    pid_t pid = -1;
    void start(const std::string &display) {
        pid = fork();
        if (pid != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return;
        }
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        setenv("DISPLAY", display.c_str(), 1);
        execlp("openbox", "openbox", static_cast<char *>(nullptr));
        _exit(127);
    }
    ~WindowManager() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

void PrintTo(const Dismissal &d, std::ostream *os) {
    *os << d.name;
}

class ErrorWindow : public ::testing::TestWithParam<Dismissal> {};

TEST_P(ErrorWindow, ShowsTheErrorUntilThePlayerDismissesIt) {
    const Dismissal &d = GetParam();
    if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    XvfbServer server;
    std::string problem;
    if (!server.start(640, 480, &problem)) GTEST_SKIP() << "no X server: " << problem;
    WindowManager manager;
    if (d.window_manager) {
        ASSERT_TRUE(program_on_path("openbox")) << "openbox is installed by tools/install-deps.sh";
        manager.start(server.display_name());
    }
    Fault f = bruno_on_demand();
    std::vector<uint8_t> want = expected_screen(f.report);
    ASSERT_FALSE(want.empty()) << "the demo's font does not load";
    ScratchDir dir;
    write_fault(f, dir.path);

    GameProcess process;
    start_game(process, server, dir.path, {"-warp", LEVEL});
    size_t closest = 0;
    bool shown = screen_shows(server, want, process, &closest);
    EXPECT_TRUE(shown) << "the window never showed the error screen (closest place: " << closest
                       << " pixels differ); output:\n"
                       << read_file(dir.file("out.txt")) << read_file(dir.file("err.txt"));
    // It waits for the player, the report already on standard error.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    bool waited = process.running();
    EXPECT_TRUE(waited) << "the error screen did not wait";
    EXPECT_EQ(report_of(read_file(dir.file("err.txt"))), f.report);

    if (!waited || !program_on_path("xdotool")) {
        if (!waited) return;
        GTEST_SKIP() << "xdotool is needed to press a key in the window";
    }
    std::string command = "DISPLAY=" + server.display_name() + " timeout 30 xdotool";
    for (const std::string &word : d.xdotool)
        command += " " + word;
    CommandResult pressed = run_command(command + " 2>&1");
    EXPECT_EQ(pressed.status, 0) << pressed.output;
    EXPECT_TRUE(process.wait_end(30)) << "the game did not end after " << d.name;
    EXPECT_EQ(process.status, 1);
    std::string out = read_file(dir.file("out.txt"));
    EXPECT_EQ(ending_of(out, f.report.size() + 8), "Done.\n\n\n" + f.report) << out;
    EXPECT_EQ(report_of(read_file(dir.file("err.txt"))), f.report);
    // The shutdown ran in full: the settings were written.
    struct stat st;
    EXPECT_EQ(stat(dir.file("settings.sav").c_str(), &st), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ErrorWindow,
    ::testing::Values(Dismissal{"key", false, {"key", "space"}},
                      Dismissal{"close",
                                true,
                                {"search", "--sync", "--name", "Scrapwick", "windowactivate",
                                 "--sync", "key", "alt+F4"}}),
    [](const testing::TestParamInfo<Dismissal> &info) { return std::string(info.param.name); });

TEST(ErrorWindow, ATimeDemoNeverWaits) {
    if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    XvfbServer server;
    std::string problem;
    if (!server.start(640, 480, &problem)) GTEST_SKIP() << "no X server: " << problem;
    Fault f = bruno_on_demand();
    ScratchDir dir;
    write_fault(f, dir.path);
    DemoBuilder().idle(500).write(dir.file("run.dem"));

    GameProcess process;
    start_game(process, server, dir.path, {"-timedemo", "run.dem", "-warp", LEVEL});
    EXPECT_TRUE(process.wait_end(60)) << "the time demo waited";
    EXPECT_EQ(process.status, 1);
    EXPECT_EQ(report_of(read_file(dir.file("err.txt"))), f.report);
    std::string out = read_file(dir.file("out.txt"));
    EXPECT_NE(out.find("Video mode..."), std::string::npos) << "the window was never opened";
    EXPECT_EQ(ending_of(out, f.report.size() + 8), "Done.\n\n\n" + f.report) << out;
}

} // namespace
