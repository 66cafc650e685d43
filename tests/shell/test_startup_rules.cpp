// The program's spine as the player and the console see it: start-up in its
// fixed order with one progress line per step, the silent start with sound
// switched off, the logo wait and the presses that cut it short, the
// shutdown's release order, the time-over sound and the volume buttons.
//
// Start-up and shutdown run for real in a child process (the shutdown ends
// the process); its standard output goes to a file the test reads back.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "platform/controls.h"
#include "platform/device.h"
#include "shell/startup.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "sound/sample.h"
#include "support/front_fixture.h"
#include "support/gif_builder.h"
#include "support/model_builder.h"
#include "support/test_support.h"
#include "support/wav_builder.h"
#include "support/world_builder.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player_slot.h"

namespace {

// ---------------------------------------------------------------------------
// Start-up and shutdown in a child process

struct ChildRun {
    int status = -1; // exit status; -1 when it did not exit normally
    std::string output;
};

// Runs `body` in a child whose standard output goes to a file in `dir`. The
// body is expected to end the process itself.
template <typename Body> ChildRun in_child(const ScratchDir &dir, Body body) {
    const std::string out = dir.file("stdout.txt");
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(98);
        close(fd);
        try {
            body();
        } catch (...) {
        }
        std::fflush(stdout);
        _exit(99); // the body came back: not what a shutdown does
    }
    ChildRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.output = read_file(out);
    return run;
}

const char *const STANDARD_SOUND_FILES[12] = {
    "data/sounds/beat1.wav", "data/sounds/fall.wav",  "data/sounds/get.wav",
    "data/sounds/money.wav", "data/sounds/jump.wav",  "data/sounds/indirect.wav",
    "data/sounds/punch.wav", "data/sounds/1up.wav",   "data/sounds/timeover.wav",
    "data/sounds/beep.wav",  "data/sounds/beep2.wav", "data/sounds/bike.wav"};

// Everything start-up reads, as plain files in the current directory, less
// the paths in `missing`.
void write_startup_files(const std::vector<std::string> &missing = {}) {
    ContentFiles files;
    auto add = [&](const std::string &path, const std::string &bytes) {
        for (const std::string &m : missing)
            if (m == path) return;
        files.add(path, bytes);
    };
    const char *const fonts[4] = {"font", "font2", "font3", "font4"};
    for (int n = 0; n < 4; ++n)
        add(std::string("data/sprites/") + fonts[n] + ".gif", make_test_font_gif(8 + n));
    for (const char *name :
         {"shadow1", "shadow2", "shadow3", "shadow4", "shadow5", "shadow6", "arrow", "hole"})
        add(std::string("data/sprites/") + name + ".gif", tiny_gif(6, 4));
    std::vector<int16_t> tone(200);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(i % 20 < 10 ? 2000 : -2000);
    for (const char *path : STANDARD_SOUND_FILES)
        add(path, wav_pcm16(tone, 11025));
    add("data/models.txt", script_lines({"load Hero data/chars/hero.txt"}));
    add("data/levels.txt", script_lines({"set Easy", "file data/levels/one.txt"}));
    // The model and its frame images come last: a missing list never reads them.
    files.model("data/chars/hero.txt", bare_model("Hero", "player").lines());
    files.write_files(".");
}

// settings.sav with the defaults but for sound and device volume.
void write_settings(bool sound_on, int32_t device_volume) {
    Settings saved = settings;
    settings_defaults();
    settings.sound_enabled = sound_on ? 1 : 0;
    settings.device_volume = device_volume;
    write_file(SETTINGS_FILE,
               std::string(reinterpret_cast<const char *>(&settings), sizeof settings));
    settings = saved;
}

// What the child may have inherited from earlier tests, released so that
// its start-up begins from nothing.
void release_inherited() {
    release_level_order();
    release_level();
    screen_free(main_screen);
    main_screen = nullptr;
    release_sprites();
    release_background();
    for (int32_t n = 0; n < FONT_COUNT; ++n)
        font_free(n);
    entity_pool_release();
    release_models();
    sound_exit();
    // The standard sounds' ids as a fresh process has them.
    for (int32_t *id :
         {&sound_beat, &sound_fall, &sound_get, &sound_money, &sound_jump, &sound_indirect,
          &sound_punch, &sound_1up, &sound_timeover, &sound_beep, &sound_beep2, &sound_bike})
        *id = 0;
}

// The fixtures of the world and the front end leave a main screen behind.
void free_main_screen() {
    screen_free(main_screen);
    main_screen = nullptr;
}

// Printed by the child between start-up and shutdown.
void report_started() {
    std::printf("sounds:");
    for (int32_t id : {sound_beat, sound_fall, sound_get, sound_money, sound_jump, sound_indirect,
                       sound_punch, sound_1up, sound_timeover, sound_beep, sound_beep2, sound_bike})
        std::printf(" %d", id);
    int loaded = 0;
    for (const SoundSample &s : sound_samples)
        loaded += s.data != nullptr;
    std::printf("\nsamples: %d\nvolume: %d\n", loaded, mixer_output_percent());
}

// Called from the shutdown's level step: what is still there at that moment.
void report_level_release() {
    std::printf("at the level release: settings.sav %s, level sets %d, screen %s, fonts %s, "
                "sprites %s, entities %s, models %d, sound %s\n",
                access(SETTINGS_FILE, F_OK) == 0 ? "saved" : "missing", int(level_order.numsets),
                main_screen ? "yes" : "no", fonts[0].loaded ? "yes" : "no",
                sprite_count ? "yes" : "no", entity_pool[0].exists ? "yes" : "no", int(model_count),
                sound_system.initialised ? "yes" : "no");
}

void start_up_and_quit() {
    release_inherited();
    std::snprintf(pack_path, sizeof pack_path, "%s", "no-such.pak");
    mixer_write_volume(77, 77); // left alone unless start-up sets a volume
    set_exit_handler(shutdown_program);
    startup();
    report_started();
    // One live entity, so that the level release can tell whether the pool
    // has been emptied yet.
    if (!spawn_entity(0.0f, 200.0f, 0.0f, "Hero")) std::printf("no entity\n");
    set_level_release_hook(report_level_release);
    program_exit(0, "%s", "Bye.\n");
}

const char *const BANNER = "Scrapwick V1.0029, compile date: Feb 20 2006\n\n";

// Start-up's progress lines with sound on; the sound step's two lines are
// replaced by one when sound is off.
const std::vector<std::string> STARTUP_LINES = {
    "Screen allocation...", "Loading font...",        "Initializing GP2X...",
    "Initializing SDL...",  "Timer init...",          "Soundcard initialized.",
    "Loading sounds...",    "Object engine init...",  "Loading sprites...",
    "Loading models...",    "Loading level order...", "Input init...",
    "Video mode..."};

std::string startup_lines_to(const std::string &last, bool sound_on = true) {
    std::string out = BANNER;
    for (const std::string &line : STARTUP_LINES) {
        if (line == "Soundcard initialized.") {
            out += sound_on ? line + "\n" : "Sound disabled.\n";
        } else if (line != "Loading sounds..." || sound_on) {
            out += line + "\n";
        }
        if (line == last) break; // the step that failed prints nothing more
        if (line == "Loading models...") out += "Cacheing 'Hero'\n"; // the list's one entry
    }
    return out;
}

std::string shutdown_lines(const std::string &level_report) {
    return "Release level data...\n" + level_report +
           "Release graphics data...\n"
           "Release game data...\n"
           "Release timer...\n"
           "Release input hardware...\n"
           "Release sound system...\n"
           "Done.\n\n\n";
}

struct StartupRun : ::testing::Test {
    void TearDown() override { settings_defaults(); }
};

TEST_F(StartupRun, EveryStepPrintsItsLineInOrderAndShutdownReleasesInOrder) {
    struct Case {
        const char *what;
        bool settings_file, sound_on;
        int32_t device_volume;
        std::vector<std::string> missing;
        const char *sounds;
        int samples, volume;
    } cases[] = {
        {"defaults, no settings file", false, true, 14, {}, "0 1 2 3 4 5 6 7 8 9 10 11", 12, 93},
        {"a sound file missing",
         true,
         true,
         3,
         {"data/sounds/timeover.wav"},
         "0 1 2 3 4 5 6 7 -1 8 9 10",
         11,
         20},
        {"sound switched off", true, false, 3, {}, "0 0 0 0 0 0 0 0 0 0 0 0", 0, 77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        write_startup_files(c.missing);
        if (c.settings_file) write_settings(c.sound_on, c.device_volume);
        ChildRun run = in_child(dir, start_up_and_quit);
        EXPECT_EQ(run.status, 0);
        const std::string level_report =
            std::string("at the level release: settings.sav saved, level sets 0, screen yes, "
                        "fonts yes, sprites yes, entities yes, models 1, sound ") +
            (c.sound_on ? "yes" : "no") + "\n";
        EXPECT_EQ(run.output, startup_lines_to("Video mode...", c.sound_on) + "sounds: " +
                                  c.sounds + "\nsamples: " + std::to_string(c.samples) +
                                  "\nvolume: " + std::to_string(c.volume) + "\n" +
                                  shutdown_lines(level_report) + "Bye.\n");
        EXPECT_EQ(read_file(SETTINGS_FILE).size(), sizeof(Settings));
    }
}

TEST_F(StartupRun, AFailingStepEndsStartUpRightAfterItsLineAndStillSavesTheSettings) {
    struct Case {
        const char *missing;
        const char *last_line;
        const char *message;
    } cases[] = {
        {"data/sprites/font3.gif", "Loading font...", "Unable to load font #3!\n"},
        {"data/sprites/shadow4.gif", "Loading sprites...",
         "Unable to load file 'data/sprites/shadow4' (may be out of memory)"
         " (no file of that name in the pack or on disk)"},
        {"data/models.txt", "Loading models...",
         "Error loading model list from data/models.txt (no file of that name in the pack or on "
         "disk)"},
        {"data/levels.txt", "Loading level order...",
         "Error loading level list from data/levels.txt (no file of that name in the pack or on "
         "disk)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.missing);
        ScratchDir dir;
        write_startup_files({c.missing});
        ChildRun run = in_child(dir, start_up_and_quit);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, startup_lines_to(c.last_line) + shutdown_lines("") + c.message);
        EXPECT_EQ(access(SETTINGS_FILE, F_OK), 0);
    }
}

// ---------------------------------------------------------------------------
// The logo

constexpr uint8_t LOGO_COLOUR = 5;
constexpr uint8_t TITLE_COLOUR = 6;

// The logo phase ends where the title music starts; the output stays paused.
struct LogoPhase : ::testing::Test {
    struct Fixtures {
        World world;
        FrontFiles files;
    };
    std::unique_ptr<Fixtures> fixtures = std::make_unique<Fixtures>();
    void SetUp() override {
        open_paused_output();
        settings_defaults();
        any_pressed = 0;
        tick_count = 0;
        ContentFiles f;
        f.gif("data/bgs/logo.gif", 8, 8, {}, LOGO_COLOUR);
        f.gif("data/bgs/title.gif", 8, 8, {}, TITLE_COLOUR);
        f.write_files(".");
    }
    void TearDown() override {
        music_stop();
        sound_stop();
        fixtures.reset();
        free_main_screen();
    }

    struct Seen {
        int logo_frames = 0;    // frames composed over the logo before the music
        uint32_t last_tick = 0; // tick_count when the last of them was polled
        bool title = false;     // the title screen came after it
        int status = -1;        // of the exit that ended the flow
    };
    // The program's flow from the logo on, driven by `driver`; Esc on the
    // title screen ends it.
    static Seen run_flow(FrameDriver &driver) {
        Seen seen;
        driver.on_frame = [&](int) {
            uint8_t corner = driver.last_frame->pixels[0];
            if (corner == LOGO_COLOUR && !music_get_info(nullptr, nullptr)) {
                seen.logo_frames += 1;
                seen.last_tick = tick_count;
            } else if (corner == TITLE_COLOUR) {
                seen.title = true;
            }
        };
        try {
            program_flow();
        } catch (const ProgramExit &e) {
            seen.status = e.status;
        }
        return seen;
    }
};

TEST_F(LogoPhase, TheLogoStaysTwelveHundredTicksUnlessAnActionOrEscIsPressed) {
    struct Case {
        const char *what;
        uint32_t p1, p2;
        int logo_frames;
    } cases[] = {
        {"nothing pressed", 0, 0, 300},
        {"Esc", CONTROL_ESC, 0, 10},
        {"Start", CONTROL_START, 0, 10},
        {"Attack", CONTROL_ATTACK, 0, 10},
        {"Jump", CONTROL_JUMP, 0, 10},
        {"Special", CONTROL_SPECIAL, 0, 10},
        {"player 2's Attack", 0, CONTROL_ATTACK, 10},
        {"a direction", CONTROL_LEFT | CONTROL_UP, 0, 300},
        {"player 2's direction", 0, CONTROL_RIGHT | CONTROL_DOWN, 300},
        {"volume", CONTROL_VOLUME_UP, 0, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tick_count = 0;
        any_pressed = 0;
        music_stop();
        FrameDriver driver{20}; // 4 ticks a frame
        // The press comes with the tenth frame; Esc well after the logo
        // leaves the title screen.
        driver.idle(9).hold(c.p1, c.p2).idle(320).tap(CONTROL_ESC);
        Seen seen = run_flow(driver);
        EXPECT_EQ(seen.status, 0);
        EXPECT_TRUE(seen.title);
        EXPECT_EQ(seen.logo_frames, c.logo_frames);
        if (c.logo_frames == 300) {
            EXPECT_EQ(seen.last_tick, 1196u); // its four ticks reach 1200
        }
    }
}

// ---------------------------------------------------------------------------
// Time over and the volume buttons

TEST(TimeOver, TheTimeOverSoundPlaysWhoeverIsInTheLevel) {
    struct Case {
        const char *what;
        bool player1, player2;
    } cases[] = {{"nobody", false, false},
                 {"player 1", true, false},
                 {"both", true, true},
                 {"player 2 alone", false, true}};
    auto world_owner = std::make_unique<World>();
    World &world = *world_owner;
    world.add(player_model("Hero"));
    world.load();
    settings_defaults();
    settings.effects_volume = 37;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_world();
        world.stop_sounds();
        if (c.player1) world.spawn_player_at(0, "Hero", 100, 200);
        if (c.player2) world.spawn_player_at(1, "Hero", 200, 200);
        level_run.level_timer = 0;
        time_over_rule();
        EXPECT_EQ(world.playing_count(world.sounds().timeover), 1);
        int played_on = -1;
        for (int ch = 0; ch < sound_system.channel_count; ++ch)
            if (sound_channels[ch].state.load() &&
                sound_channels[ch].sample.load() == sound_timeover)
                played_on = ch;
        ASSERT_GE(played_on, 0);
        const SoundChannel &channel = sound_channels[played_on];
        EXPECT_EQ(channel.left_volume.load(), 37);
        EXPECT_EQ(channel.right_volume.load(), 37);
        EXPECT_EQ(channel.priority.load(), 0u);
        // At its own pace: the step of a plain play of the same sample.
        const uint32_t step = channel.step.load();
        int reference = play_sample(sound_timeover, 0, 1, 1, 100);
        ASSERT_GE(reference, 0);
        EXPECT_EQ(sound_channels[reference].step.load(), step);
        EXPECT_TRUE(level_run.time_over);
        EXPECT_EQ(level_run.level_timer, LEVEL_TIME);
    }
    world_owner.reset();
    free_main_screen();
    settings_defaults();
}

TEST(VolumeButtons, EachPressSetsTheDeviceVolumeEvenAtTheEndOfTheRange) {
    struct Case {
        int32_t start;
        uint32_t pressed;
        int32_t setting;
        int32_t percent; // of the device's output afterwards
    } cases[] = {
        {15, CONTROL_VOLUME_UP, 15, 100}, {0, CONTROL_VOLUME_DOWN, 0, 0},
        {14, CONTROL_VOLUME_UP, 15, 100}, {1, CONTROL_VOLUME_DOWN, 0, 0},
        {7, CONTROL_VOLUME_UP, 8, 53},    {7, CONTROL_VOLUME_UP | CONTROL_VOLUME_DOWN, 7, 46},
    };
    settings_defaults();
    std::memset(static_cast<void *>(player_slots), 0, sizeof player_slots);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.start << " pressed " << c.pressed);
        settings.device_volume = c.start;
        mixer_write_volume(61, 61); // what a volume other than this one would leave
        const uint32_t held[2] = {c.pressed, 0};
        update_control_masks(held, held);
        apply_volume_controls();
        EXPECT_EQ(settings.device_volume, c.setting);
        EXPECT_EQ(mixer_output_percent(), c.percent);
    }
    // Nothing pressed: the device is not touched.
    mixer_write_volume(61, 61);
    const uint32_t none[2] = {0, 0};
    update_control_masks(none, none);
    apply_volume_controls();
    EXPECT_EQ(mixer_output_percent(), 61);
    mixer_write_volume(100, 100);
    settings_defaults();
}

} // namespace
