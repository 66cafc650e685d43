// GIF fixtures for the tests: well-formed files written by giflib in many
// shapes, a reference decoding through giflib to compare pixels with, and a
// raw byte writer with its own LZW coder for damaged and unusual files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A colour table of `count` distinct colours as red, green, blue triples.
std::vector<uint8_t> gif_test_colours(int count, uint32_t seed = 1);
// width * height pixels in 0..colours-1, a deterministic mix of runs and noise
// (so LZW strings of every length appear).
std::vector<uint8_t> gif_test_pixels(int width, int height, int colours, uint32_t seed = 1);

// One image block of a GIF written by giflib.
struct GifFixtureBlock {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;        // width * height, rows top to bottom
    bool interlaced = false;            // rows are stored in the four passes
    std::vector<uint8_t> local_colours; // rgb triples, a power of two 2..256; empty: none
    int transparent = -1;               // >= 0: a graphic control extension before the block
    int delay = 0;                      // its delay in 1/100 s (written with the extension)
};

struct GifFixture {
    int width = 0, height = 0;           // logical screen
    std::vector<uint8_t> global_colours; // rgb triples, a power of two 2..256; empty: none
    std::vector<GifFixtureBlock> blocks;
    std::string comment;         // non-empty: a comment extension after the screen descriptor
    bool loop_extension = false; // an application extension (looping animation)
};

// Writes the file with giflib; throws std::runtime_error when giflib refuses.
std::string make_gif(const GifFixture &file);
// One full-screen block of `width` x `height` with a global table of `colours`
// entries (gif_test_colours) and the given pixels.
std::string make_simple_gif(int width, int height, const std::vector<uint8_t> &pixels,
                            int colours = 256, bool interlaced = false);

// The picture as giflib decodes it: every block placed on a canvas of the
// logical size (cleared to 0, clipped to it) in file order, and the palette
// after the global table and every local table have been applied over
// `initial_palette` (768 bytes; empty: zeros).
struct ReferenceImage {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette; // 768 bytes
};
ReferenceImage reference_decode(const std::string &bytes,
                                const std::vector<uint8_t> &initial_palette = {});

// Raw GIF bytes, piece by piece, for files no encoder would write.
struct RawGif {
    std::string bytes;
    // "GIF89a" (or `magic`), the logical size, flags with the global table
    // size code `table_code` (-1: no global table), background and aspect 0.
    RawGif &header(int width, int height, int table_code = -1, const char *magic = "GIF89a");
    RawGif &colours(int count, uint32_t seed = 1); // count rgb triples
    RawGif &byte(int value);
    RawGif &u16(int value);
    RawGif &raw(const std::string &data);
    // "," and the 9-byte descriptor.
    RawGif &descriptor(int left, int top, int width, int height, int flags = 0);
    // Minimum code size byte, then `data` in sub-blocks of `block_size`,
    // then the zero-length terminator (unless `terminate` is false).
    RawGif &image_data(int min_code_size, const std::string &data, int block_size = 255,
                       bool terminate = true);
    // "!", the label, each block with its length byte, the terminator.
    RawGif &extension(int label, const std::vector<std::string> &blocks);
    RawGif &trailer(); // ";"
};

// LZW-codes pixels for a minimum code size of 2..8, starting with a clear
// code and ending with the end code. With `clear_when_full` false the coder
// keeps going with a full table at 12 bits instead of sending a clear code;
// `clear_every` > 0 sends a clear code after that many codes.
std::string lzw_encode(const std::vector<uint8_t> &pixels, int min_code_size,
                       bool clear_when_full = true, int clear_every = 0);
// Packs an explicit code sequence, least significant bit first, with the
// code size a decoder would use at each point (it follows the clear codes
// and the table growth the codes themselves cause).
std::string lzw_pack_codes(const std::vector<int> &codes, int min_code_size);

// A font image: a 16 x 16 grid of cells of cell_width x cell_height pixels
// (image width 16 * cell_width plus `extra_width` columns that belong to no
// cell). Each listed glyph is a filled box in its colour at (left, top)
// inside the cell of its character code; other cells are empty.
struct FontGlyphBox {
    int code, left, top, width, height;
    uint8_t colour;
};
std::string make_font_gif(int cell_width, int cell_height, const std::vector<FontGlyphBox> &glyphs,
                          int extra_width = 0);
// A font where every printable character (33..126) has a box glyph of
// 1 + code % 4 columns, for tests that only need some text drawn.
std::string make_test_font_gif(int cell_size = 8);
