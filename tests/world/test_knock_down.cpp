// Knocking enemies down: the one-enemy knock-down every rule shares, and the
// two sweeps over every standing enemy, each with its own choice of enemies
// and its own precision of the toss.
#include <gtest/gtest.h>

#include <cstring>

#include "content/model.h"
#include "core/random.h"
#include "support/world_builder.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/knock_down.h"

namespace {

// Each test gets a fresh world with the models loaded and a level running. Spawned entities and
// random_seed are shared state that the sweeps read and change, so tests that loop over cases
// reset them themselves.
struct KnockDownTest : ::testing::Test {
    World world;
    void SetUp() override {
        // Statue has the enemy type, so its type alone does not keep a sweep away from it.
        world.add(player_model("Hero")).add(enemy_model("Thug")).add(bare_model("Statue", "enemy"));
        world.load();
        world.level();
    }
    // Both the think function and the model's own fall animation must match, so a half-done
    // knock-down does not count.
    bool falling(const Entity *e) {
        return e->think == enemy_knocked_down && e->animation == e->model->animations[ANIM_FALL];
    }
};

// A seed whose next random number r has r mod 1000 == wanted.
uint32_t seed_giving(uint32_t wanted) {
    // Tries seeds from 0 upwards and has no other way out, so wanted must be below 1000. The trial
    // draw has already moved random_seed on; the caller must store the returned seed to get the
    // wanted number next.
    for (uint32_t seed = 0;; ++seed) {
        random_seed = seed;
        if (random_next() % 1000u == wanted) return seed;
    }
}

// The two tosses for r = 97 are neighbouring floats, which EXPECT_FLOAT_EQ would accept as equal;
// only comparing the bits tells the precisions apart.
uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST_F(KnockDownTest, OneEnemyLetsGoIsTossedAndFallsFromTheFirstFrame) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100.0f, 200.0f);
    Entity *thug = world.spawn_enemy_at("Thug", 120.0f, 200.0f);
    link_entities(thug, hero);
    // Read before the knock-down, which lifts the enemy by 0.5 from wherever it stands.
    const float altitude = thug->altitude;
    knock_down_enemy(thug, 3.25f);
    EXPECT_EQ(thug->link, nullptr);
    EXPECT_EQ(hero->link, nullptr);
    EXPECT_FLOAT_EQ(thug->toss_speed, 3.25f);
    EXPECT_FLOAT_EQ(thug->altitude, altitude + 0.5f);
    EXPECT_TRUE(falling(thug));
    EXPECT_EQ(thug->frame, 0);
}

// r = 97 is one of the numbers whose toss differs between the two
// precisions: 2.59700012 in single, 2.59699988 in double.
TEST_F(KnockDownTest, EachSweepKeepsItsEnemiesAndItsPrecision) {
    struct Case {
        KnockDownSweep sweep;
        int32_t type; // of the swept entity
        bool knocked;
        float toss;
    } cases[] = {
        {SWEEP_ON_JOIN, TYPE_ENEMY, true, 2.59700012f},
        {SWEEP_ON_RETURN, TYPE_ENEMY, true, 2.59699988f},
        {SWEEP_ON_JOIN, TYPE_ENEMY | TYPE_ITEM, true, 2.59700012f},
        {SWEEP_ON_RETURN, TYPE_ENEMY | TYPE_ITEM, false, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sweep) + " type " + std::to_string(c.type));
        remove_all_entities();
        Entity *thug = world.spawn_enemy_at("Thug", 200.0f, 200.0f);
        // Set after spawning to replace the type the entity came with; an enemy that is also an
        // item is taken by the join sweep and passed over by the return sweep.
        thug->type = c.type;
        thug->attacking = 1;
        thug->projectile = 1;
        thug->landing_damage = 21;
        // Seeded right before the sweep, so that nothing drawn while spawning can use up the 97.
        random_seed = seed_giving(97);
        knock_down_standing_enemies(c.sweep);
        EXPECT_EQ(falling(thug), c.knocked);
        if (!c.knocked) continue;
        EXPECT_EQ(bits_of(thug->toss_speed), bits_of(c.toss));
        EXPECT_EQ(thug->attacking, 0);
        EXPECT_EQ(thug->projectile, 0);
        EXPECT_EQ(thug->landing_damage, 0);
    }
}

TEST_F(KnockDownTest, ASweepLeavesTheFallenTheHeldAndThoseThatCannotFall) {
    for (KnockDownSweep sweep : {SWEEP_ON_JOIN, SWEEP_ON_RETURN}) {
        SCOPED_TRACE(sweep);
        remove_all_entities();
        Entity *hero = world.spawn_player_at(0, "Hero", 100.0f, 200.0f);
        Entity *held = world.spawn_enemy_at("Thug", 120.0f, 200.0f);
        link_entities(held, hero);
        Entity *dead = world.spawn_enemy_at("Thug", 250.0f, 200.0f);
        dead->health = 0;
        Entity *statue = world.spawn_enemy_at("Statue", 260.0f, 200.0f);
        Entity *first = world.spawn_enemy_at("Thug", 300.0f, 200.0f);
        Entity *second = world.spawn_enemy_at("Thug", 320.0f, 200.0f);
        // Saved after all the spawning, so the difference up to the value after the sweep is the
        // sweep's own draws.
        const uint32_t seed = random_seed;
        knock_down_standing_enemies(sweep);
        const uint32_t after = random_seed;
        for (Entity *e : {held, dead, statue})
            EXPECT_NE(e->think, enemy_knocked_down) << e->name;
        EXPECT_EQ(held->link, hero);
        EXPECT_NE(hero->think, enemy_knocked_down);
        EXPECT_TRUE(falling(first));
        EXPECT_TRUE(falling(second));
        // Replays two draws, for first and second, from the saved seed. A draw spent on the held,
        // dead or statue entity would leave the sweep's seed further along.
        random_seed = seed;
        random_next();
        random_next();
        EXPECT_EQ(after, random_seed) << "one random number for each swept enemy, none else";
    }
}

} // namespace
