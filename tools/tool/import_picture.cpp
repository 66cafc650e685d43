/*
 * Turns a PNG or GIF on disk into rows of 8-bit RGBA, and separately gives out a GIF's colour
 * table. The first bytes of the file choose the path: a PNG goes on to libpng through the
 * descriptor already open, while a GIF is closed and opened again by path for each pass over it.
 * The size in the header is checked before any pixels are decoded. GIF decoding runs through the
 * engine's shared open_image, so it closes whatever image was open there.
 */
#include "import_picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include "core/regular_file.h"
#include "gfx/gif.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "platform/pixels.h"
#include "resource/pak.h"

namespace {

// No pack is searched: the pictures imported are files on disk.
const char *const NO_PACK = "";

std::string size_error(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return "the picture has no size";
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; at most " + std::to_string(IMPORT_SIDE_LIMIT) + " x " +
           std::to_string(IMPORT_SIDE_LIMIT) + " are imported";
}

// The sides are taken as 64-bit so that libpng's unsigned 32-bit sizes keep their sign. The limit
// itself passes: 4096 x 4096 is accepted and takes 64 MiB as RGBA, 4097 x 1 is refused.
bool size_ok(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= IMPORT_SIDE_LIMIT && height <= IMPORT_SIDE_LIMIT;
}

// ---------------------------------------------------------------------------
// PNG

// Everything libpng's error jump may leave half done lives here, outside the
// frame that calls setjmp.
struct PngRead {
    FILE *file = nullptr;
    ImportPicture *out = nullptr;
    std::vector<png_bytep> rows;
    char message[256] = "";
    bool too_large = false;
    png_uint_32 width = 0, height = 0;
};

// libpng requires that its error handler does not return. The text is copied into PngRead first,
// since it is read after the jump and after the read struct is destroyed; one longer than 255
// characters is cut.
void png_failed(png_structp png, png_const_charp message) {
    PngRead *read = static_cast<PngRead *>(png_get_error_ptr(png));
    std::snprintf(read->message, sizeof read->message, "%s", message);
    longjmp(png_jmpbuf(png), 1);
}

void png_warned(png_structp, png_const_charp) {} // a picture that decodes is enough

// Destroys the libpng structs on every way out but leaves the file open for read_png to close. A
// failure is told by too_large or, for the rest, by message.
bool decode_png(PngRead *read) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, read, png_failed, png_warned);
    if (!png) {
        std::snprintf(read->message, sizeof read->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Reached in two ways: without an info struct, when setjmp is never called and message may
    // still be empty, or by a jump from png_failed, which has filled message. Both png and info
    // are set before setjmp and left unchanged by later steps, so their values hold after the
    // jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (!read->message[0]) std::snprintf(read->message, sizeof read->message, "out of memory");
        return false;
    }
    png_init_io(png, read->file);
    png_read_info(png, info);
    read->width = png_get_image_width(png, info);
    read->height = png_get_image_height(png, info);
    // Tested before rgba is sized from these numbers. A side of 0 sets too_large as well;
    // size_error picks the fitting words.
    if (!size_ok(read->width, read->height)) {
        read->too_large = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Whatever is stored becomes 8-bit RGBA, the stored values unchanged
    // (no gamma correction: the colours are meant as they are written).
    int colour_type = png_get_color_type(png, info);
    png_set_expand(png); // palette to RGB, small greys to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Gives opaque alpha to pictures that have none; libpng leaves an existing alpha channel
    // alone, also one that came from tRNS.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // All transformations must be chosen before this call, which works out the row layout they
    // lead to.
    png_read_update_info(png, info);
    // The row pointers below are spaced width * 4 bytes apart, so 100 pixels must take exactly 400
    // bytes. Longer rows would run into the next one and, at the last, past the buffer.
    if (png_get_rowbytes(png, info) != size_t(read->width) * 4)
        png_error(png, "unexpected row layout after expansion");

    ImportPicture *out = read->out;
    out->width = int32_t(read->width);
    out->height = int32_t(read->height);
    out->rgba.assign(size_t(read->width) * read->height * 4, 0);
    read->rows.resize(read->height);
    // The rows point straight into out->rgba, which must not be resized until the reading is over.
    for (png_uint_32 y = 0; y < read->height; ++y)
        read->rows[y] = out->rgba.data() + size_t(y) * read->width * 4;
    png_read_image(png, read->rows.data());
    // Reads on to the end of the file's chunks, so damage after the last row also fails the
    // picture.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Takes over fd and closes it whatever happens: directly if fdopen fails, otherwise through
// fclose.
bool read_png(int fd, ImportPicture *out, std::string *error) {
    PngRead read;
    read.out = out;
    read.file = fdopen(fd, "rb");
    if (!read.file) {
        close(fd);
        *error = "cannot be read";
        return false;
    }
    bool ok = decode_png(&read);
    std::fclose(read.file);
    if (ok) return true;
    out->rgba.clear();
    if (read.too_large)
        *error = size_error(read.width, read.height);
    else
        *error = std::string("the PNG picture is damaged or cut short (") + read.message + ")";
    return false;
}

// ---------------------------------------------------------------------------
// GIF

// The transparent colour the graphic control extension before the first
// image names, or -1.
int32_t gif_transparent_colour(const char *path) {
    GifHeader header;
    int32_t handle = gif_open_file(path, NO_PACK, &header);
    if (handle < 0) return -1;
    int32_t transparent = -1;
    // A null destination passes over the global table, which lies between the header and the first
    // block.
    bool ok = !(header.flags & GIF_TABLE_FLAG) ||
              gif_read_colour_table(handle, gif_table_entries(header.flags), nullptr);
    while (ok) {
        uint8_t kind = 0, label = 0;
        // The first byte that does not start an extension, such as an image descriptor's comma,
        // ends the search.
        if (gif_read_bytes(handle, &kind, 1) != 1 || kind != '!') break;
        if (gif_read_bytes(handle, &label, 1) != 1) break;
        if (label == 0xF9) {
            uint8_t length = 0, control[4];
            if (gif_read_bytes(handle, &length, 1) != 1) break;
            if (length == 4) {
                if (gif_read_bytes(handle, control, 4) != 4) break;
                // Bit 0 says whether the colour number in the last byte counts. A later control
                // extension replaces an earlier one, even to say that nothing is transparent.
                transparent = (control[0] & 1) ? control[3] : -1;
            } else if (length > 0) {
                uint8_t skipped[255];
                if (gif_read_bytes(handle, skipped, length) != length) break;
            }
            // Skipping sub-blocks from here would take the next block's first byte for a length.
            if (length == 0) continue; // that was the terminator already
        }
        ok = gif_skip_sub_blocks(handle);
    }
    pak_close(handle);
    return transparent;
}

// Decodes the whole file once onto a canvas cleared to `fill`.
bool decode_gif(const char *path, uint8_t fill, std::vector<uint8_t> &canvas, Palette *palette,
                int32_t width, int32_t height) {
    GifHeader header;
    int32_t handle = gif_open_file(path, NO_PACK, &header);
    if (handle < 0) return false;
    // gif_decode has no handle parameter and works on open_image, so any earlier image is closed
    // before the new handle is put there. The second image_close ends its use on success and
    // failure alike.
    image_close();
    open_image.handle = handle;
    open_image.header = header;
    canvas.assign(size_t(width) * size_t(height), fill);
    bool ok = gif_decode(canvas.data(), palette, width, height);
    image_close();
    return ok;
}

// The GIF's header through the engine's reader, its size checked first.
bool read_gif_header(const char *path, GifHeader *header, std::string *error) {
    int32_t handle = gif_open_file(path, NO_PACK, header);
    if (handle < 0) {
        *error = "the file is not a GIF image";
        return false;
    }
    pak_close(handle);
    if (!size_ok(header->width, header->height)) {
        *error = size_error(header->width, header->height);
        return false;
    }
    return true;
}

bool read_gif(const char *path, ImportPicture *out, std::string *error) {
    GifHeader header;
    if (!read_gif_header(path, &header, error)) return false;
    // Decoded twice, onto canvases of 0 and of 255: a pixel no image block
    // covers keeps the fill and so differs between the two.
    // The engine's own loader reads it first, so a damaged file is refused
    // in the words the game would use.
    Bitmap *bitmap = load_bitmap(path);
    if (!bitmap) {
        *error = image_failure();
        return false;
    }
    // Copied because the bitmap is freed before the comparison; this is the canvas filled with 0.
    std::vector<uint8_t> low(bitmap->pixels,
                             bitmap->pixels + size_t(bitmap->width) * size_t(bitmap->height));
    bitmap_free(bitmap);
    Palette palette{};
    std::vector<uint8_t> high;
    if (!decode_gif(path, 255, high, &palette, header.width, header.height)) {
        *error = "the GIF image data is damaged or cut short";
        return false;
    }
    int32_t transparent = gif_transparent_colour(path);
    out->width = header.width;
    out->height = header.height;
    out->rgba.assign(low.size() * 4, 0);
    for (size_t i = 0; i < low.size(); ++i) {
        uint8_t *pixel = &out->rgba[i * 4];
        // An uncovered pixel is 0 in low and 255 in high, while a covered one holds the same
        // number in both, even when that number is 0 or 255. A transparent of -1 equals no byte.
        if (low[i] != high[i] || low[i] == transparent) continue; // stays clear
        std::memcpy(pixel, &palette.rgb[low[i] * 3], 3);
        pixel[3] = 0xFF;
    }
    return true;
}

} // namespace

bool read_import_picture(const char *path, ImportPicture *out, std::string *error) {
    int fd = open_regular_file(path, O_RDONLY);
    if (fd < 0) {
        *error = "no such file, or not a regular file that can be read";
        return false;
    }
    uint8_t signature[8] = {};
    ssize_t got = read(fd, signature, sizeof signature);
    if (got == ssize_t(sizeof signature) && png_sig_cmp(signature, 0, sizeof signature) == 0) {
        // The signature has been read already, and libpng expects to find it at the start.
        if (lseek(fd, 0, SEEK_SET) != 0) {
            close(fd);
            *error = "cannot be read";
            return false;
        }
        return read_png(fd, out, error);
    }
    close(fd);
    if (got >= 3 && std::memcmp(signature, "GIF", 3) == 0) return read_gif(path, out, error);
    *error = "not a PNG or GIF picture";
    return false;
}

// Decodes the whole picture just for its palette, as that is how local tables come to lie over the
// global one; the canvas is thrown away.
bool read_gif_palette(const char *path, uint8_t *rgb, int32_t *entries, std::string *error) {
    GifHeader header;
    if (!read_gif_header(path, &header, error)) return false;
    Palette palette{};
    std::vector<uint8_t> canvas;
    if (!decode_gif(path, 0, canvas, &palette, header.width, header.height)) {
        *error = "the GIF image data is damaged or cut short";
        return false;
    }
    std::memcpy(rgb, palette.rgb, 768);
    // The largest table decides how many entries the file gives.
    *entries = (header.flags & GIF_TABLE_FLAG) ? gif_table_entries(header.flags) : 0;
    // The decoded palette does not tell how many entries were filled, so the blocks are walked
    // again. With a global table of 16 colours and a local one of 64, entries ends as 64. A walk
    // that breaks off keeps the largest count so far.
    int32_t handle = gif_open_file(path, NO_PACK, &header);
    if (handle >= 0) {
        // Local tables follow image descriptors; walk them for their sizes.
        bool ok = !(header.flags & GIF_TABLE_FLAG) ||
                  gif_read_colour_table(handle, gif_table_entries(header.flags), nullptr);
        while (ok) {
            uint8_t kind = 0;
            if (gif_read_bytes(handle, &kind, 1) != 1) break;
            if (kind == '!') {
                uint8_t label = 0;
                ok = gif_read_bytes(handle, &label, 1) == 1 && gif_skip_sub_blocks(handle);
            } else if (kind == ',') {
                uint8_t bytes[GIF_DESCRIPTOR_SIZE], code_size = 0;
                if (gif_read_bytes(handle, bytes, GIF_DESCRIPTOR_SIZE) != GIF_DESCRIPTOR_SIZE)
                    break;
                GifDescriptor descriptor;
                gif_parse_descriptor(bytes, &descriptor);
                if (descriptor.flags & GIF_TABLE_FLAG) {
                    int32_t local = gif_table_entries(descriptor.flags);
                    if (local > *entries) *entries = local;
                    if (!gif_read_colour_table(handle, local, nullptr)) break;
                }
                // One byte of LZW code size stands between the descriptor, or its local table, and
                // the image's sub-blocks.
                ok = gif_read_bytes(handle, &code_size, 1) == 1 && gif_skip_sub_blocks(handle);
            } else {
                break;
            }
        }
        pak_close(handle);
    }
    if (*entries == 0) {
        *error = "the GIF image has no colour table";
        return false;
    }
    return true;
}
