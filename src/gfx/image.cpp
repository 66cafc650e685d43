#include "gfx/image.h"

#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "gfx/screen.h"
#include "resource/pak.h"

OpenImage open_image = {-1, {0, 0, 0}};

static const char *failure = "";

const char *image_failure() {
    return failure;
}

void image_close() {
    if (open_image.handle >= 0) pak_close(open_image.handle);
    open_image.handle = -1;
}

// Whether anything of that name opens, GIF or not.
static bool file_exists(const char *name) {
    int handle = pak_open(name, pack_path);
    if (handle < 0) return false;
    pak_close(handle);
    return true;
}

// Opens `name` and keeps it when it starts with a GIF header.
static bool try_open(const char *name) {
    GifHeader header;
    int handle = gif_open_file(name, pack_path, &header);
    if (handle < 0) return false;
    open_image.handle = handle;
    open_image.header = header;
    return true;
}

bool image_open(const char *path) {
    image_close();
    failure = "";
    if (!path || std::strlen(path) >= static_cast<size_t>(IMAGE_PATH_LIMIT)) {
        failure = "the path is too long: images are found by paths of up to 123 characters";
        return false;
    }
    if (try_open(path)) return true;
    // A file of the exact name that is no GIF gives way to the ".gif" one.
    char name[IMAGE_PATH_LIMIT + 8];
    std::snprintf(name, sizeof name, "%s.gif", path);
    if (try_open(name)) return true;
    // Only now, on the way to an error message, is it worth asking why.
    if (pak_handles_in_use() >= PAK_HANDLES)
        failure = "every file handle is in use";
    else if (file_exists(path) || file_exists(name))
        failure = "the file is not a GIF image";
    else
        failure = "no file of that name in the pack or on disk";
    return false;
}

static const char *const DAMAGED = "the GIF image data is damaged or cut short";

// Why a picture of this size could not be made.
static const char *size_failure(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return "the GIF header gives the picture no size";
    return "not enough memory for a picture of its size";
}

Bitmap *load_bitmap(const char *path) {
    if (!image_open(path)) return nullptr;
    int32_t width = open_image.header.width;
    int32_t height = open_image.header.height;
    if (width > BITMAP_SIDE_LIMIT) width = BITMAP_SIDE_LIMIT;
    if (height > BITMAP_SIDE_LIMIT) height = BITMAP_SIDE_LIMIT;
    Bitmap *bitmap = bitmap_alloc(width, height);
    if (!bitmap) {
        image_close();
        failure = size_failure(width, height);
        return nullptr;
    }
    std::memset(bitmap->pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
    bool ok = gif_decode(bitmap->pixels, nullptr, width, height);
    image_close();
    if (!ok) {
        bitmap_free(bitmap);
        failure = DAMAGED;
        return nullptr;
    }
    return bitmap;
}

Screen *load_screen(const char *path, Palette *palette) {
    if (!image_open(path)) return nullptr;
#ifdef SCRAPWICK_FUZZ_IMAGE_SIDE
    if (open_image.header.width > SCRAPWICK_FUZZ_IMAGE_SIDE ||
        open_image.header.height > SCRAPWICK_FUZZ_IMAGE_SIDE) {
        image_close();
        return nullptr;
    }
#endif
    // screen_alloc refuses sizes it cannot address before allocating anything.
    Screen *screen = screen_alloc(open_image.header.width, open_image.header.height);
    if (!screen) {
        image_close();
        int32_t width = open_image.header.width, height = open_image.header.height;
        failure = width > 0 && width < 4 && height > 0
                      ? "the picture is narrower than 4 pixels, the least a screen holds"
                      : size_failure(width, height);
        return nullptr;
    }
    screen_clear(screen);
    bool ok = gif_decode(screen->pixels, palette, screen->width, screen->height);
    image_close();
    if (!ok) {
        screen_free(screen);
        failure = DAMAGED;
        return nullptr;
    }
    return screen;
}
