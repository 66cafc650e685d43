// The status display: texts placed by the window offset, credits and
// joining, the timer and "TIME OVER", the life bars pixel by pixel, and the
// pause menu.
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "front/status.h"
#include "gfx/colour_tables.h"
#include "gfx/screen.h"
#include "gfx/sprite_queue.h"
#include "platform/controls.h"
#include "sound/music.h"
#include "support/front_fixture.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_run.h"
#include "world/player_slot.h"

namespace {

// Distinct palette indices, none of them 0, so each can be told from the cleared screen. Colour 7
// stays free for the arrow's picture.
constexpr uint8_t BLACK = 1, RED = 2, ORANGE = 3, GOLD = 4, WHITE = 5, SHADED = 6;

// The fixture replaces the colour globals and the blend table with these small known values, so a
// test can name the colour it expects in a single pixel. Text is checked through the sprite
// queue's output, life bars directly on main_screen.
class Status : public ::testing::Test {
  protected:
    World world;
    FrontFiles files;
    // Owned here, while multiply_table merely borrows the pointer. TearDown therefore clears the
    // global before this member is destroyed.
    std::unique_ptr<BlendTable> shade{new BlendTable};

    void SetUp() override {
        settings_defaults();
        world.add(player_model("Hero")).add(player_model("Brawler")).add(enemy_model("Thug"));
        // An enemy without a fall animation, needed where a joining player knocks enemies down.
        world.add(bare_model("Statue", "enemy"));
        world.load();
        // Called for its effect: it provides the current level, whose direction the status display
        // reads.
        world.level();
        colour_black = BLACK;
        colour_red = RED;
        colour_orange = ORANGE;
        colour_gold = GOLD;
        colour_white = WHITE;
        // Whatever two colours are blended, the result is SHADED, so a shaded pixel is recognised
        // without knowing what lay beneath it.
        std::memset(shade->map, SHADED, sizeof shade->map);
        multiply_table = shade.get();
        screen_clear(main_screen);
        clear_sprite_queue();
        any_pressed = 0;
        tick_count = 0;
        // Equal to tick_count, so no arrow time is left and the arrow stays hidden unless a test
        // asks for it.
        arrow_until = 0;
    }
    void TearDown() override {
        multiply_table = nullptr;
        clear_sprite_queue();
    }

    // One status pass as the frame update runs it, onto a black screen.
    void draw() {
        screen_clear(main_screen);
        clear_sprite_queue();
        draw_status();
        // The controls come after the drawing, so a change they make shows in the next pass. Tests
        // that look for the resulting text call draw() a second time.
        update_status();
        draw_sprite_queue(main_screen);
        clear_sprite_queue();
        // The bars go straight onto the screen and not through the queue, so they come after the
        // queued sprites have been drawn.
        draw_life_bars();
    }
    bool shows(int x, int y, int font, const std::string &text) {
        return text_on(main_screen, x, y, font, text);
    }
    Entity *hero(int index, const char *model = "Hero") {
        return world.spawn_player_at(index, model, 100.0f + 50.0f * index, 200.0f);
    }
};

TEST_F(Status, TheWindowOffsetMovesAllButTimeOverTheArrowAndThePause) {
    // -2 is the lowest offset these checks can take: it moves the texts at h + 2, and the pixel
    // tested above the timer frame, to row 0.
    for (int h : {0, 20, -2}) {
        SCOPED_TRACE("offset " + std::to_string(h));
        settings.hud_offset = h;
        // The entities of the previous round would otherwise stay in the pool beside the new ones.
        remove_all_entities();
        Entity *p = hero(0);
        player_slots[0].score = 1234;
        player_slots[0].lives = 3;
        Entity *thug = world.spawn_enemy_at("Thug", 300.0f, 200.0f);
        player_slots[0].opponent = thug;
        // 39999 / 400 is 99 after rounding down, the highest number the timer shows.
        level_run.level_timer = 39999;
        level_run.time_over = true;
        tick_count = 0;
        arrow_until = 50; // 50 ticks left: in the shown half of the blink
        draw();
        EXPECT_TRUE(shows(21, h + 2, 0, "Hero - 1234"));
        EXPECT_TRUE(shows(124, h + 9, 0, "x"));
        EXPECT_TRUE(shows(131, h + 2, 3, "3"));
        EXPECT_TRUE(shows(21, h + 19, 0, "Thug"));
        EXPECT_TRUE(shows(151, h + 6, 3, "99"));
        EXPECT_TRUE(shows(113, 110, 3, "TIME OVER"));
        EXPECT_EQ(main_screen->pixels[60 * 320 + 280], 7) << "the arrow at (280, 60)";
        // Life bars and the timer frame.
        EXPECT_EQ(main_screen->pixels[(h + 10) * 320 + 20], WHITE);
        EXPECT_EQ(main_screen->pixels[(h + 27) * 320 + 20], WHITE);
        EXPECT_EQ(main_screen->pixels[(h + 3) * 320 + 148], WHITE);
        EXPECT_EQ(main_screen->pixels[(h + 24) * 320 + 170], BLACK);
        // One row above the frame's top edge at h + 3, so the frame has moved by exactly the
        // offset.
        EXPECT_EQ(main_screen->pixels[(h + 2) * 320 + 148], 0);
        (void)p;

        level_run.game_paused = true;
        // Choice 0 is "Continue". The chosen entry is drawn in font 1, the other in font 0.
        pause_choice = 0;
        draw();
        EXPECT_TRUE(shows(130, 100, 3, "pause"));
        EXPECT_TRUE(shows(130, 120, 1, "Continue"));
        EXPECT_TRUE(shows(130, 132, 0, "End game"));
        level_run.game_paused = false;
    }
}

TEST_F(Status, SecondPlayersBarsAndTextsSitInTheRightColumn) {
    hero(1, "Brawler");
    player_slots[1].score = 7;
    player_slots[1].lives = 2;
    Entity *p2 = player_slots[1].entity;
    // The bar starts at x = 200 with its outline. 30 points fill 201 to 230 with gold, and the
    // missing 50 are shaded from 231 on, so the two pixels checked below lie on either side of
    // that edge.
    p2->shown_health = 30;
    p2->max_health = 80;
    draw();
    EXPECT_TRUE(shows(201, 2, 0, "Brawler - 7"));
    EXPECT_TRUE(shows(311, 2, 3, "2"));
    EXPECT_EQ(main_screen->pixels[11 * 320 + 201], GOLD);
    EXPECT_EQ(main_screen->pixels[11 * 320 + 231], SHADED);
    // No opponent: nothing under the bar.
    EXPECT_EQ(main_screen->pixels[27 * 320 + 200], 0);
}

TEST_F(Status, TheTimerShowsWholeFourHundredsFromZeroToNinetyNine) {
    struct Case {
        int32_t timer;
        const char *shown;
    };
    // The number is the timer divided by 400, rounded down and kept within 0 and 99. 39599 is one
    // below 99 * 400 and gives 98; 40000 would give 100 and is held at 99; a negative timer shows
    // 00.
    const Case cases[] = {{40000, "99"}, {39999, "99"}, {39599, "98"},  {400, "01"},
                          {399, "00"},   {-5, "00"},    {1000000, "99"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timer);
        level_run.level_timer = c.timer;
        draw();
        EXPECT_TRUE(shows(151, 6, 3, c.shown));
    }
}

TEST_F(Status, TimeOverStaysUntilTheRestartedTimerShowsNinetyEight) {
    level_run.time_over = true;
    level_run.level_timer = 39999;
    draw();
    EXPECT_TRUE(shows(113, 110, 3, "TIME OVER"));
    EXPECT_TRUE(level_run.time_over);
    // The first value below 99 * 400. The text is drawn before update_status clears the flag, so
    // it appears in this pass and is gone in the next.
    level_run.level_timer = 39599;
    draw();
    EXPECT_TRUE(shows(113, 110, 3, "TIME OVER")) << "shown once more as it clears";
    EXPECT_FALSE(level_run.time_over);
    draw();
    EXPECT_FALSE(shows(113, 110, 3, "TIME OVER"));
}

TEST_F(Status, TheArrowBlinksAndPointsTheWayTheLevelScrolls) {
    struct Case {
        // Unsigned, so at tick 700 the difference to 600 would wrap to a huge number instead of
        // going negative. The end has to be recognised by comparing the two before the remaining
        // time is used.
        uint32_t tick, until;
        int direction;
        bool right_arrow, left_arrow;
    };
    const Case cases[] = {
        {0, 600, 0, true, false},    // 600 left, 600 mod 200 = 0: shown
        {10, 600, 0, false, false},  // 590 mod 200 = 190: the hidden half
        {550, 600, 0, true, false},  // 50 left: shown
        {600, 600, 0, false, false}, // its time is over
        {700, 600, 0, false, false}, // long over
        {550, 600, 2, false, true},  // a left level: mirrored at (40, 60)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.tick) + " of " + std::to_string(c.until));
        tick_count = c.tick;
        arrow_until = c.until;
        // 2 stands for a level that scrolls left, 0 for one that scrolls right.
        current_level->direction = c.direction;
        draw();
        EXPECT_EQ(main_screen->pixels[60 * 320 + 280] == 7, c.right_arrow);
        EXPECT_EQ(main_screen->pixels[60 * 320 + 40] == 7, c.left_arrow);
    }
}

TEST_F(Status, WithoutCreditsAnAbsentPlayersAreaStaysEmptyAndStartDoesNothing) {
    credits = 0;
    // Start is pending, so the test covers both halves: no text invites the player, and the press
    // is not accepted either.
    player_slots[1].latched = CONTROL_START;
    draw();
    for (int y = 0; y < 30; ++y)
        for (int x = 181; x < 320; ++x)
            ASSERT_EQ(main_screen->pixels[y * 320 + x], 0) << x << "," << y;
    EXPECT_EQ(player_slots[1].joining, 0);
    EXPECT_EQ(credits, 0);
    EXPECT_EQ(player_slots[1].model, nullptr);
}

TEST_F(Status, WithCreditsStartBeginsJoiningWithTheFirstHero) {
    credits = 2;
    // The last tick of "Press start"; one tick later the number of credits takes its place.
    tick_count = 399;
    draw();
    EXPECT_TRUE(shows(201, 2, 0, "Press start"));
    tick_count = 400;
    draw();
    EXPECT_TRUE(shows(201, 2, 0, "Credit 2"));

    level_run.level_timer = 123;
    // The values before the join are deliberately odd, so that 0 lives and a full timer afterwards
    // can come only from the join.
    player_slots[1].lives = -1;
    // Left is pressed together with Start. The join has to clear both, or the next pass would take
    // Left as browsing and move on from Hero.
    player_slots[1].latched = CONTROL_START | CONTROL_LEFT;
    draw();
    EXPECT_EQ(player_slots[1].joining, 1);
    EXPECT_EQ(credits, 1);
    EXPECT_EQ(player_slots[1].lives, 0);
    EXPECT_EQ(player_slots[1].latched, 0u);
    EXPECT_EQ(level_run.level_timer, LEVEL_TIME);
    ASSERT_NE(player_slots[1].model, nullptr);
    EXPECT_STREQ(player_slots[1].model->name, "Hero");

    // Browsing with wrap-around; only player models are offered.
    draw();
    EXPECT_TRUE(shows(201, 2, 0, "Hero"));
    EXPECT_TRUE(shows(201, 12, 0, "Select hero"));
    // With two player models, either direction leads to the other one. Left from Hero wraps to the
    // end of the list, where Thug and Statue are passed over to reach Brawler, and Right from
    // Brawler wraps back to Hero.
    player_slots[1].latched = CONTROL_LEFT;
    draw();
    EXPECT_STREQ(player_slots[1].model->name, "Brawler");
    player_slots[1].latched = CONTROL_RIGHT;
    draw();
    EXPECT_STREQ(player_slots[1].model->name, "Hero");
    player_slots[1].latched = CONTROL_RIGHT;
    draw();
    EXPECT_STREQ(player_slots[1].model->name, "Brawler");
    EXPECT_EQ(player_slots[1].latched, 0u);
}

TEST_F(Status, ConfirmingAJoinSpawnsTheHeroAndKnocksDownStandingEnemies) {
    hero(0);
    Entity *standing = world.spawn_enemy_at("Thug", 200.0f, 200.0f);
    Entity *held = world.spawn_enemy_at("Thug", 120.0f, 200.0f);
    // Linked to player 1, so this enemy is being held. A newcomer must not knock it out of that
    // hold.
    link_entities(held, player_slots[0].entity);
    Entity *dead = world.spawn_enemy_at("Thug", 250.0f, 200.0f);
    dead->health = 0;
    Entity *no_fall = world.spawn_enemy_at("Statue", 260.0f, 200.0f);

    tick_count = 10; // later than the level's start: the newcomer drops in
    PlayerSlot &slot = player_slots[1];
    credits = 3;
    // Sets up by hand the state that Start leaves behind, so the pass below handles just the
    // confirmation.
    slot.joining = 1;
    slot.model = find_model("Brawler");
    slot.latched = CONTROL_ATTACK;
    // Both forms of the press are set, as confirming must consume both. If one remained, the new
    // hero would attack in the moment of arriving.
    slot.pressed = CONTROL_ATTACK;
    level_run.level_timer = 5;
    draw();

    ASSERT_NE(slot.entity, nullptr);
    EXPECT_EQ(slot.joining, 0);
    EXPECT_EQ(slot.lives, 3);
    EXPECT_EQ(slot.map, 1);
    EXPECT_EQ(slot.latched, 0u);
    EXPECT_EQ(slot.pressed, 0u);
    // The hero starts with the full health of its model.
    EXPECT_EQ(slot.entity->health, find_model("Brawler")->health);
    EXPECT_EQ(slot.entity->player_index, 1);
    EXPECT_EQ(level_run.level_timer, LEVEL_TIME);
    EXPECT_EQ(credits, 3) << "the credit was spent when joining began";

    EXPECT_EQ(standing->think, enemy_knocked_down);
    EXPECT_EQ(standing->animation, standing->model->animations[ANIM_FALL]);
    // The upward speed varies, so the test accepts the range 2.5 to 3.5 with a hundredth to spare
    // at either end.
    EXPECT_GT(standing->toss_speed, 2.49f);
    EXPECT_LT(standing->toss_speed, 3.51f);
    // The three exceptions: linked to a player, without health, and without a fall animation.
    for (Entity *e : {held, dead, no_fall})
        EXPECT_NE(e->think, enemy_knocked_down) << e->name;
}

TEST_F(Status, EscOpensThePauseMenuAndEscClosesItWithoutEnding) {
    hero(0);
    player_slots[0].lives = 2;
    // The music is paused beforehand so that closing the menu can be seen to resume it.
    music_pause(true);
    // draw() does not clear any_pressed. It has to be replaced or zeroed before the next pass, or
    // the same Esc would close the menu again.
    any_pressed = CONTROL_ESC;
    draw();
    EXPECT_TRUE(level_run.game_paused);
    EXPECT_EQ(pause_choice, 0);
    EXPECT_FALSE(shows(130, 100, 3, "pause")) << "the menu shows from the next frame";

    any_pressed = CONTROL_DOWN;
    draw();
    EXPECT_EQ(pause_choice, 1);
    // Released before the entries are checked, so Down does not move the choice a second time.
    any_pressed = 0;
    draw();
    EXPECT_TRUE(shows(130, 120, 0, "Continue"));
    EXPECT_TRUE(shows(130, 132, 1, "End game"));

    any_pressed = CONTROL_ESC;
    draw();
    EXPECT_FALSE(level_run.game_paused);
    EXPECT_FALSE(level_run.level_ended);
    EXPECT_EQ(player_slots[0].lives, 2);
    EXPECT_FALSE(music_stream.paused.load());

    // Opened again by the player's own Start, "Continue" is chosen afresh.
    any_pressed = 0;
    // Opening by Start looks at the player's own presses, while the menu itself listens to
    // any_pressed. They are set one at a time to keep the two steps apart.
    player_slots[0].pressed = CONTROL_START;
    draw();
    EXPECT_TRUE(level_run.game_paused);
    EXPECT_EQ(pause_choice, 0);
    player_slots[0].pressed = 0;
    any_pressed = CONTROL_START;
    draw();
    // Start confirms "Continue", which closes the menu and leaves the level running.
    EXPECT_FALSE(level_run.game_paused);
    EXPECT_FALSE(level_run.level_ended);
}

TEST_F(Status, EndGameEndsTheLevelAndTakesEveryLife) {
    hero(0);
    player_slots[0].lives = 2;
    player_slots[1].lives = 4;
    level_run.game_paused = true;
    pause_choice = 0;
    // Up from "Continue" wraps round to "End game", so the Jump that follows confirms the ending.
    any_pressed = CONTROL_UP;
    draw();
    any_pressed = CONTROL_JUMP;
    draw();
    EXPECT_TRUE(level_run.level_ended);
    EXPECT_FALSE(level_run.game_paused);
    EXPECT_EQ(player_slots[0].lives, 0);
    // Player 2 has no entity here, yet loses the lives too; otherwise the game could go on with
    // that slot.
    EXPECT_EQ(player_slots[1].lives, 0);
}

// The drawing changes nothing: joining, pausing and the end of "TIME OVER"
// wait for the controls that follow it in the frame.
TEST_F(Status, DrawingAloneOnlyDraws) {
    hero(0);
    // A pause, a join and the end of "TIME OVER" are all due at once. draw_status must leave them
    // untouched, and the single update_status below has to deal with them.
    credits = 3;
    player_slots[0].pressed = CONTROL_START;
    player_slots[1].latched = CONTROL_START;
    level_run.time_over = true;
    // Shows 98, which by itself would clear time_over.
    level_run.level_timer = 39599;
    screen_clear(main_screen);
    clear_sprite_queue();
    draw_status();
    EXPECT_EQ(credits, 3);
    EXPECT_EQ(player_slots[1].joining, 0);
    EXPECT_EQ(player_slots[1].latched, CONTROL_START);
    EXPECT_FALSE(level_run.game_paused);
    EXPECT_TRUE(level_run.time_over);
    EXPECT_EQ(level_run.level_timer, 39599);

    // The join is handled before the end of "TIME OVER" is tested. It refills the timer, the
    // display is back at 99, and so the flag survives this call.
    update_status();
    EXPECT_EQ(credits, 2);
    EXPECT_EQ(player_slots[1].joining, 1);
    EXPECT_TRUE(level_run.game_paused);
    EXPECT_TRUE(level_run.time_over) << "the join refilled the timer: 99 again";

    // Paused, a confirm press closes the menu only through the controls.
    player_slots[0].pressed = 0;
    any_pressed = CONTROL_ATTACK;
    // "End game" is chosen, so the confirmation ends the level as well as closing the menu.
    pause_choice = 1;
    draw_status();
    EXPECT_TRUE(level_run.game_paused);
    EXPECT_FALSE(level_run.level_ended);
    update_status();
    EXPECT_FALSE(level_run.game_paused);
    EXPECT_TRUE(level_run.level_ended);
}

TEST_F(Status, StartOfAnAbsentPlayerDoesNotPause) {
    // Without credits this Start cannot lead to a join, and as the player is not in the game it
    // must not reach the pause menu either.
    credits = 0;
    player_slots[1].pressed = CONTROL_START;
    draw();
    EXPECT_FALSE(level_run.game_paused);
}

// Expected rows of a bar at (x, y) on a black screen: value pixels of
// `fill`, the first `extra` of them orange, then the shaded rest.
std::vector<std::string> bar_rows(int maximum, int value, int extra) {
    auto ch = [](uint8_t v) { return char_from_pixel(v); };
    // The outline adds two columns to the points and the shadow a third; the fourth stays empty,
    // to catch a bar drawn too wide. The 9 rows are made up likewise: 7 of outline and filling,
    // one of shadow, one empty.
    const int width = maximum + 4;
    std::vector<std::string> rows(9, std::string(static_cast<size_t>(width), '.'));
    // Top and bottom edges run from column 0 to maximum + 1, so point i of the bar lies in column
    // i.
    for (int i = 0; i <= maximum + 1; ++i) {
        rows[0][static_cast<size_t>(i)] = ch(WHITE);
        rows[6][static_cast<size_t>(i)] = ch(WHITE);
    }
    for (int r = 1; r <= 5; ++r) {
        rows[static_cast<size_t>(r)][0] = ch(WHITE);
        rows[static_cast<size_t>(r)][static_cast<size_t>(maximum + 1)] = ch(WHITE);
        for (int i = 1; i <= maximum; ++i) {
            // The orange lies over the left end of the gold: with a value of 100 and 50 extra,
            // columns 1 to 50 are orange and 51 to 100 gold. Columns above the value are shaded.
            uint8_t c = i <= value ? (i <= extra ? ORANGE : GOLD) : SHADED;
            rows[static_cast<size_t>(r)][static_cast<size_t>(i)] = ch(c);
        }
    }
    // The shadow is set off by one pixel to the right and down, so it begins at row 1 beside the
    // bar and at column 1 beneath it.
    for (int r = 1; r <= 7; ++r)
        rows[static_cast<size_t>(r)][static_cast<size_t>(maximum + 2)] = ch(BLACK);
    for (int i = 1; i <= maximum + 2; ++i)
        rows[7][static_cast<size_t>(i)] = ch(BLACK);
    return rows;
}

TEST_F(Status, LifeBarsPixelByPixel) {
    struct Case {
        int value, maximum;
        int drawn_max, drawn_value, extra;
    };
    // The drawn length stops at 100 points. For 150 of 150 the remaining 50 become the orange
    // part, while 100 of 250 has no surplus and is simply a full bar. For 60 of 20 the length
    // grows to 60, so the filling does not run past its outline.
    const Case cases[] = {
        {150, 150, 100, 100, 50}, // 50 points above 100 show orange over the gold
        {30, 80, 80, 30, 0},      // 30 gold, 50 shaded in an 82-pixel outline
        {-7, 40, 40, 0, 0},       // below zero counts as nothing left
        {60, 20, 60, 60, 0},      // a value above the maximum stretches the bar
        {99, 99, 99, 99, 0},      {100, 250, 100, 100, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.maximum));
        screen_clear(main_screen);
        draw_life_bar(10, 40, c.value, c.maximum);
        // The compared area includes the empty column and row at the far edges, so drawing beyond
        // the shadow is noticed as well.
        EXPECT_EQ(screen_rows(main_screen, 10, 40, c.drawn_max + 4, 9),
                  bar_rows(c.drawn_max, c.drawn_value, c.extra));
        // Nothing outside the bar and its shadow.
        EXPECT_EQ(main_screen->pixels[39 * 320 + 10], 0);
        EXPECT_EQ(main_screen->pixels[40 * 320 + 9], 0);
    }
    screen_clear(main_screen);
    // A maximum of zero or less leaves no bar to draw, not even an outline, although the value is
    // positive. The loop goes through the whole screen to make sure.
    draw_life_bar(10, 40, 20, 0);
    draw_life_bar(10, 40, 20, -3);
    for (size_t i = 0; i < 320u * 240u; ++i)
        ASSERT_EQ(main_screen->pixels[i], 0);
}

} // namespace
