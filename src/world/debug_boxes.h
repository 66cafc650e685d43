// The modder's box view: every live entity's body box and attack box drawn
// as outlines over the composed frame, where the hit test places them, to
// tune hits. Owns the on/off switch; drawn by the frame update.
#pragma once
#include <cstdint>

struct Screen;
struct Entity;

extern bool box_view_shown;

// Outline of a placed box, in screen pixels, both corners included.
struct ScreenBox {
    int32_t left, top, right, bottom;
};

// The entity's body box (attack = false) or attack box of its current frame
// on the screen, as the hit test places it. False when the frame has none
// (no body box flag, an all-zero attack box, or no valid frame).
bool entity_screen_box(const Entity *entity, bool attack, ScreenBox *box);

// Body boxes in white, attack boxes in red (the palette's named colours).
void draw_entity_boxes(Screen *screen);
