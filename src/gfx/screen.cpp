/*
 * Allocates, copies, clips and presents images of one byte per pixel: screens, whose pixels sit in
 * a separate allocation, and bitmaps, whose pixels follow their header. The copying, line and box
 * operations first cut their area down to the part inside the target and then write without
 * further bounds checks, so the clipping arithmetic is what keeps the writes in range. Rows are
 * packed with the pitch equal to the width, which puts a pixel at y * width + x.
 */
#include "gfx/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/globals.h"
#include "platform/frame_scale.h"
#include "platform/video.h"

// Screens and bitmaps larger than this are refused outright rather than
// attempted; the largest real ones are 4096x4096 images.
static constexpr int64_t MAX_SCREEN_PIXELS = int64_t{1} << 28;

Screen *screen_alloc(int32_t width, int32_t height) {
    // Masking clears the low two bits, so 10 becomes 8 and 3 becomes 0, which the next check
    // refuses. Callers must read the width back from the screen, as it can be smaller than the one
    // they asked for.
    width &= ~3;
    if (width <= 0 || height <= 0) return nullptr;
    // Multiplied in 64 bits, since two valid 32-bit sizes can pass the 32-bit range before the
    // limit is tested.
    int64_t pixels = int64_t{width} * int64_t{height};
    if (pixels > MAX_SCREEN_PIXELS) return nullptr;
    Screen *screen = new (std::nothrow) Screen{};
    if (!screen) return nullptr;
    screen->pixels = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(pixels)));
    // The header is released as well, so a failed call leaves nothing allocated.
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
    std::memset(screen->pixels, 0,
                static_cast<size_t>(screen->width) * static_cast<size_t>(screen->height));
}

void screen_copy(Screen *dest, const Screen *src) {
    if (!dest || !src || !dest->pixels || !src->pixels) return;
    int32_t w = std::min(dest->width, src->width);
    int32_t h = std::min(dest->height, src->height);
    if (w <= 0 || h <= 0) return;
    // Equal widths mean equal pitches, so the shared rows form one contiguous block. Otherwise
    // each row starts at a different offset in the two screens and is copied separately.
    if (dest->width == src->width) {
        std::memcpy(dest->pixels, src->pixels, size_t(w) * size_t(h));
        return;
    }
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(dest->pixels + size_t(row) * size_t(dest->width),
                    src->pixels + size_t(row) * size_t(src->width), size_t(w));
}

void screen_put(Screen *dest, const Screen *src, int32_t x, int32_t y) {
    if (!dest || !src || !dest->pixels || !src->pixels) return;
    // 64-bit edges: positions near the int32 limits must not wrap.
    int64_t left = x, top = y;
    int64_t right = left + src->width, bottom = top + src->height;
    if (left >= dest->width || right < 1 || top >= dest->height || bottom < 1) return;
    // A negative position skips that many source columns or rows: at x = -3 an 8 wide source has
    // right = 5, so copying starts at source column 3 and destination column 0 and takes at most 5
    // pixels.
    int64_t src_x = left < 0 ? -left : 0;
    int64_t src_y = top < 0 ? -top : 0;
    int64_t dx = std::max<int64_t>(left, 0), dy = std::max<int64_t>(top, 0);
    int64_t w = std::min<int64_t>(right, dest->width) - dx;
    int64_t h = std::min<int64_t>(bottom, dest->height) - dy;
    if (w <= 0 || h <= 0) return;
    for (int64_t row = 0; row < h; ++row)
        std::memcpy(dest->pixels + (dy + row) * dest->width + dx,
                    src->pixels + (src_y + row) * src->width + src_x, size_t(w));
}

void screen_stretch(Screen *dest, const Screen *src) {
    if (!dest || !src || !dest->pixels || !src->pixels) return;
    stretch_picture(src, dest->pixels, dest->width, dest->width, dest->height, dest->width,
                    dest->height);
}

Bitmap *bitmap_alloc(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    int64_t pixels = int64_t{width} * int64_t{height};
    if (pixels > MAX_SCREEN_PIXELS) return nullptr;
    Bitmap *bitmap = static_cast<Bitmap *>(std::malloc(sizeof(Bitmap) + size_t(pixels)));
    if (!bitmap) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    // MAX_SCREEN_PIXELS keeps this count well inside int32_t.
    bitmap->capacity = int32_t(pixels);
    return bitmap;
}

void bitmap_free(Bitmap *bitmap) {
    std::free(bitmap);
}

void bitmap_from_screen(int32_t x, int32_t y, int32_t width, int32_t height, Bitmap *bitmap,
                        const Screen *screen) {
    if (!bitmap) return;
    // The size is zeroed first so that each early return below leaves an empty bitmap, not old
    // dimensions.
    bitmap->width = 0;
    bitmap->height = 0;
    if (!screen || !screen->pixels) return;
    int64_t left = x, top = y, w = width, h = height;
    // Cutting at the left or top shortens the rectangle by the same amount: x = -2 with width 10
    // becomes left 0 with width 8. A rectangle wholly outside ends with a size of zero or less and
    // is dropped below.
    if (left < 0) {
        w += left;
        left = 0;
    }
    if (top < 0) {
        h += top;
        top = 0;
    }
    w = std::min<int64_t>(w, screen->width - left);
    h = std::min<int64_t>(h, screen->height - top);
    if (w <= 0 || h <= 0) return;
    // The caller promises room for the unclipped size; a bitmap that is too
    // small for even the clipped one gets nothing rather than an overrun.
    if (w * h > bitmap->capacity) return;
    // Rows are packed at the clipped width, which becomes the bitmap's pitch, not at the width
    // asked for.
    for (int64_t row = 0; row < h; ++row)
        std::memcpy(bitmap->pixels + row * w, screen->pixels + (top + row) * screen->width + left,
                    size_t(w));
    bitmap->width = int32_t(w);
    bitmap->height = int32_t(h);
}

// Moves one end point of a line onto the screen edges, left, top, right and
// bottom in turn, along the unclipped line's slope.
static void clip_line_point(int64_t &x, int64_t &y, int64_t dx, int64_t dy, int64_t width,
                            int64_t height) {
    // dx and dy stay those of the whole line: for (-10, 0) to (10, 20), x = -10 moves y from 0 to
    // 10 and x to 0. A later edge can shift a coordinate an earlier one has set, so draw_line
    // tests the result again.
    if (x < 0) {
        y -= (dy * x) / dx;
        x = 0;
    }
    if (y < 0) {
        x -= (dx * y) / dy;
        y = 0;
    }
    if (x >= width) {
        y -= ((x - width) * dy) / dx;
        x = width - 1;
    }
    if (y >= height) {
        x -= ((y - height) * dx) / dy;
        y = height - 1;
    }
}

void draw_line(int32_t x1_in, int32_t y1_in, int32_t x2_in, int32_t y2_in, uint8_t colour,
               Screen *screen) {
    if (!screen || !screen->pixels) return;
    int64_t width = screen->width, height = screen->height;
    int64_t x1 = x1_in, y1 = y1_in, x2 = x2_in, y2 = y2_in;
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= width && x2 >= width) ||
        (y1 >= height && y2 >= height))
        return;
    int64_t dx = x2 - x1, dy = y2 - y1;
    // A point off an edge has the other point on its far side (both on one
    // side were rejected above), so no slope division is by zero; the guards
    // only make that local to this function.
    auto safe_clip = [&](int64_t &x, int64_t &y) {
        if ((x < 0 || x >= width) && dx == 0) return false;
        if ((y < 0 || y >= height) && dy == 0) return false;
        clip_line_point(x, y, dx, dy, width, height);
        return true;
    };
    if (!safe_clip(x1, y1) || !safe_clip(x2, y2)) return;
    // A line can pass a corner without touching the screen and still get here, leaving a point
    // outside after clipping. It must be dropped, as the loops below index pixels unchecked.
    if (x1 < 0 || x1 >= width || y1 < 0 || y1 >= height || x2 < 0 || x2 >= width || y2 < 0 ||
        y2 >= height)
        return;

    uint8_t *pixels = screen->pixels;
    int64_t step_x = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
    int64_t step_y = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
    int64_t len_x = x2 > x1 ? x2 - x1 : x1 - x2;
    int64_t len_y = y2 > y1 ? y2 - y1 : y1 - y2;
    int64_t x = x1, y = y1;
    // The longer axis advances one pixel per step and error decides when the shorter one follows.
    // From (0, 0) to (4, 2) error starts at 2, loses 2 a step and regains 4 when it falls below 1,
    // which plots (0, 0), (1, 1), (2, 1) and (3, 2); the write after the loops adds (4, 2).
    if (len_x > len_y) {
        int64_t error = len_x / 2;
        for (int64_t i = 0; i < len_x; ++i) {
            pixels[y * width + x] = colour;
            x += step_x;
            error -= len_y;
            if (error < 1) {
                y += step_y;
                error += len_x;
            }
        }
    } else {
        // Equal lengths come here and step both axes every time. When both are zero the loop does
        // not run and the final write alone draws the point.
        int64_t error = len_y / 2;
        for (int64_t i = 0; i < len_y; ++i) {
            pixels[y * width + x] = colour;
            y += step_y;
            error -= len_x;
            if (error < 1) {
                x += step_x;
                error += len_y;
            }
        }
    }
    pixels[y2 * width + x2] = colour;
}

// Clips a rectangle to the screen; false when nothing is left.
static bool clip_box(int32_t &x, int32_t &y, int32_t &width, int32_t &height,
                     const Screen *screen) {
    // Works on the caller's own variables, which may already be partly changed when it returns
    // false, so the caller must then stop.
    if (width < 1 || height < 1 || !screen || !screen->pixels) return false;
    if (x < 0) {
        int64_t w = int64_t{width} + x;
        if (w < 1) return false;
        width = int32_t(w);
        x = 0;
    } else if (x >= screen->width) {
        return false;
    }
    if (y < 0) {
        int64_t h = int64_t{height} + y;
        if (h < 1) return false;
        height = int32_t(h);
        y = 0;
    } else if (y >= screen->height) {
        return false;
    }
    // Comparing with the room from x to the right edge avoids forming x + width, which could
    // overflow for a huge width.
    width = std::min(width, screen->width - x);
    height = std::min(height, screen->height - y);
    return true;
}

void draw_box(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour, Screen *screen) {
    if (!clip_box(x, y, width, height, screen)) return;
    for (int32_t row = 0; row < height; ++row)
        std::memset(screen->pixels + size_t(y + row) * size_t(screen->width) + size_t(x), colour,
                    size_t(width));
}

void shade_box(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour, Screen *screen,
               const BlendTable *table) {
    if (!table || !clip_box(x, y, width, height, screen)) return;
    // The colour selects 256 consecutive entries, 512 to 767 for colour 2, and the pixel already
    // on the screen picks one of them.
    const uint8_t *row_map = table->map + size_t(colour) * 256;
    for (int32_t row = 0; row < height; ++row) {
        uint8_t *p = screen->pixels + size_t(y + row) * size_t(screen->width) + size_t(x);
        for (int32_t k = 0; k < width; ++k)
            p[k] = row_map[p[k]];
    }
}

void present_main_screen() {
    // The -res size is the display's to reach: it stretches the frame on
    // its way into the display's own pixels, in one pass.
    if (output_screen && main_screen) {
        // Without a main_screen neither branch runs and nothing is presented.
        present_screen_scaled(main_screen, output_screen->width, output_screen->height);
    } else if (main_screen) {
        present_screen(main_screen);
    }
}
