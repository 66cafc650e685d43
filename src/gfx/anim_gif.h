// The animated-picture reader: one GIF open at a time, read block by block,
// each image block decoded straight into a Screen over what earlier frames
// left there. Owns the open file, the frame delay and the transparent colour,
// which carries over from frame to frame and from one animation to the next.
// Used by the scene player.
#pragma once
#include <cstdint>

struct Palette;
struct Screen;

// Results of anim_next_frame.
constexpr int32_t ANIM_ENDED = 0; // end of file or read error: the file is closed
constexpr int32_t ANIM_FRAME = 1; // a frame was decoded
constexpr int32_t ANIM_AGAIN = 3; // an extension or another block was consumed

struct AnimReader {
    int32_t handle; // pack handle, -1: none open
    int32_t width;  // logical screen of the open file
    int32_t height;
    int32_t bits;        // colour bits of the global table size code, 1..8
    int32_t colours;     // 2..256
    int32_t delay;       // hundredths of a second; 1 after opening
    int32_t transparent; // colour index left alone when drawing, -1: none
};

extern AnimReader anim_reader;

// Closes any open animation, opens `path` through the pack file and reads its
// header; a global colour table goes into `palette` (skipped when null).
// False, with nothing left open, when the file is missing, short or no GIF.
bool anim_open(const char *path, Palette *palette);
// Reads the next block. A frame is placed at its own position plus (x, y),
// in 16-bit arithmetic as the file stores positions, clipped to the screen;
// its delay is stored in *delay (which may be null).
int32_t anim_next_frame(Screen *screen, int32_t *delay, int32_t x, int32_t y);
void anim_close(); // harmless when nothing is open
