// Owns background_screen: loads backgrounds with the game palette and colour
// tables, and builds remap tables from two images. Used by levels, the front
// end, model files, the frame update and shutdown.
#pragma once
#include <cstdint>
#include <iterator>

struct RemapTable;
struct Screen;

extern Screen *background_screen; // the current background, or null

// Palette file whose first 128 entries replace the background's when the
// colour tables are built.
constexpr const char *GAME_PALETTE_FILE = "data/pal.act";
constexpr int32_t GAME_PALETTE_FILE_BYTES = 384;

// Replaces background_screen with the image at `path`, installs its palette
// as game_palette (colour 0 black, gamma and brightness from the settings),
// shows "Loading..." and, with `build_tables`, puts data/pal.act into entries
// 0-127 and builds multiply_table and screen_table. Failures are fatal.
void load_background(const char *path, bool build_tables);

// Releases background_screen, multiply_table and screen_table.
void release_background();

// Builds a RemapTable that maps every colour of the image at `base` to the
// colour at the same place of the image at `recoloured`, and stores it in
// the first null entry of slots[0..slot_count-1]. False, with nothing
// stored, when the paths are equal ignoring case, no slot is free, or an
// image does not load.
bool make_remap_slots(RemapTable **slots, int32_t slot_count, const char *base,
                      const char *recoloured);

// The same for any record with a `remaps` array of RemapTable pointers (a
// model); keeps this layer free of the content records.
template <typename Record>
bool make_remap(Record *model, const char *base, const char *recoloured) {
    return make_remap_slots(model->remaps, static_cast<int32_t>(std::size(model->remaps)), base,
                            recoloured);
}

// Why the last make_remap_slots (or make_remap) returned false: the same
// picture twice, no free slot, memory, or which picture did not load and
// why; "" after a success.
const char *remap_failure();

// Releases a table made by make_remap; null accepted.
void remap_free(RemapTable *table);
