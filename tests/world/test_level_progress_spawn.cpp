// Entities made from spawn entries: the place relative to the screen, the
// entry's overrides, each model type's start, and the players' spawn with
// the health carried over from the last level.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "content/level.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "support/level_fixture.h"
#include "support/model_builder.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/player.h"
#include "world/player_slot.h"
#include "world/player_spawn.h"
#include "world/projectile.h"

namespace {

// Turns hand-filled spawn entries and player slots into entities and checks the position,
// handlers, animation and health they end up with. The fixture loads a small cast of models and
// keeps a pointer to the loaded level, so that a test can change its direction. Tests build an
// entry with the helper, pass it to spawn_from_entry and inspect the returned entity; the
// PlayerSpawn tests go through spawn_player and read the result from the slot. The outcome also
// depends on the globals scroll_position and tick_count, which have to be set before the spawn
// call.
struct Spawning : ::testing::Test {
    LevelFixture run;
    Level *level = nullptr;
    void SetUp() override {
        // Shares the enemy type with Thug; only the subtype sends it to the biker start instead of
        // the ordinary enemy entrance.
        ModelSpec biker = bare_model("Rider", "enemy");
        biker.subtype = "biker";
        // Same type as Statue, but with a walk animation, which is what makes it a passer-by
        // rather than scenery. The speed is given in tenths: 15 becomes 1.5 per entity step.
        ModelSpec walker_model("Stroller", "none");
        walker_model.with(AnimSpec("idle")).with(AnimSpec("walk").count(2).looping()).speed(15);
        run.world.add(enemy_model("Thug"))
            .add(player_model("Hero"))
            .add(bare_model("Statue", "none"))
            .add(walker_model)
            .add(biker)
            .add(bare_model("Crate", "obstacle"))
            .add(bare_model("Vent", "steamer"))
            .add(bare_model("Coin", "item"));
        run.world.load();
        level = &run.world.level();
    }
    // Everything not passed in stays zero, which stands for no alias, no item and no health
    // override. The default x of 100 lies inside the screen, so an enemy made with it drops in.
    static SpawnEntry entry(const char *name, int32_t x = 100, int32_t z = 200, int32_t a = 0) {
        SpawnEntry e{};
        std::snprintf(e.name, sizeof e.name, "%s", name);
        e.x = x;
        e.z = z;
        e.a = a;
        return e;
    }
    static Animation *anim(Entity *e, int32_t id) { return e->model->animations[id]; }
};

TEST_F(Spawning, PlacedFromTheScreensLeftEdgeWithTheEntrysOverrides) {
    // The scroll has a fraction on purpose: 123.7 + 10 gives 133.7, yet the coin must land on 133,
    // so the fraction is dropped. z and the altitude do not depend on the scroll.
    scroll_position = 123.7f;
    SpawnEntry e = entry("coin", 10, 190, 5); // model names ignore case
    std::snprintf(e.alias, sizeof e.alias, "Gold");
    e.health = 77;
    e.flip = 1;
    Entity *coin = spawn_from_entry(&e);
    ASSERT_NE(coin, nullptr);
    EXPECT_FLOAT_EQ(coin->x, 133.0f);
    EXPECT_FLOAT_EQ(coin->z, 190.0f);
    EXPECT_FLOAT_EQ(coin->altitude, 5.0f);
    EXPECT_STREQ(coin->name, "Gold");
    EXPECT_EQ(coin->health, 77);
    // The override replaces the maximum as well as the current health.
    EXPECT_EQ(coin->max_health, 77);
    EXPECT_EQ(coin->direction, 1);
    EXPECT_EQ(coin->think, nullptr);
    EXPECT_EQ(coin->take_damage, nullptr);
    // Without overrides: the model's name and health.
    Entity *plain = spawn_from_entry(&(e = entry("Coin")));
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->name, "Coin");
    // The fresh entry has health 0, which means the model's own value and not an entity without
    // health.
    EXPECT_EQ(plain->health, 20);
}

TEST_F(Spawning, FieldsWithoutTerminatorsAreReadWithinTheirSize) {
    SpawnEntry e = entry("Crate");
    std::memset(e.alias, 'Q', sizeof e.alias); // no terminator anywhere
    std::memset(e.item, 'Z', sizeof e.item);
    Entity *crate = spawn_from_entry(&e);
    ASSERT_NE(crate, nullptr);
    // Building the string relies on a terminator in the entity's name, so the copy needs room for
    // 20 characters and one byte more.
    EXPECT_EQ(std::string(crate->name), std::string(20, 'Q'));
    EXPECT_EQ(std::string(crate->item_name), std::string(20, 'Z'));
}

TEST_F(Spawning, NothingForAModelNotLoadedOrAFullPool) {
    SpawnEntry missing = entry("Nobody");
    EXPECT_EQ(spawn_from_entry(&missing), nullptr);
    EXPECT_EQ(spawn_from_entry(nullptr), nullptr);
    // Fills the pool to its last place, so the Thug below fails for want of room although its
    // model is loaded.
    for (int i = 0; i < MAX_ENTITIES; ++i)
        ASSERT_NE(run.world.spawn("Coin", 0, 200), nullptr);
    SpawnEntry thug = entry("Thug");
    EXPECT_EQ(spawn_from_entry(&thug), nullptr);
}

TEST_F(Spawning, PassersByWalkFromTheirSideTowardsTheOther) {
    struct Case {
        int32_t x;
        bool leftwards;
    } cases[] = {{-40, false}, {159, false}, {160, true}, {360, true}};
    // The screen's middle decides the way: 159 is still the left half and walks right, 160 already
    // walks left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        SpawnEntry e = entry("Stroller", c.x);
        Entity *s = spawn_from_entry(&e);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->think, walker);
        EXPECT_EQ(s->animation, anim(s, ANIM_WALK));
        // The model's speed plus up to three.
        float speed = c.leftwards ? -s->x_speed : s->x_speed;
        // Leftward walkers have a negative speed, so the sign is turned first and one range, from
        // 1.5 up to but not including 4.5, serves both ways.
        EXPECT_GE(speed, 1.5f);
        EXPECT_LT(speed, 1.5f + 3.0f);
    }
    SpawnEntry still = entry("Statue");
    Entity *statue = spawn_from_entry(&still);
    ASSERT_NE(statue, nullptr);
    EXPECT_EQ(statue->think, nullptr); // scenery without a walk
    EXPECT_FLOAT_EQ(statue->x_speed, 0.0f);
}

TEST_F(Spawning, PlayersFaceTheCentreAndStartStandingOrDropIn) {
    struct Case {
        uint32_t tick;
        int32_t x;
        int32_t direction;
        bool drops;
    } cases[] = {{0, 20, 1, false}, {0, 159, 1, false}, {0, 160, 0, false}, {50, 300, 0, true}};
    // The tick decides the start: at 0 the player stands on the ground, at 50 it falls from 300.
    // The facing depends on x alone, changing between 159 and 160.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tick " << c.tick << " x " << c.x);
        tick_count = c.tick;
        SpawnEntry e = entry("Hero", c.x);
        // Set to the opposite of the expected direction, so a spawn that obeyed the entry would
        // fail in every case.
        e.flip = 1 - c.direction; // overruled for players
        Entity *p = spawn_from_entry(&e);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->direction, c.direction);
        EXPECT_EQ(p->take_damage, player_take_damage);
        if (c.drops) {
            EXPECT_FLOAT_EQ(p->altitude, 300.0f);
            EXPECT_EQ(p->jumping, 1);
            EXPECT_EQ(p->animation, anim(p, ANIM_JUMP));
            EXPECT_EQ(p->think, player_air);
        } else {
            EXPECT_FLOAT_EQ(p->altitude, 0.0f);
            EXPECT_EQ(p->animation, anim(p, ANIM_IDLE));
            EXPECT_EQ(p->think, player_main);
        }
        remove_entity(p);
    }
}

TEST_F(Spawning, BikersRideInFromTheirSide) {
    struct Case {
        float scroll;
        int32_t x;
        int32_t direction;
    } cases[] = {{0.0f, -50, 0}, {0.0f, 400, 1}, {500.0f, -50, 1},
                 {0.0f, 0, 1},   {0.0f, -1, 0},  {500.0f, -501, 0}};
    // The direction follows the world position, scroll plus x, and changes at zero. With scroll
    // 500, x -50 gives 450 and direction 1, while x -501 gives -1 and direction 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.scroll << " x " << c.x);
        scroll_position = c.scroll;
        SpawnEntry e = entry("Rider", c.x);
        Entity *b = spawn_from_entry(&e);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->think, biker_ride);
        EXPECT_EQ(b->take_damage, biker_take_damage);
        EXPECT_EQ(b->no_grab, 1);
        EXPECT_EQ(b->attacking, 1);
        // The speed is positive for both directions, so its sign does not tell which way the biker
        // faces.
        EXPECT_FLOAT_EQ(b->x_speed, 2.0f);
        EXPECT_EQ(b->direction, c.direction);
        EXPECT_FLOAT_EQ(b->altitude, 0.0f);
        remove_entity(b);
    }
}

TEST_F(Spawning, EnemiesInsideTheScreenDropInOthersWalkIn) {
    struct Case {
        int32_t direction;
        int32_t x;
        bool drops;
    } cases[] = {
        {DIRECTION_RIGHT, 0, false},   {DIRECTION_RIGHT, 1, true},   {DIRECTION_RIGHT, 319, true},
        {DIRECTION_RIGHT, 320, false}, {DIRECTION_LEFT, -20, false}, {DIRECTION_UP, -30, false},
        {DIRECTION_UP, -29, true},     {DIRECTION_DOWN, 349, true},  {DIRECTION_DOWN, 350, false},
    };
    // Both bounds are exclusive and depend on the level's direction. Levels going right count 1 to
    // 319 as inside; levels going up or down allow 30 more on either side, so -29 and 349 still
    // drop while -30 and 350 walk in.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " x " << c.x);
        level->direction = c.direction;
        SpawnEntry e = entry("Thug", c.x, 200, 7);
        e.boss = 1;
        Entity *t = spawn_from_entry(&e);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->think, enemy_enter);
        EXPECT_EQ(t->take_damage, enemy_take_damage);
        EXPECT_EQ(t->boss, 1);
        if (c.drops) {
            // A drop height from 240 to just under 280 takes the place of the entry's altitude of
            // 7, which only those walking in keep.
            EXPECT_GE(t->altitude, 240.0f);
            EXPECT_LT(t->altitude, 280.0f);
        } else {
            EXPECT_FLOAT_EQ(t->altitude, 7.0f);
        }
        remove_entity(t);
    }
}

TEST_F(Spawning, DroppingEnemyWithoutHealthFallsKnockedDown) {
    SpawnEntry e = entry("Thug", 100);
    // Zero would select the model's health, so a negative value is needed to bring in an enemy
    // that has none.
    e.health = -1;
    Entity *t = spawn_from_entry(&e);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->think, enemy_knocked_down);
    EXPECT_EQ(t->animation, anim(t, ANIM_FALL));
    // Outside the screen it walks in as usual, whatever its health.
    e.x = 400;
    Entity *u = spawn_from_entry(&e);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->think, enemy_enter);
}

TEST_F(Spawning, ObstaclesCarryTheirItemAndSteamersVentFromTheirHeight) {
    SpawnEntry crate = entry("Crate");
    std::snprintf(crate.item, sizeof crate.item, "Coin");
    crate.item_2p = 1;
    Entity *c = spawn_from_entry(&crate);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->item_name, "Coin");
    EXPECT_EQ(c->item_needs_two_players, 1);
    EXPECT_EQ(c->take_damage, obstacle_take_damage);

    SpawnEntry vent = entry("Vent", 100, 200, 60);
    Entity *v = spawn_from_entry(&vent);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->think, steam_vent);
    // The entry's altitude goes into both fields, so the vent keeps 60 as its base and not just as
    // its current height.
    EXPECT_FLOAT_EQ(v->base, 60.0f);
    EXPECT_FLOAT_EQ(v->altitude, 60.0f);
}

// Adds only a suite name; the spawn_player tests run with the same models and helpers.
struct PlayerSpawn : Spawning {};

TEST_F(PlayerSpawn, PlacesEachPlayerByTheLevelsDirection) {
    struct Case {
        int32_t direction;
        int32_t n;
        float x, z;
    } cases[] = {{DIRECTION_RIGHT, 0, 20, 210},
                 {DIRECTION_RIGHT, 1, 50, 170},
                 {DIRECTION_LEFT, 0, 300, 210},
                 {DIRECTION_LEFT, 1, 270, 170},
                 {DIRECTION_UP, 1, 50, 170}};
    // Levels going left mirror the places across the 320 pixel screen: 20 becomes 300 and 50
    // becomes 270. Levels going up use the same places as those going right. z depends on the
    // player number alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " player " << c.n);
        level->direction = c.direction;
        scroll_position = 64.0f;
        PlayerSlot &slot = player_slots[c.n];
        slot.model = find_model("Hero");
        spawn_player(c.n);
        Entity *p = slot.entity;
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->x, 64.0f + c.x);
        EXPECT_FLOAT_EQ(p->z, c.z);
        EXPECT_EQ(p->player_index, c.n);
        // Facing is judged by the place on the screen, before the scroll is added: at 300 the
        // player stands at world x 364 and faces 0.
        EXPECT_EQ(p->direction, c.x < 160 ? 1 : 0);
        EXPECT_EQ(p->think, player_main);
        remove_entity(p);
        // Removing the entity also clears the slot's pointer, so no slot is left pointing at a
        // freed pool place.
        EXPECT_EQ(slot.entity, nullptr);
    }
}

TEST_F(PlayerSpawn, CarriedHealthComesBackWithFiveMoreUpToTheModels) {
    struct Case {
        int32_t carried, health;
    } cases[] = {{0, 50}, {10, 15}, {44, 49}, {45, 50}, {49, 50}, {2147483647, 50}};
    // Zero means nothing was carried and gives the full 50. Otherwise five are added and the sum
    // is capped: 44 gives 49, 49 stops at 50. The largest int32 must also give 50, so the addition
    // may not wrap to a negative value.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.carried);
        player_slots[0].model = find_model("Hero");
        player_slots[0].health = c.carried;
        spawn_player(0);
        ASSERT_NE(player_slots[0].entity, nullptr);
        EXPECT_EQ(player_slots[0].entity->health, c.health);
        remove_entity(player_slots[0].entity);
    }
}

TEST_F(PlayerSpawn, NoHeroNoPlayerAndAPlayerThatCannotBeMadeIsFatal) {
    player_slots[1].model = nullptr;
    spawn_player(1);
    EXPECT_EQ(player_slots[1].entity, nullptr);
    spawn_player(2); // not a player number
    spawn_player(-1);
    // Covers all three calls above: an empty slot and the numbers 2 and -1 return quietly without
    // making an entity.
    EXPECT_EQ(count_entities(TYPE_PLAYER | TYPE_ENEMY | TYPE_ITEM), 0);

    // The slot needs a model here, since without one spawn_player returns before it asks for an
    // entity.
    player_slots[0].model = find_model("Hero");
    for (int i = 0; i < MAX_ENTITIES; ++i)
        ASSERT_NE(run.world.spawn("Coin", 0, 200), nullptr);
    // A full pool makes spawn_from_entry return null, but spawn_player treats the same failure as
    // fatal and names the model.
    EXPECT_EQ(fatal_message_of([] { spawn_player(0); }),
              "Fatal: unable to spawn player from 'Hero'");
}

TEST_F(PlayerSpawn, JoiningPlayerDropsInFromAbove) {
    // Any late tick will do; it must be set before spawn_player, which otherwise starts the player
    // standing, as at tick 0.
    tick_count = 400;
    player_slots[1].model = find_model("Hero");
    spawn_player(1);
    Entity *p = player_slots[1].entity;
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->altitude, 300.0f);
    EXPECT_EQ(p->think, player_air);
}

} // namespace
