// Program-wide state owned by the entry point and start-up: the pack path,
// the drawing and output screens, the standard sound and sprite ids, and the
// neon colour table that the level scene cycles.
#pragma once
#include <cstdint>

struct Screen;

extern char pack_path[1024];
extern Screen *main_screen;   // 320x240 target of every frame
extern Screen *output_screen; // -res target, or null

extern int32_t sound_beat, sound_fall, sound_get, sound_money, sound_jump, sound_indirect,
    sound_punch, sound_1up, sound_timeover, sound_beep, sound_beep2, sound_bike;

extern int32_t shadow_sprites[7]; // 1..6 used; index 0 unused
extern int32_t sprite_arrow, sprite_hole;

extern uint8_t neon_table[256];

constexpr int32_t SCREEN_WIDTH = 320;
constexpr int32_t SCREEN_HEIGHT = 240;
