/*
 * Encodes the raw samples of a PngFixture as a PNG held in a string, using libpng's writer.
 * make_png checks that the samples fill the picture, then write_png builds row pointers into them
 * and append_bytes collects the output through the io pointer. A libpng error jumps back into
 * write_png, which returns false, and make_png turns that into an exception.
 */
#include "support/png_builder.h"

#include <csetjmp>
#include <png.h>
#include <stdexcept>

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<char *>(data), length);
}
void no_flush(png_structp) {}

// Samples per pixel. Grey and palette pictures share the default of 1, a palette pixel being a
// single index.
int channels(int colour_type) {
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// Everything the error jump may find half done is outside this frame.
struct PngWrite {
    const PngFixture *fixture;
    std::string *out;
    std::vector<png_bytep> rows;
    std::vector<png_color> colours;
};

bool write_png(PngWrite *write) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // An error in the libpng calls below returns here with a nonzero value. The structs are freed
    // at this point; the vectors belong to make_png's frame, which the jump does not leave.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    const PngFixture &f = *write->fixture;
    png_set_write_fn(png, write->out, append_bytes, no_flush);
    png_set_IHDR(png, info, png_uint_32(f.width), png_uint_32(f.height), f.bit_depth, f.colour_type,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (f.colour_type == PNG_COLOR_TYPE_PALETTE) {
        // An incomplete last triple is ignored: 7 bytes give two colours.
        for (size_t i = 0; i + 2 < f.palette.size(); i += 3)
            write->colours.push_back({f.palette[i], f.palette[i + 1], f.palette[i + 2]});
        png_set_PLTE(png, info, write->colours.data(), int(write->colours.size()));
        if (!f.transparency.empty())
            png_set_tRNS(png, info, f.transparency.data(), int(f.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    // Rows start on a byte boundary, hence the rounding up: 10 grey pixels at depth 1 take (10 +
    // 7) / 8 = 2 bytes. make_png checks the size with the same sum, so the two must change
    // together.
    size_t row_bytes =
        (size_t(f.width) * size_t(channels(f.colour_type)) * size_t(f.bit_depth) + 7) / 8;
    for (int y = 0; y < f.height; ++y)
        write->rows.push_back(const_cast<png_bytep>(f.samples.data()) + size_t(y) * row_bytes);
    png_write_image(png, write->rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::string make_png(const PngFixture &fixture) {
    size_t row_bytes =
        (size_t(fixture.width) * size_t(channels(fixture.colour_type)) * size_t(fixture.bit_depth) +
         7) /
        8;
    // write_png reads the samples through bare row pointers, so a short vector has to be refused
    // before it.
    if (fixture.width <= 0 || fixture.height <= 0 ||
        fixture.samples.size() != row_bytes * size_t(fixture.height))
        throw std::runtime_error("make_png: the samples do not fill the picture");
    std::string out;
    PngWrite write{&fixture, &out, {}, {}};
    if (!write_png(&write)) throw std::runtime_error("make_png: libpng refused the picture");
    return out;
}
