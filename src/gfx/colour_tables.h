// The two blend tables of a level (multiply for shadows and dark boxes, screen
// for the glowing panel layer) and the named colours of the game palette.
// Built by the background loader; read by sprite drawing, scenes and the HUD.
#pragma once
#include <cstdint>

struct Palette;
struct BlendTable;

extern BlendTable *multiply_table; // may be null: shaded drawing is then plain
extern BlendTable *screen_table;   // may be null likewise

// Palette indices nearest to black, red, orange, gold and white.
extern uint8_t colour_black, colour_red, colour_orange, colour_gold, colour_white;

// New tables (released with free_blend_table), or null when the palette is
// null or memory is short. Both are symmetric: map[a * 256 + b] = map[b * 256 + a];
// every entry is the palette_nearest match of the blended colour.
BlendTable *make_multiply_table(const Palette *palette);
BlendTable *make_screen_table(const Palette *palette);
void free_blend_table(BlendTable *table); // null accepted

// Releases multiply_table and screen_table and sets both to null.
void release_colour_tables();
// Sets the named colours from the palette with palette_nearest.
void find_named_colours(const Palette *palette);
