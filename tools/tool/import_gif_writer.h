// The tool's own GIF writer: one full-size image of 8-bit colour numbers
// under a 256-colour global palette, LZW-coded, for the pictures `import`
// makes. The engine itself only ever reads GIFs.
#pragma once
#include <cstdint>
#include <string>

// The bytes of a GIF89a of width x height pixels (each side 1..65535),
// rows top to bottom, with `palette` (768 bytes) as its global colour table.
// With `transparent` 0..255 a graphic control extension names that colour
// as transparent, for image viewers; the engine skips it.
std::string gif_encode_indexed(int32_t width, int32_t height, const uint8_t *pixels,
                               const uint8_t *palette, int32_t transparent);
