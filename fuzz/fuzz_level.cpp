// Fuzz target: level files. The input is a level file on disk, next to a pack
// of a background, panel images, a water image, the palette file, a music
// file and two models it may spawn. After a load the record is checked
// against its table limits.
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

#include "content/level.h"
#include "content/model_list.h"
#include "content/panels.h"
#include "fuzz_support.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "sound/mixer.h"

namespace {

void check_level() {
    const Level *level = current_level;
    if (!level) return;
    if (level->numspawns < 0 || level->numspawns > MAX_SPAWNS) fuzz_fail("spawn count");
    if (level->numorder < 0 || level->numorder > MAX_ORDER) fuzz_fail("order count");
    if (level->numholes < 0 || level->numholes > MAX_HOLES) fuzz_fail("hole count");
    for (int32_t i = 0; i < level->numorder; ++i)
        if (level->order[i] < 0 || level->order[i] >= panel_table.count) fuzz_fail("panel index");
    if (std::strlen(level->bossmusic) > size_t(LEVEL_MUSIC_LENGTH)) fuzz_fail("boss music");
    for (int32_t i = 0; i < level->numspawns; ++i) {
        const SpawnEntry &e = level->spawns[i];
        if (std::strlen(e.name) > size_t(MODEL_NAME_LENGTH) ||
            std::strlen(e.alias) > size_t(MODEL_NAME_LENGTH) ||
            std::strlen(e.item) > size_t(MODEL_NAME_LENGTH))
            fuzz_fail("spawn entry names");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    static const std::string background = fuzz_tiny_gif(8, 6, 1);
    static const std::string panel = fuzz_tiny_gif(16, 8, 2);
    static const std::string wide = fuzz_tiny_gif(40, 3, 3);
    static const std::string water = fuzz_tiny_gif(8, 8, 3);
    static const std::string music = fuzz_tiny_music();
    static const std::string palette(384, '\x40');
    static const char enemy[] = "name thug\ntype enemy\nhealth 10\nanim idle\nframe data/p\n";
    static const char item[] = "name apple\ntype item\nanim idle\nframe data/p\n";
    // The fixture is packed once: a pack left alone keeps its directory
    // read, while one rewritten for every input is read again at every open.
    // The input is a plain file beside it, found first as any plain file is.
    static bool packed = false;
    if (!packed) {
        packed = true;
        FuzzPack pack;
        pack.add("data/bg.gif", background);
        pack.add("data/p.gif", panel);
        pack.add("data/wide.gif", wide);
        pack.add("data/w.gif", water);
        pack.add("data/pal.act", palette);
        pack.add("data/m.pmx", music);
        pack.add("data/chars/thug.txt", reinterpret_cast<const uint8_t *>(enemy), sizeof enemy - 1);
        pack.add("data/chars/apple.txt", reinterpret_cast<const uint8_t *>(item), sizeof item - 1);
        pack.install();
        if (mkdir("data", 0700) != 0 || mkdir("data/levels", 0700) != 0)
            fuzz_fail("cannot make the level's folder");
    }
    fuzz_write_file("data/levels/fuzz.txt", data, size);

    static bool sound_ready = false;
    if (!sound_ready) sound_ready = sound_init(6) == 1;
    fuzz_reset_content();
    // The same palette before every input: a background's table replaces
    // only its own entries, so without this one input's colours would reach
    // the next one's blend tables, and the fuzz build's kept tables would
    // seldom fit.
    std::memset(game_palette.rgb, 0, sizeof game_palette.rgb);

    fuzz_guarded([] {
        cache_model("thug", "data/chars/thug.txt");
        cache_model("apple", "data/chars/apple.txt");
        load_level("data/levels/fuzz.txt");
    });
    fuzz_expect_no_open_handles("load_level");
    check_level();
    fuzz_reset_content();
    return 0;
}
