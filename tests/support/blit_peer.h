// The colour-key blit of an SDL 1.2 library as a peer of the sprite drawer:
// the system's SDL linked into the program, or another build of SDL 1.2
// loaded from a folder of its own. The workload's shapes become surfaces
// with colour key 0 and run-length acceleration, drawn onto a screen.
#pragma once
#include <SDL.h>

#include <string>
#include <vector>

#include "support/workload_builder.h"

struct BlitPeer {
    std::string name;
    std::string version; // "1.2.15"
    SDL_Surface *(*create_surface)(Uint32, int, int, int, Uint32, Uint32, Uint32, Uint32);
    SDL_Surface *(*create_surface_from)(void *, int, int, int, int, Uint32, Uint32, Uint32, Uint32);
    int (*set_colour_key)(SDL_Surface *, Uint32, Uint32);
    int (*set_colours)(SDL_Surface *, SDL_Color *, int, int);
    int (*blit)(SDL_Surface *, SDL_Rect *, SDL_Surface *, SDL_Rect *);
    void (*free_surface)(SDL_Surface *);
};

// The SDL the program links.
BlitPeer system_blit_peer();
// The libSDL-1.2.so.0 under `folder` (with the libraries it needs that the
// system lacks, from the same folder), loaded beside the system's SDL with
// its own symbols bound first. False, with the reason, when it cannot be had.
bool load_blit_peer(const std::string &folder, BlitPeer *peer, std::string *why);

// The workload's shapes as colour-keyed, run-length accelerated surfaces,
// and the screen as the destination surface (sharing its pixels).
struct BlitScene {
    const BlitPeer *peer = nullptr;
    std::vector<SDL_Surface *> shapes;
    SDL_Surface *target = nullptr;
    ~BlitScene();
};
bool make_blit_scene(const BlitPeer &peer, const SpriteWorkload &workload, Screen *screen, BlitScene *scene);
// The background, then every placement of `order` blitted.
void draw_workload_by_blits(const SpriteWorkload &workload, const std::vector<int32_t> &order,
                            BlitScene &scene, Screen *screen);
