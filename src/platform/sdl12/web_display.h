// The browser build's display (video_sdl12.cpp): the last presented frame is
// painted into the page's canvas only when the page is about to get its turn.
#pragma once

// Paints the frame (or palette) presented since the last call, if any: call
// before every sleep of the game's thread.
void show_pending_frame();
