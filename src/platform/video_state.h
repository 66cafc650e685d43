// The state both SDL video layers (sdl12/, sdl2/) share through video.cpp:
// the palette last set, the counters and the desktop pacer. Only the
// platform's video files use it.
#pragma once
#include <cstdint>

#include "platform/video.h"

struct Palette;

// Keeps the 768 bytes for display_palette and counts the upload.
void store_palette(const Palette *palette);
void count_presented_frame();
bool frame_pacing_enabled();
FramePacer *frame_pacer_state();
void reset_frame_pacer();
