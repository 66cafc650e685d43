// SDL 2's own colour-key blit with run-length acceleration switched on
// (SDL_SetSurfaceRLE), as a peer of the sprite drawer: the compatibility
// layer under SDL 1.2 drops the RLE request, so its blits are not the best
// SDL can do. SDL 2 is loaded at run time from the system (never linked),
// so this file's users see no SDL 2 type.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/workload_builder.h"

struct Sdl2BlitScene;

// Surfaces of the workload's shapes (colour key 0, RLE) and the screen as the
// target; null with the reason when SDL 2 cannot be had.
Sdl2BlitScene *make_sdl2_blit_scene(const SpriteWorkload &workload, Screen *screen, std::string *version,
                                    std::string *why);
// The background, then every placement of `order` blitted.
void draw_workload_by_sdl2_blits(const SpriteWorkload &workload, const std::vector<int32_t> &order,
                                 Sdl2BlitScene *scene, Screen *screen);
void free_sdl2_blit_scene(Sdl2BlitScene *scene);
