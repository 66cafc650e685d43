// The whole easy set of the demo game, played through by a simple player: it
// walks on, goes for the nearest enemy or obstacle, punches when in reach,
// keeps off holes and takes the menus with the confirm button. The run is
// recorded as a demo by the game itself (this test program, started again as
// the recorder, runs the real start-up and program flow with the player on
// the input poll hook and 20 ms per frame), then played back twice by the
// real program as a time demo: both must reproduce the recorded statistics
// exactly, and the run must reach the final stage-complete screen.
//
// To watch a run, start the recorder by hand in an empty directory holding a
// settings.sav with sound off: SCRAPWICK_PLAYTHROUGH_PACK=pmx.pak test_e2e
// --gtest_filter=PlaythroughRecorder.*; SCRAPWICK_PLAYTHROUGH_SHOTS=N adds a
// screenshot (and a line of positions to player.log) every N frames and
// SCRAPWICK_PLAYTHROUGH_BOXES=1 shows the box view in them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "content/level.h"
#include "content/model.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/demo.h"
#include "front/scene_player.h"
#include "front/stats.h"
#include "gfx/screen.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/video.h"
#include "shell/startup.h"
#include "support/game_run.h"
#include "support/png_reader.h"
#include "support/test_support.h"
#include "world/debug_boxes.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/movement.h"
#include "world/player_slot.h"

namespace {

constexpr int EASY_LEVELS = 3;          // street, lift, palace
constexpr int FINAL_SHOT_FRAME = 150;   // into the last stage-complete screen
constexpr int BOT_FRAME_LIMIT = 150000; // 50 minutes of play: the player is stuck

// ---------------------------------------------------------------------------
// The player

struct Bot {
    int frame = 0;
    int levels_done = 0;
    bool in_level = false;
    int after_final = -1;
    int continues = 0;
    int shot_every = 0;           // frames between progress shots, 0: none
    const Entity *item = nullptr; // the item being walked to, since when
    int item_since = 0;
    std::FILE *log = nullptr;
};
Bot bot;

uint32_t bot_ms = 0;
uint32_t twenty_ms_a_frame() {
    return bot_ms += 20;
}
void no_wait(uint32_t) {}

bool pulse(int period, int phase = 0) {
    return (bot.frame + phase) % period == 0;
}

// Steps toward (x, z), never onto a hole or past the end.
uint32_t walk_to(const Entity *me, float x, float z) {
    uint32_t held = 0;
    float dx = x - me->x, dz = z - me->z;
    if (dx > 4.0f) held |= CONTROL_RIGHT;
    if (dx < -4.0f) held |= CONTROL_LEFT;
    if (dz > 3.0f) held |= CONTROL_DOWN;
    if (dz < -3.0f) held |= CONTROL_UP;
    float nx = me->x + ((held & CONTROL_RIGHT) ? 12.0f : (held & CONTROL_LEFT) ? -12.0f : 0.0f);
    float nz = me->z + ((held & CONTROL_DOWN) ? 8.0f : (held & CONTROL_UP) ? -8.0f : 0.0f);
    if (terrain_at(int32_t(nx), int32_t(nz)) != 0) {
        // A hole ahead: up into the safe part of the floor first.
        held &= ~(CONTROL_DOWN | CONTROL_LEFT | CONTROL_RIGHT);
        held |= CONTROL_UP;
    }
    return held;
}

// Obstacles are left alone: their items are a bonus, and not every punch
// reaches them.
// The demo game's thrown and shot things.
bool is_missile(const char *name) {
    for (const char *missile : {"Knife", "Shot", "Star"})
        if (std::strcmp(name, missile) == 0) return true;
    return false;
}

bool hostile(const Entity *e) {
    return entity_live(e) && (e->type & TYPE_ENEMY) && e->health > 0;
}

uint32_t fight() {
    Entity *me = player_slots[0].entity;
    if (!entity_live(me)) {
        // Out of lives: continue with a credit from the status display.
        if (player_slots[0].lives <= 0 && pulse(40)) return CONTROL_START;
        return 0;
    }
    // Holding someone (or held): knees and the throw come from Attack.
    if (me->link) return pulse(7) ? CONTROL_ATTACK : 0;
    // A bike coming along: into its lane, facing it, and punch as it arrives.
    for (const Entity &record : entity_pool) {
        const Entity *e = &record;
        if (!hostile(e) || !e->model || e->model->subtype != MODEL_SUBTYPE_BIKER) continue;
        if (e->x < scroll_position - 60.0f || e->x > scroll_position + 380.0f) continue;
        bool coming = (e->x_speed > 0.0f && e->x < me->x) || (e->x_speed < 0.0f && e->x > me->x);
        if (!coming) continue;
        float dx = std::fabs(e->x - me->x);
        bool facing = (e->x > me->x) == (me->direction != 0);
        if (!facing) return e->x > me->x ? CONTROL_RIGHT : CONTROL_LEFT;
        if (std::fabs(e->z - me->z) > 4.0f)
            return walk_to(me, me->x, std::clamp(e->z, 162.0f, 230.0f));
        return dx < 60.0f && pulse(5) ? CONTROL_ATTACK : 0;
    }
    // A shot or a knife coming along this lane: step out of it.
    for (const Entity &record : entity_pool) {
        const Entity *e = &record;
        if (!entity_live(e) || !e->model || !is_missile(e->model->name)) continue;
        bool coming = (e->direction && e->x < me->x) || (!e->direction && e->x > me->x);
        if (!coming || std::fabs(e->x - me->x) > 160.0f || std::fabs(e->z - me->z) > 14.0f)
            continue;
        float away = e->z > me->z ? me->z - 24.0f : me->z + 24.0f;
        if (away < 162.0f) away = me->z + 24.0f;
        if (away > 230.0f) away = me->z - 24.0f;
        return walk_to(me, me->x, away);
    }
    // Low on health: food first.
    if (me->health * 2 < me->max_health) {
        for (Entity &record : entity_pool) {
            Entity *e = &record;
            if (!entity_live(e) || !(e->type & TYPE_ITEM)) continue;
            if (e->x < scroll_position || e->x > scroll_position + 320.0f) continue;
            if (terrain_at(int32_t(e->x), int32_t(e->z)) != 0) continue;
            if (std::fabs(e->x - me->x) < 12.0f && std::fabs(e->z - me->z) < 6.0f)
                return pulse(10) ? CONTROL_ATTACK : 0;
            return walk_to(me, e->x, e->z);
        }
    }
    Entity *target = nullptr;
    float best = 1e9f;
    const Entity *unseen = nullptr;
    for (Entity &record : entity_pool) {
        Entity *e = &record;
        if (!hostile(e)) continue;
        // One beyond the screen's edges cannot be reached (the screen holds
        // the players): walking away draws it in.
        if (e->x < scroll_position - 5.0f || e->x > scroll_position + 325.0f) {
            unseen = e;
            continue;
        }
        float cost = std::fabs(e->x - me->x) + 2.0f * std::fabs(e->z - me->z);
        if (cost < best) {
            best = cost;
            target = e;
        }
    }
    if (target && best < 400.0f) {
        float side = me->x < target->x ? -1.0f : 1.0f;
        float dx = std::fabs(target->x - me->x);
        bool facing = (target->x > me->x) == (me->direction != 0);
        if (std::fabs(target->z - me->z) < 8.0f && dx < 36.0f && dx > 6.0f) {
            if (!facing) return target->x > me->x ? CONTROL_RIGHT : CONTROL_LEFT;
            return pulse(7) ? CONTROL_ATTACK : 0;
        }
        float z = std::clamp(target->z, 162.0f, 230.0f);
        return walk_to(me, target->x + side * 22.0f, z);
    }
    if (unseen) {
        float away =
            unseen->x < scroll_position ? scroll_position + 300.0f : scroll_position + 20.0f;
        return walk_to(me, away, 180.0f);
    }
    // Nothing to fight near: pick up what lies about, else go on.
    for (Entity &record : entity_pool) {
        Entity *e = &record;
        if (!entity_live(e) || !(e->type & TYPE_ITEM)) continue;
        if (std::fabs(e->x - me->x) > 200.0f) continue;
        if (terrain_at(int32_t(e->x), int32_t(e->z)) != 0) continue;
        // One that cannot be reached in a few seconds is left where it lies.
        if (e != bot.item) {
            bot.item = e;
            bot.item_since = bot.frame;
        }
        if (bot.frame - bot.item_since > 250) continue;
        if (std::fabs(e->x - me->x) < 12.0f && std::fabs(e->z - me->z) < 6.0f)
            return pulse(10) ? CONTROL_ATTACK : 0;
        return walk_to(me, e->x, e->z);
    }
    float z = me->z > 185.0f ? 180.0f : me->z;
    switch (current_level->direction) {
    case DIRECTION_LEFT: return walk_to(me, me->x - 40.0f, z);
    case DIRECTION_UP:
    case DIRECTION_DOWN: return walk_to(me, scroll_position + 160.0f, 190.0f);
    default: return walk_to(me, me->x + 40.0f, z);
    }
}

void note(const char *what) {
    if (!bot.log) return;
    std::fprintf(bot.log, "frame %d tick %u: %s (lives %d, score %u, continues %d)\n", bot.frame,
                 tick_count, what, player_slots[0].lives, player_slots[0].score, bot.continues);
    std::fflush(bot.log);
}

void bot_poll(ControlState *states, int count) {
    bot.frame += 1;
    bool level_now = current_level != nullptr;
    if (level_now && !bot.in_level) note(current_level->path);
    if (bot.in_level && !level_now) {
        // A lost game starts the count again.
        bot.levels_done = player_slots[0].lives > 0 ? bot.levels_done + 1 : 0;
        note("level left");
    }
    bot.in_level = level_now;

    // A credit spent on the status display: lives come back within a level.
    static int32_t lives_before = 1;
    if (level_now && lives_before <= 0 && player_slots[0].lives > 0) {
        bot.continues += 1;
        note("continued");
    }
    lives_before = level_now ? player_slots[0].lives : 1;
    uint32_t held = 0;
    if (level_now) {
        held = fight();
    } else if (bot.levels_done >= EASY_LEVELS) {
        // The last stage-complete screen: let the tally run, take its picture, stop.
        bot.after_final += 1;
        if (bot.after_final == FINAL_SHOT_FRAME) held = CONTROL_SCREENSHOT;
        if (bot.after_final == FINAL_SHOT_FRAME + 10) {
            note("done");
            program_exit(0, "The player finished the set.\n");
        }
    } else {
        held = pulse(20) ? CONTROL_ATTACK : 0; // menus, select, scenes, tallies
    }
    if (bot.shot_every > 0 && pulse(bot.shot_every, 1)) {
        held |= CONTROL_SCREENSHOT;
        const Entity *me = player_slots[0].entity;
        if (bot.log && level_now && entity_live(me)) {
            std::fprintf(bot.log, "  frame %d: x %.1f z %.1f scroll %.1f held %03x health %d\n",
                         bot.frame, me->x, me->z, scroll_position, held, me->health);
            for (const Entity &e : entity_pool)
                if (e.exists && &e != me)
                    std::fprintf(bot.log,
                                 "    %s type %d x %.1f z %.1f a %.1f health %d p %d vx %.1f\n",
                                 e.name, e.type, e.x, e.z, e.altitude, e.health, e.projectile,
                                 e.x_speed);
        }
    }
    if (bot.frame > BOT_FRAME_LIMIT) {
        note("stuck");
        program_exit(2, "The player got stuck.\n");
    }
    static uint32_t previous = 0;
    if (count > 0) {
        states[0].held = held;
        states[0].pressed = held & ~previous;
    }
    for (int i = 1; i < count; ++i)
        states[i].held = states[i].pressed = 0;
    previous = held;
}

// ---------------------------------------------------------------------------
// The recorder: this program started again, in the run's directory.

TEST(PlaythroughRecorder, RecordsThePlayersRun) {
    const char *pack = std::getenv("SCRAPWICK_PLAYTHROUGH_PACK");
    if (!pack) GTEST_SKIP() << "only runs as the recorder the play-through test starts";
    std::snprintf(pack_path, sizeof pack_path, "%s", pack);
    if (const char *shots = std::getenv("SCRAPWICK_PLAYTHROUGH_SHOTS"))
        bot.shot_every = std::atoi(shots);
    box_view_shown = std::getenv("SCRAPWICK_PLAYTHROUGH_BOXES") != nullptr;
    bot.log = std::fopen("player.log", "w");
    ASSERT_TRUE(stats_open("stats.txt"));
    set_demo_source_clock(twenty_ms_a_frame);
    ASSERT_TRUE(demo_start_recording("run.dem"));
    set_frame_pacing(false);
    set_scene_wait(no_wait);
    set_poll_hook(bot_poll);
    // From here on exactly the real program: its shutdown ends the process.
    set_exit_handler(shutdown_program);
    startup();
    program_flow();
}

// ---------------------------------------------------------------------------
// The test

std::string self_path() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    return path;
}

// Sound off in every run: the recording and the time demos start alike.
void write_quiet_settings(const std::string &dir) {
    Settings saved = settings;
    settings_defaults();
    settings.sound_enabled = 0;
    write_file(dir + "/settings.sav",
               std::string(reinterpret_cast<const char *>(&settings), sizeof settings));
    settings = saved;
}

// The stage-complete heading as the engine draws it on its black screen.
std::vector<uint8_t> stage_heading(int stage) {
    return large_text_picture(75, 60, "Stage " + std::to_string(stage) + " complete!");
}

TEST(Playthrough, TheEasySetIsFinishedAndPlaysBackAsRecorded) {
    if (demo_pack_path().empty()) GTEST_SKIP() << "no demo pack in the build directory";
    ScratchDir record, one, two;
    for (const ScratchDir *dir : {&record, &one, &two})
        write_quiet_settings(dir->path);
    std::string command = "cd '" + record.path + "' && SCRAPWICK_PLAYTHROUGH_PACK='" +
                          demo_pack_path() + "' '" + self_path() +
                          "' --gtest_filter=PlaythroughRecorder.* >recorder.log 2>&1";
    int status = std::system(command.c_str());
    ASSERT_EQ(status, 0) << read_file(record.file("recorder.log"))
                         << read_file(record.file("player.log"));

    const std::string recorded = read_file(record.file("stats.txt"));
    std::vector<std::string> lines = text_lines(recorded);
    ASSERT_EQ(lines.size(), size_t(EASY_LEVELS) + 1) << recorded;
    const char *const paths[EASY_LEVELS] = {"data/levels/street_easy.txt", "data/levels/lift.txt",
                                            "data/levels/palace.txt"};
    for (int i = 0; i < EASY_LEVELS; ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].rfind(std::string("level ") + paths[i] + " ", 0), 0u);
        EXPECT_GT(stat_number(lines[i], "p1_lives"), 0) << "won, not lost";
        EXPECT_EQ(stat_number(lines[i], "enemies"), 0) << "won with every enemy beaten";
    }
    EXPECT_GT(stat_number(lines.back(), "p1_score"), 0);
    // How it went, for whoever tunes the game.
    std::printf("%s", read_file(record.file("player.log")).c_str());

    // The real program, twice: exactly the recorded run.
    const std::string demo = read_file(record.file("run.dem"));
    for (ScratchDir *dir : {&one, &two}) {
        write_file(dir->file("run.dem"), demo);
        GameRun run = run_game_in(dir->path, "-timedemo run.dem -demoshots");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.stats, recorded) << "the time demo reproduces the recorded run";
        TimedemoLine line = find_timedemo_line(run.output);
        EXPECT_TRUE(line.found) << run.output;
        EXPECT_EQ(int64_t(line.frames), stat_number(lines.back(), "frames"));
    }

    // Its last picture: the final stage-complete screen, in both runs as
    // when it was recorded.
    std::vector<uint8_t> heading = stage_heading(EASY_LEVELS);
    ASSERT_FALSE(heading.empty());
    for (ScratchDir *dir : {&record, &one, &two}) {
        PngImage shot;
        ASSERT_TRUE(read_indexed_png(dir->file("shot0000.png"), &shot)) << dir->path;
        ASSERT_EQ(shot.width, 320);
        EXPECT_TRUE(
            std::equal(shot.pixels.begin(), shot.pixels.begin() + 320 * 95, heading.begin()))
            << "the shot shows \"Stage 3 complete!\" on black";
    }
}

} // namespace
