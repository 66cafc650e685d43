/*
 * Adjusts palettes for display, brightness first and then gamma on each channel, and finds the
 * entry closest to a colour. The adjusted colours go into a separate palette, so repeated fade
 * steps all start from the original ones.
 */
#include "gfx/palette.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/screen.h"
#include "platform/video.h"

Palette game_palette{};

// Needs g and b within -255..255, which keeps the result in a byte. Negative b scales towards 0,
// positive b lifts towards 255: v = 100 gives 80 for b = -51 and 131 for b = 51. Gamma bends the
// middle and leaves 0 and 255 fixed: t = 100 becomes 161 at g = 255 and 39 at g = -255.
static uint8_t adjust_channel(int32_t v, int32_t g, int32_t b) {
    int32_t t = b < 0 ? ((b + 255) * v) / 255 : b + ((255 - b) * v) / 255;
    int32_t out =
        g > 0 ? 255 - ((65025 - g * t) * (255 - t)) / 65025 : ((g * (255 - t) + 65025) * t) / 65025;
    return static_cast<uint8_t>(out);
}

void palette_adjust(const Palette *in, int32_t gamma_red, int32_t gamma_green, int32_t gamma_blue,
                    int32_t bright_red, int32_t bright_green, int32_t bright_blue, Palette *out) {
    if (!in || !out) return;
    const int32_t gamma[3] = {std::clamp(gamma_red, -255, 255), std::clamp(gamma_green, -255, 255),
                              std::clamp(gamma_blue, -255, 255)};
    const int32_t bright[3] = {std::clamp(bright_red, -255, 255),
                               std::clamp(bright_green, -255, 255),
                               std::clamp(bright_blue, -255, 255)};
    // Each byte depends only on itself, so in and out may be the same palette.
    for (int i = 0; i < 768; ++i)
        out->rgb[i] = adjust_channel(in->rgb[i], gamma[i % 3], bright[i % 3]);
}

void palette_apply(const Palette *palette, int32_t gamma_red, int32_t gamma_green,
                   int32_t gamma_blue, int32_t bright_red, int32_t bright_green,
                   int32_t bright_blue) {
    if (!palette) return;
    Palette display;
    palette_adjust(palette, gamma_red, gamma_green, gamma_blue, bright_red, bright_green,
                   bright_blue, &display);
    set_palette(&display);
}

uint8_t palette_nearest(const Palette *palette, int32_t red, int32_t green, int32_t blue) {
    if (!palette) return 0;
    int64_t best = 1000000;
    int best_index = 0;
    for (int i = 0; i < 256; ++i) {
        const uint8_t *c = palette->rgb + i * 3;
        int64_t d = std::llabs(int64_t{c[0]} - red) + std::llabs(int64_t{c[1]} - green) +
                    std::llabs(int64_t{c[2]} - blue);
        // Strictly less, so the lowest index wins among equal distances.
        if (d < best) {
            best = d;
            best_index = i;
        }
    }
    return static_cast<uint8_t>(best_index);
}
