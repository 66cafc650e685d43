// GIF decoding: the engine's loaders (load_screen, load_bitmap) reading a
// pack held in memory, against giflib's DGifSlurp on the same bytes from
// memory, for a level background, a wide panel and an interlaced picture.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_report.h"
#include "core/globals.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "support/gif_builder.h"
#include "support/pack_builder.h"
#include "support/workload_builder.h"

namespace {

// One test image, seen by both decoders: the engine finds it in the pack by name, giflib reads the
// same GIF from bytes, which main fills in after the table is built.
struct Picture {
    const char *name; // benchmark and pack entry name
    int32_t width, height;
    bool panel, interlaced, as_bitmap;
    std::string bytes;
};

// Borrows the string and keeps the read position. It sits on giflib_decode's stack, so the
// GifFileType that points to it must be closed before that function returns.
struct MemoryReader {
    const std::string *bytes;
    size_t at;
};

// giflib's input callback. It copies what is left when less than count remains: with 100 bytes and
// at = 90, a request for 20 returns 10, and the next returns 0.
int read_memory(GifFileType *file, GifByteType *out, int count) {
    MemoryReader *reader = static_cast<MemoryReader *>(file->UserData);
    size_t n = std::min(size_t(count), reader->bytes->size() - reader->at);
    std::memcpy(out, reader->bytes->data() + reader->at, n);
    reader->at += n;
    return int(n);
}

// What a developer would write with giflib: open from memory, slurp, close.
bool giflib_decode(const std::string &bytes, std::vector<uint8_t> *canvas) {
    MemoryReader reader{&bytes, 0};
    int error = 0;
    GifFileType *file = DGifOpen(&reader, read_memory, &error);
    if (!file) return false;
    // The count check guards SavedImages[0] below, since a GIF may hold no image.
    bool ok = DGifSlurp(file) == GIF_OK && file->ImageCount > 0;
    // The timed runs pass a null canvas, so they measure the decoding without this copy.
    if (ok && canvas) {
        const SavedImage &image = file->SavedImages[0];
        // The canvas has the size of the logical screen and starts at index 0; the first image's
        // rows then go in at its Left and Top offsets.
        canvas->assign(size_t(file->SWidth) * size_t(file->SHeight), 0);
        for (int y = 0; y < image.ImageDesc.Height; ++y)
            std::memcpy(canvas->data() + size_t(y + image.ImageDesc.Top) * size_t(file->SWidth) +
                            size_t(image.ImageDesc.Left),
                        image.RasterBits + size_t(y) * size_t(image.ImageDesc.Width), size_t(image.ImageDesc.Width));
    }
    // Closing frees the saved images, so the canvas must be filled before this. It runs after a
    // failed slurp too.
    DGifCloseFile(file, &error);
    return ok;
}

// The engine's loader on the pack; the decoded pixels when asked.
bool engine_decode(const Picture &p, std::vector<uint8_t> *pixels) {
    if (p.as_bitmap) {
        Bitmap *bitmap = load_bitmap(p.name);
        if (!bitmap) return false;
        if (pixels) pixels->assign(bitmap->pixels, bitmap->pixels + size_t(bitmap->width) * size_t(bitmap->height));
        bitmap_free(bitmap);
        return true;
    }
    // load_screen delivers the colours here, but only the pixel indices are compared.
    Palette palette{};
    Screen *screen = load_screen(p.name, &palette);
    if (!screen) return false;
    if (pixels) pixels->assign(screen->pixels, screen->pixels + size_t(screen->width) * size_t(screen->height));
    screen_free(screen);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    // The benchmarks registered below keep pointers to these elements, so the vector must not
    // change size once registration has begun.
    static std::vector<Picture> pictures = {
        {"scene.gif", 320, 240, false, false, false, {}},
        {"panel.gif", 2048, 256, true, false, true, {}},
        {"interlaced.gif", 320, 240, false, true, false, {}},
    };
    std::vector<PackEntry> entries;
    for (Picture &p : pictures) {
        p.bytes = scene_gif(p.width, p.height, p.panel, p.interlaced);
        entries.push_back({p.name, p.bytes});
        std::printf("%s: %dx%d, %zu bytes of GIF\n", p.name, p.width, p.height, p.bytes.size());
    }
    // The pack lives in memory: an anonymous memory file, opened by path.
    std::string pack = build_pack(entries);
    int fd = memfd_create("scrapwick-bench-pack", 0);
    // A short write counts as failure, since a truncated pack would be useless.
    if (fd < 0 || write(fd, pack.data(), pack.size()) != ssize_t(pack.size())) {
        std::printf("cannot make the memory-backed pack\n");
        return 1;
    }
    // The path names the open descriptor, so fd has to stay open until the last benchmark has run.
    std::snprintf(pack_path, sizeof pack_path, "/proc/self/fd/%d", fd);

    bool same = true;
    for (const Picture &p : pictures) {
        std::vector<uint8_t> ours, theirs;
        // ok keeps two failed decodes, which leave two empty vectors, from passing as equal.
        bool ok = engine_decode(p, &ours) && giflib_decode(p.bytes, &theirs);
        same &= report_equal(std::string(p.name) + ": the engine's pixels and giflib's", ok && ours == theirs);
    }
    if (!same) return 1;

    std::vector<BenchGoal> goals;
    for (const Picture &p : pictures) {
        std::string base = std::string("gif/") + p.name;
        // One byte per decoded pixel, so the throughput counts output and not compressed input:
        // 320 x 240 gives 76800 bytes an iteration.
        double pixels = double(p.width) * double(p.height);
        const Picture *picture = &p;
        benchmark::RegisterBenchmark((base + "/engine").c_str(), [picture, pixels](benchmark::State &state) {
            for (auto _ : state) benchmark::DoNotOptimize(engine_decode(*picture, nullptr));
            state.SetBytesProcessed(int64_t(double(state.iterations()) * pixels));
        });
        benchmark::RegisterBenchmark((base + "/giflib").c_str(), [picture, pixels](benchmark::State &state) {
            for (auto _ : state) benchmark::DoNotOptimize(giflib_decode(picture->bytes, nullptr));
            state.SetBytesProcessed(int64_t(double(state.iterations()) * pixels));
        });
        // The goal is giflib's time over the engine's: 300 us against 200 us gives 1.5 and just
        // meets it.
        goals.push_back({std::string("GIF ") + p.name + (p.as_bitmap ? " (load_bitmap)" : " (load_screen)") +
                             ": giflib / engine",
                         base + "/engine", base + "/giflib", 1.5});
    }
    int status = run_benchmarks(argc, argv, goals);
    close(fd);
    return status;
}
