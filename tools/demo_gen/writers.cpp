// File writers of the generator: GIF through giflib, WAV and PNG of our own
// framing (PNG through libpng), plain bytes. All output is deterministic.
#include "gen.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

// Encodes indexed canvases, 16-bit samples and raw bytes into files, and ends the program through
// gen_fail when a checked step fails. GIF, WAV and raw output resolve their paths through
// out_path, which reads out_root on each call, so the root must be set before the first write;
// write_png takes its path as given. write_gif wraps one canvas as a single frame for
// write_animated_gif, and write_wav16 builds the whole file in memory before handing it to
// write_bytes.
std::string out_root = ".";

// Does not return: callers go straight on to use the pointer they have just tested.
void gen_fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "demo_gen: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    std::exit(1);
}

// Creates the parent folders too, so callers can open the result at once. With the default root,
// "data/pal.act" becomes "./data/pal.act" and "./data" is made if absent.
std::string out_path(const std::string &relative) {
    std::filesystem::path p = std::filesystem::path(out_root) / relative;
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    if (ec) gen_fail("cannot create directory for %s", p.c_str());
    return p.string();
}

static ColorMapObject *make_colour_map(const Palette &pal) {
    GifColorType colours[256];
    for (int i = 0; i < 256; i++)
        colours[i] = {pal[i].r, pal[i].g, pal[i].b};
    // giflib copies the colours, so the local array may go out of scope; the caller must free the
    // map.
    ColorMapObject *map = GifMakeMapObject(256, colours);
    if (!map) gen_fail("out of memory for a colour map");
    return map;
}

static void put_image(GifFileType *gif, const GifFrame &f, const std::string &path) {
    if (EGifPutImageDesc(gif, f.left, f.top, f.image.w, f.image.h, f.interlaced, nullptr) ==
        GIF_ERROR)
        gen_fail("%s: cannot write image descriptor", path.c_str());
    // giflib writes lines in the order given, so the interlacing is done here. Ten rows go out as
    // 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    static const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    // EGifPutLine takes a non-const pointer, so each row is copied out of the const canvas.
    std::vector<GifPixelType> row(f.image.w);
    auto put_row = [&](int y) {
        for (int x = 0; x < f.image.w; x++)
            row[x] = f.image.px[size_t(y) * f.image.w + x];
        if (EGifPutLine(gif, row.data(), f.image.w) == GIF_ERROR)
            gen_fail("%s: cannot write pixels", path.c_str());
    };
    if (f.interlaced) {
        for (int pass = 0; pass < 4; pass++)
            for (int y = starts[pass]; y < f.image.h; y += steps[pass])
                put_row(y);
    } else {
        for (int y = 0; y < f.image.h; y++)
            put_row(y);
    }
}

void write_animated_gif(const std::string &relative, int width, int height,
                        const std::vector<GifFrame> &frames, const Palette &pal) {
    std::string path = out_path(relative);
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) gen_fail("cannot create %s (%s)", path.c_str(), GifErrorString(error));
    // Selects GIF89a, which the graphics control extension belongs to; it must come before the
    // screen descriptor is written.
    EGifSetGifVersion(gif, true);
    ColorMapObject *map = make_colour_map(pal);
    if (EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_ERROR)
        gen_fail("%s: cannot write header", path.c_str());
    for (const GifFrame &f : frames) {
        // A single opaque frame gets no control block; a single transparent one still needs it to
        // carry its transparent index.
        bool animated = frames.size() > 1 || f.transparent >= 0;
        if (animated) {
            GraphicsControlBlock gcb{};
            // Each frame stays on screen under the next, so transparent pixels show what was drawn
            // earlier.
            gcb.DisposalMode = DISPOSE_DO_NOT;
            gcb.UserInputFlag = false;
            gcb.DelayTime = f.delay_cs;
            gcb.TransparentColor = f.transparent >= 0 ? f.transparent : NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            // The control block applies to the image that follows it, hence before put_image.
            if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_ERROR)
                gen_fail("%s: cannot write frame timing", path.c_str());
        }
        put_image(gif, f, path);
    }
    // The screen descriptor holds its own copy of the map, so ours is released separately.
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        gen_fail("%s: close failed (%s)", path.c_str(), GifErrorString(error));
}

void write_gif(const std::string &relative, const Canvas &image, const Palette &pal) {
    GifFrame f;
    f.image = image;
    write_animated_gif(relative, image.w, image.h, {f}, pal);
}

void write_bytes(const std::string &relative, const std::vector<uint8_t> &bytes) {
    std::string path = out_path(relative);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) gen_fail("cannot create %s", path.c_str());
    // An empty vector still produces an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        gen_fail("cannot write %s", path.c_str());
    // Buffered bytes may reach the disk only here, so a full disk can first show up at close.
    if (std::fclose(f) != 0) gen_fail("cannot write %s", path.c_str());
}

// Lowest byte first, as RIFF wants, whatever the host's byte order: 22050 (0x5622) becomes 22 56
// 00 00.
static void put_u32(std::vector<uint8_t> &b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> (8 * i)));
}
static void put_u16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void write_wav16(const std::string &relative, const std::vector<int16_t> &samples, int rate) {
    std::vector<uint8_t> b;
    uint32_t data_bytes = uint32_t(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. With 100 samples it is 236, in a file of 244 bytes.
    put_u32(b, 36 + data_bytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(b, 16);
    put_u16(b, 1); // PCM
    put_u16(b, 1); // mono
    put_u32(b, uint32_t(rate));
    put_u32(b, uint32_t(rate) * 2);
    put_u16(b, 2);
    put_u16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put_u32(b, data_bytes);
    for (int16_t s : samples)
        put_u16(b, uint16_t(s));
    write_bytes(relative, b);
}

void write_png(const std::string &path, const Canvas &image, const Palette &pal) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) gen_fail("cannot create %s", path.c_str());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is also null when png is, so one test covers both allocations.
    if (!info) gen_fail("out of memory writing %s", path.c_str());
    // libpng reports errors by jumping back here with a nonzero value, so this must be set before
    // the calls below.
    if (setjmp(png_jmpbuf(png))) gen_fail("cannot write %s", path.c_str());
    png_init_io(png, f);
    png_set_IHDR(png, info, image.w, image.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(image.w) * 3);
    for (int y = 0; y < image.h; y++) {
        for (int x = 0; x < image.w; x++) {
            // Indices are expanded to RGB, three bytes a pixel: pixel 2 fills bytes 6 to 8.
            Rgb c = pal[image.px[size_t(y) * image.w + x]];
            row[3 * x] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}
