#include "gfx/anim_gif.h"

#include <cstring>

#include "core/globals.h"
#include "gfx/gif.h"
#include "gfx/screen.h"
#include "resource/pak.h"

AnimReader anim_reader = {-1, 0, 0, 0, 0, 1, -1};

static GifLzw anim_lzw; // the animation's own decoder workspace

static constexpr uint8_t GIF_EXTENSION = 0x21; // "!"
static constexpr uint8_t GIF_IMAGE = 0x2C;     // ","
static constexpr uint8_t GIF_GRAPHIC_CONTROL = 0xF9;

void anim_close() {
    if (anim_reader.handle >= 0) pak_close(anim_reader.handle);
    anim_reader.handle = -1;
}

bool anim_open(const char *path, Palette *palette) {
    anim_close();
    if (!path) return false;
    GifHeader header;
    int32_t handle = gif_open_file(path, pack_path, &header);
    if (handle < 0) return false;
    anim_reader.handle = handle;
    anim_reader.width = header.width;
    anim_reader.height = header.height;
    anim_reader.bits = (header.flags & 7) + 1;
    anim_reader.colours = 1 << anim_reader.bits;
    anim_reader.delay = 1;
    if ((header.flags & GIF_TABLE_FLAG) &&
        !gif_read_colour_table(handle, anim_reader.colours, palette)) {
        anim_close();
        return false;
    }
    return true;
}

// The file ends here, by its end or by damage: the animation is over.
static int32_t end_animation() {
    anim_close();
    return ANIM_ENDED;
}

// A graphic control extension: each sub-block of four bytes or more carries
// flags, the delay and the transparent index. Shorter sub-blocks are read
// whole and carry nothing, so a damaged block never eats the next one.
static bool read_graphic_control(int32_t handle) {
    for (;;) {
        uint8_t length = 0;
        if (gif_read_bytes(handle, &length, 1) != 1) return false;
        if (length == 0) return true;
        uint8_t block[GIF_SUB_BLOCK_SIZE];
        if (gif_read_bytes(handle, block, length) != length) return false;
        if (length < 4) continue;
        anim_reader.delay = block[1] | (block[2] << 8);
        if (block[0] & 1) anim_reader.transparent = block[3];
    }
}

int32_t anim_next_frame(Screen *screen, int32_t *delay, int32_t x, int32_t y) {
    const int32_t handle = anim_reader.handle;
    if (handle < 0) return ANIM_ENDED;
    if (!screen || !screen->pixels) return end_animation();

    uint8_t kind = 0;
    if (gif_read_bytes(handle, &kind, 1) != 1) return end_animation();

    if (kind == GIF_EXTENSION) {
        uint8_t label = 0;
        if (gif_read_bytes(handle, &label, 1) != 1) return end_animation();
        bool ok = label == GIF_GRAPHIC_CONTROL ? read_graphic_control(handle)
                                               : gif_skip_sub_blocks(handle);
        return ok ? ANIM_AGAIN : end_animation();
    }
    if (kind != GIF_IMAGE) return ANIM_AGAIN; // the trailer, padding, leftovers

    uint8_t bytes[GIF_DESCRIPTOR_SIZE];
    if (gif_read_bytes(handle, bytes, GIF_DESCRIPTOR_SIZE) != GIF_DESCRIPTOR_SIZE)
        return end_animation();
    GifDescriptor descriptor;
    gif_parse_descriptor(bytes, &descriptor);
    // A local table belongs to the frame but the animation keeps one palette.
    if ((descriptor.flags & GIF_TABLE_FLAG) &&
        !gif_read_colour_table(handle, gif_table_entries(descriptor.flags), nullptr))
        return end_animation();

    uint8_t min_code_size = 0;
    if (gif_read_bytes(handle, &min_code_size, 1) != 1) return end_animation();
    if (min_code_size >= 2 && min_code_size <= 8) {
        GifPlacement place{
            screen->pixels,
            screen->width,
            screen->height,
            static_cast<uint16_t>(static_cast<uint32_t>(descriptor.left) +
                                  static_cast<uint32_t>(x)),
            static_cast<uint16_t>(static_cast<uint32_t>(descriptor.top) + static_cast<uint32_t>(y)),
            descriptor.width,
            descriptor.height,
            (descriptor.flags & GIF_INTERLACE_FLAG) != 0,
            anim_reader.transparent};
        // Damaged data ends the frame early; what was decoded stays drawn.
        (void)gif_decode_image(&anim_lzw, handle, min_code_size, place);
    }
    if (delay) *delay = anim_reader.delay;
    return ANIM_FRAME;
}
