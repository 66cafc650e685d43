// The level scene: background tiles and water written into main_screen, the
// panels, holes and front panels put on the sprite queue by depth, the neon
// colour cycle and the screen shake's offset and decay. Used by the frame update.
#pragma once
#include <cstdint>

// Depths of the scene's fixed layers on the sprite queue; entities sort
// among them by their own z (shadows at 157 are queued with the entities).
constexpr uint32_t DEPTH_PANEL = 155;
constexpr uint32_t DEPTH_PANEL_SCREEN = 156;
constexpr uint32_t DEPTH_PANEL_NEON = 158;
constexpr uint32_t DEPTH_HOLE = 159;
constexpr uint32_t DEPTH_FRONT_PANEL = 282;

constexpr uint32_t NEON_STEP_TICKS = 66;
constexpr uint32_t SHAKE_DECAY_TICKS = 8;
constexpr int32_t HOLE_SPRITE_Y = 199;

// The neon phase carries over from level to level; its timer does not.
extern int32_t neon_phase;
extern uint32_t next_neon_tick;

// The playfield's vertical bob of a rocking level at tick t (0..9).
int32_t rock_bob(uint32_t t);

// The scene's own step at the start of a level frame, before it is drawn:
// the scroll held to the level, the shake's offset for the frame and its
// decay, the neon colour cycle. Nothing without a loaded level.
void step_level_scene();
// Draws the frame's scene for the loaded level as the last step left it
// (it changes nothing of the game); nothing without one.
void draw_level_scene();

// The scene's part of releasing a level: the neon timer back to 0.
void reset_level_scene();
