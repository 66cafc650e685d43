// Video output: SDL start and stop, the 8-bit display surface, presenting a
// Screen, the display palette and the wait for the vertical blank (or, on the
// desktop, frame pacing). Used by start-up, the frame update, gfx and the fade.
#pragma once
#include <cstdint>

struct Screen;
struct Palette;

// SDL with audio, video and joystick, mouse cursor hidden; false on failure.
bool sdl_start();
// Shuts SDL down; the display surface goes with it.
void sdl_stop();

// Asks for an 8-bit, hardware, double-buffered mode with a hardware palette
// (requests only: whatever 8-bit surface comes back is used). False and no
// change when either size is 0 or no 8-bit surface was obtained.
bool set_video_mode(int32_t width, int32_t height);
// Full screen for every later mode change (-fullscreen); windowed by default.
void set_fullscreen(bool on);
bool fullscreen();
// Alt+Enter: switches the running display between window and full screen
// through SDL's toggle, or a new mode of the same size where the toggle is
// not supported. False (and the old mode kept) when neither worked.
bool toggle_fullscreen();
// How a picture fills a window larger than itself, where the window can be
// resized (the SDL 2 display): the largest whole multiple that fits, centred
// on black (the default), or the largest nearest-neighbour size of its own
// shape. The SDL 1.2 display always shows the frame at its own size.
void set_fractional_scaling(bool on);
bool fractional_scaling_on();
// True while a display mode is set on a driver that shows it to someone:
// false without one and on the drivers that draw nowhere (dummy, offscreen).
bool display_visible();
// Width and height of the display mode last set, 0 without one.
int32_t display_width();
int32_t display_height();

// Copies the overlapping area into the display surface and flips. False
// without doing anything when there is no surface or the area is empty.
// The SDL 2 display fits the picture into a window the user resized.
bool present_screen(const Screen *screen);
// Presents `screen` stretched to width x height display pixels on its way
// into the display (the -res rule, see stretch_picture): the same pixels as
// stretching it into a width x height Screen and presenting that, without
// the copy. A window the user resized or made full screen (SDL 2) shows the
// picture fitted instead. False as present_screen, or for a size <= 0.
bool present_screen_scaled(const Screen *screen, int32_t width, int32_t height);
// Fills the display surface's pixels with colour 0, no flip.
void clear_display();

// Installs all 256 colours as logical and physical palette. Kept also without
// a surface, and installed on the next one that a mode change brings.
void set_palette(const Palette *palette);
// The 768 bytes last handed to set_palette (all zero before the first).
const Palette *display_palette();
uint32_t palette_uploads(); // set_palette calls so far

// On the handheld, waits for the display's vertical blank. On the desktop it
// paces presentation to at most about 60 frames a second instead.
void wait_vblank();
// Desktop pacing on or off (on by default); time-demo runs switch it off.
void set_frame_pacing(bool on);

// The desktop pacer: frames are released on a grid of 1/60 s (kept in thirds
// of a millisecond); a pacer that fell more than a frame behind restarts at
// the present moment instead of rushing to catch up.
struct FramePacer {
    uint64_t deadline_thirds; // 0: not started
};
// Milliseconds to sleep at `now_ms` before releasing the next frame (0 to 17);
// advances the pacer by one frame.
uint32_t frame_pacer_delay(FramePacer *pacer, uint32_t now_ms);

uint32_t frames_presented(); // successful present_screen calls so far

// What the display itself holds, for checks of the presentation. The colour
// shown for each of the 256 entries (on SDL 1.2 the display surface's own
// palette, on SDL 2 the window colours the frame is converted through);
// false without a display.
bool shown_palette(Palette *out);
// The palette entry of the display's pixel (x, y); -1 outside the display or
// without one. The SDL 2 window keeps colours, not entries: there it is the
// lowest entry shown in that colour, -1 when none is.
int32_t shown_pixel(int32_t x, int32_t y);
