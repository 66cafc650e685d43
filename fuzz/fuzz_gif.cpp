// Fuzz target: still GIF images. The input is a GIF inside the pack, found
// by its name without the extension as the game finds images. It is loaded
// as a Bitmap, as a Screen with and without a palette, as the base of a
// colour remap and as a sprite.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "gfx/background.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"

namespace {

int32_t header_u16(const uint8_t *data, size_t at) {
    return data[at] | data[at + 1] << 8;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    static const std::string other = fuzz_tiny_gif(4, 2, 3);
    FuzzPack pack;
    pack.add("data/pic.gif", data, size);
    pack.add("data/other.gif", other);
    pack.install();

    const bool is_gif = size >= 13 && std::memcmp(data, "GIF", 3) == 0;
    const int32_t width = is_gif ? header_u16(data, 6) : 0;
    const int32_t height = is_gif ? header_u16(data, 8) : 0;

    Bitmap *bitmap = load_bitmap("data/pic");
    fuzz_expect_no_open_handles("load_bitmap");
    if (bitmap) {
        if (!is_gif) fuzz_fail("a file without the GIF signature loaded");
        if (bitmap->width != (width < BITMAP_SIDE_LIMIT ? width : BITMAP_SIDE_LIMIT) ||
            bitmap->height != (height < BITMAP_SIDE_LIMIT ? height : BITMAP_SIDE_LIMIT))
            fuzz_fail("bitmap size differs from the header");
        bitmap_free(bitmap);
    }

    Palette palette;
    std::memset(palette.rgb, 0x5A, sizeof palette.rgb);
    Screen *screen = load_screen("data/pic", &palette);
    fuzz_expect_no_open_handles("load_screen");
    if (screen) {
        if (screen->width != (width & ~3) || screen->height != height)
            fuzz_fail("screen size differs from the header");
        screen_free(screen);
    }
    screen = load_screen("data/pic", nullptr);
    fuzz_expect_no_open_handles("load_screen without a palette");
    screen_free(screen);

    RemapTable *slots[1] = {nullptr};
    if (make_remap_slots(slots, 1, "data/pic", "data/other")) remap_free(slots[0]);
    fuzz_expect_no_open_handles("make_remap");

    fuzz_guarded([] { load_sprite("data/pic", 3, 5); });
    release_sprites();
    fuzz_expect_no_open_handles("load_sprite");
    return 0;
}
