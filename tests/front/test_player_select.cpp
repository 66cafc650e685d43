// Player select driven headless: joining from the main menu's buttons and
// by any control, browsing with wrap-around past non-player and secret
// models, remaps, confirming, two players, Esc.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/settings.h"
#include "front/frame.h"
#include "front/player_select.h"
#include "gfx/screen.h"
#include "platform/controls.h"
#include "sound/music.h"
#include "support/front_fixture.h"
#include "support/model_builder.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player_slot.h"

namespace {

// The tests script presses into the driver before calling player_select, which runs its own frame
// loop until the script ends it. What happens in between can be seen only from driver.on_frame,
// because the selection entities no longer exist once the call returns.
class PlayerSelect : public ::testing::Test {
  protected:
    World world;
    FrontFiles files;
    // 20 ms pass per frame, which is four ticks of 5 ms.
    FrameDriver driver{20};

    void SetUp() override {
        settings_defaults();
        any_pressed = 0;
        // Reset here because the browsing test leaves this global at 1, which would put Ninja
        // among the choices of whichever test follows.
        secret_allowed = 0;
        // Load order: Hero, Thug (an enemy), Brawler, Ninja (secret).
        world.add(player_model("Hero")).add(enemy_model("Thug")).add(player_model("Brawler"));
        world.add(player_model("Ninja"));
        world.load();
        // The flag goes onto the loaded model, so this has to come after load().
        find_model("Ninja")->secret = 1;
        remap = new RemapTable;
        // One alternative palette is enough to tell the players apart: player 1 must show a null
        // remap and player 2 exactly this pointer. The model takes ownership, so the fixture must
        // not delete it.
        find_model("Hero")->remaps[0] = remap; // released with the model
    }
    RemapTable *remap = nullptr;

    // The selection entity standing for player `index`, found by place.
    static Entity *selection(int index) {
        // Both coordinates are whole numbers that a float holds exactly, so comparing with == is
        // reliable. The result is null as long as the player has no selection entity, hence the
        // checks in the callers.
        const float x = index == 0 ? 83.0f : 238.0f;
        for (Entity &e : entity_pool)
            if (e.exists && e.x == x && e.z == 230.0f) return &e;
        return nullptr;
    }
};

TEST_F(PlayerSelect, TheMainMenusButtonsJoinAtOnceWithTheFirstHero) {
    // Leftovers of an earlier game, planted in both slots so that the zeros expected below prove a
    // reset.
    player_slots[0].score = 999;
    player_slots[1].lives = 5;
    int credits_seen = -1;
    float x = 0;
    int direction = -1;
    // Starts as the non-null remap, so the later check for nullptr fails if the selection entity
    // was never found. The -1 values above serve the same purpose.
    const RemapTable *shown_remap = remap;
    std::string hero;
    driver.on_frame = [&](int frame) {
        if (frame != 1) return;
        credits_seen = credits;
        if (Entity *e = selection(0)) {
            x = e->x;
            direction = e->direction;
            shown_remap = e->remap;
            hero = e->model->name;
        }
    };
    driver.idle(1).tap(CONTROL_JUMP);
    // The arguments are the buttons that started player 1 and player 2 in the main menu; 0 means
    // the player was not started there.
    EXPECT_EQ(player_select(CONTROL_START, 0), 1);
    EXPECT_EQ(credits_seen, 3);
    EXPECT_EQ(x, 83.0f);
    EXPECT_EQ(direction, 1) << "player 1 faces right";
    EXPECT_EQ(shown_remap, nullptr) << "player 1 shows the hero's own colours";
    EXPECT_EQ(hero, "Hero");
    EXPECT_EQ(player_slots[0].model, find_model("Hero"));
    EXPECT_EQ(player_slots[0].map, 0);
    EXPECT_EQ(player_slots[0].lives, 3);
    EXPECT_EQ(player_slots[0].score, 0u) << "the slots start the game empty";
    EXPECT_EQ(player_slots[1].lives, 0);
    // Player 1's entry costs nothing. The tests with a second player end at 2, so it is that join
    // which takes a credit.
    EXPECT_EQ(credits, 3);
    EXPECT_EQ(count_entities(0xFF), 0) << "the selection entities go with the screen";
    // The screen ran several frames, yet the game has to begin with its clock at zero.
    EXPECT_EQ(tick_count, 0u);
}

TEST_F(PlayerSelect, BrowsingWrapsAndSkipsWhatCannotBeChosen) {
    struct Case {
        int secret;
        uint32_t button;
        std::vector<std::string> heroes; // after each press
    };
    // The load order is Hero, Thug, Brawler, Ninja and browsing starts at Hero. With secrets
    // allowed, Left wraps to Ninja, goes on to Brawler, then passes over Thug to Hero. Without
    // them two heroes remain, so both directions give the same sequence.
    const Case cases[] = {
        {0, CONTROL_LEFT, {"Brawler", "Hero", "Brawler"}},
        {0, CONTROL_RIGHT, {"Brawler", "Hero", "Brawler"}},
        {1, CONTROL_LEFT, {"Ninja", "Brawler", "Hero"}},
        {1, CONTROL_RIGHT, {"Brawler", "Ninja", "Hero"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button == CONTROL_LEFT ? "Left" : "Right") +
                     (c.secret ? " with secrets" : ""));
        secret_allowed = c.secret;
        std::vector<std::string> seen;
        driver.on_frame = [&](int) {
            Entity *e = selection(0);
            std::string now = e ? e->model->name : "";
            // Notes a name only when it differs from the last one, so a hero shown for many frames
            // counts once. Frames without a selection entity give an empty name and are left out.
            if (!now.empty() && (seen.empty() || seen.back() != now)) seen.push_back(now);
        };
        driver.taps(c.button, 3).tap(CONTROL_ATTACK);
        EXPECT_EQ(player_select(CONTROL_ATTACK, 0), 1);
        // Hero is what the screen opens with, before the first press, so it precedes the names
        // listed in the case.
        std::vector<std::string> want{"Hero"};
        want.insert(want.end(), c.heroes.begin(), c.heroes.end());
        EXPECT_EQ(seen, want);
        // The model confirmed must be the one browsed to last, not merely the one displayed at
        // some time.
        EXPECT_STREQ(player_slots[0].model->name, c.heroes.back().c_str());
    }
}

TEST_F(PlayerSelect, EscBeforeAnyoneIsReadyReturnsZero) {
    driver.idle(2).tap(CONTROL_ESC);
    EXPECT_EQ(player_select(CONTROL_START, 0), 0);
    EXPECT_EQ(player_slots[0].model, nullptr) << "not confirmed";
    EXPECT_EQ(count_entities(0xFF), 0);
    // No music may be left open after the screen is abandoned.
    EXPECT_FALSE(music_get_info(nullptr, nullptr));
}

TEST_F(PlayerSelect, AnyControlJoinsAPlayerWhoWasNotStarted) {
    // Player 2 joins with a direction; that press does not browse.
    int credits_after_join = -1;
    std::string hero_after_join;
    driver.on_frame = [&](int frame) {
        if (frame == 3) {
            credits_after_join = credits;
            if (Entity *e = selection(1)) hero_after_join = e->model->name;
        }
    };
    // The second argument of tap is player 2's control. Right makes player 2 join, Attack confirms
    // that player, and the last tap confirms player 1, which ends the screen. Had Right also
    // browsed, the hero seen in frame 3 would be Brawler.
    driver.idle(1).tap(0, CONTROL_RIGHT).tap(0, CONTROL_ATTACK).tap(CONTROL_ATTACK);
    EXPECT_EQ(player_select(CONTROL_START, 0), 1);
    EXPECT_EQ(credits_after_join, 2);
    EXPECT_EQ(hero_after_join, "Hero");
    EXPECT_EQ(player_slots[1].model, find_model("Hero"));
    EXPECT_EQ(player_slots[1].map, 1);
    EXPECT_EQ(credits, 2);
}

TEST_F(PlayerSelect, TwoJoinedPlayersBothHaveToConfirm) {
    bool p2_ready_text = false, p1_ready_text = false;
    const RemapTable *p2_remap = nullptr;
    int p2_direction = -1;
    driver.on_frame = [&](int) {
        const Screen *s = driver.last_frame.get();
        // The flags accumulate over the frames, since the text needs to appear in just one of them
        // to count.
        p2_ready_text = p2_ready_text || text_on(s, 205, 173, 0, "Player 2 ready!");
        p1_ready_text = p1_ready_text || text_on(s, 53, 173, 0, "Player 1 ready!");
        if (Entity *e = selection(1)) {
            p2_remap = e->remap;
            p2_direction = e->direction;
        }
    };
    // Both join at once; player 2 confirms, waits, then player 1.
    driver.idle(1).tap(0, CONTROL_SPECIAL).idle(10).tap(CONTROL_START);
    EXPECT_EQ(player_select(CONTROL_START, CONTROL_START), 1);
    EXPECT_TRUE(p2_ready_text);
    EXPECT_FALSE(p1_ready_text) << "the screen ends in the frame player 1 confirms";
    EXPECT_EQ(p2_remap, remap) << "player 2 shows the hero's first alternative colours";
    EXPECT_EQ(p2_direction, 0) << "player 2 faces left";
    EXPECT_EQ(credits, 2);
    EXPECT_EQ(player_slots[0].map, 0);
    EXPECT_EQ(player_slots[1].map, 1);
}

TEST_F(PlayerSelect, WithoutAnySelectableHeroTheProgramEnds) {
    // With Hero and Brawler turned into enemies, the one player model left is Ninja, which is
    // secret while secret_allowed is 0. The search for a first hero therefore finds nothing.
    find_model("Hero")->type = MODEL_TYPE_ENEMY;
    find_model("Brawler")->type = MODEL_TYPE_ENEMY;
    EXPECT_EQ(fatal_message_of([] { player_select(CONTROL_START, 0); }),
              "Fatal: can't find any player models!");
}

} // namespace
