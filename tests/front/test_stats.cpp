/*
 * Checks the world hash, the text of the level and exit lines, and the moments at which they reach
 * the statistics file. A separate hash written here is fed the fields of a hand-placed enemy and
 * must arrive at the same value as world_hash. The line tests set the shared counters and player
 * slots directly and compare the resulting text. The file test calls demo_after_poll and
 * demo_fade_frame by hand in the order of a game, polls while a level runs and fades after it
 * ended, then closes the file and reads it back.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "content/level.h"
#include "content/model.h"
#include "core/clock.h"
#include "front/demo.h"
#include "front/stats.h"
#include "support/test_support.h"
#include "support/world_builder.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player_slot.h"

namespace {

// The hash as a consumer of the statistics lines would compute it.
struct Fnv {
    // The 64-bit FNV offset basis, which is the hash of no bytes at all.
    uint64_t value = 0xcbf29ce484222325ull;
    // FNV-1a: the XOR comes before the multiplication, and swapping them gives a different hash.
    // The product wraps at 64 bits, as unsigned arithmetic does.
    void bytes(const void *data, size_t n) {
        const auto *p = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < n; ++i) {
            value ^= p[i];
            value *= 0x100000001b3ull;
        }
    }
    // The bytes go in lowest first whatever the machine's own order; 17 becomes 11 00 00 00 in
    // hex.
    void word(int32_t v) {
        uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
        bytes(le, 4);
    }
    // Hashes the bit pattern, not a rounded value: 150.5 goes in as 0x43168000, so the fraction
    // counts. memcpy reads the bits without breaking the aliasing rules.
    void real(float f) {
        int32_t bits;
        std::memcpy(&bits, &f, 4);
        word(bits);
    }
};

struct StatsTest : ::testing::Test {
    World world;
    void SetUp() override {
        world.add(player_model("Hero")).add(enemy_model("Thug"));
        world.load();
        // These counters are global, so each test starts them from zero.
        frames_run = 0;
        ticks_run = 0;
    }
    // Runs even when an ASSERT stops a test early, so an open statistics file does not reach the
    // next test.
    void TearDown() override { stats_close(); }
};

// With no entities nothing is fed to the hash, not even a count.
TEST_F(StatsTest, EmptyWorldHashesToTheOffsetBasis) {
    EXPECT_EQ(world_hash(), 0xcbf29ce484222325ull);
}

TEST_F(StatsTest, WorldHashCoversSlotPositionHealthAnimationAndFrame) {
    Entity *thug = world.spawn_enemy_at("Thug", 150.5f, 190.0f);
    thug->altitude = 12.25f;
    thug->health = 17;
    thug->frame = 0;
    // The entity holds a pointer to its animation, while the hash takes numbers. Both numbers are
    // found by comparing addresses, in the pool and in the model's animation table.
    int32_t slot = -1, anim = -1;
    for (int32_t i = 0; i < MAX_ENTITIES; ++i)
        if (&entity_pool[i] == thug) slot = i;
    for (int32_t id = 0; id < MAX_ANIMS; ++id)
        if (thug->model->animations[id] == thug->animation) anim = id;
    ASSERT_GE(anim, 0);
    Fnv fnv;
    // The order of these calls is part of the hash; the same values in another order give another
    // result.
    fnv.word(slot);
    fnv.real(150.5f);
    fnv.real(190.0f);
    fnv.real(12.25f);
    fnv.word(17);
    fnv.word(anim);
    fnv.word(0);
    EXPECT_EQ(world_hash(), fnv.value);
}

TEST_F(StatsTest, WorldHashFollowsTheStateItNamesAndNothingElse) {
    Entity *thug = world.spawn_enemy_at("Thug", 150.0f, 190.0f);
    world.spawn_player_at(0, "Hero", 100.0f, 200.0f);
    const uint64_t before = world_hash();
    // The lambdas below capture nothing, which lets them convert to this plain function pointer.
    struct Change {
        const char *name;
        void (*apply)(Entity *);
        bool changes_hash;
    };
    const Change changes[] = {
        {"x", [](Entity *e) { e->x += 1.0f; }, true},
        {"z", [](Entity *e) { e->z -= 0.5f; }, true},
        {"altitude", [](Entity *e) { e->altitude = 3.0f; }, true},
        {"health", [](Entity *e) { e->health -= 1; }, true},
        {"frame", [](Entity *e) { e->frame += 1; }, true},
        {"animation", [](Entity *e) { e->animation = e->model->animations[ANIM_WALK]; }, true},
        {"removed", [](Entity *e) { e->exists = 0; }, true},
        {"speed", [](Entity *e) { e->x_speed = 4.0f; }, false},
        {"think time", [](Entity *e) { e->think_time += 100; }, false},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        // Copies the whole entity, so putting it back undoes any change and each row is tested
        // alone.
        Entity saved = *thug;
        change.apply(thug);
        EXPECT_EQ(world_hash() != before, change.changes_hash);
        *thug = saved;
        EXPECT_EQ(world_hash(), before);
    }
}

TEST_F(StatsTest, LevelLineNamesTheRunOfBothPlayers) {
    std::snprintf(world.level().path, sizeof world.level().path, "%s", "data/levels/dock.txt");
    Entity *hero = world.spawn_player_at(0, "Hero", 100.0f, 200.0f);
    hero->health = 37;
    player_slots[0].score = 1234;
    player_slots[0].lives = 2;
    player_slots[1].score = 55;
    player_slots[1].lives = 0; // out, no entity: health 0
    world.spawn_enemy_at("Thug", 200.0f, 190.0f);
    world.spawn_enemy_at("Thug", 260.0f, 190.0f);
    // Spawned and then marked as gone, so the line has to say enemies=2 and not 3.
    world.spawn_enemy_at("Thug", 300.0f, 190.0f)->exists = 0;
    tick_count = 777;
    char line[512];
    format_level_line(line, sizeof line, current_level->path);
    // Sixteen hex digits and the terminating zero.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(world_hash()));
    EXPECT_EQ(std::string(line), std::string("level data/levels/dock.txt ticks=777 p1_score=1234 "
                                             "p1_lives=2 p1_health=37 p2_score=55 p2_lives=0 "
                                             "p2_health=0 enemies=2 world=") +
                                     hash);
}

TEST_F(StatsTest, ExitLineCountsFramesTicksAndScores) {
    frames_run = 4321;
    ticks_run = 17284;
    player_slots[0].score = 999999999;
    player_slots[1].score = 10;
    char line[256];
    format_exit_line(line, sizeof line);
    EXPECT_STREQ(line, "exit frames=4321 ticks=17284 p1_score=999999999 p2_score=10");
}

// A level's line goes out once, at the first fade frame after it ended,
// with the state of that moment; the exit line closes the file.
TEST_F(StatsTest, TheFileGetsOneLineAtEachLevelEndAndTheExitLine) {
    ScratchDir dir;
    ASSERT_TRUE(stats_open(dir.file("stats.txt").c_str()));
    std::snprintf(world.level().path, sizeof world.level().path, "%s", "data/levels/a.txt");
    world.spawn_player_at(0, "Hero", 100.0f, 200.0f);
    level_run.level_ended = false;
    demo_after_poll(nullptr, 0);
    // This tick has to appear in the level's line. The 41 set further down would show up only if
    // the same fade wrote a second line.
    tick_count = 40;
    level_run.level_ended = true;
    demo_after_poll(nullptr, 0); // the level's last frame update: not yet
    demo_fade_frame();           // the fade after the level: the line
    tick_count = 41;
    demo_fade_frame(); // the same fade goes on: no second line
    level_run.level_ended = false;
    demo_after_poll(nullptr, 0); // the next level runs
    // Its path (from a mod's level order) holds a terminal's title escape
    // and a newline: the file shows them as text, on one line.
    std::snprintf(world.level().path, sizeof world.level().path, "%s",
                  "data/levels/\x1b]0;pwned\x07" "b\n.txt");
    level_run.level_ended = true;
    tick_count = 90;
    demo_fade_frame();
    // Leaves the coming fade without a level, so there is no path to write a line for.
    delete current_level;
    current_level = nullptr;
    level_run.level_ended = false;
    demo_after_poll(nullptr, 0);
    level_run.level_ended = true;
    demo_fade_frame(); // no level loaded (the fade after a whole game): nothing
    stats_close();

    std::string text = read_file(dir.file("stats.txt"));
    std::vector<std::string> lines;
    // Cuts the text at each newline. The check on end stops the test at an unfinished last line,
    // where end + 1 would wrap round to 0.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "every line ends with a newline";
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0].rfind("level data/levels/a.txt ticks=40 ", 0), 0u) << lines[0];
    // The control bytes 0x1b, 0x07 and 0x0a each come out as a backslash, an x and two hex digits,
    // while the printable "]0;pwned" passes unchanged.
    EXPECT_EQ(lines[1].rfind("level data/levels/\\x1b]0;pwned\\x07b\\x0a.txt ticks=90 ", 0), 0u)
        << lines[1];
    // The four polls and four fade calls above make 8 frames. Setting tick_count by hand does not
    // count as ticks run, so that stays 0.
    EXPECT_EQ(lines[2], "exit frames=8 ticks=0 p1_score=0 p2_score=0");
    level_run.level_ended = false;
}

// The directory does not exist, so the file cannot be created; the caller gets false.
TEST(StatsFile, AnUncreatableFileIsReported) {
    EXPECT_FALSE(stats_open("/no/such/dir/stats.txt"));
}

} // namespace
