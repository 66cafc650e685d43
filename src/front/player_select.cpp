/*
 * Lets up to two players choose heroes in one loop that takes a slot from absent to browsing to
 * ready. A positive lives count marks a slot as joined, selection holds the figure on show, and
 * ready ends that player's browsing. Slots and credits are reset before the loop; the chosen model
 * and colour number stay in the slots afterwards, while the figures are removed.
 */
#include "front/player_select.h"

#include <cstring>

#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "platform/controls.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "world/animation.h"
#include "world/entity.h"
#include "world/player_slot.h"

static void beep(int32_t id) {
    play_sample(id, 0, settings.effects_volume, settings.effects_volume, 100);
}

// Player 1 shows the hero's own colours, player 2 its first alternative.
static void show_hero(Entity *entity, int32_t player) {
    set_entity_remap(entity, player);
}

// Spends one of the credits and puts the figure at x 83 for player 1 or 238 for player 2, with
// opposite directions. A failed spawn ends in a fatal error, so the caller gets a usable entity.
static Entity *join(int32_t player) {
    PlayerSlot &slot = player_slots[player];
    slot.lives = 3;
    credits -= 1;
    Model *hero = next_player_model(nullptr);
    Entity *entity = spawn_entity(static_cast<float>(83 + 155 * player), 230.0f, 0.0f, hero->name);
    if (!entity) fatal_error("Failed to create player selection object!");
    entity->health = hero->health;
    set_animation(entity, ANIM_IDLE);
    entity->think = nullptr;
    entity->direction = player == 0 ? 1 : 0;
    show_hero(entity, player);
    beep(sound_beep);
    return entity;
}

static void browse(Entity *entity, int32_t player, Model *hero) {
    beep(sound_beep);
    change_model(entity, hero->name);
    show_hero(entity, player);
}

int32_t player_select(uint32_t start_p1, uint32_t start_p2) {
    load_background("data/bgs/select", true);
    remove_all_entities();
    tick_count = 0;
    play_music("data/music/menu.pmx", true);

    credits = START_CREDITS;
    std::memset(static_cast<void *>(player_slots), 0, sizeof player_slots);
    Entity *selection[2] = {nullptr, nullptr};
    bool ready[2] = {false, false};
    // These flags keep their values for the whole loop. What stops a non-zero one from joining its
    // player again is that join sets lives to 3.
    const uint32_t start[2] = {start_p1, start_p2};
    bool quit = false;

    for (;;) {
        int32_t joined = 0, ready_count = 0;
        for (int32_t i = 0; i < 2; ++i) {
            PlayerSlot &slot = player_slots[i];
            if (ready[i]) {
                font_print(53 + 152 * i, 173, 0, "Player %i ready!", i + 1);
            } else if (slot.lives <= 0 && (slot.pressed != 0 || start[i] != 0)) {
                selection[i] = join(i);
            } else if (Entity *e = selection[i]) {
                if (slot.pressed & CONTROL_LEFT) {
                    browse(e, i, previous_player_model(e->model));
                } else if (slot.pressed & CONTROL_RIGHT) {
                    browse(e, i, next_player_model(e->model));
                } else if (slot.pressed & CONTROL_MASK_CONFIRM) {
                    beep(sound_beep2);
                    ready[i] = true;
                    // The slot carries the choice out of this screen, since the entity itself is
                    // removed at the end.
                    slot.model = e->model;
                    slot.map = i;
                }
            }
            if (selection[i]) joined += 1;
            if (ready[i]) ready_count += 1;
        }
        // An absent player does not hold up the start: one joined and one ready is enough. The
        // first test keeps 0 == 0 from ending the screen before anyone has joined.
        const bool done = joined > 0 && joined == ready_count;
        frame_update(FRAME_SCREEN);
        if (any_pressed & CONTROL_ESC) quit = true;
        if (done || quit) break;
    }
    remove_all_entities();
    tick_count = 0;
    music_stop();
    return quit ? 0 : 1;
}
