// Numbers from modders' files at the ends of the 32-bit range, carried into
// the world's arithmetic: attack damage into health, score and the pitch of
// the hit sound, spawn coordinates added to the scroll position. Under
// UBSan any signed overflow ends the test; the results saturate.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>

#include "content/level.h"
#include "content/model.h"
#include "core/clock.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/player_slot.h"

namespace {

constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
constexpr int32_t MIN = std::numeric_limits<int32_t>::min();

int32_t saturated(int64_t value) {
    return value > MAX ? MAX : value < MIN ? MIN : int32_t(value);
}

TEST(HostileWorld, ExtremeAttackDamage) {
    for (int32_t damage : {MAX, MIN, MIN + 1, 2000000000, -2000000000}) {
        SCOPED_TRACE(damage);
        World world;
        ModelSpec hero = player_model("Hero");
        hero.anim("attack1").hits(damage);
        world.add(hero).add(enemy_model("Thug")).add(bare_model("flash", "none"));
        world.load();
        Entity *player = world.spawn_player_at(0, "Hero", 100, 200);
        player->attacking = 1;
        set_animation(player, ANIM_ATTACK1);
        Entity *thug = world.spawn_enemy_at("Thug", 120, 200);
        thug->direction = 0;
        const int32_t health = thug->health;
        tick_count = 8;
        world.stop_sounds();
        do_attack(player);
        EXPECT_EQ(thug->health, saturated(int64_t(health) - damage));
        // 5 x damage in unsigned arithmetic, capped as every score is.
        EXPECT_LE(player_slots[0].score, 999999999u);
        // The lower the pitch the heavier the hit, down to the slowest step.
        EXPECT_TRUE(world.playing(world.sounds().beat));
    }
}

TEST(HostileWorld, SpawnCoordinatesAddedToTheScrollPosition) {
    World world;
    world.add(enemy_model("Thug"));
    world.load();
    world.level();
    struct Case {
        int32_t x;
        float scroll;
        float expected_x;
    } cases[] = {
        {MAX, 5000.0f, float(MAX)},
        {MAX - 10, 100.0f, float(MAX)},
        {MIN, 5000.0f, float(MIN + 5000)},
        {-400, 1.0e12f, float(MAX)}, // a scroll beyond int32 counts as its largest value
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        scroll_position = c.scroll;
        SpawnEntry entry{};
        std::snprintf(entry.name, sizeof entry.name, "%s", "Thug");
        entry.x = c.x;
        entry.z = MAX;
        entry.a = MIN;
        Entity *e = spawn_from_entry(&entry);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->x, c.expected_x);
        remove_entity(e);
    }
}

} // namespace
