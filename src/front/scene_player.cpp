#include "front/scene_player.h"

#include <cstring>
#include <new>

#include "core/clock.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/demo.h"
#include "front/frame.h"
#include "gfx/anim_gif.h"
#include "gfx/background.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "platform/controls.h"
#include "platform/delay.h"
#include "platform/video.h"
#include "resource/pak.h"
#include "resource/script.h"
#include "sound/mixer.h"
#include "sound/music.h"

static SceneWait scene_wait = platform_delay;

void set_scene_wait(SceneWait wait) {
    scene_wait = wait ? wait : platform_delay;
}

// Milliseconds per tick at the normal rate.
static constexpr int64_t MS_PER_TICK = 1000 / TICK_RATE;

int32_t play_animation(const char *path, int32_t x, int32_t y) {
    release_background();
    background_screen = screen_alloc(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!background_screen) fatal_error("Out of memory!");
    screen_clear(background_screen);

    if (!anim_open(path, &game_palette)) return ANIMATION_MISSING;

    tick_count = 0;
    int32_t delay = 100;
    int64_t target = 0;  // ms at which the current frame's time is up
    int64_t elapsed = 0; // ms shown so far
    uint32_t last_tick = 0;
    int32_t shown = 0;
    // The audio clock when the output runs: it keeps pace with the music.
    // A recorded or played demo keeps to the tick clock: the audio thread's
    // pace is not part of the recording.
    bool audio_clock = audio_elapsed_ms() != -1 && !demo_running();

    for (;;) {
        int32_t result;
        do {
            result = anim_next_frame(background_screen, &delay, x, y);
        } while (result == ANIM_AGAIN);
        target += int64_t{delay} * 10;

        for (;;) {
            if (result == ANIM_ENDED) goto finished;
            if (shown == 0) {
                wait_vblank();
                std::memset(game_palette.rgb, 0, 3);
                palette_apply(&game_palette, settings.gamma, settings.gamma, settings.gamma,
                              settings.brightness, settings.brightness, settings.brightness);
                frame_update(FRAME_SCREEN);
            } else {
                frame_update(FRAME_WAIT_VBLANK);
            }
            shown += 1;

            bool use_ticks = !audio_clock;
            if (audio_clock) {
                int32_t ms = audio_elapsed_ms();
                if (ms == -1) {
                    // The output went away: the tick clock from now on, and
                    // the -1 is no time at all.
                    audio_clock = false;
                    use_ticks = true;
                } else {
                    elapsed += ms;
                }
            }
            if (use_ticks) elapsed += int64_t{tick_count - last_tick} * MS_PER_TICK;
            last_tick = tick_count;

            if (any_pressed & CONTROL_MASK_ANY) goto finished;
            if (elapsed >= target) break;
            scene_wait(static_cast<uint32_t>(target - elapsed));
        }
    }
finished:
    anim_close();
    return (any_pressed & CONTROL_MASK_ANY) ? ANIMATION_SKIPPED : ANIMATION_DONE;
}

// The whole scene file as text with a closing zero, or null.
static char *read_scene(const char *path, int32_t *size) {
    int handle = pak_open(path, pack_path);
    if (handle < 0) return nullptr;
    int end = pak_seek(handle, 0, 2);
    if (end < 0 || pak_seek(handle, 0, 0) != 0) {
        pak_close(handle);
        return nullptr;
    }
    char *text = new (std::nothrow) char[static_cast<size_t>(end) + 1];
    if (!text) {
        pak_close(handle);
        return nullptr;
    }
    int32_t got = 0;
    while (got < end) {
        int n = pak_read(handle, text + got, end - got);
        if (n <= 0) break;
        got += n;
    }
    pak_close(handle);
    if (got != end) {
        delete[] text;
        return nullptr;
    }
    text[end] = '\0';
    *size = end;
    return text;
}

void play_scene(const char *path) {
    if (!path) return;
    int32_t size = 0;
    char *text = read_scene(path, &size);
    if (!text) return;

    bool skipping = false;
    // Arguments live in the script reader's shared buffer: copy them before
    // anything else may read a script.
    char argument[SCRIPT_ARG_BUFFER_SIZE];
    for (int32_t position = 0; position < size; position = script_next_line(text, size, position)) {
        const char *command = script_arg(text, position, 0);
        if (script_word_is(command, "silence")) {
            music_stop();
        } else if (skipping) {
            continue;
        } else if (script_word_is(command, "music")) {
            script_copy_text(argument, sizeof argument, script_arg(text, position, 1));
            int32_t loop = script_arg_number(text, position, 2);
            play_music(argument, loop != 0);
        } else if (script_word_is(command, "animation")) {
            script_copy_text(argument, sizeof argument, script_arg(text, position, 1));
            int32_t ax = script_arg_number(text, position, 2);
            int32_t ay = script_arg_number(text, position, 3);
            if (play_animation(argument, ax, ay) == ANIMATION_SKIPPED) skipping = true;
        }
    }
    delete[] text;
}
