/*
 * Runs one game from hero choice to its end. After player_select, run_game walks the chosen set in
 * order, playing scenes and levels, tallying bonuses at each stage's end, and leaves the walk when
 * a level ends with nobody alive. The player slots carry lives, score and health from one level to
 * the next. The screens here share one pattern: text is queued with font_print, then frame_update
 * presents it and refreshes any_pressed and the ticks that the loops test.
 */
#include "front/game_loop.h"

#include "content/level.h"
#include "content/level_order.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "front/net_play.h"
#include "front/player_select.h"
#include "front/reload.h"
#include "front/rewind.h"
#include "front/scene_player.h"
#include "front/sync_test.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "gfx/screen.h"
#include "platform/controls.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "world/combat.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player_slot.h"
#include "world/player_spawn.h"

// Replaces the current background with a cleared screen. The old one is released first, because
// background_screen is the only handle used here; stage_complete and game_over release the new one
// when they leave.
static void black_background() {
    release_background();
    background_screen = screen_alloc(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!background_screen) fatal_error("Out of memory!");
    screen_clear(background_screen);
}

static bool anyone_alive() {
    return player_slots[0].lives > 0 || player_slots[1].lives > 0;
}

void run_game(uint32_t start_p1, uint32_t start_p2, int32_t set) {
    // The -1 of a cancelled difficulty choice ends here, before any game state or music is
    // touched.
    if (set < 0 || set >= level_order.numsets || set >= MAX_LEVEL_SETS) return;
    const LevelSet &chosen = level_order.sets[set];
    secret_allowed = chosen.ifcomplete;

    if (player_select(start_p1, start_p2)) {
        int32_t stage = 1;
        bool finished = true;
        const int32_t count =
            chosen.numentries < MAX_SET_ENTRIES ? chosen.numentries : MAX_SET_ENTRIES;
        for (int32_t i = 0; i < count; ++i) {
            const LevelOrderEntry *entry = chosen.entries[i];
            if (!entry) continue;
            if (entry->scene) {
                play_scene(entry->path);
            } else if (!play_level(entry)) {
                if (!anyone_alive()) game_over();
                finished = false;
                break;
            }
            // Stages are counted by these marks, not by entries: a level, a scene and a marked
            // level make one stage. Zeroing the health drops what play_level stored in the slots,
            // so it carries over only within a stage.
            if (entry->next) {
                stage_complete(stage);
                stage += 1;
                player_slots[0].health = 0;
                player_slots[1].health = 0;
            }
        }
        if (finished) {
            // Reached only when no level was lost; leaving player_select with Esc doesn't count.
            // The count stops at INT32_MAX instead of overflowing.
            if (settings.games_finished < INT32_MAX) settings.games_finished += 1;
            fade_out();
        }
    }
    music_stop();
}

// Players are spawned only after the level run has started, and only those with lives. The loop
// then leaves everything to frame_update until level_ended is set.
int32_t play_level(const LevelOrderEntry *entry) {
    // A reload starts the level again with the health it began with.
    const int32_t carried[2] = {player_slots[0].health, player_slots[1].health};
    start_level_run(entry->path);
    for (int32_t i = 0; i < 2; ++i) {
        if (player_slots[i].lives > 0) spawn_player(i);
    }
    sync_test_new_level();
    rewind_new_level();
    while (!level_run.level_ended) {
        frame_update(FRAME_IN_LEVEL);
        // The press is taken first, so it is used up even when a reload isn't allowed.
        if (take_reload_press() && reload_allowed()) {
            // Returns only once an attempt has loaded, with the level run started and the players
            // spawned again, so the loop simply goes on.
            reload_level(entry->path, carried);
            continue;
        }
    }
    fade_out();
    // Health is copied back before end_level_run; a slot without an entity keeps its earlier
    // value.
    for (PlayerSlot &slot : player_slots) {
        if (slot.entity) slot.health = slot.entity->health;
    }
    music_stop();
    end_level_run();
    return anyone_alive() ? 1 : 0;
}

// Moves up to one tally step from a bonus into the player's score.
static bool tally_step(int32_t player, int64_t &bonus) {
    if (bonus <= 0) return false;
    int64_t step = bonus < TALLY_STEP ? bonus : TALLY_STEP;
    add_score(player, step);
    // The bonus loses exactly what the score gained, so skipping midway neither loses nor doubles
    // points: 25 goes as 10, 10 and 5.
    bonus -= step;
    return true;
}

void stage_complete(int32_t stage) {
    black_background();
    play_music("data/music/complete.pmx", false);

    int64_t clear[2], life[2];
    for (int32_t p = 0; p < 2; ++p) {
        clear[p] = CLEAR_BONUS;
        // No lives, no bonus: a count at or below 0 never takes points away.
        const int32_t lives = player_slots[p].lives;
        life[p] = lives > 0 ? int64_t{lives} * LIFE_BONUS : 0;
    }
    frame_update(FRAME_SCREEN);
    // Ticks from before and during the first frame are dropped, so the tally starts at zero.
    tick_count = 0;

    uint32_t tallied = 0; // ticks of the screen already tallied
    bool end_set = false;
    uint32_t end_time = 0;
    int32_t beep_channel = -1;
    for (;;) {
        font_print(75, 60, 3, "Stage %i complete!", stage);
        font_print(10, 100, 0, "Clear bonus");
        font_print(10, 120, 0, "Life bonus");
        font_print(10, 140, 0, "Total score");
        for (int32_t p = 0; p < 2; ++p) {
            if (player_slots[p].lives <= 0) continue;
            const int32_t x = p == 0 ? 100 : 200;
            font_print(x, 100, 0, "%i", static_cast<int32_t>(clear[p]));
            font_print(x, 120, 0, "%lli", static_cast<long long>(life[p]));
            font_print(x, 140, 0, "%u", player_slots[p].score);
        }

        // Catches up tick by tick, so the speed doesn't depend on the frame rate. Each player's
        // life bonus waits for the clear bonus: 10000 takes 1000 ticks, and three lives add 300
        // more.
        for (; tallied < tick_count; ++tallied) {
            bool moved = false;
            for (int32_t p = 0; p < 2; ++p) {
                if (!tally_step(p, clear[p])) {
                    if (tally_step(p, life[p])) moved = true;
                } else {
                    moved = true;
                }
            }
            if (moved) {
                end_set = false;
                // At most one beep per 16 ticks, cutting off the one before.
                if (tallied % 16 == 0) {
                    stop_channel(beep_channel);
                    const int32_t volume = settings.effects_volume / 2;
                    beep_channel = play_sample(sound_beep, 0, volume, volume, 100);
                }
            } else if (!end_set) {
                // Set once, at the first tick that moves nothing, so later idle ticks don't push
                // the end back; 800 ticks are 4 seconds at 200 a second.
                end_set = true;
                end_time = tick_count + TALLY_LINGER;
            }
        }

        // Decided before frame_update, which overwrites any_pressed; the text queued in this pass
        // is still presented before the loop ends.
        const bool leave = (any_pressed & CONTROL_MASK_ANY) || (end_set && tick_count > end_time);
        frame_update(FRAME_SCREEN);
        if (leave) break;
    }

    // Skipped or not, every point left is paid out, extra lives included.
    for (int32_t p = 0; p < 2; ++p) {
        if (clear[p] > 0) add_score(p, clear[p]);
        if (life[p] > 0) add_score(p, life[p]);
    }
    release_background();
}

// Esc or Start leaves at once. Otherwise the screen stays for more than 1600 ticks, 8 seconds at
// 200 a second.
void game_over() {
    black_background();
    play_music("data/music/gameover.pmx", false);
    tick_count = 0;
    for (;;) {
        font_print(113, 110, 3, "GAME OVER");
        frame_update(FRAME_SCREEN);
        if (any_pressed & (CONTROL_ESC | CONTROL_START)) break;
        // The tune's end is the sound output's, which differs between the
        // two machines of a network game: there the ticks alone decide.
        if (tick_count > GAME_OVER_TICKS && (net_play_active() || !music_get_info(nullptr, nullptr)))
            break;
    }
    release_background();
}
