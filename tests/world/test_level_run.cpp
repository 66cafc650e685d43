// A whole fixture level played headless through the frame update: the
// player is spawned as the game loop does, its controls come from a script
// at each input poll, and the run ends with the level won. And a level run's
// start and end, which leave nothing of the run before.
#include <gtest/gtest.h>

#include <cmath>

#include "content/level.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/settings.h"
#include "front/frame.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "support/level_fixture.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_view.h"
#include "world/level_run.h"
#include "world/player_slot.h"
#include "world/player_spawn.h"

namespace {

uint32_t script_frame = 0;
uint32_t script_held = 0;

// The nearest live enemy to the player, or null.
Entity *nearest_enemy(const Entity *player) {
    Entity *best = nullptr;
    for (Entity &record : entity_pool) {
        Entity *e = &record;
        if (!entity_live(e) || !(e->type & TYPE_ENEMY) || e->health <= 0) continue;
        if (!best || std::fabs(e->x - player->x) < std::fabs(best->x - player->x)) best = e;
    }
    return best;
}

// Player 1 walks right; with an enemy on the screen it lines up with it and
// punches, pressing attack on every other frame.
void scripted_controls(ControlState *states, int count) {
    if (count < 1) return;
    uint32_t held = 0;
    const Entity *player = player_slots[0].entity;
    const Entity *enemy = player ? nearest_enemy(player) : nullptr;
    if (!player) {
        held = 0;
    } else if (!enemy || enemy->x > scroll_position + 330.0f ||
               enemy->x < scroll_position - 10.0f) {
        held = CONTROL_RIGHT;
    } else {
        float dx = enemy->x - player->x, dz = enemy->z - player->z;
        if (dz < -3.0f) held |= CONTROL_UP;
        if (dz > 3.0f) held |= CONTROL_DOWN;
        if (dx > 20.0f) held |= CONTROL_RIGHT;
        if (dx < -20.0f) held |= CONTROL_LEFT;
        if (std::fabs(dx) <= 40.0f && std::fabs(dz) <= 8.0f) {
            // Face it, then punch.
            if ((dx > 0.0f) != (player->direction != 0))
                held |= dx > 0.0f ? CONTROL_RIGHT : CONTROL_LEFT;
            if (script_frame % 2 == 0) held |= CONTROL_ATTACK;
        }
    }
    states[0].pressed = held & ~script_held;
    states[0].held = held;
    script_held = held;
    script_frame += 1;
}

struct LevelPlay : ::testing::Test {
    LevelFixture run;
    void SetUp() override {
        // Lying enemies have no body box, as in real content: they cannot be grabbed.
        ModelSpec thug = enemy_model("Thug").hp(6);
        thug.anim("fall").no_body();
        run.world.add(player_model("Hero")).add(thug);
        run.world.load();
        settings_defaults();
        settings.music_enabled = 0;
        use_scripted_clock(0);
        timer_start();
        script_frame = 0;
        script_held = 0;
        set_poll_hook(scripted_controls);
    }
    void TearDown() override {
        set_poll_hook(nullptr);
        use_real_clock();
    }
};

TEST_F(LevelPlay, PlayerWalksRightFightsAndWinsTheLevel) {
    std::vector<std::string> lines = panel_lines(2, "ABABAB");
    lines.insert(lines.end(),
                 {"spawn Thug", "coords 300 200 0", "at 0", "wait", "at 0", "spawn Thug",
                  "coords 400 190 0", "at 300", "spawn Thug", "coords 420 220 0", "at 500"});
    LevelImages images;
    images.panel_width = 256;
    const Level &level = run.load(lines, images);
    ASSERT_EQ(level.width, 1536);

    // As the game loop starts a level.
    remove_all_entities();
    player_slots[0].model = find_model("Hero");
    player_slots[0].lives = 3;
    spawn_player(0);
    Entity *hero = player_slots[0].entity;
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->x, 20.0f);

    int frames = 0;
    bool waited = false;
    float scroll_during_wait = -1.0f;
    for (; frames < 30000 && !level_run.level_complete && !level_run.level_ended; ++frames) {
        scripted_ms += 20;
        frame_update(FRAME_IN_LEVEL);
        if (waiting && !waited) {
            waited = true;
            scroll_during_wait = scroll_position;
        }
        if (waiting) {
            ASSERT_EQ(scroll_position, scroll_during_wait) << "frame " << frames;
        }
    }
    EXPECT_TRUE(level_run.level_complete) << "after " << frames << " frames, scroll "
                                          << scroll_position << ", entries " << spawn_index;
    // Won, with no enemy left: the frame's end closes the level.
    EXPECT_TRUE(level_run.level_ended);
    EXPECT_TRUE(waited);
    EXPECT_EQ(spawn_index, level.numspawns);
    EXPECT_GE(scroll_reached, 500);
    EXPECT_EQ(count_entities(TYPE_ENEMY), 0);
    EXPECT_EQ(player_slots[0].entity, hero); // still standing
    EXPECT_GT(player_slots[0].score, 0u);

    // The won level plays out at half rate: 20 ms now runs 2 ticks.
    uint32_t before = tick_count;
    scripted_ms += 20;
    frame_update(FRAME_IN_LEVEL);
    EXPECT_EQ(tick_count - before, 2u);
}

// What a played level leaves behind: a character, progress, shake, flags, a
// spent timer and a late tick.
void leave_a_played_level(LevelFixture &run) {
    run.standing_player("Hero", 100.0f);
    ASSERT_NE(run.world.spawn("Thug", 200.0f, 200.0f), nullptr);
    spawn_index = 1;
    waiting = 1;
    shake_level = 3;
    level_run = LevelRun{5, true, true, true, true};
    tick_count = 900;
}

std::vector<std::string> left_level_lines() {
    std::vector<std::string> lines = panel_lines(2, "AB");
    lines.insert(lines.end(), {"direction left", "spawn Thug", "coords 300 200 0", "at 0"});
    return lines;
}

void expect_a_fresh_run() {
    EXPECT_EQ(count_entities(0xFF), 0);
    EXPECT_EQ(player_slots[0].entity, nullptr);
    EXPECT_EQ(tick_count, 0u);
    EXPECT_FALSE(level_run.level_complete);
    EXPECT_FALSE(level_run.level_ended);
    EXPECT_FALSE(level_run.time_over);
    EXPECT_FALSE(level_run.game_paused);
    EXPECT_EQ(spawn_index, 0);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(shake_level, 0);
}

TEST_F(LevelPlay, AStartedRunKeepsNothingOfTheLastOne) {
    LevelImages images;
    images.panel_width = 256;
    run.load(left_level_lines(), images);
    leave_a_played_level(run);
    start_level_run(RUN_LEVEL_FILE);
    expect_a_fresh_run();
    EXPECT_EQ(level_run.level_timer, LEVEL_TIME);
    ASSERT_NE(current_level, nullptr);
    EXPECT_EQ(current_level->numspawns, 1);
    // The loader's start at the right end of a left level survives the reset.
    EXPECT_FLOAT_EQ(scroll_position, 512.0f - 320.0f);
}

TEST_F(LevelPlay, AnEndedRunLeavesNoLevelAndNoEntity) {
    LevelImages images;
    images.panel_width = 256;
    run.load(left_level_lines(), images);
    leave_a_played_level(run);
    end_level_run();
    expect_a_fresh_run();
    EXPECT_EQ(current_level, nullptr);
    EXPECT_FLOAT_EQ(scroll_position, 0.0f);
}

} // namespace
