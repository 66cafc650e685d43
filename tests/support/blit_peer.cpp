/*
 * Fills a table of SDL 1.2 function pointers, either from the linked library or from one opened at
 * run time, and draws a sprite workload through that table. A caller obtains a peer first, builds
 * a scene with it, then draws any number of times. The scene stores the peer's address and its
 * target surface works directly on the screen's pixels, so the peer must outlive the scene and the
 * screen must outlive the drawing.
 */
#include "support/blit_peer.h"

#include <dlfcn.h>

#include <cstring>

BlitPeer system_blit_peer() {
    BlitPeer peer;
    const SDL_version *v = SDL_Linked_Version();
    peer.name = "system SDL";
    peer.version = std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch);
    peer.create_surface = SDL_CreateRGBSurface;
    peer.create_surface_from = SDL_CreateRGBSurfaceFrom;
    peer.set_colour_key = SDL_SetColorKey;
    peer.set_colours = SDL_SetColors;
    peer.blit = SDL_UpperBlit;
    peer.free_surface = SDL_FreeSurface;
    return peer;
}

// The type of `out` alone decides the cast. Nothing compares it with the symbol's real signature,
// so the pointer types in BlitPeer have to match SDL's prototypes exactly.
template <typename Function>
static bool find_symbol(void *library, const char *name, Function *out, std::string *why) {
    void *symbol = dlsym(library, name);
    if (!symbol) {
        *why = std::string("no ") + name + " in the library";
        return false;
    }
    *out = reinterpret_cast<Function>(symbol);
    return true;
}

bool load_blit_peer(const std::string &folder, BlitPeer *peer, std::string *why) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime refuses libraries bound to their own symbols first.
    (void)folder;
    (void)peer;
    *why = "not loadable in a sanitizer build";
    return false;
#else
    // Libraries the peer needs that the system may not have come from the
    // same folder; once loaded, their names satisfy the peer's needs.
    std::string caca = folder + "/libcaca.so.0";
    // The result is not checked: if the folder lacks this file, a copy known to the system may
    // still serve, and otherwise the load of SDL below reports the failure.
    dlopen(caca.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string path = folder + "/libSDL-1.2.so.0";
    // Its own symbols first, or its internal calls would reach the system's SDL.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!library) {
        // dlerror may return null, and a std::string must not be built from null, hence the
        // fallback text.
        const char *error = dlerror();
        *why = error ? error : ("cannot load " + path);
        return false;
    }
    const SDL_version *(*linked)() = nullptr;
    // The chain stops at the first missing symbol, so `why` names that one and the peer is left
    // partly filled. The library handle is never closed, which keeps the stored pointers valid for
    // the rest of the process.
    if (!find_symbol(library, "SDL_Linked_Version", &linked, why) ||
        !find_symbol(library, "SDL_CreateRGBSurface", &peer->create_surface, why) ||
        !find_symbol(library, "SDL_CreateRGBSurfaceFrom", &peer->create_surface_from, why) ||
        !find_symbol(library, "SDL_SetColorKey", &peer->set_colour_key, why) ||
        !find_symbol(library, "SDL_SetColors", &peer->set_colours, why) ||
        !find_symbol(library, "SDL_UpperBlit", &peer->blit, why) ||
        !find_symbol(library, "SDL_FreeSurface", &peer->free_surface, why))
        return false;
    const SDL_version *v = linked();
    peer->name = "SDL " + std::to_string(v->major) + "." + std::to_string(v->minor) + "." +
                 std::to_string(v->patch);
    peer->version = std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch);
    return true;
#endif
}

// Surfaces go back to the library that made them. This also serves a scene whose building stopped
// halfway, because each surface is recorded as soon as it exists.
BlitScene::~BlitScene() {
    if (!peer) return;
    for (SDL_Surface *s : shapes) peer->free_surface(s);
    if (target) peer->free_surface(target);
}

// Distinct colours on every surface, so the blit maps each index to itself.
static void grey_colours(const BlitPeer &peer, SDL_Surface *surface) {
    SDL_Color colours[256];
    // The products wrap at 256: index 100 becomes (100, 155, 188), since 700 - 512 = 188.
    for (int i = 0; i < 256; ++i) colours[i] = SDL_Color{Uint8(i), Uint8(255 - i), Uint8(i * 7), 0};
    peer.set_colours(surface, colours, 0, 256);
}

bool make_blit_scene(const BlitPeer &peer, const SpriteWorkload &workload, Screen *screen, BlitScene *scene) {
    scene->peer = &peer;
    // The pitch equals the width, so the screen's rows must lie back to back.
    scene->target = peer.create_surface_from(screen->pixels, screen->width, screen->height, 8, screen->width, 0,
                                             0, 0, 0);
    if (!scene->target) return false;
    grey_colours(peer, scene->target);
    for (const BitmapPtr &shape : workload.shapes) {
        SDL_Surface *s = peer.create_surface(SDL_SWSURFACE, shape->width, shape->height, 8, 0, 0, 0, 0);
        if (!s) return false;
        scene->shapes.push_back(s);
        // Copied row by row because SDL may pad its rows: a shape 5 pixels wide can have a pitch
        // of 8.
        for (int32_t r = 0; r < shape->height; ++r)
            std::memcpy(static_cast<uint8_t *>(s->pixels) + r * s->pitch, shape->pixels + r * shape->width,
                        size_t(shape->width));
        grey_colours(peer, s);
        // Set after the pixels are written, since a run-length encoded surface has to be locked
        // before its pixels are touched.
        if (peer.set_colour_key(s, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0) != 0) return false;
    }
    return true;
}

void draw_workload_by_blits(const SpriteWorkload &workload, const std::vector<int32_t> &order,
                            BlitScene &scene, Screen *screen) {
    std::memcpy(screen->pixels, workload.background->pixels, size_t(screen->width) * size_t(screen->height));
    for (int32_t index : order) {
        const SpritePlacement &p = workload.frame[size_t(index)];
        // A new rectangle for each blit, because SDL writes the clipped result back into it.
        // Positions must fit in 16 bits.
        SDL_Rect at{Sint16(p.x0), Sint16(p.y0), 0, 0};
        scene.peer->blit(scene.shapes[size_t(p.shape)], nullptr, scene.target, &at);
    }
}
