#include "platform/screenshot.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/regular_file.h"
#include "platform/pixels.h"

namespace {

// libpng reports errors by long jump; nothing with a destructor lives
// between the setjmp and the calls that may jump.
bool write_rows(std::FILE *file, const Screen *screen, const Palette *palette) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(screen->width),
                 static_cast<png_uint_32>(screen->height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].red = palette->rgb[3 * i];
        colours[i].green = palette->rgb[3 * i + 1];
        colours[i].blue = palette->rgb[3 * i + 2];
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int32_t y = 0; y < screen->height; ++y)
        png_write_row(png,
                      screen->pixels + static_cast<size_t>(y) * static_cast<size_t>(screen->width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

namespace {

bool write_to(int fd, const char *path, const Screen *screen, const Palette *palette) {
    std::FILE *file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        std::remove(path);
        return false;
    }
    bool ok = write_rows(file, screen, palette);
    if (std::fclose(file) != 0) ok = false;
    if (!ok) std::remove(path);
    return ok;
}

bool usable(const Screen *screen, const Palette *palette) {
    return screen && screen->pixels && palette && screen->width > 0 && screen->height > 0;
}

// Where the last search for a free name stopped: the names below it were
// taken then, and a run only ever adds screenshots. When the last name taken
// is gone (another working directory, or the player cleared them away) the
// search starts again from 0.
int32_t next_number = 0;

void check_where_the_search_stopped() {
    if (next_number == 0) return;
    char last[32];
    std::snprintf(last, sizeof last, "shot%04d.png", static_cast<int>(next_number - 1));
    struct stat info;
    if (lstat(last, &info) != 0) next_number = 0;
}

} // namespace

bool write_png(const char *path, const Screen *screen, const Palette *palette) {
    if (!path || !usable(screen, palette)) return false;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    return write_to(fd, path, screen, palette);
}

bool take_screenshot(const Screen *screen, const Palette *palette, char *name, uint32_t size) {
    if (!name || size < 16) return false;
    name[0] = '\0';
    if (!usable(screen, palette)) return false;
    // The file is made under the free name in the same call that finds it
    // free: anything already there, a dangling link too, only moves the
    // search on to the next number.
    check_where_the_search_stopped();
    for (; next_number < SCREENSHOT_LIMIT; ++next_number) {
        std::snprintf(name, size, "shot%04d.png", static_cast<int>(next_number));
        int fd = create_new_file(name, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        ++next_number;
        return write_to(fd, name, screen, palette);
    }
    name[0] = '\0';
    return false;
}
