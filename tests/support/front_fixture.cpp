/*
 * Runs the front end's screens on scripted controls and a scripted clock, and checks what they
 * draw. The engine's hooks are plain functions, so they find the driver through one global
 * pointer, which the driver sets when built and clears when destroyed. Each poll ends one composed
 * frame and supplies the input for the next. The fixture files go into the current directory and
 * are loaded from there, so that directory must be chosen before FrontFiles is built.
 */
#include "support/front_fixture.h"

#include <cstring>
#include <stdexcept>

#include "content/level_order.h"
#include "core/clock.h"
#include "core/globals.h"
#include "front/scene_player.h"
#include "gfx/anim_gif.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/video.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "support/gif_builder.h"
#include "support/model_builder.h"
#include "support/music_builder.h"

namespace {

FrameDriver *active_driver = nullptr;

uint32_t stepping_clock() {
    // Reading the time is what moves it, so a loop that waits for the clock to advance does end.
    // At 20 ms per reading, three readings move it by 60 ms. Without a driver it stands still.
    scripted_ms += active_driver ? active_driver->ms_per_read : 0;
    return scripted_ms;
}

void driver_hook(ControlState *states, int count) {
    if (active_driver) active_driver->poll(states, count);
}

void driver_wait(uint32_t ms) {
    if (active_driver) active_driver->waits.push_back(ms);
}

// Glyph of `code`: a full-height stroke, then the code's low seven bits as
// dots in the third column and the high bit in the fifth, so that every
// character draws differently. Seven rows, as short as the game's own font,
// so texts and the bars under them do not overlap.
std::string code_font_gif(uint8_t colour) {
    std::vector<FontGlyphBox> glyphs;
    // Starts at 1 because code 0 ends a C string and so cannot be printed.
    for (int code = 1; code < 256; ++code) {
        glyphs.push_back({code, 0, 0, 1, 7, colour});
        // For 'A', 65 = 64 + 1, so the dots stand in rows 0 and 6.
        for (int bit = 0; bit < 7; ++bit) {
            if (code & (1 << bit)) glyphs.push_back({code, 2, bit, 1, 1, colour});
        }
        if (code & 0x80) glyphs.push_back({code, 4, 0, 1, 1, colour});
    }
    return make_font_gif(8, 7, glyphs);
}

// A short, valid music file: a few hundred ADPCM bytes of a ramp.
std::string short_music(const std::string &title) {
    MusicFileHeader header;
    header.title = title;
    header.artist = "Fixture";
    header.sample_rate = 22050;
    return music_file(header, std::string(400, '\x17'));
}

} // namespace

// ---------------------------------------------------------------------------
// FrameDriver

FrameDriver::FrameDriver(uint32_t ms) : ms_per_read(ms) {
    // Thrown before any hook is set. The destructor does not run for an object whose constructor
    // threw, so the first driver stays in place undisturbed.
    if (active_driver) throw std::logic_error("one FrameDriver at a time");
    active_driver = this;
    // The clock is replaced before the timer starts, so that the timer does not begin from real
    // time.
    set_millisecond_clock(stepping_clock);
    timer_start();
    set_poll_hook(driver_hook);
    set_scene_wait(driver_wait);
    set_frame_pacing(false);
    last_frame = make_screen(SCREEN_WIDTH, SCREEN_HEIGHT);
}

FrameDriver::~FrameDriver() {
    set_poll_hook(nullptr);
    set_scene_wait(nullptr);
    set_frame_pacing(true);
    use_real_clock();
    // Cleared last; from here on another driver may be built.
    active_driver = nullptr;
}

FrameDriver &FrameDriver::hold(uint32_t p1, uint32_t p2, int count) {
    for (int i = 0; i < count; ++i)
        script_.emplace_back(p1, p2);
    return *this;
}

FrameDriver &FrameDriver::idle(int count) {
    return hold(0, 0, count);
}

// The idle frame matters: poll reports a press only for a bit that was up in the previous frame,
// so two held frames in a row would count as one press.
FrameDriver &FrameDriver::tap(uint32_t p1, uint32_t p2) {
    hold(p1, p2);
    return idle();
}

FrameDriver &FrameDriver::taps(uint32_t p1, int count) {
    for (int i = 0; i < count; ++i)
        tap(p1);
    return *this;
}

void FrameDriver::poll(ControlState *states, int count) {
    frames += 1;
    // With a limit of 20000, poll 20000 still passes and poll 20001 throws, which breaks out of a
    // screen loop that would not end by itself.
    if (frames > limit) throw std::runtime_error("the screen ran past the frame limit");
    if (main_screen) screen_copy(last_frame.get(), main_screen);
    // Runs before the script is read, so controls that the callback appends to an empty script
    // take effect in this same poll.
    if (on_frame) on_frame(frames);
    std::pair<uint32_t, uint32_t> input{0, 0};
    if (!script_.empty()) {
        input = script_.front();
        script_.pop_front();
    }
    const uint32_t held[2] = {input.first, input.second};
    // States beyond the first two players are left as they came.
    for (int i = 0; i < count && i < 2; ++i) {
        // Only bits that have just gone down count as pressed: with 0x3 held before and 0x6 now,
        // pressed is 0x4.
        states[i].pressed = held[i] & ~previous_[i];
        states[i].held = held[i];
        previous_[i] = held[i];
    }
    // Every frame is composed from black, so nothing of an earlier one shows.
    if (main_screen) screen_clear(main_screen);
}

// ---------------------------------------------------------------------------
// FrontFiles

FrontFiles::FrontFiles() {
    ContentFiles files;
    const char *const font_paths[FONT_COUNT] = {"data/sprites/font.gif", "data/sprites/font2.gif",
                                                "data/sprites/font3.gif", "data/sprites/font4.gif"};
    for (int n = 0; n < FONT_COUNT; ++n)
        files.add(font_paths[n], code_font_gif(static_cast<uint8_t>(FONT_COLOUR_BASE + n)));
    for (const char *name : {"logo", "title", "titleb", "select"})
        files.add(std::string("data/bgs/") + name + ".gif", tiny_gif(8, 8, {}, 0));
    for (const char *name : {"remix", "menu", "complete", "gameover"})
        files.add(std::string("data/music/") + name + ".pmx", short_music(name));
    files.add("data/sprites/arrow.gif", tiny_gif(4, 4, {}, 7));
    files.write_files(".");
    // Loading has to follow write_files, which puts the fonts on disk.
    for (int n = 0; n < FONT_COUNT; ++n) {
        if (!font_load(n, font_paths[n])) throw std::runtime_error("fixture font did not load");
    }
    sprite_arrow = load_sprite("data/sprites/arrow", 0, 0);
}

FrontFiles::~FrontFiles() {
    anim_close();
    music_stop();
    release_background();
    for (int n = 0; n < FONT_COUNT; ++n)
        font_free(n);
    // Emptied as well, so that nothing a test queued stays behind after its fonts are freed.
    clear_sprite_queue();
}

// ---------------------------------------------------------------------------
// Checks and helpers

bool text_on(const Screen *screen, int x, int y, int font, const std::string &text) {
    if (!screen) return false;
    ScreenPtr scratch = make_screen(screen->width, screen->height);
    // The queue is empty while a poll runs and after a screen returns;
    // whatever a caller had queued is not kept.
    clear_sprite_queue();
    font_print(x, y, font, "%s", text.c_str());
    draw_sprite_queue(scratch.get());
    clear_sprite_queue();
    // Counting lit pixels makes a text that draws nothing, such as an empty one, fail instead of
    // matching any screen.
    int lit = 0;
    const size_t size = static_cast<size_t>(screen->width) * static_cast<size_t>(screen->height);
    for (size_t i = 0; i < size; ++i) {
        if (scratch->pixels[i] == 0) continue;
        ++lit;
        if (screen->pixels[i] != scratch->pixels[i]) return false;
    }
    return lit > 0;
}

void open_paused_output() {
    if (!sound_system.initialised) sound_init(6);
    if (!sound_start()) throw std::runtime_error("the dummy audio output did not open");
    audio_pause();
    // Reset after the pause, so that frames put out while the device was opening do not remain in
    // the count.
    sound_system.frames_output.store(0);
}

void load_level_order_lines(const std::vector<std::string> &lines) {
    ContentFiles files;
    files.text("data/levels.txt", lines);
    files.write_files(".");
    load_level_order();
}
