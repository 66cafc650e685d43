// scrapwick-demo-gen: builds the tree of the demo pack. It empties OUT_DIR,
// copies the hand-written scripts of DEMO_DIR into it, then draws and
// synthesises every picture, sound and tune. The contact sheet and the
// frame-line guide go beside it, outside the pack tree. With --update-models
// it also brings the frame lines of DEMO_DIR's model files up to date.
#include "animator.h"
#include "gen.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

static void copy_scripts(const fs::path &from, const fs::path &to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) gen_fail("no script directory %s", from.c_str());
    for (auto it = fs::recursive_directory_iterator(from, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path &p = it->path();
        std::string name = p.filename().string();
        if (name.empty() || name[0] == '.' || name.back() == '~') continue; // editor leftovers
        if (!it->is_regular_file()) continue;
        fs::path rel = fs::relative(p, from);
        fs::create_directories((to / rel).parent_path());
        fs::copy_file(p, to / rel, fs::copy_options::overwrite_existing, ec);
        if (ec) gen_fail("cannot copy %s", p.c_str());
    }
    if (ec) gen_fail("cannot read %s", from.c_str());
}

int main(int argc, char **argv) {
    // --update-models: after generating, rewrite the frame lines of the model
    // files in DEMO_DIR from the poses as they are drawn now.
    bool update = argc > 1 && std::strcmp(argv[1], "--update-models") == 0;
    if (update) {
        argv++;
        argc--;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s [--update-models] OUT_DIR DEMO_DIR [SHEET.png] [GUIDE.txt]\n",
                     argv[0]);
        return 1;
    }
    fs::path out = argv[1];
    std::error_code ec;
    // Stale files would end up in the pack, so the tree is emptied first; but
    // only a tree this program made is removed: nothing in it but "data" and
    // what the script directory holds at its top.
    if (fs::exists(out, ec)) {
        for (const auto &entry : fs::directory_iterator(out, ec))
            if (entry.path().filename() != "data" &&
                !fs::exists(fs::path(argv[2]) / entry.path().filename()))
                gen_fail("%s holds %s: not a demo tree, refusing to empty it", out.c_str(),
                         entry.path().filename().c_str());
        if (ec) gen_fail("cannot read %s", out.c_str());
    }
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    if (ec) gen_fail("cannot create %s", out.c_str());
    out_root = out.string();
    copy_scripts(argv[2], out);

    // DEMO_GEN_TIMES=1 prints how long each step takes.
    bool times = std::getenv("DEMO_GEN_TIMES") != nullptr;
    struct Step {
        const char *name;
        void (*run)();
    };
    const Step steps[] = {
        {"palette", generate_palette_file},
        {"fonts", generate_fonts},
        {"sprites", generate_standard_sprites},
        {"menus", generate_menu_backgrounds},
        {"characters", generate_characters},
        {"objects", generate_objects},
        {"levels", generate_levels_art},
        {"scenes", generate_scenes_art},
        {"sounds", generate_sounds},
        {"music", generate_music},
    };
    for (const Step &step : steps) {
        auto start = std::chrono::steady_clock::now();
        step.run();
        if (times)
            std::fprintf(
                stderr, "%-10s %6.2f s\n", step.name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }

    if (update) std::fprintf(stderr, "%d model files updated\n", update_model_files(argv[2]));
    if (argc > 3) sheet_write(argv[3]);
    if (argc > 4) guide_write(argv[4]);
    return 0;
}
