#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/demo.h"
#include "front/net_play.h"
#include "front/frame.h"
#include "front/game_loop.h"
#include "front/menus.h"
#include "front/player_select.h"
#include "front/scene_player.h"
#include "front/stats.h"
#include "front/sync_test.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "platform/controls.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/video.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "sound/sample_cache.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player_slot.h"
#include "world/world_common.h"

static constexpr const char *DEVICE_MENU_DIR = "/usr/gp2x";
static constexpr const char *DEVICE_MENU = "/usr/gp2x/gp2xmenu";

static void step(const char *line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The effects every part of the game shares, in load order. A sound that
// cannot be loaded keeps the id -1 and the game stays silent for it.
static const struct {
    int32_t *id;
    const char *path;
} STANDARD_SOUNDS[] = {
    {&sound_beat, "data/sounds/beat1.wav"},
    {&sound_fall, "data/sounds/fall.wav"},
    {&sound_get, "data/sounds/get.wav"},
    {&sound_money, "data/sounds/money.wav"},
    {&sound_jump, "data/sounds/jump.wav"},
    {&sound_indirect, "data/sounds/indirect.wav"},
    {&sound_punch, "data/sounds/punch.wav"},
    {&sound_1up, "data/sounds/1up.wav"},
    {&sound_timeover, "data/sounds/timeover.wav"},
    {&sound_beep, "data/sounds/beep.wav"},
    {&sound_beep2, "data/sounds/beep2.wav"},
    {&sound_bike, "data/sounds/bike.wav"},
};

// The four fonts, in number order, with the message each failure ends in.
static const struct {
    const char *path;
    const char *failure;
} STANDARD_FONTS[FONT_COUNT] = {
    {"data/sprites/font", "Unable to load font #1!\n"},
    {"data/sprites/font2", "Unable to load font #2!\n"},
    {"data/sprites/font3", "Unable to load font #3!\n"},
    {"data/sprites/font4", "Unable to load font #4!\n"},
};

// The sprites every level shares, in load order, with their hot spots.
static const struct {
    int32_t *id;
    const char *path;
    int32_t centre_x, centre_y;
} STANDARD_SPRITES[] = {
    {&shadow_sprites[1], "data/sprites/shadow1", 9, 3},
    {&shadow_sprites[2], "data/sprites/shadow2", 14, 5},
    {&shadow_sprites[3], "data/sprites/shadow3", 19, 6},
    {&shadow_sprites[4], "data/sprites/shadow4", 24, 8},
    {&shadow_sprites[5], "data/sprites/shadow5", 29, 9},
    {&shadow_sprites[6], "data/sprites/shadow6", 34, 11},
    {&sprite_arrow, "data/sprites/arrow", 0, 0},
    {&sprite_hole, "data/sprites/hole", 0, 0},
};

static void start_sound() {
    // A time demo runs faster than sound can play, and nothing of the run
    // may wait on the audio thread: it runs as with sound switched off.
    if (!settings.sound_enabled || demo_mode() == DEMO_TIMING || !sound_init(6)) {
        step("Sound disabled.");
        return;
    }
    step("Soundcard initialized.");
    if (!sound_start(settings.sample_bits, settings.sample_rate)) {
        std::printf("Warning: can't play sound at %u Hz!\n",
                    static_cast<unsigned>(settings.sample_rate));
        std::fflush(stdout);
    }
    set_device_volume(settings.device_volume);
    step("Loading sounds...");
    for (const auto &sound : STANDARD_SOUNDS) *sound.id = sound_cache_load(sound.path);
}

void startup() {
    std::printf("Scrapwick V%X.%04X, compile date: Feb 20 2006\n\n", 1, 0x29);
    settings_load();
    // The world's sounds of a frame start after its ticks (a frame played a
    // second time, by the sync test, starts none).
    set_world_effects(EFFECTS_LISTED);

    step("Screen allocation...");
    main_screen = screen_alloc(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!main_screen) fatal_error("Not enough memory!\n");
    screen_clear(main_screen);

    step("Loading font...");
    for (int32_t n = 0; n < FONT_COUNT; ++n)
        if (!font_load(n, STANDARD_FONTS[n].path)) fatal_error("%s", STANDARD_FONTS[n].failure);
    step("Initializing GP2X...");
    device_open();
    step("Initializing SDL...");
    if (!sdl_start()) fatal_error("Error on SDL_Init!\n");
    step("Timer init...");
    timer_start();
    start_sound();
    step("Object engine init...");
    entity_pool_init();
    step("Loading sprites...");
    for (const auto &sprite : STANDARD_SPRITES)
        *sprite.id = load_sprite(sprite.path, sprite.centre_x, sprite.centre_y);
    step("Loading models...");
    load_model_list();
    step("Loading level order...");
    load_level_order();
    step("Input init...");
    input_init();
    bind_controls_from_settings();
    step("Video mode...");
    if (output_screen) {
        if (!set_video_mode(output_screen->width, output_screen->height))
            fatal_error("Unable to set video mode: %ix%i!\n", output_screen->width, output_screen->height);
    } else if (!set_video_mode(SCREEN_WIDTH, SCREEN_HEIGHT)) {
        fatal_error("Unable to set video mode: 320x240!\n");
    }
    for (int i = 0; i < 256; ++i) neon_table[i] = static_cast<uint8_t>(i);
}

void shutdown_program(int status, const char *message) {
    // The run's own files are closed first, while the players' records still
    // stand and before the working directory changes: the settings write
    // that follows cannot cost them their last line or record, whatever
    // becomes of it.
    stats_close();
    if (sync_test_active()) {
        std::printf("synctest: %u level frames checked, %llu frames played again\n",
                    sync_test_frames_checked(),
                    static_cast<unsigned long long>(sync_test_frames_replayed()));
        std::fflush(stdout);
    }
    if (!demo_finish()) {
        const char *warning = "Warning: the demo file could not be written completely!\n";
        std::printf("%s", warning);
        std::fflush(stdout);
        std::fputs(warning, stderr);
        // The run itself may have gone well; its record did not.
        if (status == 0) status = 1;
    }
    // A network game's peer gets the input it still lacks and goodbye; the
    // guest's own settings come back before they are saved.
    net_play_finish();
    settings_save();

    step("Release level data...");
    release_level_order();
    release_level();
    step("Release graphics data...");
    screen_free(main_screen);
    main_screen = nullptr;
    screen_free(output_screen);
    output_screen = nullptr;
    release_sprites();
    release_background();
    for (int32_t n = 0; n < FONT_COUNT; ++n) font_free(n);
    step("Release game data...");
    entity_pool_release();
    release_models();
    step("Release timer...");
    step("Release input hardware...");
    input_release();
    step("Release sound system...");
    sound_exit();
    std::printf("Done.\n\n\n");
    std::fputs(message, stdout);
    std::fflush(stdout);
    sdl_stop();
    device_close();

    // Back to the device menu; where there is none, the exit status tells
    // whether the run ended normally.
    if (chdir(DEVICE_MENU_DIR) == 0) execl(DEVICE_MENU, DEVICE_MENU, static_cast<char *>(nullptr));
    std::exit(status);
}

void program_flow() {
    load_background("data/bgs/logo", false);
    // Logo: until 1200 ticks have run or any button is pressed.
    while (tick_count < 1200) {
        frame_update(FRAME_SCREEN);
        if (any_pressed & CONTROL_MASK_ANY) break;
    }
    play_music("data/music/remix.pmx", true);
    play_scene("data/scenes/logo.txt");
    title_screen();
    program_quit();
}

void warp_flow(const char *level_path, const char *hero) {
    Model *model = hero ? find_model(hero) : next_player_model(nullptr);
    if (!model || model->type != MODEL_TYPE_PLAYER)
        fatal_error("No player model named '%s' is loaded!\n", hero ? hero : "");
    // As player select leaves a new game: player 1 alone, with a fresh stock.
    credits = START_CREDITS;
    std::memset(static_cast<void *>(player_slots), 0, sizeof player_slots);
    player_slots[0].model = model;
    player_slots[0].map = 0;
    player_slots[0].lives = 3;
    credits -= 1;

    LevelOrderEntry entry{};
    if (std::strlen(level_path) >= sizeof entry.path)
        fatal_error("Level path too long: '%s'\n", level_path);
    std::snprintf(entry.path, sizeof entry.path, "%s", level_path);
    play_level(&entry);
    music_stop();
    title_screen();
    program_quit();
}
