// The world's state saved, restored, hashed and compared on a real fight:
// two players and a level's enemies, played through the frame update with a
// fixed input script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/random.h"
#include "core/settings.h"
#include "front/frame.h"
#include "gfx/screen.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "support/level_fixture.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_run.h"
#include "world/level_scene.h"
#include "world/level_view.h"
#include "world/player_slot.h"
#include "world/player_spawn.h"
#include "world/projectile.h"
#include "world/world_state.h"

namespace {

constexpr uint32_t FRAME_MS = 20; // 4 ticks a frame
constexpr int32_t TIMER_TICKS = 10000;

// Both players' held controls at a frame: in from the left, then punching,
// stepping across the band, jumping and turning back, over and over; the
// second player a little behind and mirrored in depth.
uint32_t script_held(int player, uint32_t frame) {
    if (frame < 30) return CONTROL_RIGHT;
    uint32_t shifted = frame + (player ? 23u : 0u);
    uint32_t f = shifted % 64u;
    uint32_t punch = f % 2 == 0 ? CONTROL_ATTACK : 0u;
    if (f < 8) return CONTROL_RIGHT;
    if (f < 30) return punch;
    if (f < 34) {
        if ((shifted / 64u) % 4u == 3u) return f < 32 ? CONTROL_JUMP : 0u;
        return player ? CONTROL_DOWN : CONTROL_UP;
    }
    if (f < 56) return punch;
    if (f < 62) return CONTROL_LEFT;
    return player ? CONTROL_UP : CONTROL_DOWN;
}

uint32_t script_frame = 0;

void scripted_controls(ControlState *states, int count) {
    for (int i = 0; i < count && i < 2; ++i) {
        uint32_t held = script_held(i, script_frame);
        uint32_t before = script_frame ? script_held(i, script_frame - 1) : 0u;
        states[i].held = held;
        states[i].pressed = held & ~before;
    }
    script_frame += 1;
}

// What a frame depends on besides the world: the script's place and the clock.
struct Outside {
    uint32_t script_frame, scripted_ms, frame_clock;
};

Outside outside_now() {
    return {script_frame, scripted_ms, frame_clock};
}

void restore_outside(const Outside &o) {
    script_frame = o.script_frame;
    scripted_ms = o.scripted_ms;
    frame_clock = o.frame_clock;
}

// Two enemies and a crate hold the screen; then, once the screen goes on, up
// to two enemies at a time, and later the rest without a limit.
std::vector<std::string> fight_level() {
    std::vector<std::string> lines = panel_lines(2, "ABABABAB");
    // clang-format off
    const std::vector<std::string> entries = {
        "spawn Thug", "coords 340 200 0", "at 0",
        "spawn Thug", "coords 370 180 0", "at 0",
        "spawn Crate", "coords 180 200 0", "item Coin", "at 0",
        "wait", "at 0",
        "group 1 2", "at 10",
        "spawn Thug", "coords 340 190 0", "at 10",
        "spawn Thug", "coords -30 200 0", "at 10",
        "spawn Thug", "coords 360 170 0", "at 10",
        "spawn Thug", "coords 380 210 0", "at 10",
        "group 100 100", "at 100",
        "spawn Thug", "coords 350 200 0", "at 150",
        "spawn Thug", "coords 370 220 0", "at 220",
    };
    // clang-format on
    lines.insert(lines.end(), entries.begin(), entries.end());
    return lines;
}

// The fight's models and level loaded into `run`, both heroes chosen and
// spawned; `before_players` gets the world just before they come in.
void start_fight(LevelFixture &run, WorldSnapshot *before_players) {
    ModelSpec thug = enemy_model("Thug").hp(8);
    thug.anim("fall").no_body();
    thug.with(AnimSpec("attack1").delay(20).with_range(-10, 50).hits(3));
    ModelSpec crate = bare_model("Crate", "obstacle").hp(4);
    crate.with(AnimSpec("fall").delay(20));
    ModelSpec coin = bare_model("Coin", "item");
    coin.score = 500;
    run.world.add(player_model("Hero").speed(20)).add(thug).add(crate).add(coin);
    run.world.load();
    settings_defaults();
    settings.music_enabled = 0;
    use_scripted_clock(0);
    timer_start();
    script_frame = 0;
    set_poll_hook(scripted_controls);
    LevelImages images;
    images.panel_width = 256;
    run.load(fight_level(), images);
    remove_all_entities();
    // Time runs out during the fight.
    level_run.level_timer = TIMER_TICKS;
    for (int i = 0; i < 2; ++i) {
        player_slots[i].model = find_model("Hero");
        player_slots[i].lives = 3;
    }
    world_state_save(before_players);
    for (int i = 0; i < 2; ++i) {
        spawn_player(i);
        ASSERT_NE(player_slots[i].entity, nullptr);
    }
}

void frame() {
    scripted_ms += FRAME_MS;
    frame_update(FRAME_IN_LEVEL);
}

struct Fight : ::testing::Test {
    LevelFixture run;
    // The level loaded, the heroes chosen, but no character in it yet.
    std::unique_ptr<WorldSnapshot> before_players = std::make_unique<WorldSnapshot>();
    void SetUp() override { start_fight(run, before_players.get()); }
    void TearDown() override {
        set_poll_hook(nullptr);
        use_real_clock();
    }
};

// The moments of the fight the tests take the world at, in frames: the
// screen held by the first enemies, the save (after time has run out once,
// the wait has ended and two enemies came in), and the end of the replay
// (past the last of the limited group).
constexpr int IN_WAIT_FRAME = 1000;
constexpr int SAVE_FRAME = 2700;
constexpr int REPLAY_FRAMES = 3800;

std::unique_ptr<WorldSnapshot> saved() {
    auto snapshot = std::make_unique<WorldSnapshot>();
    world_state_save(snapshot.get());
    return snapshot;
}

std::vector<uint64_t> piece_hashes(const WorldSnapshot &snapshot) {
    std::vector<uint64_t> hashes;
    for (int32_t i = 0; i < world_state_piece_count(); ++i)
        hashes.push_back(world_state_piece_hash(snapshot, i));
    return hashes;
}

// The fight played up to the save, the world kept at its moments, then the
// replay window played once with every frame's hash noted.
struct Recorded : Fight {
    std::unique_ptr<WorldSnapshot> at_start, in_wait, shaken, at_save, at_end;
    Outside outside_at_save{};
    std::vector<uint64_t> hashes;                 // after each frame of the replay window
    std::vector<std::vector<uint64_t>> per_piece; // the same, piece by piece
    void SetUp() override {
        Fight::SetUp();
        at_start = saved();
        for (int f = 0; f < SAVE_FRAME; ++f) {
            frame();
            if (f + 1 == IN_WAIT_FRAME) in_wait = saved();
            // The first frame a landing shook the screen.
            if (!shaken && shake_level > 0) shaken = saved();
        }
        ASSERT_NE(shaken, nullptr);
        at_save = saved();
        outside_at_save = outside_now();
        for (int f = 0; f < REPLAY_FRAMES; ++f) {
            frame();
            auto now = saved();
            hashes.push_back(world_state_hash());
            per_piece.push_back(piece_hashes(*now));
        }
        at_end = saved();
    }
    void restore_save() {
        world_state_restore(*at_save);
        restore_outside(outside_at_save);
    }
};

TEST_F(Recorded, TheFightIsUnderWayAtEachMoment) {
    // What the other tests lean on: the moments differ in what they test.
    auto value = [](const WorldSnapshot &s, const char *name) {
        int32_t i;
        std::memcpy(&i, s.bytes + world_state_piece(world_state_find_piece(name)).offset, 4);
        return i;
    };
    EXPECT_EQ(value(*in_wait, "waiting"), 1);
    EXPECT_EQ(value(*at_save, "waiting"), 0);
    EXPECT_EQ(value(*at_save, "group_max"), 2);
    EXPECT_EQ(value(*at_start, "group_max"), GROUP_UNLIMITED);
    EXPECT_GT(count_entities(TYPE_ENEMY), 0);
    EXPECT_NE(player_slots[0].entity, nullptr);
    EXPECT_NE(player_slots[1].entity, nullptr);
}

TEST_F(Recorded, RestoringReplaysTheSameFightTickForTick) {
    ASSERT_NE(world_state_hash_of(*at_save), world_state_hash_of(*at_end));
    restore_save();
    EXPECT_EQ(world_state_hash(), world_state_hash_of(*at_save));
    for (int f = 0; f < REPLAY_FRAMES; ++f) {
        frame();
        ASSERT_EQ(world_state_hash(), hashes[f]) << "frame " << f << " after the restore";
    }
    auto now = saved();
    char field[128];
    EXPECT_FALSE(world_state_difference(*now, *at_end, field, sizeof field)) << field;
    EXPECT_EQ(world_state_hash_of(*now), world_state_hash_of(*at_end));
}

TEST_F(Recorded, RestoringTwiceFromOneSnapshotGivesTheSameWorld) {
    // The snapshot itself is left as it was by a restore and the play after it.
    restore_save();
    for (int f = 0; f < 200; ++f)
        frame();
    const uint64_t first = world_state_hash();
    restore_save();
    for (int f = 0; f < 200; ++f)
        frame();
    EXPECT_EQ(world_state_hash(), first);
    EXPECT_EQ(first, hashes[199]);
}

// Restoring everything but one piece, which keeps a value from another
// moment of the same fight, sets the rest of the world on another course
// within the replay window. Pieces left out here, and why:
//   credits: read by the rules only once both players are out;
//   vertical_scroll: read only on levels that scroll up or down;
//   scroll_reached, arrow_until: worked out again from the scroll before the
//     rules next read them / read only by the status display;
//   shake_offset, neon_table, hit_x, hit_z, hit_altitude: the next frame's
//     drawing, and the meeting point of a box test, which every hit writes
//     before it reads.
// Each of those still counts in the hash (the Compared tests below).
// The other moment: the level loaded without characters, the fight's first
// frame, during the wait, the first shake of the screen, the replay's end.
enum Moment { BEFORE_PLAYERS, START, IN_WAIT, SHAKEN, END };

TEST_F(Recorded, LeavingOutAnyPieceSetsTheWorldOnAnotherCourse) {
    const struct {
        const char *piece;
        Moment from;
    } cases[] = {
        {"entity_pool", END},        {"player_slots", BEFORE_PLAYERS},
        {"level_run", START},        {"scroll_position", END},
        {"spawn_index", START},      {"group_min", START},
        {"group_max", START},        {"waiting", IN_WAIT},
        {"next_progress_tick", END}, {"shake_level", SHAKEN},
        {"shake_decay_tick", END},   {"neon_phase", START},
        {"next_neon_tick", END},     {"attack_counter", START},
        {"random_seed", START},      {"tick_count", END},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.piece);
        const int32_t index = world_state_find_piece(c.piece);
        ASSERT_GE(index, 0);
        const WorldStatePiece piece = world_state_piece(index);
        const WorldSnapshot *moments[] = {before_players.get(), at_start.get(), in_wait.get(),
                                          shaken.get(), at_end.get()};
        const WorldSnapshot &other = *moments[c.from];
        if (world_state_piece_hash(other, index) == world_state_piece_hash(*at_save, index)) {
            ADD_FAILURE() << "the piece is the same at both moments: leaving it out shows nothing";
            continue;
        }
        auto mixed = std::make_unique<WorldSnapshot>(*at_save);
        std::memcpy(mixed->bytes + piece.offset, other.bytes + piece.offset, piece.size);
        world_state_restore(*mixed);
        restore_outside(outside_at_save);
        int diverged_at = -1;
        std::string diverged;
        for (int f = 0; f < REPLAY_FRAMES && diverged_at < 0; ++f) {
            frame();
            const std::vector<uint64_t> now = piece_hashes(*saved());
            for (int32_t i = 0; i < world_state_piece_count(); ++i) {
                if (i != index && now[i] != per_piece[f][i]) {
                    diverged_at = f;
                    diverged = world_state_piece(i).name;
                    break;
                }
            }
        }
        EXPECT_GE(diverged_at, 0) << "the rest of the world never noticed";
        if (diverged_at >= 0) {
            std::printf("without %s: %s differs after %d frames\n", c.piece, diverged.c_str(),
                        diverged_at + 1);
        }
    }
}

// ---------------------------------------------------------------------------
// The hash and the difference, on the world of a fight under way.

struct Compared : Fight {
    std::unique_ptr<WorldSnapshot> before;
    void SetUp() override {
        Fight::SetUp();
        for (int f = 0; f < 700; ++f)
            frame();
        ASSERT_GE(count_entities(TYPE_ENEMY), 1);
        before = saved();
    }
};

RemapTable other_remap;

TEST_F(Compared, TheDifferenceNamesTheChangedFieldAndTheHashSeesIt) {
    ASSERT_TRUE(entity_live(&entity_pool[2]));
    ASSERT_TRUE(entity_live(&entity_pool[3]));
    const struct {
        const char *field;
        void (*change)();
    } cases[] = {
        {"entity_pool[0].health", [] { entity_pool[0].health -= 1; }},
        {"entity_pool[3].x", [] { entity_pool[3].x += 0.25f; }},
        // Past the name's end too: a byte of the record like any other.
        {"entity_pool[1].name", [] { entity_pool[1].name[ENTITY_NAME_LENGTH - 1] ^= 1; }},
        {"entity_pool[2].think",
         [] { entity_pool[2].think = entity_pool[2].think == walker ? steam_vent : walker; }},
        {"entity_pool[2].take_damage", [] { entity_pool[2].take_damage = obstacle_take_damage; }},
        {"entity_pool[3].model", [] { entity_pool[3].model = find_model("Coin"); }},
        {"entity_pool[0].animation",
         [] { entity_pool[0].animation = entity_pool[0].model->animations[ANIM_FALL]; }},
        {"entity_pool[3].remap", [] { entity_pool[3].remap = &other_remap; }},
        {"entity_pool[149].link", [] { entity_pool[149].link = &entity_pool[0]; }},
        {"entity_pool[149].frame_time", [] { entity_pool[149].frame_time += 1; }},
        {"player_slots[1].score", [] { player_slots[1].score += 5; }},
        {"player_slots[0].latched", [] { player_slots[0].latched ^= CONTROL_JUMP; }},
        {"player_slots[1].entity", [] { player_slots[1].entity = &entity_pool[5]; }},
        {"player_slots[0].opponent", [] { player_slots[0].opponent = &entity_pool[7]; }},
        {"credits", [] { credits += 1; }},
        {"level_run.level_timer", [] { level_run.level_timer -= 1; }},
        {"level_run.game_paused", [] { level_run.game_paused = !level_run.game_paused; }},
        {"scroll_position", [] { scroll_position += 0.5f; }},
        {"group_max", [] { group_max -= 1; }},
        {"arrow_until", [] { arrow_until += 1; }},
        {"shake_offset", [] { shake_offset += 1; }},
        {"neon_table", [] { neon_table[200] ^= 0x40; }},
        {"hit_altitude", [] { hit_altitude += 1.0f; }},
        {"random_seed", [] { random_seed ^= 0x80000000u; }},
        {"tick_count", [] { tick_count += 1; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        world_state_restore(*before);
        c.change();
        auto after = saved();
        char field[64] = "?";
        EXPECT_TRUE(world_state_difference(*before, *after, field, sizeof field));
        EXPECT_STREQ(field, c.field);
        EXPECT_NE(world_state_hash_of(*after), world_state_hash_of(*before));
        EXPECT_EQ(world_state_hash(), world_state_hash_of(*after));
    }
    world_state_restore(*before);
    char field[64] = "?";
    EXPECT_FALSE(world_state_difference(*before, *saved(), field, sizeof field));
    EXPECT_STREQ(field, "");
}

TEST_F(Compared, TheFirstDifferenceInTableOrderIsTheOneNamedAndTheNameIsCutToFit) {
    random_seed += 1;
    entity_pool[12].z += 1.0f;
    entity_pool[4].blinking ^= 1;
    auto after = saved();
    char field[64];
    ASSERT_TRUE(world_state_difference(*before, *after, field, sizeof field));
    EXPECT_STREQ(field, "entity_pool[4].blinking");
    char small[8];
    ASSERT_TRUE(world_state_difference(*before, *after, small, sizeof small));
    EXPECT_STREQ(small, "entity_");
    EXPECT_TRUE(world_state_difference(*before, *after, nullptr, 0));
}

TEST_F(Compared, EveryPieceCountsInTheHashAndOnlyInItsOwnPart) {
    // Each piece's first bytes are its first field: flip one bit there.
    for (int32_t i = 0; i < world_state_piece_count(); ++i) {
        const WorldStatePiece piece = world_state_piece(i);
        SCOPED_TRACE(piece.name);
        auto changed = std::make_unique<WorldSnapshot>(*before);
        changed->bytes[piece.offset] ^= 1;
        EXPECT_NE(world_state_hash_of(*changed), world_state_hash_of(*before));
        for (int32_t j = 0; j < world_state_piece_count(); ++j) {
            if (j == i) {
                EXPECT_NE(world_state_piece_hash(*changed, j), world_state_piece_hash(*before, j));
            } else {
                EXPECT_EQ(world_state_piece_hash(*changed, j), world_state_piece_hash(*before, j))
                    << world_state_piece(j).name;
            }
        }
        char field[64] = "";
        EXPECT_TRUE(world_state_difference(*before, *changed, field, sizeof field));
        EXPECT_EQ(std::string(field).rfind(piece.name, 0), 0u) << field;
        // A restore puts that piece back into its global as well.
        world_state_restore(*changed);
        EXPECT_EQ(world_state_hash(), world_state_hash_of(*changed));
    }
    world_state_restore(*before);
}

// The bytes between two fields of a record, and after its last one: what the
// compiler leaves there is no part of the state.
struct Gap {
    size_t from, to;
};

#define GAP(type, field, next)                                                                     \
    Gap {                                                                                          \
        offsetof(type, field) + sizeof(type::field), offsetof(type, next)                          \
    }
const Gap ENTITY_GAPS[] = {
    GAP(Entity, item_name, item_needs_two_players),
    GAP(Entity, landing_damage, model),
    GAP(Entity, remove_at_end, think),
    GAP(Entity, think_time, take_damage),
    GAP(Entity, translucent, remap),
    Gap{offsetof(Entity, link) + sizeof(Entity::link), sizeof(Entity)},
};
const Gap PLAYER_SLOT_GAPS[] = {
    GAP(PlayerSlot, lives, entity),
    Gap{offsetof(PlayerSlot, joining) + sizeof(PlayerSlot::joining), sizeof(PlayerSlot)},
};
#undef GAP

template <size_t N>
size_t fill_gaps(WorldSnapshot &snapshot, const char *piece_name, size_t record_size, int records,
                 const Gap (&gaps)[N], uint8_t garbage) {
    const size_t base = world_state_piece(world_state_find_piece(piece_name)).offset;
    size_t filled = 0;
    for (int r = 0; r < records; ++r) {
        for (const Gap &gap : gaps) {
            for (size_t b = gap.from; b < gap.to; ++b) {
                snapshot.bytes[base + r * record_size + b] = garbage;
                filled += 1;
            }
        }
    }
    return filled;
}

TEST_F(Compared, GarbageInPaddingNeverCounts) {
    auto one = std::make_unique<WorldSnapshot>(*before);
    auto other = std::make_unique<WorldSnapshot>(*before);
    size_t padding =
        fill_gaps(*one, "entity_pool", sizeof(Entity), MAX_ENTITIES, ENTITY_GAPS, 0x5A);
    fill_gaps(*other, "entity_pool", sizeof(Entity), MAX_ENTITIES, ENTITY_GAPS, 0xA5);
    padding += fill_gaps(*one, "player_slots", sizeof(PlayerSlot), 2, PLAYER_SLOT_GAPS, 0x5A);
    fill_gaps(*other, "player_slots", sizeof(PlayerSlot), 2, PLAYER_SLOT_GAPS, 0xA5);
    // Every build has at least the two bytes after the entity's item name.
    ASSERT_GE(padding, 2u * MAX_ENTITIES);
    ASSERT_NE(std::memcmp(one->bytes, other->bytes, sizeof one->bytes), 0);

    EXPECT_EQ(world_state_hash_of(*one), world_state_hash_of(*other));
    EXPECT_EQ(world_state_hash_of(*one), world_state_hash_of(*before));
    char field[64] = "";
    EXPECT_FALSE(world_state_difference(*one, *other, field, sizeof field)) << field;
    world_state_restore(*other);
    EXPECT_EQ(world_state_hash(), world_state_hash_of(*before));

    // The byte just after a gap is a field's, and does count.
    const size_t pool = world_state_piece(world_state_find_piece("entity_pool")).offset;
    other->bytes[pool + 7 * sizeof(Entity) + offsetof(Entity, item_needs_two_players)] ^= 1;
    EXPECT_NE(world_state_hash_of(*other), world_state_hash_of(*one));
    EXPECT_TRUE(world_state_difference(*one, *other, field, sizeof field));
    EXPECT_STREQ(field, "entity_pool[7].item_needs_two_players");
    world_state_restore(*before);
}

// The same fight played twice in one process, the second time with every
// model, animation and level record at other addresses: the hash names what
// pointers point at, so it comes out the same.
TEST(WorldStateHash, IsTheSameForTheSameFightWithContentElsewhereInMemory) {
    auto play = [](std::vector<const void *> *addresses) {
        LevelFixture run;
        auto before_players = std::make_unique<WorldSnapshot>();
        start_fight(run, before_players.get());
        for (int f = 0; f < 900; ++f)
            frame();
        for (int32_t i = 0; i < model_count; ++i)
            addresses->push_back(loaded_models[i]);
        for (int32_t i = 0; i < animation_count; ++i)
            addresses->push_back(animation_pool[i]);
        const uint64_t hash = world_state_hash();
        set_poll_hook(nullptr);
        use_real_clock();
        return hash;
    };
    std::vector<const void *> first_addresses, second_addresses;
    const uint64_t first = play(&first_addresses);
    // Held while the second fight loads, so that nothing of it can land
    // where the first one's content was.
    std::vector<std::unique_ptr<char[]>> ballast;
    for (int i = 0; i < 64; ++i)
        ballast.push_back(std::make_unique<char[]>(64 + 48 * i));
    const uint64_t second = play(&second_addresses);
    ASSERT_EQ(first_addresses.size(), second_addresses.size());
    ASSERT_NE(first_addresses, second_addresses) << "the content landed where it was before";
    EXPECT_EQ(first, second);
}

} // namespace
