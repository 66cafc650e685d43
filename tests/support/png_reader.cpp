/*
 * Reads a PNG through libpng, taking the header first and the palette and pixels only when the
 * format is the wanted one. A readable PNG of another format returns false, yet its size, colour
 * type and bit depth are filled in.
 */
#include "support/png_reader.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

bool read_indexed_png(const std::string &path, PngImage *image) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    // libpng reports an error in the calls below by jumping back here, so a damaged file is
    // cleaned up in this branch. The image may then be partly filled.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image->width = static_cast<int32_t>(png_get_image_width(png, info));
    image->height = static_cast<int32_t>(png_get_image_height(png, info));
    image->colour_type = png_get_color_type(png, info);
    image->bit_depth = png_get_bit_depth(png, info);
    // At 8 bits an index is one byte, so a row takes exactly width bytes in pixels.
    bool ok = image->colour_type == PNG_COLOR_TYPE_PALETTE && image->bit_depth == 8;
    if (ok) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        image->palette.assign(size_t(count) * 3, 0);
        for (int i = 0; i < count; ++i) {
            image->palette[3 * i] = colours[i].red;
            image->palette[3 * i + 1] = colours[i].green;
            image->palette[3 * i + 2] = colours[i].blue;
        }
        image->pixels.assign(size_t(image->width) * size_t(image->height), 0);
        for (int32_t y = 0; y < image->height; ++y)
            png_read_row(png, image->pixels.data() + size_t(y) * size_t(image->width), nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}
