// Running levels in tests: level files beside a World's models, loaded by the real
// loader after the world's release_level, progress stepped tick by tick,
// and scene pieces (panel sprites, marked backgrounds) made in code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/level_builder.h"
#include "support/world_builder.h"

struct Entity;
struct Level;
struct Screen;
struct Sprite;
struct SpriteQueueEntry;

// The level file every LevelFixture loads.
constexpr const char *RUN_LEVEL_FILE = "levels/run.txt";

class LevelFixture {
  public:
    World world; // add models, then world.load(), then load()

    LevelFixture();
    ~LevelFixture();
    LevelFixture(const LevelFixture &) = delete;
    LevelFixture &operator=(const LevelFixture &) = delete;

    // Writes the level file with the images it names and loads it.
    const Level &load(const std::vector<std::string> &lines, const LevelImages &images = {});
    // Adds a file to be written with the next load (music, extra images).
    ContentFiles &files() { return files_; }

    // `ticks` ticks of level_progress alone (no world tick), tick_count + 1 each.
    void progress(int ticks);
    // A player-type entity of `model` in slot `index` that thinks nothing and
    // stands where the test puts it.
    Entity *standing_player(const std::string &model, float x, float z = 200.0f, int index = 0);

  private:
    ContentFiles files_;
};

// "panel" lines for `count` panels p0, p1, ... and one "order" line of
// `letters` (A for p0, B for p1, ...).
std::vector<std::string> panel_lines(int count, const std::string &letters);

// A width x height sprite of one colour, hot spot at its top-left corner, as
// the panel loader makes them. Owned by the caller until put into a table.
Sprite *solid_sprite(int32_t width, int32_t height, uint8_t colour);
// Puts the three layers (any may be null) into panel slot `index` and raises
// the panel count to cover it. The table then owns the sprites.
void put_panel(int32_t index, Sprite *normal, Sprite *neon, Sprite *screen);
// Appends a front panel; the table owns it.
void put_front_panel(Sprite *sprite);

// A background whose pixels name their own place: row 10 holds x mod 256 and
// row 11 x / 256; column 10 holds y mod 256 and column 11 y / 256 (rows 10
// and 11 win where they cross); every other pixel is 77. Installed as
// background_screen (the level release frees it).
Screen *install_marked_background(int32_t width, int32_t height);
// Background column shown at screen x (read on rows 10 and 11), row shown at
// screen y (read on columns 10 and 11).
int32_t shown_column(int32_t screen_x);
int32_t shown_row(int32_t screen_y);

// The queued requests of one depth, in queue order.
std::vector<SpriteQueueEntry> queued_at_depth(uint32_t depth);
