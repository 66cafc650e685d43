// Pixel containers of the graphics library (Screen and Palette, which are
// the display's own types, Bitmap with inline pixels, the remap and blend
// tables) and the primitive operations on screens. Used by every module that
// draws.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pixels.h"

// An image whose pixels follow its header in one allocation. width and height
// may shrink in place (trimming); capacity is the pixel room it was made with.
struct Bitmap {
    int32_t width;
    int32_t height;
    int32_t capacity; // bytes of pixels[] allocated
    uint8_t pixels[]; // width * height bytes, pitch = width
};

// Drawing through a remap table writes map[source pixel].
struct RemapTable {
    uint8_t map[256];
};

// Drawing through a blend table writes map[source * 256 + destination].
struct BlendTable {
    uint8_t map[65536];
};

// Width rounded down to a multiple of 4; pixels uninitialised. Null when the
// size is not positive, too large to address, or memory is short.
Screen *screen_alloc(int32_t width, int32_t height);
void screen_free(Screen *screen);  // null accepted
void screen_clear(Screen *screen); // null accepted

// Copies the top-left min(widths) x min(heights) area.
void screen_copy(Screen *dest, const Screen *src);
// Copies all of src, colour 0 included, with its top-left corner at x, y.
void screen_put(Screen *dest, const Screen *src, int32_t x, int32_t y);
// Scales src onto the whole of dest, nearest neighbour (16.16 steps).
void screen_stretch(Screen *dest, const Screen *src);

// Null when width * height is not positive, too large, or memory is short.
Bitmap *bitmap_alloc(int32_t width, int32_t height);
void bitmap_free(Bitmap *bitmap); // null accepted
// Copies the rectangle, clipped to the screen, into the bitmap and sets the
// bitmap's size to the clipped size (0x0 when nothing is left, or when the
// clipped area would not fit the bitmap's capacity).
void bitmap_from_screen(int32_t x, int32_t y, int32_t width, int32_t height, Bitmap *bitmap,
                        const Screen *screen);

// Clipped line, both end points included.
void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour, Screen *screen);
// Clipped filled rectangle.
void draw_box(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour, Screen *screen);
// Clipped rectangle in which every pixel p becomes table[colour * 256 + p];
// a null table draws nothing.
void shade_box(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour, Screen *screen,
               const BlendTable *table);

// Presents main_screen the one way every caller does: stretched to
// output_screen's size on its way to the display when -res made one (the
// pixels output_screen would hold; output_screen itself is not written),
// else at its own size.
void present_main_screen();
