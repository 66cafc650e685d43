// Walking into a beaten enemy (health gone, falling or lying) grabs nothing:
// held, it would stand up again with no health and never be removed.
#include <gtest/gtest.h>

#include "platform/controls.h"
#include "support/world_builder.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/player.h"

namespace {

TEST(GrabBeaten, OnlyAnEnemyWithHealthLeftIsGrabbed) {
    struct Case {
        const char *name;
        int32_t health;
        bool grabbed;
    };
    const Case cases[] = {{"standing", 20, true},
                          {"one point left", 1, true},
                          {"beaten", 0, false},
                          {"beaten below zero", -4, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.add(player_model("Hero")).add(enemy_model("Thug"));
        world.load();
        world.level();
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        Entity *thug = world.spawn_enemy_at("Thug", 128, 206);
        world.step(1);
        thug->health = c.health;
        if (c.health <= 0) thug->think = enemy_knocked_down; // landed from its last hit
        world.hold(0, CONTROL_RIGHT);
        world.step(2);
        EXPECT_EQ(hero->link == thug, c.grabbed);
        EXPECT_EQ(hero->think == player_holding, c.grabbed);
        if (!c.grabbed) {
            EXPECT_NE(thug->think, enemy_held);
            world.release(0);
            world.step(800); // lies, blinks, goes
            EXPECT_FALSE(entity_live(thug)) << "a beaten enemy is removed";
        }
    }
}

} // namespace
