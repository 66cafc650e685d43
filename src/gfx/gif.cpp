#include "gfx/gif.h"

#include <algorithm>
#include <cstring>

#include "gfx/image.h"
#include "gfx/screen.h"
#include "resource/pak.h"

static GifLzw still_image_lzw; // workspace of gif_decode

int32_t gif_read_bytes(int32_t handle, void *buffer, int32_t count) {
    uint8_t *out = static_cast<uint8_t *>(buffer);
    int32_t total = 0;
    while (total < count) {
        int got = pak_read(handle, out + total, count - total);
        if (got < 0) return -1;
        if (got == 0) break;
        total += got;
    }
    return total;
}

static int32_t read_u16(const uint8_t *bytes) {
    return bytes[0] | (bytes[1] << 8);
}

bool gif_parse_header(const uint8_t bytes[GIF_HEADER_SIZE], GifHeader *out) {
    if (bytes[0] != 'G' || bytes[1] != 'I' || bytes[2] != 'F') return false;
    out->width = read_u16(bytes + 6);
    out->height = read_u16(bytes + 8);
    out->flags = bytes[10];
    return true;
}

int32_t gif_open_file(const char *path, const char *pack, GifHeader *out) {
    int32_t handle = pak_open(path, pack);
    if (handle < 0) return -1;
    uint8_t bytes[GIF_HEADER_SIZE];
    if (gif_read_bytes(handle, bytes, GIF_HEADER_SIZE) != GIF_HEADER_SIZE ||
        !gif_parse_header(bytes, out)) {
        pak_close(handle);
        return -1;
    }
    return handle;
}

void gif_parse_descriptor(const uint8_t bytes[GIF_DESCRIPTOR_SIZE], GifDescriptor *out) {
    out->left = read_u16(bytes);
    out->top = read_u16(bytes + 2);
    out->width = read_u16(bytes + 4);
    out->height = read_u16(bytes + 6);
    out->flags = bytes[8];
}

int32_t gif_table_entries(uint8_t flags) {
    return 1 << ((flags & 7) + 1);
}

bool gif_read_colour_table(int32_t handle, int32_t entries, Palette *palette) {
    int32_t bytes = entries * 3; // at most 768
    if (palette) return gif_read_bytes(handle, palette->rgb, bytes) == bytes;
    // Skipped tables must be present too: a file cut inside one is damaged.
    uint8_t scratch[768];
    return gif_read_bytes(handle, scratch, bytes) == bytes;
}

bool gif_skip_sub_blocks(int32_t handle) {
    for (;;) {
        uint8_t length = 0;
        if (gif_read_bytes(handle, &length, 1) != 1) return false;
        if (length == 0) return true;
        uint8_t scratch[GIF_SUB_BLOCK_SIZE];
        if (gif_read_bytes(handle, scratch, length) != length) return false;
    }
}

// ---------------------------------------------------------------------------
// Pixel placement

namespace {
struct PixelCursor {
    const GifPlacement *place;
    int32_t column;  // within the image row
    int32_t row;     // image row being filled
    int32_t pass;    // interlace pass 0..3
    int32_t visible; // columns of this row inside the destination
    uint8_t *target; // destination of column 0 of this row, null when the row is outside
    bool done;       // every row of the image is filled: further pixels are dropped
};
} // namespace

static const int32_t PASS_START[4] = {0, 4, 2, 1};
static const int32_t PASS_STEP[4] = {8, 8, 4, 2};

static void aim_row(PixelCursor &cursor) {
    const GifPlacement &place = *cursor.place;
    cursor.target = nullptr;
    cursor.visible = 0;
    int64_t y = int64_t{place.top} + cursor.row;
    int64_t visible = int64_t{place.row_length} - place.left;
    if (visible > place.width) visible = place.width;
    if (y >= place.row_count || visible <= 0) return;
    cursor.visible = static_cast<int32_t>(visible);
    cursor.target = place.pixels + y * place.row_length + place.left;
}

static void start_cursor(PixelCursor &cursor, const GifPlacement &place) {
    cursor.place = &place;
    cursor.column = 0;
    cursor.row = 0;
    cursor.pass = 0;
    cursor.visible = 0;
    cursor.target = nullptr;
    cursor.done = place.width <= 0 || place.height <= 0;
    if (!cursor.done) aim_row(cursor);
}

static void next_row(PixelCursor &cursor) {
    const GifPlacement &place = *cursor.place;
    cursor.column = 0;
    if (!place.interlaced) {
        cursor.row += 1;
        if (cursor.row >= place.height) cursor.done = true;
    } else {
        cursor.row += PASS_STEP[cursor.pass];
        // Small images have passes with no rows at all.
        while (cursor.row >= place.height) {
            cursor.pass += 1;
            if (cursor.pass >= 4) {
                cursor.done = true;
                return;
            }
            cursor.row = PASS_START[cursor.pass];
        }
    }
    if (!cursor.done) aim_row(cursor);
}

// Writes a string that lies reversed in stack[0..depth-1].
static void put_reversed(PixelCursor &cursor, const uint8_t *stack, int32_t depth) {
    const int32_t transparent = cursor.place->transparent;
    const int32_t width = cursor.place->width;
    for (int32_t i = depth - 1; i >= 0 && !cursor.done; --i) {
        uint8_t pixel = stack[i];
        if (cursor.target && cursor.column < cursor.visible && pixel != transparent)
            cursor.target[cursor.column] = pixel;
        if (++cursor.column >= width) next_row(cursor);
    }
}

// ---------------------------------------------------------------------------
// LZW

namespace {

// The file is read ahead in large pieces instead of two reads per sub-block;
// the bytes the decoder did not take are given back with a seek when the
// image ends, so the file stands where sub-block reads would have left it.
constexpr int32_t READ_AHEAD_SIZE = 4096;

struct ReadAhead {
    int32_t handle;
    int32_t length;   // bytes in data
    int32_t position; // next byte the decoder takes
    uint8_t data[READ_AHEAD_SIZE];
};

// Up to `count` bytes into `out`; fewer when the file ends (or fails).
int32_t take_bytes(ReadAhead &ahead, uint8_t *out, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        if (ahead.position == ahead.length) {
            int32_t got = gif_read_bytes(ahead.handle, ahead.data, READ_AHEAD_SIZE);
            if (got <= 0) break;
            ahead.length = got;
            ahead.position = 0;
        }
        int32_t n = std::min(count - done, ahead.length - ahead.position);
        std::memcpy(out + done, ahead.data + ahead.position, size_t(n));
        ahead.position += n;
        done += n;
    }
    return done;
}

void give_back(ReadAhead &ahead) {
    int32_t unread = ahead.length - ahead.position;
    if (unread > 0) pak_seek(ahead.handle, -unread, 1);
    ahead.length = ahead.position = 0;
}

struct CodeReader {
    GifLzw *lzw;
    ReadAhead *ahead;
    uint64_t bits;
    int32_t bit_count;
};

// String lengths of the code table, for writing a string straight into its
// row. Main thread only, filled afresh by every image as its table grows.
uint16_t string_length[LZW_TABLE_SIZE];

} // namespace

// Next code of `size` bits, least significant bit first across sub-blocks;
// -1 when the data ends (a zero-length sub-block or a short read). The bit
// buffer takes all it can from the sub-block at hand, but the next
// sub-block is read only when a code needs its bits.
static int32_t read_code(CodeReader &reader, int32_t size) {
    GifLzw *lzw = reader.lzw;
    if (reader.bit_count < size) {
        while (reader.bit_count < size) {
            if (lzw->block_position >= lzw->block_length) {
                uint8_t length = 0;
                if (take_bytes(*reader.ahead, &length, 1) != 1 || length == 0) return -1;
                if (take_bytes(*reader.ahead, lzw->block, length) != length) return -1;
                lzw->block_length = length;
                lzw->block_position = 0;
            }
            while (reader.bit_count <= 56 && lzw->block_position < lzw->block_length) {
                reader.bits |= uint64_t{lzw->block[lzw->block_position++]} << reader.bit_count;
                reader.bit_count += 8;
            }
        }
    }
    int32_t code = static_cast<int32_t>(reader.bits & ((uint64_t{1} << size) - 1));
    reader.bits >>= size;
    reader.bit_count -= size;
    return code;
}

bool gif_decode_image(GifLzw *lzw, int32_t handle, int32_t min_code_size,
                      const GifPlacement &place) {
    if (min_code_size < 2 || min_code_size > 8) return false;
    const int32_t clear = 1 << min_code_size;
    const int32_t end = clear + 1;
    int32_t next_free = clear + 2;
    int32_t code_size = min_code_size + 1;
    int32_t code_limit = 1 << code_size;
    int32_t previous = -1;
    uint8_t previous_first = 0;
    for (int32_t k = 0; k < clear; ++k) string_length[k] = 1;

    lzw->block_length = 0;
    lzw->block_position = 0;
    static ReadAhead ahead; // main thread only; empty between images
    ahead.handle = handle;
    ahead.length = ahead.position = 0;
    CodeReader reader{lzw, &ahead, 0, 0};
    PixelCursor cursor;
    start_cursor(cursor, place);
    const bool opaque = place.transparent < 0;

    bool ok = false;
    for (;;) {
        int32_t code = read_code(reader, code_size);
        if (code < 0) break;
        if (code == end) {
            // Bytes the bit buffer took beyond what codes needed stay unread.
            lzw->block_position -= reader.bit_count / 8;
            ok = true;
            break;
        }
        if (code > next_free) break;
        if (code == clear) {
            next_free = clear + 2;
            code_size = min_code_size + 1;
            code_limit = 1 << code_size;
            previous = -1;
            continue;
        }

        int32_t walk = code;
        int32_t length;
        uint8_t first;
        if (code == next_free) {
            // Not in the table yet: the previous string plus its own first byte.
            if (previous < 0) break;
            walk = previous;
            length = string_length[previous] + 1;
        } else {
            length = string_length[code];
        }
        if (!cursor.done && cursor.target && opaque && cursor.column + length <= cursor.visible) {
            // The whole string lands inside the current row: write it there
            // from its end back, without the stack. Entries only point at
            // earlier ones, so the walk ends after `length` bytes.
            uint8_t *out = cursor.target + cursor.column + length - 1;
            if (code == next_free) *out-- = previous_first;
            while (walk >= clear) {
                *out-- = lzw->suffix[walk];
                walk = lzw->prefix[walk];
            }
            first = static_cast<uint8_t>(walk);
            *out = first;
            cursor.column += length;
            if (cursor.column >= place.width) next_row(cursor);
        } else {
            // The string is unwound backwards onto the stack, last byte first.
            int32_t depth = 0;
            if (code == next_free) lzw->stack[depth++] = previous_first;
            bool damaged = false;
            while (walk >= clear) {
                // Entries only point at earlier ones, but the bound keeps a
                // damaged table from running past the stack.
                if (depth >= LZW_TABLE_SIZE || walk >= LZW_TABLE_SIZE) {
                    damaged = true;
                    break;
                }
                lzw->stack[depth++] = lzw->suffix[walk];
                walk = lzw->prefix[walk];
            }
            if (damaged || depth >= LZW_TABLE_SIZE) break;
            first = static_cast<uint8_t>(walk);
            lzw->stack[depth++] = first;
            put_reversed(cursor, lzw->stack, depth);
        }

        if (previous >= 0 && next_free < LZW_TABLE_SIZE) {
            lzw->prefix[next_free] = static_cast<uint16_t>(previous);
            lzw->suffix[next_free] = first;
            string_length[next_free] = static_cast<uint16_t>(string_length[previous] + 1);
            next_free += 1;
            if (next_free == code_limit && code_size < LZW_MAX_BITS) {
                code_size += 1;
                code_limit <<= 1;
            }
        }
        previous = code;
        previous_first = first;
    }
    give_back(ahead);
    return ok;
}

// ---------------------------------------------------------------------------
// Whole files

static bool decode_blocks(int32_t handle, uint8_t *destination, Palette *palette,
                          int32_t row_length, int32_t row_count) {
    if (open_image.header.flags & GIF_TABLE_FLAG) {
        if (!gif_read_colour_table(handle, gif_table_entries(open_image.header.flags), palette))
            return false;
    }
    for (;;) {
        uint8_t kind = 0;
        int32_t got = gif_read_bytes(handle, &kind, 1);
        if (got < 0) return false;
        if (got == 0) return true; // end of file ends the picture
        if (kind == '!') {
            uint8_t label = 0;
            // Extensions carry nothing a still picture needs; one cut off at
            // the end of the file just ends the picture.
            if (gif_read_bytes(handle, &label, 1) != 1) return true;
            if (!gif_skip_sub_blocks(handle)) return true;
        } else if (kind == ',') {
            uint8_t bytes[GIF_DESCRIPTOR_SIZE];
            if (gif_read_bytes(handle, bytes, GIF_DESCRIPTOR_SIZE) != GIF_DESCRIPTOR_SIZE)
                return false;
            GifDescriptor descriptor;
            gif_parse_descriptor(bytes, &descriptor);
            if (descriptor.flags & GIF_TABLE_FLAG) {
                if (!gif_read_colour_table(handle, gif_table_entries(descriptor.flags), palette))
                    return false;
            }
            uint8_t min_code_size = 0;
            if (gif_read_bytes(handle, &min_code_size, 1) != 1) return false;
            GifPlacement place{destination,
                               row_length,
                               row_count,
                               descriptor.left,
                               descriptor.top,
                               descriptor.width,
                               descriptor.height,
                               (descriptor.flags & GIF_INTERLACE_FLAG) != 0,
                               -1};
            if (!gif_decode_image(&still_image_lzw, handle, min_code_size, place)) return false;
        } else if (kind != 0) {
            return true; // the trailer, or anything else, ends the picture
        }
    }
}

bool gif_decode(uint8_t *destination, Palette *palette, int32_t row_length, int32_t row_count) {
    if (open_image.handle < 0 || !destination || row_length <= 0 || row_count <= 0) {
        image_close();
        return false;
    }
    bool ok = decode_blocks(open_image.handle, destination, palette, row_length, row_count);
    if (!ok) image_close();
    return ok;
}
