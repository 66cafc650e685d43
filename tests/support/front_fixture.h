// Fixtures of the front end's tests: a frame driver that scripts both
// players' controls frame by frame through the input poll hook on a clock
// that moves a fixed step at every reading; fonts whose glyphs differ by
// character and whose colour tells the font; the standard backgrounds and
// music files; and a check that a text stands on the composed frame.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "support/pixel_builder.h"
#include "support/world_builder.h"

// Pixel colour of each font's glyphs: font n draws FONT_COLOUR_BASE + n.
constexpr uint8_t FONT_COLOUR_BASE = 200;

// Drives the screens' own loops. While it lives, every poll_input ends in
// its hook: the frame just composed is kept as last_frame, on_frame runs,
// then the next scripted input (or nothing) becomes both players' held
// controls, with pressed derived from the change as for live input. The
// millisecond clock advances ms_per_read at each reading, so every frame
// runs ms_per_read / 5 ticks. A screen that runs past `limit` frames throws.
class FrameDriver {
  public:
    explicit FrameDriver(uint32_t ms_per_read = 20);
    ~FrameDriver();
    FrameDriver(const FrameDriver &) = delete;
    FrameDriver &operator=(const FrameDriver &) = delete;

    // Appends `frames` frames with these controls held.
    FrameDriver &hold(uint32_t p1, uint32_t p2 = 0, int frames = 1);
    FrameDriver &idle(int frames = 1);
    // Pressed for one frame and released for one, so that presses repeat.
    FrameDriver &tap(uint32_t p1, uint32_t p2 = 0);
    FrameDriver &taps(uint32_t p1, int count);
    size_t pending() const { return script_.size(); }

    // Called at each poll with the poll's number (1, 2, ...); the composed
    // frame is in main_screen (and last_frame) at that moment.
    std::function<void(int)> on_frame;
    int frames = 0; // polls so far
    int limit = 20000;
    uint32_t ms_per_read;
    ScreenPtr last_frame;
    std::vector<uint32_t> waits; // what the scene player asked to wait, in ms

    void poll(ControlState *states, int count);

  private:
    std::deque<std::pair<uint32_t, uint32_t>> script_;
    uint32_t previous_[2] = {0, 0};
};

// Fonts 0-3, the backgrounds "data/bgs/logo", "title", "titleb" and
// "select", the music files "data/music/remix.pmx", "menu.pmx",
// "complete.pmx" and "gameover.pmx", and the arrow sprite, in the current
// directory (the World's), loaded where the engine loads them up front.
// The destructor releases fonts, background, music and animations.
struct FrontFiles {
    FrontFiles();
    ~FrontFiles();
    FrontFiles(const FrontFiles &) = delete;
    FrontFiles &operator=(const FrontFiles &) = delete;
};

// True when `text` in font `font` at (x, y) stands on `screen` pixel for
// pixel (other drawing around or under it does not matter).
bool text_on(const Screen *screen, int x, int y, int font, const std::string &text);

// Opens the (dummy) audio output with the device paused, so that the music
// plays and the audio clock reads only what a test adds to frames_output.
void open_paused_output();

// Writes data/levels.txt from its lines and loads it.
void load_level_order_lines(const std::vector<std::string> &lines);
