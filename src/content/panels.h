// The scenery of the loaded level: the panel table (up to three layers per
// panel), the front panels, the panel width and the water texture. Filled by
// the level loader, drawn by the world's scene drawer, freed with the level.
#pragma once
#include <cstdint>

struct Bitmap;
struct Sprite;

constexpr int32_t MAX_PANELS = 26;
constexpr int32_t MAX_FRONT_PANELS = 26;

// Layers of one panel, in the order the "panel" command names them.
constexpr int32_t PANEL_LAYER_NORMAL = 0;
constexpr int32_t PANEL_LAYER_NEON = 1;
constexpr int32_t PANEL_LAYER_SCREEN = 2;
constexpr int32_t PANEL_LAYERS = 3;

struct PanelTable {
    Sprite *layers[MAX_PANELS][PANEL_LAYERS]; // any layer may be null
    int32_t count;
};

struct FrontPanelTable {
    Sprite *sprites[MAX_FRONT_PANELS];
    int32_t count;
};

extern PanelTable panel_table;
extern FrontPanelTable front_panel_table;
// Widest panel image before trimming: the horizontal period of the layout.
extern int32_t panel_width;
// The water band's texture, or null; the wave table goes with it.
extern Bitmap *water_texture;

// A panel sprite of the image at `path`, trimmed, with its hot spot at the
// untrimmed top-left corner; widens panel_width. Null when the image cannot
// be loaded, is entirely transparent (it would draw nothing) or memory is
// short. The sprite is owned by the caller until it enters a table.
Sprite *load_panel_sprite(const char *path);
// Adds the next panel from up to three layer images ("none" or "" skips a
// layer). 1 when added; 0 when 26 exist, a layer fails or no layer is given.
int32_t add_panel(const char *normal, const char *neon, const char *screen);
// Adds the next front panel. 1 when added; 0 when 26 exist, the image cannot
// be loaded, is entirely transparent, or memory is short. An empty front
// panel is refused because the drawer steps by the first one's width.
int32_t add_front_panel(const char *path);
// Why the last add_panel or add_front_panel returned 0, naming the picture
// and its layer, e.g. "the neon picture 'data/x': no file of that name in the
// pack or on disk"; "" after a success. A front panel's reason leaves its
// path out unless it is about the picture's content (the message names it).
const char *panel_failure();

// Frees every panel layer, front panel and the water texture; the counts
// and panel_width become 0.
void release_panels();
