// A level frame: queue_entities, draw_level_scene, the status display and the
// sprite queue of the demo street with its entity pool full (150 entities),
// as the frame update draws it, set against 2 % of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "bench_report.h"
#include "content/level.h"
#include "core/globals.h"
#include "front/status.h"
#include "gfx/sprite_queue.h"
#include "shell/startup.h"
#include "support/test_support.h"
#include "world/entity.h"
#include "world/level_scene.h"

int main(int argc, char **argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string pack = std::string(SCRAPWICK_BENCH_BUILD_DIR) + "/pmx.pak";
    struct stat info;
    if (stat(pack.c_str(), &info) != 0) {
        std::printf("no demo pack at %s: build the default targets first\n", pack.c_str());
        return 1;
    }
    ScratchDir dir; // start-up reads (and shutdown would write) settings here
    std::snprintf(pack_path, sizeof pack_path, "%s", pack.c_str());
    startup();
    load_level("data/levels/street.txt");

    // A crowd along the street: every model the level knows, spread over the
    // floor band around the scroll position, until the pool is full.
    const char *names[] = {"Rex", "Mira", "Tank", "Bruno", "Slicer", "Walker", "Biker", "Crate", "Barrel", "Food"};
    scroll_position = 600.0f;
    int32_t spawned = 0;
    for (int32_t k = 0; k < 400 && spawned < 150; ++k) {
        float x = 560.0f + float((k * 37) % 420), z = 160.0f + float((k * 13) % 72);
        if (spawn_entity(x, z, float((k % 7 == 0) ? 20 : 0), names[k % 10])) ++spawned;
    }
    std::printf("entities: %d\n", spawned);

    auto frame = []() {
        queue_entities();
        step_level_scene();
        draw_level_scene();
        draw_status();
        update_status();
        draw_sprite_queue(main_screen);
        draw_life_bars();
        clear_sprite_queue();
    };
    frame();
    benchmark::RegisterBenchmark("level/frame_150_entities", [&](benchmark::State &state) {
        for (auto _ : state) {
            frame();
            benchmark::ClobberMemory();
        }
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    });
    int status = run_benchmarks(argc, argv,
                                {{"level frame, 150 entities (2 % of a 60 Hz frame)", "level/frame_150_entities",
                                  "", 1e9 / 60 * 0.02}});
    std::fflush(stdout);
    // The benchmark ends here without the game's shutdown (it would save
    // settings and leave for the device menu).
    _Exit(status);
}
