// The enemy states that hand over to the main state (or to getting up) leave
// the enemy standing: whatever speeds it had are cleared, so that the main
// state's move of every think does not carry an old plan on.
#include <gtest/gtest.h>

#include <string>

#include "content/model.h"
#include "core/clock.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/player.h"

namespace {

struct EnemyStates : ::testing::Test {
    World world;
    void SetUp() override {
        ModelSpec puncher = enemy_model("Puncher");
        puncher.with(AnimSpec("attack2").delay(20).hits(3));
        world.add(player_model("Hero")).add(enemy_model("Thug")).add(puncher);
        world.load();
        world.level();
    }
};

TEST_F(EnemyStates, EachHandOverClearsTheSpeeds) {
    struct Case {
        const char *what;
        ThinkHook from, to;
    } cases[] = {
        {"let go", enemy_held, enemy_main},
        {"getting up", enemy_down, enemy_rise},
        {"up again", enemy_rise, enemy_main},
        {"attack ended far from the player", enemy_attacking, enemy_main},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entity *hero = world.spawn_player_at(0, "Hero", 100, 200);
        hero->think = nullptr;
        Entity *puncher = world.spawn_enemy_at("Puncher", 200, 200); // 100 away
        if (c.from == enemy_held) {
            set_animation(puncher, ANIM_PAIN);
            puncher->action_time = 1000;
        } else if (c.from == enemy_down) {
            set_animation(puncher, ANIM_FALL);
            puncher->action_time = 5;
        } else if (c.from == enemy_rise) {
            set_animation(puncher, ANIM_RISE);
        } else {
            set_animation(puncher, ANIM_ATTACK2);
        }
        puncher->think = c.from;
        puncher->x_speed = 1.5f;
        puncher->z_speed = -0.5f;
        world.step_until([&] { return puncher->think != c.from; }, 200);
        ASSERT_EQ(puncher->think, c.to);
        EXPECT_FLOAT_EQ(puncher->x_speed, 0.0f);
        EXPECT_FLOAT_EQ(puncher->z_speed, 0.0f);
        remove_all_entities();
    }
}

} // namespace
