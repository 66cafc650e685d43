#include "platform/video.h"

#include <SDL/SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/device.h"
#include "platform/frame_scale.h"
#include "platform/pixels.h"
#include "platform/video_state.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/sdl12/web_display.h"
#endif

// The SDL 1.2 display: an 8-bit surface with a hardware palette, the
// engine's frame copied into it as it is.
static SDL_Surface *display = nullptr;
static SDL_Color display_colours[256]; // the unused fourth byte stays 0
static bool paced_since_present = false;

// The handheld's vertical-blank flag: bit 4 of this register is set while the
// display is drawing.
static constexpr uint32_t VBLANK_REGISTER = 0x1182;
static constexpr uint16_t VBLANK_BUSY = 0x10;

// The surface is SDL's: after an SDL shutdown that did not come through
// sdl_stop, the pointer must not be used again.
static SDL_Surface *current_display() {
    if (display && SDL_GetVideoSurface() != display) display = nullptr;
    return display;
}

#ifdef __EMSCRIPTEN__
// In the browser the game's loops run inside the page's only thread: the
// page draws the canvas, reads the keys and plays the sound only while the
// game sleeps. A paced frame sleeps its rest anyway; a frame that does not
// (a slow machine, a time demo) gives the page its turn once the last one
// is this long ago.
static double last_browser_turn = 0;
static void note_browser_turn() {
    last_browser_turn = emscripten_get_now();
}
static void give_browser_turn() {
    double limit = frame_pacing_enabled() ? 20.0 : 100.0;
    if (emscripten_get_now() - last_browser_turn < limit) return;
    show_pending_frame();
    emscripten_sleep(0);
    note_browser_turn();
}

// The browser's SDL turns the 8-bit surface into the canvas's colours when
// the surface is unlocked, a pass over every pixel in script, and the page
// shows the canvas only while the game sleeps. So the display stays locked
// (its pixels are plain memory the engine writes) and is unlocked, shown and
// locked again only just before a sleep, when a frame or a palette came
// since the last time: a time demo does not paint frames nobody sees.
static bool frame_pending = false;
static bool surface_held = false;

static bool must_lock(SDL_Surface *surface) {
    (void)surface;
    return false;
}

static void hold_surface() {
    surface_held = display && SDL_LockSurface(display) == 0;
    frame_pending = surface_held;
}

void show_pending_frame() {
    if (!frame_pending || !surface_held || !current_display()) return;
    SDL_UnlockSurface(display);
    SDL_LockSurface(display);
    frame_pending = false;
}

// Its lock would otherwise read the canvas back into a palette it cannot
// map to (and it fails for that on a palette surface): the engine writes
// every pixel itself, so the lock only has to hand over the buffer.
static void keep_surface_in_memory() {
    EM_ASM({
        SDL.defaults.copyOnLock = false;
        SDL.defaults.discardOnLock = true;
        SDL.defaults.opaqueFrontBuffer = false;
    });
}
#else
static bool must_lock(SDL_Surface *surface) {
    return SDL_MUSTLOCK(surface);
}
#endif

// The display is an 8-bit surface copied whole every frame. Where SDL 1.2
// runs on top of a newer SDL, that newer SDL would by default present it
// through an accelerated renderer, which on a machine without a graphics
// processor means a software 3D pipeline and its worker threads: several
// times the processor time of the game itself. Its plain window framebuffer
// does the same job for a fraction. The user's environment still decides:
// a variable that is already set is left as it is. Classic SDL 1.2 does not
// read these.
static void prefer_plain_presentation() {
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
}

bool sdl_start() {
#ifndef SCRAPWICK_HANDHELD
    prefer_plain_presentation();
#endif
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return false;
#ifdef __EMSCRIPTEN__
    keep_surface_in_memory();
#endif
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void sdl_stop() {
    SDL_Quit();
    display = nullptr;
#ifdef __EMSCRIPTEN__
    surface_held = frame_pending = false;
#endif
    reset_frame_pacer();
}

static void install_palette() {
    // The result is not checked: some SDL builds report 0 even when the
    // colours went in, and nothing could be done about a real failure anyway.
    if (current_display())
        SDL_SetPalette(display, SDL_LOGPAL | SDL_PHYSPAL, display_colours, 0, 256);
#ifdef __EMSCRIPTEN__
    frame_pending = true;
#endif
}

bool set_video_mode(int32_t width, int32_t height) {
    if (width == 0 || height == 0) return false;
    if (width < 0 || height < 0) return false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    // Requests only: a software surface is as good, as long as it has 8 bits.
    Uint32 flags = SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_HWPALETTE;
    if (fullscreen()) flags |= SDL_FULLSCREEN;
    SDL_Surface *surface = SDL_SetVideoMode(width, height, 8, flags);
    if (!surface || !surface->format || surface->format->BytesPerPixel != 1) {
        display = nullptr;
        return false;
    }
    display = surface;
#ifdef __EMSCRIPTEN__
    hold_surface();
#endif
    SDL_WM_SetCaption("Scrapwick", "Scrapwick");
    install_palette();
    return true;
}

bool toggle_fullscreen() {
    if (!current_display()) return false;
    bool was_full = fullscreen();
    if (SDL_WM_ToggleFullScreen(display)) {
        set_fullscreen(!was_full);
        return true;
    }
    // No toggle on this display: a new mode of the same size, the other way.
    int32_t width = display->w, height = display->h;
    set_fullscreen(!was_full);
    if (set_video_mode(width, height)) return true;
    set_fullscreen(was_full);
    set_video_mode(width, height);
    return false;
}

bool display_visible() {
    if (!current_display()) return false;
    char driver[32];
    if (!SDL_VideoDriverName(driver, sizeof driver)) return false;
    return strcasecmp(driver, "dummy") != 0 && strcasecmp(driver, "offscreen") != 0;
}

int32_t display_width() {
    return current_display() ? display->w : 0;
}
int32_t display_height() {
    return current_display() ? display->h : 0;
}

static void pace_frame() {
    paced_since_present = true;
    if (!frame_pacing_enabled() || !current_display()) return;
    uint32_t delay = frame_pacer_delay(frame_pacer_state(), SDL_GetTicks());
#ifdef __EMSCRIPTEN__
    if (delay) {
        show_pending_frame();
        note_browser_turn();
    }
#endif
    if (delay) SDL_Delay(delay);
}

bool present_screen_scaled(const Screen *screen, int32_t width, int32_t height) {
    if (!current_display() || !screen || !screen->pixels || width <= 0 || height <= 0) return false;
    int32_t w = std::min<int32_t>(width, display->w);
    int32_t h = std::min<int32_t>(height, display->h);
    if (w <= 0 || h <= 0) return false;
#ifndef SCRAPWICK_HANDHELD
    // The desktop has no vertical-blank wait: a frame presented without one
    // is paced here, so no screen loop spins a processor core.
    if (!paced_since_present) pace_frame();
#endif
    paced_since_present = false;
    bool locked = must_lock(display);
    if (locked && SDL_LockSurface(display) < 0) return false;
    uint8_t *out = static_cast<uint8_t *>(display->pixels);
    if (width == screen->width && height == screen->height) {
        const uint8_t *in = screen->pixels;
        for (int32_t row = 0; row < h; ++row) {
            std::memcpy(out, in, size_t(w));
            in += screen->width;
            out += display->pitch;
        }
    } else {
        stretch_picture(screen, out, display->pitch, width, height, w, h);
    }
    if (locked) SDL_UnlockSurface(display);
    SDL_Flip(display);
    count_presented_frame();
#ifdef __EMSCRIPTEN__
    frame_pending = true;
    give_browser_turn();
#endif
    return true;
}

bool present_screen(const Screen *screen) {
    return screen && present_screen_scaled(screen, screen->width, screen->height);
}

void clear_display() {
    if (!current_display()) return;
    bool locked = must_lock(display);
    if (locked && SDL_LockSurface(display) < 0) return;
    uint8_t *out = static_cast<uint8_t *>(display->pixels);
    for (int row = 0; row < display->h; ++row)
        std::memset(out + size_t(row) * display->pitch, 0, size_t(display->w));
    if (locked) SDL_UnlockSurface(display);
#ifdef __EMSCRIPTEN__
    frame_pending = true;
#endif
}

void set_palette(const Palette *palette) {
    if (!palette) return;
    store_palette(palette);
    for (int i = 0; i < 256; ++i) {
        display_colours[i].r = palette->rgb[i * 3];
        display_colours[i].g = palette->rgb[i * 3 + 1];
        display_colours[i].b = palette->rgb[i * 3 + 2];
    }
    install_palette();
}

bool shown_palette(Palette *out) {
    if (!current_display() || !out || !display->format->palette) return false;
    const SDL_Palette *p = display->format->palette;
    std::memset(out->rgb, 0, sizeof out->rgb);
    for (int i = 0; i < p->ncolors && i < 256; ++i) {
        out->rgb[i * 3] = p->colors[i].r;
        out->rgb[i * 3 + 1] = p->colors[i].g;
        out->rgb[i * 3 + 2] = p->colors[i].b;
    }
    return true;
}

int32_t shown_pixel(int32_t x, int32_t y) {
    if (!current_display() || x < 0 || y < 0 || x >= display->w || y >= display->h) return -1;
    bool locked = must_lock(display);
    if (locked && SDL_LockSurface(display) < 0) return -1;
    int32_t entry = static_cast<const uint8_t *>(display->pixels)[y * display->pitch + x];
    if (locked) SDL_UnlockSurface(display);
    return entry;
}

void wait_vblank() {
#ifdef SCRAPWICK_HANDHELD
    if (!device_registers_mapped()) return;
    while (device_register(VBLANK_REGISTER) & VBLANK_BUSY) {
    }
#else
    (void)VBLANK_REGISTER;
    (void)VBLANK_BUSY;
    pace_frame();
#endif
}
