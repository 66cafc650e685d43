// Image files: finding a GIF by name through the pack layer (with or without
// ".gif") and loading it as a Bitmap or a Screen. Owns the one open image.
// Used by sprites, fonts, panels, models (remaps), backgrounds and the tool.
#pragma once
#include <cstdint>

#include "gfx/gif.h"

struct Bitmap;
struct Palette;
struct Screen;

// Paths of this many characters or more never load.
constexpr int32_t IMAGE_PATH_LIMIT = 124;
// Largest side of a Bitmap made from an image file; wider or taller images
// keep their top-left part.
#ifdef SCRAPWICK_FUZZ_IMAGE_SIDE
// The fuzz build's own, smaller limit (set by fuzz/fuzz.cmake): a header may
// claim 65535 pixels a side, and allocating and clearing pictures that size
// would take most of every execution. There a Screen with a longer side is
// refused as well.
constexpr int32_t BITMAP_SIDE_LIMIT = SCRAPWICK_FUZZ_IMAGE_SIDE;
#else
constexpr int32_t BITMAP_SIDE_LIMIT = 4096;
#endif

// The image currently open for gif_decode: pack handle (-1 when none) and
// its header.
struct OpenImage {
    int32_t handle;
    GifHeader header;
};
extern OpenImage open_image;

// Opens the GIF at `path` (tried as given, then with ".gif" appended) through
// the pack file and reads its header. Any image still open is closed first.
// False when neither name is a GIF; nothing is left open then.
bool image_open(const char *path);
void image_close(); // harmless when nothing is open

// Why the last image_open, load_bitmap or load_screen failed, in words a
// modder can act on, for the messages that name the file ("no file of that
// name in the pack or on disk", "not a GIF image", ...); "" after a success.
const char *image_failure();

// A new Bitmap of the image's logical size (each side capped at 4096), with
// pixels no image block covers set to 0; null on any failure. The file is
// closed in every case.
Bitmap *load_bitmap(const char *path);

// A new Screen of the image's logical size (width rounded down to a multiple
// of 4); the colour tables go into `palette` when one is given. Uncovered
// pixels are 0; null on any failure. The file is closed in every case.
Screen *load_screen(const char *path, Palette *palette);
