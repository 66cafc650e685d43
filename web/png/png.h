// The few libpng calls the engine's screenshots make, for the web build
// (where no libpng is at hand): an 8-bit palette picture, written as stored
// deflate blocks. A failed write jumps back from png_write_end, as libpng does.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#define PNG_LIBPNG_VER_STRING "web"
#define PNG_COLOR_TYPE_PALETTE 3
#define PNG_INTERLACE_NONE 0
#define PNG_COMPRESSION_TYPE_DEFAULT 0
#define PNG_FILTER_TYPE_DEFAULT 0

typedef uint32_t png_uint_32;
typedef const uint8_t *png_const_bytep;
struct png_color {
    uint8_t red, green, blue;
};
struct png_struct;
struct png_info;
typedef png_struct *png_structp;
typedef png_info *png_infop;

png_structp png_create_write_struct(const char *version, void *error, void *error_fn,
                                    void *warn_fn);
png_infop png_create_info_struct(png_structp png);
void png_destroy_write_struct(png_structp *png, png_infop *info);
std::jmp_buf &png_jmpbuf_of(png_structp png);
#define png_jmpbuf(png) png_jmpbuf_of(png)
void png_init_io(png_structp png, std::FILE *file);
void png_set_IHDR(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height,
                  int bit_depth, int colour_type, int interlace, int compression, int filter);
void png_set_PLTE(png_structp png, png_infop info, const png_color *colours, int count);
void png_write_info(png_structp png, png_infop info);
void png_write_row(png_structp png, png_const_bytep row);
void png_write_end(png_structp png, png_infop info);
