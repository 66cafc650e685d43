// The reload key's work: the model list, the models with their frames and
// the level read again from the files, the heroes kept; a content error
// reported with its place and left behind once the file is mended; the wait
// for the mend; and the key left alone in demos and network games.
#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/demo.h"
#include "front/error_screen.h"
#include "front/frame.h"
#include "front/game_loop.h"
#include "front/net_play.h"
#include "front/reload.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "net/session.h"
#include "platform/input.h"
#include "platform/video.h"
#include "resource/pak.h"
#include "resource/script.h"
#include "support/demo_builder.h"
#include "support/front_fixture.h"
#include "support/level_builder.h"
#include "support/model_builder.h"
#include "support/test_support.h"
#include "support/world_builder.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_run.h"
#include "world/player_slot.h"
#include "world/player_spawn.h"

namespace {

// Every test writes, loads and reloads the level at this one path, so an edit on disk is an edit
// of the running level.
constexpr const char *LEVEL = "data/levels/reload.txt";
constexpr const char *HERO_FRAME = "data/fixture/Hero_0.gif"; // first frame of idle

// Two header lines come first, then three lines per thug, so n thugs give 2 + 3n lines. Index 2 is
// the first spawn line, which the error tests overwrite. The x positions step by 20 (200, 220,
// 240), and each entry has "at 0", so all are due from the level's beginning.
std::vector<std::string> level_lines(int thugs) {
    std::vector<std::string> lines = {"panel p/a", "order aaaa"};
    for (int i = 0; i < thugs; ++i)
        for (const std::string &line :
             {std::string("spawn Thug"), "coords " + std::to_string(200 + 20 * i) + " 200 0",
              std::string("at 0")})
            lines.push_back(line);
    return lines;
}

const std::vector<std::string> GOOD_LIST = {"load Hero data/chars/hero.txt",
                                            "know Thug data/chars/thug.txt"};

// The content on disk: the model list, both models, the hero's first frame
// of the given size and the level.
struct Content {
    // The order of these fields matters: the error cases below fill a Content by position, as
    // list, thug, level and frame width.
    std::vector<std::string> list = GOOD_LIST;
    std::vector<std::string> thug = enemy_model("Thug").lines();
    std::vector<std::string> level = level_lines(1);
    int frame_width = 4;

    // Writes the whole set each time, not just what changed, so a default Content restores good
    // files after any broken one. The hero's model text is fixed here; only its frame's width can
    // vary.
    void write() const {
        ContentFiles f;
        f.gif(HERO_FRAME, frame_width, 4);
        f.model_list(list);
        f.model("data/chars/hero.txt", player_model("Hero").hp(100).lines());
        f.model("data/chars/thug.txt", thug);
        add_level(f, LEVEL, level);
        f.write_files(".");
    }
};

// Follows the model's idle animation to its first sprite index and looks that up in the sprite
// table. Any missing link gives -1, so a test fails on the number instead of following a null
// pointer.
int32_t hero_frame_width() {
    const Model *hero = find_model("Hero");
    if (!hero || !hero->animations[ANIM_IDLE]) return -1;
    const Sprite *sprite = sprite_table[hero->animations[ANIM_IDLE]->sprites[0]];
    return sprite ? sprite->width : -1;
}

struct Reload : ::testing::Test {
    World world;
    Content content;
    // Receives the error text of a failed attempt; the tests also print it when an attempt fails
    // unexpectedly.
    char message[MESSAGE_BUFFER_SIZE] = {};

    void SetUp() override {
        settings_defaults();
        content.write();
        load_model_list();
        PlayerSlot &slot = player_slots[0];
        slot.model = find_model("Hero");
        // expect_playing_on looks for these same values after a reload: 3 lives, 1234 points and 2
        // credits.
        slot.lives = 3;
        slot.score = 1234;
        credits = 2;
        start_level_run(LEVEL);
        spawn_player(0);
        // Comes last, when the slot already has its hero. A test that changes a slot's choice
        // afterwards has to call it again before reloading.
        reload_remember_heroes();
    }

    // The hero is back, in the world, with what the player had.
    void expect_playing_on() {
        // A failed ASSERT leaves only this function; the calling test goes on after it.
        const PlayerSlot &slot = player_slots[0];
        ASSERT_NE(slot.model, nullptr);
        // The models are read anew, so the slot has to point at the model the list holds now. A
        // pointer kept from before the reload would not match this lookup.
        EXPECT_EQ(slot.model, find_model("Hero"));
        ASSERT_NE(slot.entity, nullptr);
        EXPECT_EQ(slot.entity->model, slot.model);
        EXPECT_EQ(slot.lives, 3);
        EXPECT_EQ(slot.score, 1234u);
        EXPECT_EQ(credits, 2);
        // The second player never joined, and a reload must not fill that slot.
        EXPECT_EQ(player_slots[1].model, nullptr);
        EXPECT_EQ(player_slots[1].entity, nullptr);
        ASSERT_NE(current_level, nullptr);
        EXPECT_STREQ(current_level->path, LEVEL);
    }
};

TEST_F(Reload, TheLevelTheModelsAndTheirFramesAreReadAgain) {
    ASSERT_EQ(current_level->numspawns, 1);
    // Taken before the edits as the mark for the later counts. The edits change the size of a
    // frame, not the number of frames, so the count has to come out the same.
    const uint32_t sprites = sprite_count;

    content.level = level_lines(3);
    content.thug = enemy_model("Thug").hp(55).lines();
    content.frame_width = 9;
    content.write();
    // Null stands for no carried health; the next test passes an array instead.
    ASSERT_TRUE(reload_attempt(LEVEL, nullptr, message, sizeof message)) << message;

    expect_playing_on();
    EXPECT_EQ(current_level->numspawns, 3);
    ASSERT_NE(find_model("Thug"), nullptr);
    EXPECT_EQ(find_model("Thug")->health, 55);
    EXPECT_EQ(hero_frame_width(), 9);
    EXPECT_EQ(level_run.level_timer, LEVEL_TIME);
    // The level starts from its beginning: its entries come again.
    for (int i = 0; i < 50 && count_entities(TYPE_ENEMY) < 3; ++i) {
        // The test drives the level by hand, one progress step and one tick per round. It stops
        // once three enemies stand, and the limit of 50 rounds turns a level that never delivers
        // them into a failed check instead of an endless loop.
        level_progress();
        tick_count += 1;
    }
    EXPECT_EQ(count_entities(TYPE_ENEMY), 3);
    // The old models' sprites were given back, not piled up.
    EXPECT_EQ(sprite_count, sprites);
    // A second reload with unchanged files shows that the count stays level from one reload to the
    // next, not just after the first.
    ASSERT_TRUE(reload_attempt(LEVEL, nullptr, message, sizeof message)) << message;
    EXPECT_EQ(sprite_count, sprites);
    EXPECT_EQ(pak_handles_in_use(), 0);
}

TEST_F(Reload, CarriedHealthIsSetBeforeTheHeroSpawns) {
    // One value per player slot. Player 1 carries 40 and so spawns with 40 + 5 = 45, well apart
    // from the 100 in the hero's model file; the second slot is empty.
    const int32_t health[2] = {40, 0};
    ASSERT_TRUE(reload_attempt(LEVEL, health, message, sizeof message)) << message;
    ASSERT_NE(player_slots[0].entity, nullptr);
    // As any spawn takes carried health: 5 more.
    EXPECT_EQ(player_slots[0].entity->health, 45);
}

TEST_F(Reload, APlayerPickingAHeroKeepsItOrLosesOnlyTheChoice) {
    // Player 2 has spent a credit and is browsing the heroes.
    ContentFiles ace;
    // Content::write knows nothing of this file, so it is written once here and stays on disk.
    // Later only its line in the model list comes and goes.
    ace.model("data/chars/ace.txt", player_model("Ace").lines());
    ace.write_files(".");
    content.list.push_back("load Ace data/chars/ace.txt");
    content.write();
    ASSERT_TRUE(reload_attempt(LEVEL, nullptr, message, sizeof message)) << message;
    // A model and the joining flag without lives or an entity is the state of browsing. The call
    // in SetUp saw this slot empty, so the heroes are remembered again below.
    player_slots[1].model = find_model("Ace");
    player_slots[1].joining = 1;
    player_slots[1].lives = 0;
    reload_remember_heroes();

    ASSERT_TRUE(reload_attempt(LEVEL, nullptr, message, sizeof message)) << message;
    EXPECT_EQ(player_slots[1].model, find_model("Ace"));
    // Needed beside the comparison above, which would also hold if both the slot and the lookup
    // were null.
    EXPECT_NE(player_slots[1].model, nullptr);
    EXPECT_EQ(player_slots[1].joining, 1);
    EXPECT_EQ(player_slots[1].entity, nullptr);

    // Gone from the list: the browsing stops, the game goes on.
    content.list = GOOD_LIST;
    content.write();
    ASSERT_TRUE(reload_attempt(LEVEL, nullptr, message, sizeof message)) << message;
    EXPECT_EQ(player_slots[1].model, nullptr);
    EXPECT_EQ(player_slots[1].joining, 0);
    // Player 1 still gets a hero in the world. Losing the hero of a player in the game is
    // different: it fails the whole attempt, as the last error case below shows.
    ASSERT_NE(player_slots[0].entity, nullptr);
}

// Gives the 1-based line number used in error messages, so index 4 becomes 5. The first match
// counts, and text that is absent gives -1.
int line_of(const std::vector<std::string> &lines, const std::string &text) {
    auto at = std::find(lines.begin(), lines.end(), text);
    return at == lines.end() ? -1 : int(at - lines.begin()) + 1;
}

TEST_F(Reload, AContentErrorNamesItsPlaceAndTheMendedFileLoads) {
    std::vector<std::string> broken_thug = enemy_model("Thug").lines();
    broken_thug.insert(broken_thug.begin() + 1, "bogus 1");
    std::vector<std::string> missing_frame = enemy_model("Thug").lines();
    // rfind with position 0 can match only at the start, so this finds the first line that begins
    // with "frame ". The iterator is used again below for the expected line number, so
    // missing_frame must not grow or shrink in between.
    const auto frame = std::find_if(missing_frame.begin(), missing_frame.end(),
                                    [](const std::string &l) { return l.rfind("frame ", 0) == 0; });
    ASSERT_NE(frame, missing_frame.end());
    *frame = "frame data/fixture/gone.gif";
    std::vector<std::string> broken_level = level_lines(1);
    broken_level[2] = "spwan Thug";

    struct Case {
        const char *what;
        Content broken;
        std::string starts; // the message's beginning
        std::string names;  // also in it
    } cases[] = {
        {"a level line",
         {GOOD_LIST, enemy_model("Thug").lines(), broken_level, 4},
         std::string(LEVEL) + ":3: ",
         "spwan"},
        {"a model line",
         {GOOD_LIST, broken_thug, level_lines(1), 4},
         "data/chars/thug.txt:2: ",
         "bogus"},
        {"a missing frame",
         {GOOD_LIST, missing_frame, level_lines(1), 4},
         "data/chars/thug.txt:" + std::to_string(line_of(missing_frame, *frame)) + ": ",
         "data/fixture/gone.gif"},
        {"the model list",
         {{"lod Hero data/chars/hero.txt"}, enemy_model("Thug").lines(), level_lines(1), 4},
         "data/models.txt:1: ",
         "lod"},
        {"a hero gone from the list",
         {{"know Thug data/chars/thug.txt"}, enemy_model("Thug").lines(), level_lines(1), 4},
         "The hero 'Hero' is no longer in data/models.txt",
         ""},
    };
    // Each round breaks the files, fails twice, mends them and reloads. The mend at the end gives
    // the next case a good state to start from.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.broken.write();
        // The frame has to be absent for the missing-frame case, whatever write() left there. In
        // the other cases the removal finds nothing and its result is ignored.
        std::remove("data/fixture/gone.gif");
        ASSERT_FALSE(reload_attempt(LEVEL, nullptr, message, sizeof message));
        // Copied because the second attempt writes into the same buffer.
        const std::string shown = message;
        EXPECT_EQ(shown.rfind(c.starts, 0), 0u) << shown;
        EXPECT_NE(shown.find(c.names), std::string::npos) << shown;
        // Nothing of the attempt is left standing, nothing left open.
        EXPECT_EQ(pak_handles_in_use(), 0);
        EXPECT_EQ(current_level, nullptr);
        EXPECT_EQ(model_count, 0);
        // The slot is empty now, yet the reload after the mend brings the hero back. The choice
        // therefore comes from what reload_remember_heroes noted, not from the slot.
        EXPECT_EQ(player_slots[0].model, nullptr);
        // All bits set, so no entity type is left out of the count.
        EXPECT_EQ(count_entities(~0), 0);
        // A second try on the same broken files says the same.
        ASSERT_FALSE(reload_attempt(LEVEL, nullptr, message, sizeof message));
        EXPECT_EQ(std::string(message), shown);

        Content().write();
        ASSERT_TRUE(reload_attempt(LEVEL, nullptr, message, sizeof message)) << message;
        expect_playing_on();
    }
}

TEST_F(Reload, AFatalErrorAfterARecoveredOneStillEndsTheProgram) {
    Content broken;
    broken.level[2] = "spwan Thug";
    broken.write();
    // The failed attempt has to come first: it shows that the recovery set up for it does not stay
    // in force and swallow the error that follows.
    ASSERT_FALSE(reload_attempt(LEVEL, nullptr, message, sizeof message));
    // Outside an attempt a content error is the program's end again.
    EXPECT_THROW(load_level("data/levels/none.txt"), ProgramExit);
}

TEST_F(Reload, TheFingerprintFollowsEveryFileUnderData) {
    const uint64_t before = content_fingerprint();
    // Two calls with no change between them must agree, or a wait would end by itself.
    EXPECT_EQ(content_fingerprint(), before);
    write_file("data/new.txt", "x");
    const uint64_t added = content_fingerprint();
    EXPECT_NE(added, before);
    write_file("data/new.txt", "xy");
    EXPECT_NE(content_fingerprint(), added);
    std::remove("data/new.txt");
    // With the file gone the old value returns, so the fingerprint depends on the files as they
    // stand and not on how often they were changed.
    EXPECT_EQ(content_fingerprint(), before);
    std::remove(HERO_FRAME);
    EXPECT_NE(content_fingerprint(), before);

    // An add-on pack rewritten is a change too.
    const uint64_t without_mod = content_fingerprint();
    write_file("mod.pak", "one");
    const char *mods[] = {"mod.pak"};
    ASSERT_TRUE(pak_set_mods(mods, 1));
    const uint64_t with_mod = content_fingerprint();
    EXPECT_NE(with_mod, without_mod);
    write_file("mod.pak", "other bytes");
    EXPECT_NE(content_fingerprint(), with_mod);
    // The list of add-on packs is shared state, so it is emptied again for the tests that follow.
    pak_set_mods(nullptr, 0);
}

// The wait of a shown error, its input from SDL's queue and the poll hook.
struct ReloadWait : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        input_init();
        // Clears the controls, so that no key counts as held when a test starts.
        std::memset(control_states, 0, sizeof control_states);
        main_screen = screen_alloc(SCREEN_WIDTH, SCREEN_HEIGHT);
        screen_clear(main_screen);
        ASSERT_TRUE(set_video_mode(320, 240));
        std::filesystem::create_directories("data/levels");
        write_file("data/levels/a.txt", "panel p/a\n");
    }
    void TearDown() override {
        // The hook goes first, so no poll during the cleanup can still run it. SDL is shut down
        // last, after what was built on it.
        set_poll_hook(nullptr);
        screen_free(main_screen);
        main_screen = nullptr;
        input_release();
        SDL_Quit();
    }
};

// Only queues the event; the key counts as pressed or released once a later poll reads the queue.
void push_reload_key(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDLK_F5;
    SDL_PushEvent(&e);
}

// Shared by the test and its hook, because the hook is a plain function and can capture nothing.
int32_t wait_polls = 0;
int32_t mend_at = 0;    // poll that changes a file, 0: none
int32_t press_at = 0;   // poll after which the key goes down, 0: none
int32_t release_at = 0; // poll after which it comes up, 0: none

// The count is raised before the comparisons, so the first poll is 1 and a setting of 0 never
// matches. A key event queued here is read by the next poll: a press at 2 ends the wait at 3.
void wait_hook(ControlState *, int) {
    ++wait_polls;
    if (wait_polls == mend_at) write_file("data/levels/a.txt", "panel p/a\norder a\n");
    if (wait_polls == press_at) push_reload_key(true);
    if (wait_polls == release_at) push_reload_key(false);
}

TEST_F(ReloadWait, EndsOnTheMendOrANewPressOfTheKey) {
    // The files are looked at once in this many polls, so a mend ends the wait at a multiple of
    // it. A mend at poll check + 1 has missed the first look and is seen at 2 * check.
    const int32_t check = int32_t(RELOAD_POLL_MS / ERROR_SCREEN_POLL_MS);
    struct Case {
        const char *what;
        bool held_before; // the key that started the reload still down
        int32_t mend, press, release;
        int32_t polls;
    } cases[] = {
        {"a mended file, seen at the next check", false, 3, 0, 0, check},
        {"a mend just after a check waits for the next", false, check + 1, 0, 0, 2 * check},
        {"a press of the key", false, 0, 2, 0, 3},
        {"the held key is no press; its next one is", true, 0, 6, 4, 7},
        {"held on, only the mend ends it", true, check + 5, 0, 0, 2 * check},
    };
    set_poll_hook(wait_hook);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the mend of the case before. Without it the next mend would write the same bytes
        // and change nothing.
        write_file("data/levels/a.txt", "panel p/a\n");
        // Queued before the wait begins, so its first poll already finds the key down.
        if (c.held_before) push_reload_key(true);
        wait_polls = 0;
        mend_at = c.mend;
        press_at = c.press;
        release_at = c.release;
        EXPECT_EQ(reload_wait(content_fingerprint()), c.polls);
        // Releases the key and polls once, so that a held key does not reach into the next case.
        push_reload_key(false);
        poll_input(control_states, 2);
    }
}

// The key in the frame loop of a running level, live and under a recorder.
struct ReloadKey : ::testing::Test {
    World world;
    FrontFiles files;
    FrameDriver driver{20};
    Content content;

    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        input_init();
        settings_defaults();
        content.write();
        load_model_list();
        // Only the model and the lives are set up here; the level itself is started through
        // play_level.
        player_slots[0].model = find_model("Hero");
        player_slots[0].lives = 3;
    }
    void TearDown() override {
        input_release();
        SDL_Quit();
    }

    // Plays the level; at frame 3 the file gets a second enemy and the key is
    // pressed; the spawn entries standing at frame 10 are returned.
    int32_t entries_after_the_key() {
        // Stays -1 if frame 10 is never reached; a level missing at that frame gives -1 too.
        int32_t entries = -1;
        driver.on_frame = [&](int frame) {
            if (frame == 3) {
                // The file is written before the key is queued, so the reload finds the new text:
                // 2 entries if it happens, still 1 if the key is ignored.
                content.level = level_lines(2);
                content.write();
                push_reload_key(true);
            }
            if (frame == 5) push_reload_key(false);
            if (frame == 10) {
                entries = current_level ? current_level->numspawns : -1;
                // Ends the level, so that play_level returns.
                level_run.level_ended = true;
            }
        };
        LevelOrderEntry entry{};
        script_copy_text(entry.path, sizeof entry.path, LEVEL);
        play_level(&entry);
        return entries;
    }
};

TEST_F(ReloadKey, ReloadsTheRunningLevel) {
    EXPECT_EQ(entries_after_the_key(), 2);
    EXPECT_NE(std::string(debug_text).find("Reloaded"), std::string::npos) << debug_text;
}

TEST_F(ReloadKey, DoesNothingWhileADemoIsRecorded) {
    // Recording starts before the level does, so the key press at frame 3 falls inside it. The
    // level file still changes on disk, but the running level keeps its single entry.
    ASSERT_TRUE(demo_start_recording("run.dem"));
    EXPECT_EQ(entries_after_the_key(), 1);
    EXPECT_TRUE(demo_finish());
}

TEST(ReloadAllowed, OnlyInAGameOfThisMachineAlone) {
    ScratchDir dir;
    EXPECT_TRUE(reload_allowed());

    ASSERT_TRUE(demo_start_recording(dir.file("rec.dem").c_str()));
    EXPECT_FALSE(reload_allowed());
    EXPECT_TRUE(demo_finish());
    // The refusal lasts only as long as the recording does.
    EXPECT_TRUE(reload_allowed());

    DemoBuilder demo;
    demo.idle(5).write(dir.file("play.dem"));
    for (DemoMode mode : {DEMO_PLAYING, DEMO_TIMING}) {
        ASSERT_TRUE(demo_start_playback(dir.file("play.dem").c_str(), mode)) << demo_error();
        EXPECT_FALSE(reload_allowed()) << mode;
        demo_finish();
        EXPECT_TRUE(reload_allowed());
    }

    NetAgreement agreed{};
    // Even the hosting side of a network game is refused.
    agreed.host = true;
    net_play_begin(agreed, DemoRunOptions{}, nullptr, 0, false);
    EXPECT_FALSE(reload_allowed());
}

} // namespace
