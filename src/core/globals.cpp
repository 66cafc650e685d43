/*
 * Defines the shared variables; those without an initialiser, such as the sound ids and
 * neon_table, start as zero.
 */
#include "core/globals.h"

char pack_path[1024] = "pmx.pak";
Screen *main_screen = nullptr;
Screen *output_screen = nullptr;

int32_t sound_beat, sound_fall, sound_get, sound_money, sound_jump, sound_indirect, sound_punch,
    sound_1up, sound_timeover, sound_beep, sound_beep2, sound_bike;

int32_t shadow_sprites[7];
int32_t sprite_arrow, sprite_hole;

uint8_t neon_table[256];
