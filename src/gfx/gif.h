// The GIF reader: header, colour tables and LZW data decoded straight into a
// pixel buffer. Used by the still-image loaders (gif_decode) and the animated
// picture player, each with its own GifLzw workspace.
#pragma once
#include <cstdint>

struct Palette;

constexpr int32_t GIF_HEADER_SIZE = 13;
constexpr int32_t GIF_DESCRIPTOR_SIZE = 9;
constexpr int32_t LZW_TABLE_SIZE = 4096; // codes of up to 12 bits
constexpr int32_t LZW_MAX_BITS = 12;
constexpr int32_t GIF_SUB_BLOCK_SIZE = 255;

constexpr uint8_t GIF_TABLE_FLAG = 0x80;     // header and descriptor: colour table follows
constexpr uint8_t GIF_INTERLACE_FLAG = 0x40; // descriptor: rows stored in four passes

// The first 13 bytes of a GIF, as far as the loaders use them.
struct GifHeader {
    int32_t width;  // logical screen width
    int32_t height; // logical screen height
    uint8_t flags;  // bit 7: global colour table, bits 0-2: its size code
};

// The 9 bytes after an image block's ",".
struct GifDescriptor {
    int32_t left, top, width, height;
    uint8_t flags; // bit 7: local colour table, bit 6: interlaced, bits 0-2: table size code
};

// Where decoded pixels go. A pixel at column k, row r of the image lands at
// (left + k, top + r) and is written only inside row_length x row_count;
// pixels equal to `transparent` (-1: none) leave the destination alone.
// Pixels beyond the image's own width x height are dropped.
struct GifPlacement {
    uint8_t *pixels;
    int32_t row_length;
    int32_t row_count;
    int32_t left, top, width, height;
    bool interlaced;
    int32_t transparent;
};

// Decoder workspace: the code table, the output stack and the sub-block buffer.
struct GifLzw {
    uint16_t prefix[LZW_TABLE_SIZE];
    uint8_t suffix[LZW_TABLE_SIZE];
    uint8_t stack[LZW_TABLE_SIZE];
    uint8_t block[GIF_SUB_BLOCK_SIZE];
    int32_t block_length;   // bytes in `block`
    int32_t block_position; // next unread byte of `block`
};

// Reads until `count` bytes have arrived or the data ends; the bytes read,
// or -1 on a read error.
int32_t gif_read_bytes(int32_t handle, void *buffer, int32_t count);

// Checks the "GIF" signature of 13 header bytes and extracts the fields.
bool gif_parse_header(const uint8_t bytes[GIF_HEADER_SIZE], GifHeader *out);
// Opens `path` through the pack layer and reads its header; the handle, or -1
// (nothing left open) when the file is missing or does not start as a GIF.
int32_t gif_open_file(const char *path, const char *pack, GifHeader *out);
void gif_parse_descriptor(const uint8_t bytes[GIF_DESCRIPTOR_SIZE], GifDescriptor *out);
// Entries of the colour table announced by a size code in `flags`.
int32_t gif_table_entries(uint8_t flags);

// Reads a colour table of `entries` entries into the first entries of
// `palette`, or skips it when `palette` is null. False when the file holds
// fewer bytes than the table.
bool gif_read_colour_table(int32_t handle, int32_t entries, Palette *palette);

// Skips the sub-blocks of an extension, up to and including the zero-length
// one. False when the data ends first.
bool gif_skip_sub_blocks(int32_t handle);

// Decodes one image's LZW data: the minimum code size byte has been read,
// the next byte is the first sub-block's length. True when the end code
// arrives; false on a code size outside 2..8, a code beyond the next free
// code, a string that would overflow the stack, or data ending first. The
// pixels decoded before a failure stay written. After the end code the rest
// of its sub-block is left unread in lzw->block[block_position..block_length)
// and the file stands at the next sub-block's length byte.
bool gif_decode_image(GifLzw *lzw, int32_t handle, int32_t min_code_size,
                      const GifPlacement &place);

// Decodes the image opened by image_open into `destination` (row_length x
// row_count bytes): the colour tables go into `palette` when one is given,
// and every image block is drawn in file order, later over earlier. The
// image is closed on failure.
bool gif_decode(uint8_t *destination, Palette *palette, int32_t row_length, int32_t row_count);
