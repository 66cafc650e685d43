// Rules of the entity pool and of animation playback that other tests leave
// open: which slots the attack pass visits on which tick, how a queued
// entity is drawn (plain, remapped, blended), a new animation forgetting the
// last handled event frame, and the remap number picking a model's tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/globals.h"
#include "gfx/colour_tables.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "support/model_builder.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/entity.h"

namespace {

// The painted model: one 2x1 frame of colours 10 and 11, hot spot at its
// left pixel, and seven colour schemes; scheme n turns colour 10 into 20 + n
// and leaves 11 alone.
constexpr uint8_t PAINT = 10;
constexpr uint8_t UNPAINTED = 11;
constexpr int32_t SCHEMES = 7;

void write_painted_model() {
    ContentFiles files;
    files.gif("data/chars/painted/body.gif", 2, 1, {PAINT, UNPAINTED});
    files.gif("data/chars/painted/base.gif", 1, 1, {PAINT});
    std::vector<std::string> lines = {"name Painted", "type enemy", "health 10"};
    for (int n = 1; n <= SCHEMES; ++n) {
        std::string alt = "data/chars/painted/scheme" + std::to_string(n) + ".gif";
        files.gif(alt, 1, 1, {static_cast<uint8_t>(20 + n)});
        lines.push_back("remap data/chars/painted/base.gif " + alt);
    }
    for (const char *line :
         {"anim idle", "loop 1", "delay 10", "offset 0 0", "frame data/chars/painted/body.gif"}) {
        lines.push_back(line);
    }
    files.model("data/chars/painted.txt", lines);
    files.write_files();
    cache_model("Painted", "data/chars/painted.txt");
    load_model("Painted");
}

// Blend tables whose every entry names the table, so a drawn pixel tells
// which one was used. Freed with the level's colour tables.
BlendTable *uniform_blend_table(uint8_t value) {
    BlendTable *table = static_cast<BlendTable *>(std::malloc(sizeof(BlendTable)));
    if (!table) throw std::bad_alloc();
    for (uint8_t &entry : table->map)
        entry = value;
    return table;
}

int hits_taken = 0;
Entity *last_attacker = nullptr;
void counting_take_damage(Entity *, Entity *attacker, int32_t, int32_t, int32_t) {
    ++hits_taken;
    last_attacker = attacker;
}

struct EntityRulesTest : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec boxer = bare_model("Boxer", "player");
        boxer.with(AnimSpec("idle").looping().delay(200).hits(1)); // swings all the time
        ModelSpec hopper = player_model("Hopper");
        hopper.anim("attack1").count(2).delay(40).jumpframe = 0;
        hopper.anim("attack2").delay(40).jumpframe = 0;
        world.add(bare_model("Filler", "none"))
            .add(bare_model("Dummy", "enemy"))
            .add(boxer)
            .add(hopper);
        world.load();
        write_painted_model();
        hits_taken = 0;
        last_attacker = nullptr;
    }
    // Fills every free slot with a harmless entity.
    void fill_pool() {
        while (world.spawn("Filler", 0, 200)) {
        }
    }
    // A new entity of the model in exactly that slot of a full pool.
    Entity *spawn_in_slot(int32_t slot, const char *model, float x) {
        remove_entity(&entity_pool[slot]);
        Entity *e = world.spawn(model, x, 200);
        EXPECT_EQ(e, &entity_pool[slot]);
        return e;
    }
};

// Slots spread over the pool, both parities, the first and the last.
constexpr int32_t PARITY_SLOTS[] = {0, 1, 2, 3, 76, 147, 148, 149};

TEST_F(EntityRulesTest, AttackPassVisitsEvenSlotsOnEvenTicksAndOddSlotsOnOddTicks) {
    // A visited entity that is not attacking loses its attack id, so the id
    // shows on which ticks its slot was visited.
    for (int32_t slot : PARITY_SLOTS) {
        remove_all_entities();
        fill_pool();
        Entity *idle = spawn_in_slot(slot, "Dummy", 100);
        for (uint32_t tick = 10; tick < 14; ++tick) {
            tick_count = tick;
            idle->attack_id = 77;
            world.step(1);
            bool visited = tick % 2u == static_cast<uint32_t>(slot) % 2u;
            EXPECT_EQ(idle->attack_id, visited ? 0 : 77) << "slot " << slot << " tick " << tick;
        }
    }
}

TEST_F(EntityRulesTest, SwingLandsOnlyOnTicksOfTheAttackersSlotParity) {
    for (int32_t slot : PARITY_SLOTS) {
        remove_all_entities();
        tick_count = 10; // the victim is hurt only once the tick passes its invulnerability
        fill_pool();
        Entity *boxer = spawn_in_slot(slot, "Boxer", 100); // attack box x 100..130
        boxer->direction = 1;
        boxer->attacking = 1;
        Entity *victim = spawn_in_slot(slot == 0 ? 1 : 0, "Dummy", 120); // body x 110..130
        victim->take_damage = counting_take_damage;
        for (uint32_t tick = 10; tick < 16; ++tick) {
            victim->hit_by_id = 0; // each visit may land anew
            hits_taken = 0;
            last_attacker = nullptr;
            tick_count = tick;
            world.step(1);
            bool visited = tick % 2u == static_cast<uint32_t>(slot) % 2u;
            EXPECT_EQ(hits_taken, visited ? 1 : 0) << "slot " << slot << " tick " << tick;
            if (visited) {
                EXPECT_EQ(last_attacker, boxer) << "slot " << slot;
            }
        }
    }
}

TEST_F(EntityRulesTest, QueuedDrawingMethodFollowsRemapThenTranslucency) {
    Level &level = world.level();
    level.mirror = 1; // every entity also queues its reflection
    screen_table = uniform_blend_table(200);
    multiply_table = uniform_blend_table(201);
    Entity *e = world.spawn("Painted", 100, 200); // reflection at y 310 - 200 = 110
    e->direction = 1;
    set_entity_remap(e, 1);
    const RemapTable *scheme = e->remap;
    ASSERT_NE(scheme, nullptr);
    struct Case {
        const char *what;
        bool remapped, translucent;
        int32_t body_method;
        const void *body_table;
        uint8_t body_pixel;
        int32_t mirror_method;
        const void *mirror_table;
        uint8_t mirror_pixel;
    } cases[] = {
        {"own colours", false, false, SPRITE_PLAIN, nullptr, PAINT, SPRITE_PLAIN, nullptr, PAINT},
        {"remapped", true, false, SPRITE_REMAP, scheme, 21, SPRITE_REMAP, scheme, 21},
        // The reflection of a translucent entity is never blended.
        {"translucent", false, true, SPRITE_BLEND, screen_table, 200, SPRITE_PLAIN, nullptr, PAINT},
        {"remapped and translucent", true, true, SPRITE_REMAP, scheme, 21, SPRITE_REMAP, scheme,
         21},
    };
    for (const Case &c : cases) {
        e->remap = c.remapped ? const_cast<RemapTable *>(scheme) : nullptr;
        e->translucent = c.translucent ? 1 : 0;
        clear_sprite_queue();
        queue_entities();
        ASSERT_EQ(sprite_queue_count(), 2u) << c.what;
        const SpriteQueueEntry *body = sprite_queue_entry(0);
        const SpriteQueueEntry *mirror = sprite_queue_entry(1);
        EXPECT_EQ(body->z, 200u) << c.what;
        EXPECT_EQ(body->method, c.body_method) << c.what;
        EXPECT_EQ(body->table, c.body_table) << c.what;
        EXPECT_EQ(mirror->z, 100u) << c.what;
        EXPECT_EQ(mirror->method, c.mirror_method) << c.what;
        EXPECT_EQ(mirror->table, c.mirror_table) << c.what;
        screen_clear(main_screen);
        draw_sprite_queue(main_screen);
        EXPECT_EQ(main_screen->pixels[200 * main_screen->width + 100], c.body_pixel) << c.what;
        EXPECT_EQ(main_screen->pixels[110 * main_screen->width + 100], c.mirror_pixel) << c.what;
    }
    clear_sprite_queue();
}

TEST_F(EntityRulesTest, RemapNumberPicksTheModelsSchemeWhenDrawn) {
    Entity *e = world.spawn("Painted", 100, 200);
    e->direction = 1; // as loaded: colour 10 at x 100, colour 11 at x 101
    Model *model = e->model;
    for (int32_t n = 0; n < SCHEMES; ++n)
        ASSERT_NE(model->remaps[n], nullptr) << n;
    struct Case {
        int32_t map;
        uint8_t painted; // what colour 10 is drawn as
    } cases[] = {{0, PAINT}, {1, 21},    {2, 22},     {3, 23},
                 {7, 27},    {8, PAINT}, {-1, PAINT}, {1000, PAINT}};
    for (const Case &c : cases) {
        set_entity_remap(e, c.map);
        EXPECT_EQ(e->remap, c.painted == PAINT ? nullptr : model->remaps[c.map - 1]) << c.map;
        screen_clear(main_screen);
        clear_sprite_queue();
        queue_entities();
        draw_sprite_queue(main_screen);
        const uint8_t *row = main_screen->pixels + 200 * main_screen->width;
        EXPECT_EQ(row[100], c.painted) << "map " << c.map;
        EXPECT_EQ(row[101], UNPAINTED) << "map " << c.map;
    }
    clear_sprite_queue();
}

TEST_F(EntityRulesTest, NewAnimationForgetsTheLastHandledEventFrame) {
    // Both attacks of the hopper hop on their frame 0. The player think
    // handles an event frame once per arrival; each hop lifts the player
    // half a pixel (no level, so it stays up).
    struct Case {
        const char *what;
        void (*start)(Entity *);
        int hops;
    } cases[] = {
        {"another animation", [](Entity *e) { set_animation(e, ANIM_ATTACK2); }, 1},
        {"the same one set again", [](Entity *e) { set_animation(e, ANIM_ATTACK1); }, 0},
        {"the same one restarted", [](Entity *e) { restart_animation(e, ANIM_ATTACK1); }, 0},
    };
    for (const Case &c : cases) {
        remove_all_entities();
        Entity *hero = world.spawn_player_at(0, "Hopper", 100, 200);
        hero->attacking = 1;
        set_animation(hero, ANIM_ATTACK1);
        world.step(4); // the think has handled frame 0 by now
        ASSERT_EQ(hero->frame, 0) << c.what;
        ASSERT_EQ(hero->event_frame, 0) << c.what;
        float before = hero->altitude;
        c.start(hero);
        world.step(4);
        EXPECT_EQ(hero->frame, 0) << c.what;
        EXPECT_FLOAT_EQ(hero->altitude - before, 0.5f * static_cast<float>(c.hops)) << c.what;
    }
}

} // namespace
