/*
 * Places an 8-bit picture in a window and scales it by nearest neighbour, to 8-bit pixels or
 * through a colour table to 32-bit ones. A PictureArea carries the placement into the conversion
 * and the border fill, which between them cover the window. The conversion first has prepare_line
 * size the shared working line, then expand_row or stepped_row fills it and it is copied out row
 * by row. The stretch keeps no state and repeats rows from its own output.
 */
#include "platform/frame_scale.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/pixels.h"

PictureArea fit_picture(int32_t picture_w, int32_t picture_h, int32_t window_w, int32_t window_h,
                        bool fractional) {
    // The zero area returned here makes convert_picture return early.
    if (picture_w <= 0 || picture_h <= 0 || window_w <= 0 || window_h <= 0) return {0, 0, 0, 0};
    int64_t w, h;
    // 0 when the window is smaller than the picture in either direction. 320x240 in 1000x700 gives
    // min(3, 2) = 2, so 640x480 at (180, 110).
    int32_t multiple = std::min(window_w / picture_w, window_h / picture_h);
    if (!fractional && multiple >= 1) {
        w = int64_t{picture_w} * multiple;
        h = int64_t{picture_h} * multiple;
    } else if (int64_t{window_w} * picture_h <= int64_t{window_h} * picture_w) {
        // The cross-multiplied test compares the two ratios without rounding, in 64 bits so the
        // products cannot overflow. 320x240 in 1000x700 with `fractional` fails it (240000 >
        // 224000), so the height decides: 933x700 at x = 33.
        w = window_w; // the width decides
        // At least 1, since a very flat picture would otherwise round to 0, which means nothing to
        // show.
        h = std::max<int64_t>(1, int64_t{window_w} * picture_h / picture_w);
    } else {
        h = window_h;
        w = std::max<int64_t>(1, int64_t{window_h} * picture_w / picture_h);
    }
    return {int32_t((window_w - w) / 2), int32_t((window_h - h) / 2), int32_t(w), int32_t(h)};
}

void stretch_picture(const Screen *screen, uint8_t *pixels, int32_t pitch, int32_t width,
                     int32_t height, int32_t clip_w, int32_t clip_h) {
    if (!screen || !screen->pixels || screen->width <= 0 || screen->height <= 0) return;
    if (!pixels || width <= 0 || height <= 0) return;
    int32_t columns = std::min(width, clip_w), rows = std::min(height, clip_h);
    if (columns <= 0 || rows <= 0) return;
    // The step comes from the full width, not clip_w, so clipping crops the picture instead of
    // shrinking it. Truncating keeps the last position inside the source: 320 to 960 steps by
    // 21845, and column 959 reads source column 319.
    int64_t xstep = (int64_t{screen->width} * 65536) / width;
    int64_t ystep = (int64_t{screen->height} * 65536) / height;
    // No source row is -1, so the first row is always scaled and previous_row is set before it is
    // read.
    int64_t previous_source = -1;
    const uint8_t *previous_row = nullptr;
    for (int32_t r = 0; r < rows; ++r) {
        int64_t source_row = (r * ystep) >> 16;
        uint8_t *out = pixels + int64_t{r} * pitch;
        if (source_row == previous_source) {
            std::memcpy(out, previous_row, size_t(columns));
            continue;
        }
        const uint8_t *in = screen->pixels + source_row * screen->width;
        int64_t pos = 0;
        for (int32_t k = 0; k < columns; ++k, pos += xstep)
            out[k] = in[pos >> 16];
        previous_source = source_row;
        previous_row = out;
    }
}

namespace {

// The conversion's working line: one window row of colours, and for each
// source column how many window columns show it (the truncated 16.16 steps
// make these uneven: at 3x some columns show 4 and some 2). Kept between
// frames, rebuilt only when the sizes change.
struct ConvertLine {
    std::unique_ptr<uint32_t[]> colours; // area width + 8 spare entries
    std::unique_ptr<uint8_t[]> counts;   // one per source column
    int32_t source_width = 0, width = 0;
    int32_t widest = 0; // the largest count
};
// Shared by all conversions without a lock, so calls must not overlap.
ConvertLine convert_line;

bool prepare_line(int32_t source_width, int32_t width) {
    ConvertLine &line = convert_line;
    if (line.source_width == source_width && line.width == width) return true;
    // expand_row writes a whole block even for a count of 0. Going from 4 columns to 2 the counts
    // are 1, 0, 1, 0, and the last block starts at entry 2, just past the width.
    line.colours.reset(new (std::nothrow) uint32_t[size_t(width) + 8]);
    line.counts.reset(new (std::nothrow) uint8_t[size_t(source_width)]);
    if (!line.colours || !line.counts) {
        // Clears the recorded sizes too, so the next call tries again instead of matching them
        // with no buffers.
        line = ConvertLine{};
        return false;
    }
    std::fill(line.counts.get(), line.counts.get() + source_width, uint8_t{0});
    int64_t step = (int64_t{source_width} * 65536) / width;
    int32_t widest = 0;
    int64_t pos = 0;
    for (int32_t k = 0; k < width; ++k, pos += step) {
        uint8_t &count = line.counts[pos >> 16];
        // Stops at 255 rather than wrapping to 0; counts that large put `widest` above 8, where
        // they are not used.
        count = uint8_t(std::min(count + 1, 255));
        widest = std::max<int32_t>(widest, count);
    }
    line.source_width = source_width;
    line.width = width;
    line.widest = widest;
    return true;
}

// One source row into the line. Each source pixel is looked up once and
// written as a block of 4 (or 8) copies; the next pixel's block starts
// where this one's count ends and overwrites the rest, so the line needs
// spare entries at its end and nothing branches on the counts.
template <int BLOCK>
void expand_row(const uint8_t *in, const uint32_t colours[256], int32_t source_width) {
    // BLOCK must be at least the largest count, or entries between blocks would keep old colours.
    const uint8_t *counts = convert_line.counts.get();
    uint32_t *out = convert_line.colours.get();
    for (int32_t j = 0; j < source_width; ++j) {
        uint32_t c = colours[in[j]];
#if defined(__SSE2__)
        // The store is the unaligned kind because `out` advances by arbitrary counts.
        __m128i block = _mm_set1_epi32(int(c));
        for (int b = 0; b < BLOCK; b += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + b), block);
#else
        for (int b = 0; b < BLOCK; ++b)
            out[b] = c;
#endif
        out += counts[j];
    }
}

// Any scale: every window column looks up its own source pixel.
void stepped_row(const uint8_t *in, const uint32_t colours[256], int32_t width, int64_t step) {
    uint32_t *out = convert_line.colours.get();
    int64_t pos = 0;
    for (int32_t k = 0; k < width; ++k, pos += step)
        out[k] = colours[in[pos >> 16]];
}

} // namespace

void convert_picture(const Screen *screen, const uint32_t colours[256], uint8_t *pixels,
                     int32_t pitch, PictureArea area, const uint8_t *changed) {
    if (!screen || !screen->pixels || screen->width <= 0 || screen->height <= 0) return;
    if (area.width <= 0 || area.height <= 0) return;
    if (!prepare_line(screen->width, area.width)) return;
    // Must match the step in prepare_line, or the counts and stepped_row would pick different
    // columns.
    int64_t xstep = (int64_t{screen->width} * 65536) / area.width;
    int64_t ystep = (int64_t{screen->height} * 65536) / area.height;
    uint8_t *first = pixels + int64_t{area.y} * pitch + int64_t{area.x} * 4;
    size_t row_bytes = size_t(area.width) * 4;
    const uint32_t *line = convert_line.colours.get();
    int64_t previous_source = -1;
    for (int32_t r = 0; r < area.height; ++r) {
        int64_t source_row = (r * ystep) >> 16;
        // Skipped rows keep what `pixels` already holds, so the buffer must still contain the
        // earlier picture at the same area.
        if (changed && !changed[source_row]) continue;
        if (source_row != previous_source) {
            const uint8_t *in = screen->pixels + source_row * screen->width;
            if (convert_line.widest <= 4)
                expand_row<4>(in, colours, screen->width);
            else if (convert_line.widest <= 8)
                expand_row<8>(in, colours, screen->width);
            else
                stepped_row(in, colours, area.width, xstep);
            previous_source = source_row;
        }
        std::memcpy(first + int64_t{r} * pitch, line, row_bytes);
    }
}

void fill_outside(uint8_t *pixels, int32_t pitch, int32_t window_w, int32_t window_h,
                  PictureArea area, uint32_t colour) {
    auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        for (int32_t r = 0; r < h; ++r) {
            uint32_t *row = reinterpret_cast<uint32_t *>(pixels + int64_t{y + r} * pitch) + x;
            std::fill(row, row + w, colour);
        }
    };
    // With an empty area at the origin this is 0, and the bottom strip alone fills the window.
    int32_t bottom = area.y + area.height;
    fill(0, 0, window_w, area.y);
    fill(0, bottom, window_w, window_h - bottom);
    fill(0, area.y, area.x, area.height);
    fill(area.x + area.width, area.y, window_w - area.x - area.width, area.height);
}
