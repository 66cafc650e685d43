#include "gfx/screen.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Screens larger than this are refused outright rather than attempted.
static constexpr int64_t MAX_SCREEN_PIXELS = int64_t{1} << 28;

Screen *screen_alloc(int32_t width, int32_t height) {
    width &= ~3;
    if (width <= 0 || height <= 0) return nullptr;
    int64_t pixels = int64_t{width} * int64_t{height};
    if (pixels > MAX_SCREEN_PIXELS) return nullptr;
    Screen *screen = new (std::nothrow) Screen{};
    if (!screen) return nullptr;
    screen->pixels = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(pixels)));
    if (!screen->pixels) {
        delete screen;
        return nullptr;
    }
    screen->width = width;
    screen->height = height;
    return screen;
}

void screen_free(Screen *screen) {
    if (!screen) return;
    std::free(screen->pixels);
    delete screen;
}

void screen_clear(Screen *screen) {
    if (!screen || !screen->pixels) return;
    std::memset(screen->pixels, 0, static_cast<size_t>(screen->width) * static_cast<size_t>(screen->height));
}
