// Sprite drawing: a frame of 500 body-shaped sprites through the sprite queue
// (plain, remapped, blended), against SDL 1.2's colour-key blit with run-length
// acceleration on the same shapes and positions, and a per-pixel loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench_report.h"
#if SCRAPWICK_SDL2_PEER
#include "sdl2_blit_peer.h"
#endif
#include "gfx/sprite_queue.h"
#include "support/blit_peer.h"
#include "support/workload_builder.h"

namespace {

// Plain pointers to what main owns, set there before the first draw; the helpers and benchmark
// lambdas reach the workload and target through them.
SpriteWorkload *workload;
Screen *screen;

// Draws one whole frame. The background is copied in first, so blended sprites never mix with the
// previous frame, and that copy is part of the measured time.
void draw_ours(int32_t method) {
    std::memcpy(screen->pixels, workload->background->pixels, size_t(screen->width) * size_t(screen->height));
    queue_workload(*workload, method);
    draw_sprite_queue(screen);
}

// A copy, because the next drawer overwrites the same screen. The size matches the 320 x 240
// target made in main: 76800 bytes.
std::vector<uint8_t> frame_bytes() { return std::vector<uint8_t>(screen->pixels, screen->pixels + 320 * 240); }

// kIsRate divides the count by the elapsed time: 1000 frames in half a second show as 2000 fps.
void count_frames(benchmark::State &state) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Works in a fixed order: build the workload, prove that the drawers agree, register the
// benchmarks, then run them. Registration only stores the lambdas; they execute inside
// run_benchmarks, so the locals they capture by reference must live until it returns.
int main(int argc, char **argv) {
    auto owned = std::make_unique<SpriteWorkload>();
    build_sprite_workload(*owned);
    workload = owned.get();
    ScreenPtr target = make_screen(320, 240);
    screen = target.get();
    std::printf("workload: %zu sprites a frame, %zu shapes, %.1f %% transparent, %.1f %% clipped\n",
                workload->frame.size(), workload->shapes.size(), 100 * workload->transparent_share,
                100 * workload->clipped_share);

    // workload_draw_order takes no arguments, so the workload is queued just before it. The pixel
    // loop and the blits all follow this one order, so overlapping sprites can cover each other
    // the same way.
    queue_workload(*workload, SPRITE_PLAIN);
    std::vector<int32_t> order = workload_draw_order();
    // The path chosen at start-up, which sprites/queue_* time.
    SpritePath fastest = sprite_path_in_use();
    std::printf("sprite drawing path: %s\n", sprite_path_name(fastest));

    // Every drawer must give the same frame before any of them is timed.
    bool same = true;
    const char *names[3] = {"plain", "remap", "blend"};
    for (int32_t method = 0; method < 3; ++method) {
        draw_workload_by_pixels(*workload, order, method, screen);
        // The per-pixel loop gives the reference frame for this method, and each available path is
        // compared with it.
        std::vector<uint8_t> want = frame_bytes();
        struct Path {
            SpritePath path;
            const char *name;
        } paths[] = {{SPRITE_PATH_MASKED, ""},
                     {SPRITE_PATH_MASKED_WALK, ", segment walk"},
                     {SPRITE_PATH_RUN_INDEX, ", portable loops"},
                     {SPRITE_PATH_PORTABLE, ", portable loops, segment walk"}};
        for (const Path &path : paths) {
            if (!use_sprite_path(path.path)) continue; // not on this processor
            draw_ours(method);
            // The &= goes on after a mismatch, so one run reports each path that differs.
            same &= report_equal(std::string("sprite queue, ") + names[method] + path.name +
                                     ", and the per-pixel loop",
                                 frame_bytes() == want);
        }
        // Later draws, and the sprites/queue_* benchmarks, must run on the start-up path again.
        use_sprite_path(fastest);
    }
    // The SDL blits are compared with the plain frame only, method 0, so it is drawn again here as
    // their reference.
    draw_workload_by_pixels(*workload, order, 0, screen);
    std::vector<uint8_t> plain = frame_bytes();

    // The system's SDL is required: if its surfaces cannot be made, the program ends. The classic
    // library is optional, and without it its benchmark and goals are left out.
    BlitPeer system_peer = system_blit_peer();
    BlitPeer classic_peer;
    std::string why;
    // The environment variable takes precedence over the folder set at build time.
    const char *folder = std::getenv("SCRAPWICK_PEER_DIR");
    std::string peer_dir = folder ? folder : SCRAPWICK_PEER_DIR;
    bool have_classic = load_blit_peer(peer_dir, &classic_peer, &why);
    if (!have_classic) std::printf("classic SDL 1.2 peer not available (%s): %s\n", peer_dir.c_str(), why.c_str());

    BlitScene system_scene, classic_scene;
    // The scene is made once, outside the timed code, so surface setup does not count against SDL.
    if (!make_blit_scene(system_peer, *workload, screen, &system_scene)) {
        std::printf("cannot make SDL surfaces\n");
        return 1;
    }
    draw_workload_by_blits(*workload, order, system_scene, screen);
    same &= report_equal("sprite queue and " + system_peer.name + " " + system_peer.version + " blits",
                         frame_bytes() == plain);
    if (have_classic) {
        if (!make_blit_scene(classic_peer, *workload, screen, &classic_scene)) {
            std::printf("cannot make surfaces with the classic SDL\n");
            return 1;
        }
        draw_workload_by_blits(*workload, order, classic_scene, screen);
        same &= report_equal("sprite queue and " + classic_peer.name + " blits", frame_bytes() == plain);
    }
#if SCRAPWICK_SDL2_PEER
    std::string sdl2_version;
    // A null scene means there is no SDL 2 peer; the same test later decides on its benchmark and
    // goals.
    Sdl2BlitScene *sdl2_scene = make_sdl2_blit_scene(*workload, screen, &sdl2_version, &why);
    if (sdl2_scene) {
        draw_workload_by_sdl2_blits(*workload, order, sdl2_scene, screen);
        same &= report_equal("sprite queue and SDL " + sdl2_version + " RLE blits", frame_bytes() == plain);
    } else {
        std::printf("SDL 2 peer not available: %s\n", why.c_str());
    }
#endif
    // Times of drawers that give different pictures would not be comparable, so nothing is timed
    // after a mismatch.
    if (!same) return 1;

    for (int32_t method = 0; method < 3; ++method) {
        benchmark::RegisterBenchmark((std::string("sprites/queue_") + names[method]).c_str(),
                                     [method](benchmark::State &state) {
                                         for (auto _ : state) {
                                             draw_ours(method);
                                             // Makes the compiler treat the pixels as read, so the
                                             // stores of a frame cannot be dropped.
                                             benchmark::ClobberMemory();
                                         }
                                         count_frames(state);
                                     });
        benchmark::RegisterBenchmark((std::string("sprites/pixel_loop_") + names[method]).c_str(),
                                     [method, &order](benchmark::State &state) {
                                         for (auto _ : state) {
                                             // order is captured by reference, which works because
                                             // it belongs to main and outlives the run.
                                             draw_workload_by_pixels(*workload, order, method, screen);
                                             benchmark::ClobberMemory();
                                         }
                                         count_frames(state);
                                     });
    }
    // The run index without masked moves, and masked moves without the run
    // index (the portable walk where there are none).
    benchmark::RegisterBenchmark("sprites/queue_plain_portable", [fastest](benchmark::State &state) {
        // The switch stands outside the timed loop, so its cost is not measured.
        use_sprite_path(SPRITE_PATH_RUN_INDEX);
        for (auto _ : state) {
            draw_ours(SPRITE_PLAIN);
            benchmark::ClobberMemory();
        }
        // Repetitions of different benchmarks are interleaved, so the next one may be any other;
        // without this it would be timed on the wrong path.
        use_sprite_path(fastest);
        count_frames(state);
    });
    benchmark::RegisterBenchmark("sprites/queue_plain_segment_walk", [fastest](benchmark::State &state) {
        // Where masked moves are not supported, the portable walk is timed under the same name, so
        // the goal that uses this benchmark still finds a result.
        if (!use_sprite_path(SPRITE_PATH_MASKED_WALK)) use_sprite_path(SPRITE_PATH_PORTABLE);
        for (auto _ : state) {
            draw_ours(SPRITE_PLAIN);
            benchmark::ClobberMemory();
        }
        use_sprite_path(fastest);
        count_frames(state);
    });
    // Leaves out the background copy and the drawing, to show how much of a frame goes to queueing
    // and sorting. No goal refers to it.
    benchmark::RegisterBenchmark("sprites/queue_and_sort_only", [](benchmark::State &state) {
        for (auto _ : state) {
            queue_workload(*workload, SPRITE_PLAIN);
            sort_sprite_queue();
            benchmark::ClobberMemory();
        }
    });
    benchmark::RegisterBenchmark("sprites/sdl_system_rle", [&](benchmark::State &state) {
        for (auto _ : state) {
            draw_workload_by_blits(*workload, order, system_scene, screen);
            benchmark::ClobberMemory();
        }
        count_frames(state);
    });
    // Registered under the same condition as the classic goals below, so those goals do not name a
    // benchmark that was never registered.
    if (have_classic)
        benchmark::RegisterBenchmark("sprites/sdl_classic_rle", [&](benchmark::State &state) {
            for (auto _ : state) {
                draw_workload_by_blits(*workload, order, classic_scene, screen);
                benchmark::ClobberMemory();
            }
            count_frames(state);
        });

#if SCRAPWICK_SDL2_PEER
    if (sdl2_scene)
        benchmark::RegisterBenchmark("sprites/sdl2_rle", [&](benchmark::State &state) {
            for (auto _ : state) {
                draw_workload_by_sdl2_blits(*workload, order, sdl2_scene, screen);
                benchmark::ClobberMemory();
            }
            count_frames(state);
        });
#endif

    // Each entry gives a label, our benchmark, the peer's and the least ratio of peer time to
    // ours. With 3.0, a blit frame of 900 us needs a queue frame of at most 300 us; 0 only prints
    // the ratio.
    std::vector<BenchGoal> goals;
    if (have_classic) {
        goals.push_back({"sprites plain: " + classic_peer.name + " RLE blit / queue", "sprites/queue_plain",
                         "sprites/sdl_classic_rle", 3.0});
        goals.push_back({"sprites plain, portable loops: " + classic_peer.name + " RLE blit / queue",
                         "sprites/queue_plain_portable", "sprites/sdl_classic_rle", 3.0});
        goals.push_back({"sprites plain, segment walk: " + classic_peer.name + " RLE blit / queue",
                         "sprites/queue_plain_segment_walk", "sprites/sdl_classic_rle", 0});
        // Remap and blend are set against the same plain blit, as there is no SDL benchmark for
        // either, so these ratios are for information only.
        goals.push_back({"sprites remap: " + classic_peer.name + " RLE blit / queue", "sprites/queue_remap",
                         "sprites/sdl_classic_rle", 0});
        goals.push_back({"sprites blend: " + classic_peer.name + " RLE blit / queue", "sprites/queue_blend",
                         "sprites/sdl_classic_rle", 0});
    }
    goals.push_back({"sprites plain: " + system_peer.name + " " + system_peer.version + " blit / queue",
                     "sprites/queue_plain", "sprites/sdl_system_rle", 10.0});
    goals.push_back({"sprites plain, portable loops: " + system_peer.name + " blit / queue",
                     "sprites/queue_plain_portable", "sprites/sdl_system_rle", 10.0});
    goals.push_back({"sprites remap: " + system_peer.name + " blit / queue", "sprites/queue_remap",
                     "sprites/sdl_system_rle", 0});
    goals.push_back({"sprites blend: " + system_peer.name + " blit / queue", "sprites/queue_blend",
                     "sprites/sdl_system_rle", 0});
#if SCRAPWICK_SDL2_PEER
    if (sdl2_scene) {
        goals.push_back({"sprites plain: SDL " + sdl2_version + " RLE blit / queue", "sprites/queue_plain",
                         "sprites/sdl2_rle", 0});
        goals.push_back({"sprites plain, portable loops: SDL " + sdl2_version + " RLE blit / queue",
                         "sprites/queue_plain_portable", "sprites/sdl2_rle", 0});
    }
#endif
    // The names match those built at registration: "remap" gives sprites/queue_remap and
    // sprites/pixel_loop_remap.
    for (const char *m : names)
        goals.push_back({std::string("sprites ") + m + ": per-pixel loop / queue", std::string("sprites/queue_") + m,
                         std::string("sprites/pixel_loop_") + m, 0});
    // The scenes, order and target must still exist here, since the lambdas use them during this
    // call.
    int status = run_benchmarks(argc, argv, goals);
#if SCRAPWICK_SDL2_PEER
    // Only after the run, because the sprites/sdl2_rle benchmark draws with this scene.
    free_sdl2_blit_scene(sdl2_scene);
#endif
    return status;
}
