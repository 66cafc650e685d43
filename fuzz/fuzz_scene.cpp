// Fuzz target: scene scripts. The input is a scene file inside the pack, next
// to two small animations and two music files it may name (or it names
// itself, or nothing that exists). It is played by the scene player with the
// audio output open but paused: the player's clock is then the audio clock,
// which moves by exactly what the player waits for, so a frame's delay costs
// no real time. When the input's last byte has its top bit set, Start is
// pressed at a frame chosen by its low bits: the scene's rest is skipped
// then, so no frame may follow and no music may start. Afterwards no
// animation or file is left open but the music's, and the background is the
// player's 320x240 screen.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/clock.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "front/scene_player.h"
#include "fuzz_support.h"
#include "gfx/anim_gif.h"
#include "gfx/background.h"
#include "gfx/screen.h"
#include "platform/audio.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/video.h"
#include "sound/mixer.h"
#include "sound/music.h"

namespace {

uint32_t clock_ms = 0;
uint32_t stepping_clock() {
    clock_ms += 5;
    return clock_ms;
}
// The time waited for is played out at once: output frames enough for at
// least that many milliseconds.
void audio_wait(uint32_t milliseconds) {
    clock_ms += milliseconds;
    sound_system.frames_output.fetch_add((uint64_t{milliseconds} * OUTPUT_RATE + 999) / 1000);
}

// Presentations so far, the one Start is pressed at (0: never), and whether
// music was open when it was.
uint64_t polls = 0;
uint64_t press_at = 0;
bool music_at_press = false;
uint64_t poll_limit = 0;

void poll_hook(ControlState *states, int count) {
    polls += 1;
    if (press_at != 0 && polls > press_at)
        fuzz_fail("a frame was shown after the scene was skipped");
    if (polls > poll_limit) fuzz_fail("the scene player shows frames without end");
    const uint32_t held = polls == press_at ? CONTROL_START : 0;
    if (held) music_at_press = music_stream.handle >= 0;
    for (int i = 0; i < count; ++i) {
        states[i].held = i == 0 ? held : 0;
        states[i].pressed = i == 0 ? held : 0;
    }
}

// Two 8x4 frames, the second after a 50 ms delay and drawn with a
// transparent colour.
std::string two_frame_animation() {
    const std::string first = fuzz_tiny_gif(8, 4, 1);
    const std::string second = fuzz_tiny_gif(8, 4, 2);
    const size_t header = 6 + 7 + 12; // signature, screen descriptor, 4-colour table
    std::string anim = first.substr(0, first.size() - 1);
    anim += std::string("!\xF9\x04\x01\x05\x00\x03\x00", 8);
    anim += second.substr(header);
    return anim;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    static const std::string anim = two_frame_animation();
    static const std::string still = fuzz_tiny_gif(12, 6, 3);
    static const std::string music = fuzz_tiny_music();
    FuzzPack pack;
    pack.add("data/scenes/fuzz.txt", data, size);
    pack.add("data/anims/a.gif", anim);
    pack.add("data/anims/b.gif", still);
    pack.add("data/music/m.pmx", music);
    pack.add("data/music/n.pmx", music);
    pack.install();

    static bool started = false;
    if (!started) {
        started = true;
        if (sound_init(6) != 1 || sound_start() != 1) fuzz_fail("sound output");
        audio_pause(); // only the waits move the audio clock
        settings_defaults();
        settings.music_enabled = 1;
        set_frame_pacing(false);
        set_millisecond_clock(stepping_clock);
        set_scene_wait(audio_wait);
        set_poll_hook(poll_hook);
    }
    fuzz_reset_content();
    release_background();
    timer_start();
    any_held = any_pressed = 0;
    polls = 0;
    music_at_press = false;
    const uint8_t last = size ? data[size - 1] : 0;
    press_at = (last & 0x80) ? 1 + (last & 0x1F) : 0;
    sound_system.frames_output.store(0);
    // A line that plays a file has at least 8 bytes, a frame block of a file
    // at least 8 bytes of it, and a frame is shown at most twice while its
    // time runs out.
    const uint64_t largest = anim.size() > size ? anim.size() : size;
    poll_limit = 16 + 3 * (size / 8 + 1) * (largest / 8 + 2);

    fuzz_guarded([] { play_scene("data/scenes/fuzz.txt"); });

    if (anim_reader.handle >= 0) fuzz_fail("an animation was left open");
    if (press_at != 0 && polls >= press_at && !music_at_press && music_stream.handle >= 0)
        fuzz_fail("music started after the scene was skipped");
    music_stop();
    fuzz_expect_no_open_handles("play_scene");
    if (background_screen &&
        (background_screen->width != SCREEN_WIDTH || background_screen->height != SCREEN_HEIGHT))
        fuzz_fail("the animation background is not a full screen");
    release_background();
    return 0;
}
