// Reading the pictures `import` takes in: PNG through libpng (any colour
// type, bit depth or interlace, expanded to RGBA) and GIF through the
// engine's own reader (its palette giving the colours, its transparent
// colour and uncovered pixels clear). Used by cmd_import.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Largest side a picture may have: what the image loader takes whole.
constexpr int32_t IMPORT_SIDE_LIMIT = 4096;

struct ImportPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba; // 4 bytes a pixel, rows top to bottom
};

// Reads the PNG or GIF at `path` (a file on disk, whatever its name ends
// in); false with the reason in `error` when it is neither, is damaged, or
// has a side of 0 or beyond IMPORT_SIDE_LIMIT.
bool read_import_picture(const char *path, ImportPicture *out, std::string *error);

// The colour table of the GIF at `path` as the engine reads it (the global
// table, then any local ones over it) into `rgb` (768 bytes, zeros where no
// table reaches), and how many entries the largest table holds.
bool read_gif_palette(const char *path, uint8_t *rgb, int32_t *entries, std::string *error);
