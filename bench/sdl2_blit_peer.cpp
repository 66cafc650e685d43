/*
 * Draws the sprite workload through SDL 2 functions looked up by name in the system's library.
 * Making a scene resolves the functions, wraps the screen's pixels as the target surface and
 * copies each shape into a keyed surface of its own. Drawing then copies the background and blits
 * the placements straight into the screen's memory. The scene must therefore be made with the same
 * screen that is later drawn to, and that screen must outlive it. The scene carries its own
 * function table, which freeing uses too.
 */
#include "sdl2_blit_peer.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstring>

#include "gfx/screen.h"

namespace {

// The signatures are written out by hand and must match SDL's own declarations: dlsym returns an
// untyped address, so the compiler cannot check them.
struct Sdl2 {
    void (*get_version)(SDL_version *);
    SDL_Surface *(*create)(Uint32, int, int, int, Uint32);
    SDL_Surface *(*create_from)(void *, int, int, int, int, Uint32);
    int (*set_palette_colours)(SDL_Palette *, const SDL_Color *, int, int);
    int (*set_colour_key)(SDL_Surface *, int, Uint32);
    int (*set_rle)(SDL_Surface *, int);
    int (*blit)(SDL_Surface *, const SDL_Rect *, SDL_Surface *, SDL_Rect *);
    void (*free_surface)(SDL_Surface *);
};

// The function type is deduced from the field passed as out, so each symbol is cast to the type
// that field declares. On failure out is left as it was and why names the symbol.
template <typename Function>
bool find(void *library, const char *name, Function *out, std::string *why) {
    void *symbol = dlsym(library, name);
    if (!symbol) {
        *why = std::string("no ") + name + " in libSDL2";
        return false;
    }
    *out = reinterpret_cast<Function>(symbol);
    return true;
}

bool load_sdl2(Sdl2 *sdl, std::string *why) {
    // RTLD_LOCAL keeps the library's symbols from serving other libraries' lookups. The handle is
    // not closed, so the pointers stay valid for the rest of the run.
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *error = dlerror();
        *why = error ? error : "cannot load libSDL2-2.0.so.0";
        return false;
    }
    // The chain stops at the first missing symbol, so why names that one.
    return find(library, "SDL_GetVersion", &sdl->get_version, why) &&
           find(library, "SDL_CreateRGBSurfaceWithFormat", &sdl->create, why) &&
           find(library, "SDL_CreateRGBSurfaceWithFormatFrom", &sdl->create_from, why) &&
           find(library, "SDL_SetPaletteColors", &sdl->set_palette_colours, why) &&
           find(library, "SDL_SetColorKey", &sdl->set_colour_key, why) &&
           find(library, "SDL_SetSurfaceRLE", &sdl->set_rle, why) &&
           find(library, "SDL_UpperBlit", &sdl->blit, why) &&
           find(library, "SDL_FreeSurface", &sdl->free_surface, why);
}

// The same distinct colours on every surface, so the blit maps each index to
// itself, as the SDL 1.2 peers do.
bool grey_colours(const Sdl2 &sdl, SDL_Surface *surface) {
    SDL_Color colours[256];
    // Red equals the index, which alone makes the 256 colours distinct. Blue wraps at 8 bits:
    // index 40 gives (40, 215, 24), as 280 - 256 = 24.
    for (int i = 0; i < 256; ++i) colours[i] = SDL_Color{Uint8(i), Uint8(255 - i), Uint8(i * 7), 255};
    return surface->format->palette && sdl.set_palette_colours(surface->format->palette, colours, 0, 256) == 0;
}

} // namespace

// The shapes stand in the workload's order, so a placement's shape number indexes them directly.
// The target borrows the screen's pixels; freeing it leaves them alone.
struct Sdl2BlitScene {
    Sdl2 sdl;
    std::vector<SDL_Surface *> shapes;
    SDL_Surface *target = nullptr;
};

// Also takes null and half-built scenes, which is how the maker below cleans up after a failure.
void free_sdl2_blit_scene(Sdl2BlitScene *scene) {
    if (!scene) return;
    for (SDL_Surface *s : scene->shapes) scene->sdl.free_surface(s);
    if (scene->target) scene->sdl.free_surface(scene->target);
    delete scene;
}

Sdl2BlitScene *make_sdl2_blit_scene(const SpriteWorkload &workload, Screen *screen, std::string *version,
                                    std::string *why) {
    Sdl2BlitScene *scene = new Sdl2BlitScene{};
    if (!load_sdl2(&scene->sdl, why)) {
        delete scene;
        return nullptr;
    }
    const Sdl2 &sdl = scene->sdl;
    SDL_version v;
    sdl.get_version(&v);
    *version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    // The pitch is the screen's width, as its rows follow each other without padding.
    scene->target = sdl.create_from(screen->pixels, screen->width, screen->height, 8, screen->width,
                                    SDL_PIXELFORMAT_INDEX8);
    if (!scene->target || !grey_colours(sdl, scene->target)) {
        *why = "cannot make the target surface";
        free_sdl2_blit_scene(scene);
        return nullptr;
    }
    for (const BitmapPtr &shape : workload.shapes) {
        SDL_Surface *s = sdl.create(0, shape->width, shape->height, 8, SDL_PIXELFORMAT_INDEX8);
        if (!s) {
            *why = "cannot make a shape's surface";
            free_sdl2_blit_scene(scene);
            return nullptr;
        }
        // Stored before it is filled, so that a failure further down frees it with the scene.
        scene->shapes.push_back(s);
        // Row by row because SDL may pad its rows: with a width of 13 and a pitch of 16, row 2
        // starts at byte 32 in the surface but at 26 in the bitmap.
        for (int32_t r = 0; r < shape->height; ++r)
            std::memcpy(static_cast<uint8_t *>(s->pixels) + r * s->pitch, shape->pixels + r * shape->width,
                        size_t(shape->width));
        // Index 0 becomes transparent. RLE is asked for after the pixels are in, since an RLE
        // surface has to be locked before its pixels are touched directly.
        if (!grey_colours(sdl, s) || sdl.set_colour_key(s, SDL_TRUE, 0) != 0 || sdl.set_rle(s, 1) != 0) {
            *why = "cannot key a shape's surface";
            free_sdl2_blit_scene(scene);
            return nullptr;
        }
    }
    return scene;
}

void draw_workload_by_sdl2_blits(const SpriteWorkload &workload, const std::vector<int32_t> &order,
                                 Sdl2BlitScene *scene, Screen *screen) {
    // Starts every frame afresh by covering the whole screen, so the background must have at least
    // as many pixels as the screen.
    std::memcpy(screen->pixels, workload.background->pixels, size_t(screen->width) * size_t(screen->height));
    for (int32_t index : order) {
        const SpritePlacement &p = workload.frame[size_t(index)];
        // A new rectangle for each blit, since SDL writes the clipped result back into it. Its
        // width and height are ignored on input; the null source rectangle means the whole shape.
        SDL_Rect at{p.x0, p.y0, 0, 0};
        scene->sdl.blit(scene->shapes[size_t(p.shape)], nullptr, scene->target, &at);
    }
}
