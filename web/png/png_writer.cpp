/*
 * Writes an 8-bit palette PNG without compressing it. The setters store size and palette in the
 * png_struct, png_write_info puts out the signature and leading chunks, rows gather in memory, and
 * png_write_end wraps them into a single IDAT chunk. Write errors along the way only set a flag,
 * which png_write_end turns into a jump to the caller's setjmp point. The size must be set before
 * the first row, since it decides how many bytes a row takes.
 */
#include "png.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The setters fill the copy inside png_struct; the one handed to the caller is just a handle to be
// freed.
struct png_info {
    png_uint_32 width = 0, height = 0;
    png_color colours[256] = {};
    int colour_count = 0;
};

struct png_struct {
    std::jmp_buf jump;
    std::FILE *file = nullptr;
    png_info header;
    std::vector<uint8_t> image; // filter byte + row, every row
    bool failed = false;
};

namespace {

uint32_t crc_table[256];

void make_crc_table() {
    // Entry 0 is zero even in a finished table, so entry 1, which is not, shows whether it has
    // been filled.
    if (crc_table[1]) return;
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

// Carries the running value only: the caller supplies the starting ones and does the final
// inversion.
uint32_t crc(uint32_t c, const uint8_t *data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        c = crc_table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c;
}

// Highest byte first, as PNG and the zlib checksum require.
void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void chunk(png_structp png, const char *type, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> out;
    put32(out, uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The length counts the data alone, while the checksum covers type and data, so it skips the 4
    // length bytes.
    put32(out, crc(0xffffffffu, out.data() + 4, out.size() - 4) ^ 0xffffffffu);
    if (std::fwrite(out.data(), 1, out.size(), png->file) != out.size()) png->failed = true;
}

// zlib around stored deflate blocks of at most 65535 bytes.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t> &data) {
    std::vector<uint8_t> out{0x78, 0x01};
    size_t at = 0;
    // Runs once even for empty data, because the stream needs a final block. 70000 bytes give
    // blocks of 65535 and 4465, the second marked last.
    do {
        size_t n = std::min<size_t>(65535, data.size() - at);
        bool last = at + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        // The length is repeated with its bits inverted: 4465 is stored as 71 11 8e ee in hex.
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
        at += n;
    } while (at < data.size());
    // Adler-32 of the unwrapped data. Reducing at each step keeps both sums below 65521, so they
    // fit the two halves of the word.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

} // namespace

png_structp png_create_write_struct(const char *, void *, void *, void *) {
    make_crc_table();
    return new png_struct;
}

png_infop png_create_info_struct(png_structp png) {
    return png ? new png_info : nullptr;
}

void png_destroy_write_struct(png_structp *png, png_infop *info) {
    if (info) {
        delete *info;
        *info = nullptr;
    }
    if (png) {
        delete *png;
        *png = nullptr;
    }
}

std::jmp_buf &png_jmpbuf_of(png_structp png) {
    return png->jump;
}

void png_init_io(png_structp png, std::FILE *file) {
    png->file = file;
}

void png_set_IHDR(png_structp png, png_infop, png_uint_32 width, png_uint_32 height, int, int, int,
                  int, int) {
    png->header.width = width;
    png->header.height = height;
}

void png_set_PLTE(png_structp png, png_infop, const png_color *colours, int count) {
    // Keeps the copy within the 256 palette slots and turns a negative count into 0.
    count = std::min(std::max(count, 0), 256);
    std::memcpy(png->header.colours, colours, sizeof(png_color) * size_t(count));
    png->header.colour_count = count;
}

void png_write_info(png_structp png, png_infop) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::fwrite(signature, 1, 8, png->file) != 8) png->failed = true;
    std::vector<uint8_t> ihdr;
    put32(ihdr, png->header.width);
    put32(ihdr, png->header.height);
    ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_PALETTE, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    std::vector<uint8_t> plte;
    for (int i = 0; i < png->header.colour_count; ++i)
        plte.insert(plte.end(), {png->header.colours[i].red, png->header.colours[i].green,
                                 png->header.colours[i].blue});
    chunk(png, "PLTE", plte);
}

// `row` must hold `width` bytes, one palette index per pixel.
void png_write_row(png_structp png, png_const_bytep row) {
    png->image.push_back(0); // no filter
    png->image.insert(png->image.end(), row, row + png->header.width);
}

void png_write_end(png_structp png, png_infop) {
    chunk(png, "IDAT", zlib_stored(png->image));
    chunk(png, "IEND", {});
    // The vectors used above are already destroyed here, so the jump skips no cleanup in this
    // function.
    if (png->failed) std::longjmp(png->jump, 1);
}
