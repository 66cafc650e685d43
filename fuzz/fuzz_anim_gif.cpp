// Fuzz target: animated GIFs. The input is a GIF inside the pack, played as
// the scene player plays it: opened with the game palette, then read block
// by block into a 320x240 screen until it ends, once at its own position and
// once moved by an offset that pushes frames off the screen's edges.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "gfx/anim_gif.h"
#include "gfx/screen.h"

namespace {

void play(size_t size, int32_t x, int32_t y, Screen *screen) {
    Palette palette;
    if (!anim_open("data/anim.gif", &palette)) {
        fuzz_expect_no_open_handles("anim_open that failed");
        return;
    }
    // Every call consumes at least one byte of the file, so the file's size
    // bounds the calls; more would mean a block read without progress.
    size_t calls = 0;
    int32_t delay = -1;
    for (;;) {
        int32_t result = anim_next_frame(screen, &delay, x, y);
        if (result == ANIM_ENDED) break;
        if (result != ANIM_FRAME && result != ANIM_AGAIN) fuzz_fail("unknown frame result");
        if (result == ANIM_FRAME && (delay < 0 || delay > 65535))
            fuzz_fail("frame delay outside 16 bits");
        if (++calls > size + 1) fuzz_fail("animation reader made no progress");
    }
    if (anim_reader.handle >= 0) fuzz_fail("ended animation still open");
    fuzz_expect_no_open_handles("anim_next_frame");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    FuzzPack pack;
    pack.add("data/anim.gif", data, size);
    pack.install();

    static Screen *screen = screen_alloc(320, 240);
    screen_clear(screen);
    play(size, 0, 0, screen);
    play(size, 300, -230, screen);
    // A null screen ends the animation and closes it.
    Palette palette;
    if (anim_open("data/anim.gif", &palette)) {
        if (anim_next_frame(nullptr, nullptr, 0, 0) != ANIM_ENDED) fuzz_fail("null screen");
    }
    anim_close();
    fuzz_expect_no_open_handles("anim_close");
    return 0;
}
