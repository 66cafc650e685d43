// scrapwick-tool image PATH OUT.ppm [--pak PAK] [--indices OUT.pgm]: decodes
// an image with the engine's own loader (as a screen, with its palette) and
// writes it as a binary PPM with the palette applied, and optionally the raw
// colour indices as a binary PGM, so a modder sees what the engine reads.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "tool.h"
#include "tool_common.h"

namespace {

// Removes "--indices OUT" from argv; returns OUT, "" when absent, null when
// the option has no value.
const char *take_indices_option(int &argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--indices") != 0) continue;
        if (i + 1 >= argc) return nullptr;
        const char *value = argv[i + 1];
        for (int j = i; j + 2 < argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        return value;
    }
    return "";
}

int run_image(int argc, char **argv) {
    const char *usage = "usage: image PATH OUT.ppm [--pak PAK] [--indices OUT.pgm]";
    const char *pak = tool_take_pak_option(argc, argv, "pmx.pak");
    const char *indices_path = take_indices_option(argc, argv);
    if (!pak || !indices_path || argc != 3) return tool_fail("%s", usage);
    const char *path = argv[1];
    const char *out_path = argv[2];
    std::snprintf(pack_path, sizeof pack_path, "%s", pak);

    Palette palette{};
    Screen *screen = load_screen(path, &palette);
    if (!screen)
        return tool_fail("image: cannot load '%s': missing, not a GIF, damaged, or too large",
                         path);

    const size_t pixels = static_cast<size_t>(screen->width) * static_cast<size_t>(screen->height);
    const std::string header_size =
        std::to_string(screen->width) + " " + std::to_string(screen->height);
    std::string ppm = "P6\n" + header_size + "\n255\n";
    const size_t ppm_header = ppm.size();
    ppm.resize(ppm_header + pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
        std::memcpy(&ppm[ppm_header + i * 3], &palette.rgb[screen->pixels[i] * 3], 3);
    bool written = tool_write_file(out_path, ppm.data(), ppm.size());

    bool indices_written = true;
    if (*indices_path) {
        std::string pgm = "P5\n" + header_size + "\n255\n";
        pgm.append(reinterpret_cast<const char *>(screen->pixels), pixels);
        indices_written = tool_write_file(indices_path, pgm.data(), pgm.size());
    }
    std::printf("%d x %d\n", screen->width, screen->height);
    screen_free(screen);
    if (!written) return tool_fail("image: cannot write '%s'", out_path);
    if (!indices_written) return tool_fail("image: cannot write '%s'", indices_path);
    return 0;
}

} // namespace

constexpr const char *IMAGE_HELP =
    "decode a picture with the engine's loader and write it as a binary PPM\n"
    "\n"
    "  PATH                the picture (a GIF; \".gif\" may be left out, as in content)\n"
    "  OUT.ppm             the file to write, colours from the picture's palette\n"
    "  --pak PAK           the pack to read (default pmx.pak); a file on disk at\n"
    "                      the same path is read instead, as the game does\n"
    "  --indices OUT.pgm   also write the raw colour indices as a binary PGM\n";

REGISTER_TOOL_COMMAND_HELP(image, "image", "image PATH OUT.ppm [--pak PAK] [--indices OUT.pgm]",
                           run_image, IMAGE_HELP);
