/*
 * Makes GIF files as strings and decodes them again for comparison. make_gif turns a fixture
 * description into a file by driving giflib, while RawGif and the two LZW coders lay down bytes
 * with no validity checks. reference_decode reads a file through giflib and paints its blocks onto
 * one canvas. The giflib callbacks work on a std::string, appending on write and moving a cursor
 * on read. Test colours and pixels come from a seeded generator, so equal arguments give equal
 * data. The font builders paint boxes into a pixel grid and pass it on through make_simple_gif to
 * make_gif.
 */
#include "support/gif_builder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

// A linear congruential step that wraps at 32 bits. The low byte is dropped because the low bits
// of such a generator repeat quickly; with these odd constants the lowest one simply flips on each
// call. The result has 24 bits.
static uint32_t step_seed(uint32_t &state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

std::vector<uint8_t> gif_test_colours(int count, uint32_t seed) {
    std::vector<uint8_t> rgb;
    uint32_t state = seed * 7919u + 17u;
    for (int i = 0; i < count; ++i) {
        // Entry i is made unique by its red/green pair; blue is noise.
        rgb.push_back(static_cast<uint8_t>(i));
        // Entry 3 gets red 3 and green 252. Both bytes wrap past 255, so entries stay distinct for
        // counts up to 256.
        rgb.push_back(static_cast<uint8_t>(255 - i));
        rgb.push_back(static_cast<uint8_t>(step_seed(state)));
    }
    return rgb;
}

// `colours` is used as a divisor, so it must not be 0, and it may be at most 256 for the values to
// fit a byte.
std::vector<uint8_t> gif_test_pixels(int width, int height, int colours, uint32_t seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    uint32_t state = seed * 2654435761u + 1u;
    size_t i = 0;
    while (i < pixels.size()) {
        // One draw supplies the colour, the kind of run and its length. Since r has 24 bits, r >>
        // 16 lies in 0..255: one draw in four or so gives a run of 1 to 256 pixels, the others 1
        // to 3.
        uint32_t r = step_seed(state);
        uint8_t value = static_cast<uint8_t>(r % static_cast<uint32_t>(colours));
        // Long runs make long LZW strings, single pixels make many codes.
        size_t run = (r >> 12) % 4 == 0 ? 1 + (r >> 16) % 300 : 1 + (r >> 16) % 3;
        // The second test cuts the last run off at the end of the picture.
        for (size_t k = 0; k < run && i < pixels.size(); ++k)
            pixels[i++] = value;
    }
    return pixels;
}

// ---------------------------------------------------------------------------
// Writing through giflib

static int write_to_string(GifFileType *gif, const GifByteType *data, int length) {
    static_cast<std::string *>(gif->UserData)
        ->append(reinterpret_cast<const char *>(data), static_cast<size_t>(length));
    // giflib compares the returned count with the length it asked for, so anything smaller would
    // count as a write error.
    return length;
}

// The caller owns the returned map and frees it with GifFreeMapObject. An empty table gives
// nullptr, which the giflib calls take as "no colour table".
static ColorMapObject *make_map(const std::vector<uint8_t> &rgb) {
    if (rgb.empty()) return nullptr;
    int count = static_cast<int>(rgb.size() / 3);
    std::vector<GifColorType> colours(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        colours[static_cast<size_t>(i)].Red = rgb[static_cast<size_t>(i) * 3];
        colours[static_cast<size_t>(i)].Green = rgb[static_cast<size_t>(i) * 3 + 1];
        colours[static_cast<size_t>(i)].Blue = rgb[static_cast<size_t>(i) * 3 + 2];
    }
    // giflib copies the colours, so the local vector may go away. It returns null for a count that
    // is not a power of two.
    ColorMapObject *map = GifMakeMapObject(count, colours.data());
    if (!map) throw std::runtime_error("colour table size is not a power of two");
    return map;
}

// The calls follow the order of the file: version and screen descriptor, extensions, then for each
// block its control extension, descriptor and rows. giflib writes as it goes, so a step can't be
// moved without changing the file.
std::string make_gif(const GifFixture &file) {
    std::string out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, write_to_string, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    // Extensions belong to GIF89a, so the version depends on whether one will be written. The test
    // in the loop has to stay the same as the one that writes the graphic control extension
    // further down.
    bool extensions = !file.comment.empty() || file.loop_extension;
    for (const GifFixtureBlock &block : file.blocks)
        extensions |= block.transparent >= 0 || block.delay > 0;
    EGifSetGifVersion(gif, extensions);

    // Closing releases the giflib handle before the exception leaves, so `gif` must not be touched
    // once this has been called.
    auto fail = [&](const char *what) {
        EGifCloseFile(gif, &error);
        throw std::runtime_error(std::string("giflib refused: ") + what);
    };

    ColorMapObject *global = make_map(file.global_colours);
    int resolution = global ? global->BitsPerPixel : 8;
    int put = EGifPutScreenDesc(gif, file.width, file.height, resolution, 0, global);
    // giflib has made its own copy by now. Freeing before the result is checked covers both
    // success and failure, and a null map is accepted.
    GifFreeMapObject(global);
    if (put != GIF_OK) fail("screen descriptor");

    if (file.loop_extension) {
        static const char app[] = "NETSCAPE2.0";
        // Sub-block id 1, then the repeat count in two bytes, low byte first; a count of 0 repeats
        // without end.
        static const unsigned char loop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(gif, 11, app) != GIF_OK ||
            EGifPutExtensionBlock(gif, 3, loop) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK)
            fail("application extension");
    }
    if (!file.comment.empty()) {
        if (EGifPutComment(gif, file.comment.c_str()) != GIF_OK) fail("comment");
    }

    for (const GifFixtureBlock &block : file.blocks) {
        // A delay alone also needs the extension; it then states that no colour is transparent.
        if (block.transparent >= 0 || block.delay > 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.DelayTime = block.delay;
            gcb.TransparentColor =
                block.transparent >= 0 ? block.transparent : NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            size_t length = EGifGCBToExtension(&gcb, ext);
            if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), ext) !=
                GIF_OK)
                fail("graphic control extension");
        }
        ColorMapObject *local = make_map(block.local_colours);
        if (!local && gif->Image.ColorMap) {
            // giflib drops the previous block's local table without freeing it.
            GifFreeMapObject(gif->Image.ColorMap);
            // Cleared so that giflib can't reach the freed table again.
            gif->Image.ColorMap = nullptr;
        }
        put = EGifPutImageDesc(gif, block.left, block.top, block.width, block.height,
                               block.interlaced, local);
        GifFreeMapObject(local);
        if (put != GIF_OK) fail("image descriptor");
        // Checked before the first row is copied, because put_row computes its offsets from width
        // and height without looking at the vector's size.
        if (block.pixels.size() !=
            static_cast<size_t>(block.width) * static_cast<size_t>(block.height))
            fail("pixel count does not match the block size");
        // EGifPutLine takes a non-const pointer, so each row goes through this scratch copy and
        // the fixture's pixels stay untouched.
        std::vector<GifPixelType> row(static_cast<size_t>(block.width));
        auto put_row = [&](int y) {
            std::copy_n(block.pixels.begin() + static_cast<ptrdiff_t>(y) * block.width, block.width,
                        row.begin());
            if (EGifPutLine(gif, row.data(), block.width) != GIF_OK) fail("image line");
        };
        if (block.interlaced) {
            // giflib stores rows in the order it is given them, so the passes are made here. A
            // block 10 rows high is sent as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < block.height; y += step[pass])
                    put_row(y);
        } else {
            for (int y = 0; y < block.height; ++y)
                put_row(y);
        }
    }
    // Closing writes the trailer byte, so `out` is a complete file only after this call.
    if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("EGifCloseFile failed");
    return out;
}

// `colours` has to be a power of two and `pixels` must hold width * height values, or make_gif
// throws.
std::string make_simple_gif(int width, int height, const std::vector<uint8_t> &pixels, int colours,
                            bool interlaced) {
    GifFixture file;
    file.width = width;
    file.height = height;
    file.global_colours = gif_test_colours(colours);
    GifFixtureBlock block;
    block.width = width;
    block.height = height;
    block.pixels = pixels;
    block.interlaced = interlaced;
    file.blocks.push_back(block);
    return make_gif(file);
}

// ---------------------------------------------------------------------------
// Reference decoding through giflib

struct ReadCursor {
    // Borrowed: the string must outlive the decoding.
    const std::string *bytes;
    size_t position;
};

static int read_from_string(GifFileType *gif, GifByteType *data, int length) {
    ReadCursor *cursor = static_cast<ReadCursor *>(gif->UserData);
    size_t left = cursor->bytes->size() - cursor->position;
    // Near the end fewer bytes are returned than asked for, which is how giflib notices a
    // truncated file. The position therefore never passes the size.
    size_t count = std::min(left, static_cast<size_t>(length));
    std::memcpy(data, cursor->bytes->data() + cursor->position, count);
    cursor->position += count;
    return static_cast<int>(count);
}

// Overwrites just the entries the map has. A 16-colour table changes the first 48 bytes and leaves
// the rest as earlier tables set them. The palette must already hold 768 bytes.
static void apply_map(std::vector<uint8_t> &palette, const ColorMapObject *map) {
    if (!map) return;
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        palette[static_cast<size_t>(i) * 3] = map->Colors[i].Red;
        palette[static_cast<size_t>(i) * 3 + 1] = map->Colors[i].Green;
        palette[static_cast<size_t>(i) * 3 + 2] = map->Colors[i].Blue;
    }
}

// When giflib can't open or read the whole file, the result keeps ok false, zero sizes and empty
// vectors; blocks read before the error are not handed out.
ReferenceImage reference_decode(const std::string &bytes,
                                const std::vector<uint8_t> &initial_palette) {
    ReferenceImage image;
    ReadCursor cursor{&bytes, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&cursor, read_from_string, &error);
    if (!gif) return image;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return image;
    }
    image.width = gif->SWidth;
    image.height = gif->SHeight;
    image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
    image.palette = initial_palette;
    // A short initial palette is filled up with zeros and a longer one is cut.
    image.palette.resize(768, 0);
    // The global table goes first and the local ones follow in file order, so where tables overlap
    // the last one wins.
    apply_map(image.palette, gif->SColorMap);
    for (int n = 0; n < gif->ImageCount; ++n) {
        const SavedImage &saved = gif->SavedImages[n];
        const GifImageDesc &desc = saved.ImageDesc;
        apply_map(image.palette, desc.ColorMap);
        // DGifSlurp hands rows back in display order, interlaced or not.
        for (int r = 0; r < desc.Height; ++r) {
            for (int k = 0; k < desc.Width; ++k) {
                int x = desc.Left + k, y = desc.Top + r;
                // Block offsets in a GIF are unsigned, so a pixel can leave the canvas just at the
                // right or the bottom.
                if (x >= image.width || y >= image.height) continue;
                // The index is copied even when the block declares it transparent, so a later
                // block covers an earlier one completely.
                image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                             static_cast<size_t>(x)] =
                    saved.RasterBits[static_cast<size_t>(r) * static_cast<size_t>(desc.Width) +
                                     static_cast<size_t>(k)];
            }
        }
    }
    DGifCloseFile(gif, &error);
    image.ok = true;
    return image;
}

// ---------------------------------------------------------------------------
// Raw bytes

RawGif &RawGif::header(int width, int height, int table_code, const char *magic) {
    bytes.append(magic, std::strlen(magic));
    u16(width);
    u16(height);
    // 0x80 announces a global table, 0x70 is the colour resolution and the low three bits give a
    // table of 2^(code + 1) entries. Code 7 yields 0xF7 and 256 entries, -1 yields 0x70. The table
    // itself has to be added afterwards with colours().
    byte(table_code >= 0 ? 0x80 | 0x70 | (table_code & 7) : 0x70);
    byte(0);
    byte(0);
    return *this;
}

RawGif &RawGif::colours(int count, uint32_t seed) {
    std::vector<uint8_t> rgb = gif_test_colours(count, seed);
    bytes.append(reinterpret_cast<const char *>(rgb.data()), rgb.size());
    return *this;
}

// Keeps the low eight bits, so 300 is written as 44.
RawGif &RawGif::byte(int value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    return *this;
}

// Low byte first: 320 becomes 0x40, 0x01.
RawGif &RawGif::u16(int value) {
    byte(value & 0xFF);
    byte((value >> 8) & 0xFF);
    return *this;
}

RawGif &RawGif::raw(const std::string &data) {
    bytes += data;
    return *this;
}

// The flags go out unchanged. With 0x80 set, a reader expects a local colour table next, which the
// caller has to add.
RawGif &RawGif::descriptor(int left, int top, int width, int height, int flags) {
    byte(',');
    u16(left);
    u16(top);
    u16(width);
    u16(height);
    byte(flags);
    return *this;
}

// 600 bytes in blocks of 255 are written as 255, 255 and 90. `block_size` has to lie in 1..255:
// with 0 the loop would never advance, and a larger length would not fit its byte.
RawGif &RawGif::image_data(int min_code_size, const std::string &data, int block_size,
                           bool terminate) {
    byte(min_code_size);
    for (size_t at = 0; at < data.size(); at += static_cast<size_t>(block_size)) {
        size_t length = std::min(data.size() - at, static_cast<size_t>(block_size));
        byte(static_cast<int>(length));
        bytes.append(data, at, length);
    }
    if (terminate) byte(0);
    return *this;
}

// An empty string among the blocks writes a zero length, which a reader takes for the end of the
// extension.
RawGif &RawGif::extension(int label, const std::vector<std::string> &blocks) {
    byte('!');
    byte(label);
    for (const std::string &block : blocks) {
        byte(static_cast<int>(block.size()));
        bytes += block;
    }
    byte(0);
    return *this;
}

RawGif &RawGif::trailer() {
    return byte(';');
}

// ---------------------------------------------------------------------------
// LZW coding

namespace {
// Packs codes into bytes from the lowest bit up. Fewer than 8 bits wait between calls, so a 12-bit
// code always fits the buffer. Codes 4, 1 and 5 at 3 bits each build up 332: byte 0x4C goes out
// and a single 1 bit stays.
struct BitWriter {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    void put(int code, int size) {
        buffer |= static_cast<uint32_t>(code) << bits;
        bits += size;
        while (bits >= 8) {
            out.push_back(static_cast<char>(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    }
    // Pads the last partial byte with zero bits; when the bits end on a byte boundary nothing is
    // added.
    std::string finish() {
        if (bits > 0) out.push_back(static_cast<char>(buffer & 0xFF));
        bits = 0;
        buffer = 0;
        return out;
    }
};
} // namespace

// `w` holds the code of the longest known string ending at the current pixel. With a minimum size
// of 2, pixels 1 1 1 become 4 (clear), 1, 6 (the new string 1 1) and 5 (end). Pixel values must be
// below the clear code.
std::string lzw_encode(const std::vector<uint8_t> &pixels, int min_code_size, bool clear_when_full,
                       int clear_every) {
    const int clear = 1 << min_code_size, end = clear + 1;
    BitWriter writer;
    // Dictionary of (string code, next byte) -> code; a generation number
    // per slot makes a reset free.
    std::vector<int> table_code(4096 * 256), table_generation(4096 * 256, 0);
    // Slots start at generation 0, so beginning at 1 makes the whole table count as empty.
    int generation = 1;
    int next = clear + 2, size = min_code_size + 1, emitted = 0;

    // A decoder adds each entry one code late, so the size grows after the
    // code during which the next free code has reached 2^size.
    auto emit = [&](int code) {
        writer.put(code, size);
        // With a minimum size of 2, `next` is 6, 7 and 8 at the first three data codes. The third
        // still goes out in 3 bits and the fourth takes 4. GIF codes stop at 12 bits.
        if (next >= (1 << size) && size < 12) ++size;
        ++emitted;
    };
    // Has to come after emit(clear), because the clear code itself is still written at the old
    // size.
    auto reset = [&]() {
        ++generation;
        next = clear + 2;
        size = min_code_size + 1;
    };

    emit(clear);
    if (!pixels.empty()) {
        int w = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            int c = pixels[i];
            size_t slot = static_cast<size_t>(w) * 256 + static_cast<size_t>(c);
            // The longer string is known, so nothing is written yet and the search goes on from
            // its code.
            if (table_generation[slot] == generation) {
                w = table_code[slot];
                continue;
            }
            emit(w);
            // Codes run up to 4095. After that the table stays frozen, or is cleared and the pair
            // that found no room is not stored.
            if (next < 4096) {
                table_generation[slot] = generation;
                table_code[slot] = next++;
            } else if (clear_when_full) {
                emit(clear);
                reset();
            }
            // `emitted` includes the clear codes, so a value of 10 leaves nine data codes between
            // two clears.
            if (clear_every > 0 && emitted % clear_every == 0) {
                emit(clear);
                reset();
            }
            // The pixel that broke the match starts the next string, so none is lost.
            w = c;
        }
        // Writes the pending string. No entry is added for it, but emit may still widen the size,
        // which the end code then needs.
        emit(w);
    }
    emit(end);
    return writer.finish();
}

// Follows the decoder's side of the table: the size depends on how many codes have passed, not on
// whether they are defined, so invalid sequences can be packed too.
std::string lzw_pack_codes(const std::vector<int> &codes, int min_code_size) {
    const int clear = 1 << min_code_size;
    BitWriter writer;
    int next = clear + 2, size = min_code_size + 1;
    bool have_previous = false;
    for (int code : codes) {
        writer.put(code & 0xFFF, size);
        if (code == clear + 1) break; // the end code: nothing after it is read
        if (code == clear) {
            next = clear + 2;
            size = min_code_size + 1;
            have_previous = false;
            continue;
        }
        // The first code after a clear has no predecessor to extend and adds no entry, which is
        // why growth here lags one code behind.
        if (have_previous && next < 4096) {
            ++next;
            if (next == (1 << size) && size < 12) ++size;
        }
        have_previous = true;
    }
    return writer.finish();
}

// ---------------------------------------------------------------------------
// Font images

std::string make_font_gif(int cell_width, int cell_height, const std::vector<FontGlyphBox> &glyphs,
                          int extra_width) {
    const int width = cell_width * 16 + extra_width, height = cell_height * 16;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
    for (const FontGlyphBox &g : glyphs) {
        // Code 65 lies in column 1 of row 4, so with 8 x 8 cells its corner is at (8, 32).
        const int cell_x = (g.code % 16) * cell_width, cell_y = (g.code / 16) * cell_height;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                int px = cell_x + g.left + x, py = cell_y + g.top + y;
                // Parts of a box beyond the cell's right or bottom edge are dropped, so they can't
                // show up in a neighbour.
                if (g.left + x < cell_width && g.top + y < cell_height)
                    pixels[static_cast<size_t>(py) * width + px] = g.colour;
            }
    }
    // With 256 table entries every glyph colour is a valid index.
    return make_simple_gif(width, height, pixels, 256);
}

std::string make_test_font_gif(int cell_size) {
    std::vector<FontGlyphBox> glyphs;
    // With cells of 8 pixels, code 65 gets a box 2 columns wide and 6 rows high, with an empty row
    // above and below. The code is also its colour.
    for (int code = 33; code <= 126; ++code)
        glyphs.push_back({code, 0, 1, 1 + code % 4, cell_size - 2, static_cast<uint8_t>(code)});
    return make_font_gif(cell_size, cell_size, glyphs);
}
