// The SDL 2 display: a resizable window whose own pixels (its window
// surface) receive the 8-bit frame in one pass through a table of 256
// window colours. No texture, no renderer, no second copy of the frame.
#include <SDL.h>
#include <cstdlib>
#include <cstring>

#include "platform/frame_scale.h"
#include "platform/pixels.h"
#include "platform/video.h"
#include "platform/video_state.h"

static SDL_Window *window = nullptr;
static Uint32 window_id = 0;
static int32_t mode_width = 0, mode_height = 0;
static bool paced_since_present = false;

// The palette in the window surface's own pixel format; rebuilt when the
// palette changes or the surface comes back in another format.
static uint32_t window_colours[256];
static Uint32 colours_format = SDL_PIXELFORMAT_UNKNOWN;

// The window belongs to SDL: after an SDL shutdown that did not come
// through sdl_stop, the pointer must not be used again.
static SDL_Window *current_window() {
    if (window && (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetWindowFromID(window_id) != window))
        window = nullptr;
    return window;
}

// The window's pixels when they are 32 bits each (every desktop's), with
// the colour table brought up to date; nullptr otherwise.
static SDL_Surface *window_pixels() {
    if (!current_window()) return nullptr;
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (!surface || !surface->format || surface->format->BytesPerPixel != 4) return nullptr;
    if (surface->format->format != colours_format) {
        const uint8_t *rgb = display_palette()->rgb;
        for (int i = 0; i < 256; ++i)
            window_colours[i] =
                SDL_MapRGB(surface->format, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        colours_format = surface->format->format;
    }
    return surface;
}

bool sdl_start() {
    // Without this SDL may put the window surface on a texture of its 3D
    // renderer, which on a machine without a graphics processor is a
    // software pipeline several times the cost of the game. The user's
    // environment still decides.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The user's choice of fit for a window larger than the frame.
    const char *scaling = std::getenv("SCRAPWICK_SCALING");
    if (scaling && std::strcmp(scaling, "fractional") == 0) set_fractional_scaling(true);
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return false;
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void sdl_stop() {
    if (current_window()) SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
    reset_frame_pacer();
}

static Uint32 fullscreen_flag() {
    // The desktop's own resolution: no mode change, the picture is fitted.
    return fullscreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
}

bool set_video_mode(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    if (!current_window()) {
        window = SDL_CreateWindow("Scrapwick", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, SDL_WINDOW_RESIZABLE | fullscreen_flag());
        window_id = window ? SDL_GetWindowID(window) : 0;
    } else {
        SDL_SetWindowFullscreen(window, fullscreen_flag());
        SDL_SetWindowSize(window, width, height); // the size it has whenever it is a window
    }
    colours_format = SDL_PIXELFORMAT_UNKNOWN;
    if (!window_pixels()) {
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    mode_width = width;
    mode_height = height;
    return true;
}

bool toggle_fullscreen() {
    if (!current_window()) return false;
    bool was_full = fullscreen();
    if (SDL_SetWindowFullscreen(window, was_full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return false;
    set_fullscreen(!was_full);
    return true;
}

int32_t display_width() {
    return current_window() ? mode_width : 0;
}
int32_t display_height() {
    return current_window() ? mode_height : 0;
}

static void pace_frame() {
    paced_since_present = true;
    if (!frame_pacing_enabled() || !current_window()) return;
    uint32_t delay = frame_pacer_delay(frame_pacer_state(), SDL_GetTicks());
    if (delay) SDL_Delay(delay);
}

bool present_screen_scaled(const Screen *screen, int32_t width, int32_t height) {
    if (!current_window() || !screen || !screen->pixels || width <= 0 || height <= 0) return false;
    SDL_Surface *surface = window_pixels();
    if (!surface) return false;
    // A window of the asked size shows the asked stretch; one the user
    // resized, or the desktop's full screen, shows the picture fitted.
    PictureArea area{0, 0, width, height};
    if (surface->w != width || surface->h != height)
        area = fit_picture(screen->width, screen->height, surface->w, surface->h,
                           fractional_scaling_on());
    if (area.width <= 0 || area.height <= 0) return false;
    // No vertical-blank wait here: a frame presented without one is paced,
    // so no screen loop spins a processor core.
    if (!paced_since_present) pace_frame();
    paced_since_present = false;
    bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) < 0) return false;
    uint8_t *pixels = static_cast<uint8_t *>(surface->pixels);
    fill_outside(pixels, surface->pitch, surface->w, surface->h, area,
                 SDL_MapRGB(surface->format, 0, 0, 0));
    convert_picture(screen, window_colours, pixels, surface->pitch, area);
    if (locked) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
    count_presented_frame();
    return true;
}

bool present_screen(const Screen *screen) {
    return screen && present_screen_scaled(screen, screen->width, screen->height);
}

void clear_display() {
    SDL_Surface *surface = window_pixels();
    if (!surface) return;
    SDL_FillRect(surface, nullptr, window_colours[0]);
}

void set_palette(const Palette *palette) {
    if (!palette) return;
    store_palette(palette);
    colours_format = SDL_PIXELFORMAT_UNKNOWN;
    window_pixels(); // the table for the next frame
}

bool shown_palette(Palette *out) {
    SDL_Surface *surface = window_pixels();
    if (!surface || !out) return false;
    for (int i = 0; i < 256; ++i)
        SDL_GetRGB(window_colours[i], surface->format, &out->rgb[i * 3], &out->rgb[i * 3 + 1],
                   &out->rgb[i * 3 + 2]);
    return true;
}

int32_t shown_pixel(int32_t x, int32_t y) {
    SDL_Surface *surface = window_pixels();
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return -1;
    bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) < 0) return -1;
    uint32_t colour;
    std::memcpy(&colour, static_cast<const uint8_t *>(surface->pixels) + y * surface->pitch + x * 4,
                4);
    if (locked) SDL_UnlockSurface(surface);
    for (int32_t i = 0; i < 256; ++i)
        if (window_colours[i] == colour) return i;
    return -1;
}

void wait_vblank() {
    pace_frame();
}
