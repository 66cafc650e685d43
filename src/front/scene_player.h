// The scene player: scene files, the small scripts of the logo, the attract
// intro, the "How to play" page and the cut-scenes between levels, start and
// stop music and play animated GIFs full-screen with their own frame timing.
// Used by the program flow, the title screen and the game loop.
#pragma once
#include <cstdint>

// play_animation results.
constexpr int32_t ANIMATION_MISSING = 0;  // the file could not be opened as a GIF
constexpr int32_t ANIMATION_DONE = 1;     // ran to its end
constexpr int32_t ANIMATION_SKIPPED = -1; // the viewer pressed a button

// Plays a scene file; one that cannot be read is skipped silently.
void play_scene(const char *path);
// Plays an animated GIF into a fresh black background, every frame placed at
// offset (x, y), until it ends or a button skips it.
int32_t play_animation(const char *path, int32_t x, int32_t y);

// How the player waits for the rest of a frame's time; the default sleeps
// (platform_delay). Recorded demos and tests put their own clock here. nullptr
// restores the default.
using SceneWait = void (*)(uint32_t milliseconds);
void set_scene_wait(SceneWait wait);
