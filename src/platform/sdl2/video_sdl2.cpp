// The SDL 2 display: a resizable window whose own pixels (its window
// surface) receive the 8-bit frame in one pass through a table of 256
// window colours. No texture, no renderer, no second copy of the window.
// Only the rows of the frame that changed since the last frame are written
// and sent to the screen; everything is written again when the window may
// have lost its picture (exposed, resized, a new palette) and once a second.
#include <SDL.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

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

// What the window shows: the frame last written into it, where, and into
// which pixels. `valid` false: write everything on the next frame.
struct ShownFrame {
    std::unique_ptr<uint8_t[]> pixels;  // width x height
    std::unique_ptr<uint8_t[]> changed; // one flag per row, for the conversion
    int32_t width = 0, height = 0;
    PictureArea area{};
    const void *surface_pixels = nullptr;
    int32_t surface_w = 0, surface_h = 0;
    uint32_t frames_since_full = 0;
    bool valid = false;
};
static ShownFrame shown_frame;
// Set by SDL's event watch when the window system may have dropped what
// the window showed.
static std::atomic<bool> window_damaged{false};
// A full frame at least this often, whatever the window system reported.
constexpr uint32_t FULL_FRAME_INTERVAL = 60;
// Row bands sent to the screen in one frame; more are sent as one band.
constexpr int MAX_BANDS = 64;

static void forget_shown_frame() {
    shown_frame.valid = false;
}

static int SDLCALL watch_window(void *, SDL_Event *event) {
    if (event->type != SDL_WINDOWEVENT) return 0;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: window_damaged.store(true); break;
    default: break;
    }
    return 0;
}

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
        forget_shown_frame(); // the window's pixels are in the old colours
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
    SDL_AddEventWatch(watch_window, nullptr);
    forget_shown_frame();
    return true;
}

void sdl_stop() {
    if (current_window()) SDL_DestroyWindow(window);
    window = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_DelEventWatch(watch_window, nullptr);
    SDL_Quit();
    forget_shown_frame();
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
    forget_shown_frame();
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
    forget_shown_frame();
    return true;
}

bool display_visible() {
    if (!current_window()) return false;
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcasecmp(driver, "dummy") != 0 &&
           SDL_strcasecmp(driver, "offscreen") != 0;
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

// Compares `screen` with what the window shows and keeps it as the new
// state. True: only the rows flagged in shown_frame.changed need writing;
// false: the whole window does.
static bool prepare_shown_frame(const Screen *screen, const SDL_Surface *surface,
                                PictureArea area) {
    ShownFrame &shown = shown_frame;
    size_t size = size_t(screen->width) * size_t(screen->height);
    if (shown.width != screen->width || shown.height != screen->height || !shown.pixels) {
        shown.pixels.reset(new (std::nothrow) uint8_t[size]);
        shown.changed.reset(new (std::nothrow) uint8_t[size_t(screen->height)]);
        shown.width = screen->width;
        shown.height = screen->height;
        shown.valid = false;
        if (!shown.pixels || !shown.changed) {
            shown = ShownFrame{};
            return false;
        }
    }
    bool damaged = window_damaged.exchange(false);
    bool same_place = shown.area.x == area.x && shown.area.y == area.y &&
                      shown.area.width == area.width && shown.area.height == area.height &&
                      shown.surface_pixels == surface->pixels && shown.surface_w == surface->w &&
                      shown.surface_h == surface->h;
    bool partial =
        shown.valid && !damaged && same_place && ++shown.frames_since_full < FULL_FRAME_INTERVAL;
    const uint8_t *in = screen->pixels;
    uint8_t *kept = shown.pixels.get();
    size_t row = size_t(screen->width);
    for (int32_t y = 0; y < screen->height; ++y, in += row, kept += row) {
        bool differs = !partial || std::memcmp(kept, in, row) != 0;
        shown.changed[y] = differs;
        if (differs) std::memcpy(kept, in, row);
    }
    if (!partial) {
        shown.area = area;
        shown.surface_pixels = surface->pixels;
        shown.surface_w = surface->w;
        shown.surface_h = surface->h;
        shown.frames_since_full = 0;
        shown.valid = true;
    }
    return partial;
}

// Sends the window rows of the changed source rows to the screen, as bands
// of neighbouring rows.
static void update_changed_bands(PictureArea area) {
    SDL_Rect bands[MAX_BANDS];
    int count = 0;
    int64_t ystep = (int64_t{shown_frame.height} * 65536) / area.height;
    for (int32_t r = 0; r < area.height; ++r) {
        if (!shown_frame.changed[(r * ystep) >> 16]) continue;
        SDL_Rect *last = count ? &bands[count - 1] : nullptr;
        if (last && last->y + last->h == area.y + r) {
            ++last->h;
        } else if (count < MAX_BANDS) {
            bands[count++] = SDL_Rect{area.x, area.y + r, area.width, 1};
        } else {
            last->h = area.y + r + 1 - last->y; // the rest as one band
        }
    }
    if (count) SDL_UpdateWindowSurfaceRects(window, bands, count);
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
    if (!prepare_shown_frame(screen, surface, area)) {
        fill_outside(pixels, surface->pitch, surface->w, surface->h, area,
                     SDL_MapRGB(surface->format, 0, 0, 0));
        convert_picture(screen, window_colours, pixels, surface->pitch, area);
        if (locked) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window);
    } else {
        convert_picture(screen, window_colours, pixels, surface->pitch, area,
                        shown_frame.changed.get());
        if (locked) SDL_UnlockSurface(surface);
        update_changed_bands(area);
    }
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
    forget_shown_frame();
}

void set_palette(const Palette *palette) {
    if (!palette) return;
    store_palette(palette);
    colours_format = SDL_PIXELFORMAT_UNKNOWN;
    forget_shown_frame();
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
