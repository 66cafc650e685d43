// Blend tables: both tables of one level's palette (the demo street's
// background with the character colours of data/pal.act, as a level load
// builds them, or a palette laid out like one), fast against the naive
// build that scans all 256 entries for each of the 32896 blended colours:
// once as the definition reads (the engine's own nearest search) and once as
// a well-written branch-free scan, the honest peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_report.h"
#include "core/globals.h"
#include "gfx/colour_tables.h"
#include "gfx/image.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "resource/pak.h"
#include "support/workload_builder.h"

namespace {

enum class Blend { multiply, screen };

// Straight from the definition.
void naive_table(const Palette &p, Blend blend, uint8_t *map) {
    for (int i = 0; i < 256; ++i)
        for (int j = i; j < 256; ++j) {
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                int a = p.rgb[i * 3 + ch], b = p.rgb[j * 3 + ch];
                c[ch] = blend == Blend::multiply ? (a * b) / 255 : b + ((255 - b) * a) / 255;
            }
            uint8_t nearest = palette_nearest(&p, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
            map[i * 256 + j] = nearest;
            map[j * 256 + i] = nearest;
        }
}

// The same full scan written to be fast: the palette split into 32-bit
// channel arrays once, and each search a branch-free minimum over
// (distance << 8 | index), which the compiler turns into vector code. The
// smallest key is the first entry of the least distance, as the engine's
// search picks.
struct ScanPalette {
    alignas(64) int32_t r[256], g[256], b[256];
};

inline uint8_t scan_nearest(const ScanPalette &p, int32_t red, int32_t green, int32_t blue) {
    uint32_t best = UINT32_MAX;
    for (int32_t i = 0; i < 256; ++i) {
        int32_t dr = p.r[i] - red, dg = p.g[i] - green, db = p.b[i] - blue;
        int32_t d = (dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db);
        uint32_t key = uint32_t(d) << 8 | uint32_t(i);
        best = key < best ? key : best;
    }
    return uint8_t(best & 255u);
}

void scan_table(const Palette &p, Blend blend, uint8_t *map) {
    static ScanPalette split;
    for (int i = 0; i < 256; ++i) {
        split.r[i] = p.rgb[i * 3];
        split.g[i] = p.rgb[i * 3 + 1];
        split.b[i] = p.rgb[i * 3 + 2];
    }
    for (int i = 0; i < 256; ++i)
        for (int j = i; j < 256; ++j) {
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                int a = p.rgb[i * 3 + ch], b = p.rgb[j * 3 + ch];
                c[ch] = blend == Blend::multiply ? (a * b) / 255 : b + ((255 - b) * a) / 255;
            }
            uint8_t nearest = scan_nearest(split, c[0], c[1], c[2]);
            map[i * 256 + j] = nearest;
            map[j * 256 + i] = nearest;
        }
}

// The palette a level load builds the tables from, when the demo pack is there.
bool demo_level_palette(Palette *palette, std::string *source) {
    std::snprintf(pack_path, sizeof pack_path, "%s/pmx.pak", SCRAPWICK_BENCH_BUILD_DIR);
    Screen *background = load_screen("data/levels/street/back", palette);
    if (!background) return false;
    screen_free(background);
    palette->rgb[0] = palette->rgb[1] = palette->rgb[2] = 0;
    int handle = pak_open("data/pal.act", pack_path);
    if (handle >= 0) {
        pak_read(handle, palette->rgb, 384);
        pak_close(handle);
    }
    palette->rgb[0] = palette->rgb[1] = palette->rgb[2] = 0;
    *source = std::string("the demo street's background (") + pack_path + ")";
    return true;
}

} // namespace

int main(int argc, char **argv) {
    static Palette palette;
    std::string source;
    if (!demo_level_palette(&palette, &source)) {
        palette = level_palette();
        source = "a palette laid out like a level's (no demo pack built)";
    }
    std::printf("palette: %s\n", source.c_str());

    static uint8_t want[65536];
    bool same = true;
    for (Blend blend : {Blend::multiply, Blend::screen}) {
        naive_table(palette, blend, want);
        BlendTable *table = blend == Blend::multiply ? make_multiply_table(&palette) : make_screen_table(&palette);
        same &= report_equal(blend == Blend::multiply ? "multiply table and the naive build"
                                                      : "screen table and the naive build",
                             table && std::memcmp(table->map, want, sizeof want) == 0);
        free_blend_table(table);
        static uint8_t scanned[65536];
        scan_table(palette, blend, scanned);
        same &= report_equal(blend == Blend::multiply ? "multiply table and the full scan"
                                                      : "screen table and the full scan",
                             std::memcmp(scanned, want, sizeof want) == 0);
    }
    if (!same) return 1;

    benchmark::RegisterBenchmark("tables/both_fast", [](benchmark::State &state) {
        for (auto _ : state) {
            BlendTable *m = make_multiply_table(&palette);
            BlendTable *s = make_screen_table(&palette);
            benchmark::DoNotOptimize(m->map[12345] + s->map[54321]);
            free_blend_table(m);
            free_blend_table(s);
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tables/both_naive", [](benchmark::State &state) {
        for (auto _ : state) {
            naive_table(palette, Blend::multiply, want);
            naive_table(palette, Blend::screen, want);
            benchmark::DoNotOptimize(want[12345]);
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tables/both_full_scan", [](benchmark::State &state) {
        for (auto _ : state) {
            scan_table(palette, Blend::multiply, want);
            scan_table(palette, Blend::screen, want);
            benchmark::DoNotOptimize(want[12345]);
        }
    })->Unit(benchmark::kMillisecond);
    return run_benchmarks(argc, argv,
                          {{"blend tables, both: naive build / engine", "tables/both_fast",
                            "tables/both_naive", 10.0},
                           {"blend tables, both: branch-free 32-bit full scan / engine",
                            "tables/both_fast", "tables/both_full_scan", 10.0}});
}
