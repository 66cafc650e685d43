/*
 * Turns the current frame's body and attack boxes of pool entities into screen rectangles and
 * outlines them. draw_entity_boxes asks entity_screen_box twice per record and draws just the
 * boxes it reports as present. It reads the pool, the scroll and the shake without changing them.
 */
#include "world/debug_boxes.h"

#include "content/level.h"
#include "content/model.h"
#include "gfx/colour_tables.h"
#include "gfx/screen.h"
#include "world/entity.h"
#include "world/level_view.h"
#include "world/world_common.h"

bool box_view_shown = false;

namespace {

// Screen coordinates stay far inside int32 whatever the content says.
int32_t clamp_coordinate(int64_t value) {
    // The limit is 1048576 either way; the callers add up in 64 bits, so the sum is cut down
    // before it is narrowed.
    constexpr int64_t LIMIT = 1 << 20;
    return static_cast<int32_t>(value < -LIMIT ? -LIMIT : (value > LIMIT ? LIMIT : value));
}

void outline(const ScreenBox &box, uint8_t colour, Screen *screen) {
    draw_line(box.left, box.top, box.right, box.top, colour, screen);
    draw_line(box.left, box.bottom, box.right, box.bottom, colour, screen);
    draw_line(box.left, box.top, box.left, box.bottom, colour, screen);
    draw_line(box.right, box.top, box.right, box.bottom, colour, screen);
}

} // namespace

bool entity_screen_box(const Entity *entity, bool attack, ScreenBox *box) {
    if (!entity_live(entity) || !entity->animation) return false;
    const Animation *animation = entity->animation;
    int32_t frame = entity->frame;
    // Checked before indexing, since the frame number picks the row in the per-frame box arrays.
    if (frame < 0 || frame >= MAX_FRAMES || frame >= animation->frame_count) return false;
    const int32_t *b = attack ? animation->attack_boxes[frame] : animation->bboxes[frame];
    if (attack) {
        if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) return false;
    } else if (!animation->bbox_on[frame]) {
        return false;
    }
    // The same placement as the hit test, then into the view as the entity's
    // sprite is drawn (scrolled, shaken).
    int64_t px = float_to_int(entity->x);
    int64_t py = float_to_int(entity->z - entity->altitude);
    int64_t left, right;
    // Box x values are stored for facing right and mirrored otherwise. With x 100 and a box from
    // 10 to 50, this gives 110 to 150 facing right and 50 to 90 facing left.
    if (entity->direction) {
        left = px + b[0];
        right = px + b[2];
    } else {
        left = px - b[2];
        right = px - b[0];
    }
    int64_t scroll = float_to_int(scroll_position);
    box->left = clamp_coordinate(left - scroll);
    box->right = clamp_coordinate(right - scroll);
    box->top = clamp_coordinate(py + b[1] + shake_offset);
    box->bottom = clamp_coordinate(py + b[3] + shake_offset);
    return true;
}

void draw_entity_boxes(Screen *screen) {
    if (!screen) return;
    for (const Entity &record : entity_pool) {
        const Entity *entity = &record;
        ScreenBox box;
        if (entity_screen_box(entity, false, &box)) outline(box, colour_white, screen);
        if (entity_screen_box(entity, true, &box)) outline(box, colour_red, screen);
    }
}
