// PNG fixtures for the import tests: pictures of any colour type and depth
// written by libpng from the samples given, so a test controls exactly what
// a paint program would have saved.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PngFixture {
    int width = 0, height = 0;
    int colour_type = 6; // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bit_depth = 8;   // 16 takes two bytes a sample, most significant first
    std::vector<uint8_t> samples;      // rows top to bottom, packed as the type and depth say
    std::vector<uint8_t> palette;      // type 3: rgb triples
    std::vector<uint8_t> transparency; // type 3: one alpha per palette entry (tRNS)
    bool interlaced = false;
};

// The file's bytes; throws std::runtime_error when libpng refuses.
std::string make_png(const PngFixture &fixture);
