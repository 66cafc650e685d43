// Picking up items: what each kind gives, in the order of the model's
// fields (score first, then health, then the "Time" name, else a life), and
// the collected item's 600 ticks out of reach before it goes.
#include <gtest/gtest.h>

#include "content/model.h"
#include "core/clock.h"
#include "platform/controls.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player.h"
#include "world/player_slot.h"

namespace {

ModelSpec item_model(const char *name, int score, int health) {
    ModelSpec m = bare_model(name, "item");
    m.score = score;
    m.health = health;
    return m;
}

struct Items : ::testing::Test {
    World world;
    void SetUp() override {
        world.add(player_model("Hero"))
            .add(item_model("Penny", 1, 0))
            .add(item_model("Purse", 250, 10)) // both: the score wins
            .add(item_model("Meal", 0, 15))
            .add(item_model("Clock", 0, 0)) // neither, not named Time: a life
            .add(item_model("time", 0, 0));
        world.load();
        world.level();
    }
};

TEST_F(Items, EachItemGivesWhatItsModelNamesFirst) {
    struct Case {
        const char *item;
        uint32_t score;
        int health;
        int lives;
        int32_t timer;
        int item_health; // what is left of the item
    } cases[] = {
        {"Penny", 1, 20, 3, 500, 0}, {"Purse", 250, 20, 3, 500, 10},    {"Meal", 0, 35, 3, 500, 0},
        {"Clock", 0, 20, 4, 500, 0}, {"time", 0, 20, 3, LEVEL_TIME, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        hero->health = 20;
        Entity *item = world.spawn(c.item, 105, 200);
        player_slots[0].score = 0;
        player_slots[0].lives = 3;
        level_run.level_timer = 500;
        world.step(1);
        world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
        world.step(1);
        world.release(0);
        EXPECT_EQ(hero->getting, 1);
        EXPECT_EQ(player_slots[0].score, c.score);
        EXPECT_EQ(hero->health, c.health);
        EXPECT_EQ(player_slots[0].lives, c.lives);
        EXPECT_EQ(level_run.level_timer, c.timer);
        EXPECT_EQ(item->health, c.item_health);
        remove_all_entities();
    }
}

TEST_F(Items, CollectedItemGoesSixHundredTicksAfterThePickUp) {
    Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
    Entity *item = world.spawn("Penny", 105, 200);
    world.step(1);
    world.press(0, CONTROL_ATTACK, CONTROL_ATTACK);
    world.step(1); // picked up by the think of tick 1
    world.release(0);
    ASSERT_EQ(hero->getting, 1);
    EXPECT_EQ(item->think_time, 1u + 600u);
    while (tick_count < 601)
        world.step();
    EXPECT_EQ(item->exists, 1); // the tick of its removal has not run yet
    world.step();
    EXPECT_EQ(item->exists, 0);
}

} // namespace
