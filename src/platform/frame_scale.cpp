#include "platform/frame_scale.h"

#include <algorithm>
#include <cstring>

#include "platform/pixels.h"

PictureArea fit_picture(int32_t picture_w, int32_t picture_h, int32_t window_w, int32_t window_h,
                        bool fractional) {
    if (picture_w <= 0 || picture_h <= 0 || window_w <= 0 || window_h <= 0) return {0, 0, 0, 0};
    int64_t w, h;
    int32_t multiple = std::min(window_w / picture_w, window_h / picture_h);
    if (!fractional && multiple >= 1) {
        w = int64_t{picture_w} * multiple;
        h = int64_t{picture_h} * multiple;
    } else if (int64_t{window_w} * picture_h <= int64_t{window_h} * picture_w) {
        w = window_w; // the width decides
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
    int64_t xstep = (int64_t{screen->width} * 65536) / width;
    int64_t ystep = (int64_t{screen->height} * 65536) / height;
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

void convert_picture(const Screen *screen, const uint32_t colours[256], uint8_t *pixels,
                     int32_t pitch, PictureArea area) {
    if (!screen || !screen->pixels || screen->width <= 0 || screen->height <= 0) return;
    if (area.width <= 0 || area.height <= 0) return;
    int64_t xstep = (int64_t{screen->width} * 65536) / area.width;
    int64_t ystep = (int64_t{screen->height} * 65536) / area.height;
    uint8_t *first = pixels + int64_t{area.y} * pitch + int64_t{area.x} * 4;
    size_t row_bytes = size_t(area.width) * 4;
    int64_t previous_source = -1;
    const uint8_t *previous_row = nullptr;
    for (int32_t r = 0; r < area.height; ++r) {
        int64_t source_row = (r * ystep) >> 16;
        uint8_t *out = first + int64_t{r} * pitch;
        if (source_row == previous_source) {
            std::memcpy(out, previous_row, row_bytes);
            continue;
        }
        const uint8_t *in = screen->pixels + source_row * screen->width;
        uint32_t *row = reinterpret_cast<uint32_t *>(out);
        int64_t pos = 0;
        for (int32_t k = 0; k < area.width; ++k, pos += xstep)
            row[k] = colours[in[pos >> 16]];
        previous_source = source_row;
        previous_row = out;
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
    int32_t bottom = area.y + area.height;
    fill(0, 0, window_w, area.y);
    fill(0, bottom, window_w, window_h - bottom);
    fill(0, area.y, area.x, area.height);
    fill(area.x + area.width, area.y, window_w - area.x - area.width, area.height);
}
