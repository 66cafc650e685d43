// Fuzz target: hostile content played. The input is a model file, and after
// a line "%%" optionally a level file; without one a small level spawns the
// model. A fixed hero is spawned beside every loaded model and the world
// runs for up to a thousand ticks with the hero's controls taken from the
// input bytes, so the numbers of the files reach the world's arithmetic
// (damage, scores, moves, delays, boxes, ranges, spawn positions).
#include <cstdint>
#include <cstring>
#include <string>

#include "content/level.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "fuzz_support.h"
#include "platform/controls.h"
#include "world/entity.h"
#include "world/level_progress.h"
#include "world/level_run.h"
#include "world/player_slot.h"
#include "world/player_spawn.h"

namespace {

const char HERO[] = "name hero\ntype player\nhealth 50\n"
                    "anim idle\nloop 1\ndelay 4\nbbox 0 0 6 5\nframe data/f\n"
                    "anim walk\nloop 1\ndelay 4\nbbox 0 0 6 5\nframe data/f\nframe data/f\n"
                    "anim jump\ndelay 4\nframe data/f\nanim land\ndelay 2\nframe data/f\n"
                    "anim pain\ndelay 4\nframe data/f\nanim fall\ndelay 8\nframe data/f\n"
                    "anim rise\ndelay 4\nframe data/f\nanim get\ndelay 4\nframe data/f\n"
                    "anim grab\ndelay 4\nframe data/f\nanim throw\ndelay 4\nframe data/f\n"
                    "anim attack1\ndelay 3\nattack 0 0 20 5 4 0\nframe data/f\nframe data/f\n"
                    "anim attack2\ndelay 3\nattack 0 0 20 5 5 0\nframe data/f\n"
                    "anim attack3\ndelay 3\nattack 0 0 20 5 9 1\nframe data/f\n"
                    "anim special\ndelay 3\nblast 0 0 30 5 6\nframe data/f\n"
                    "anim jumpattack\ndelay 3\nattack 0 0 20 5 4 1\nframe data/f\n";
const char FLASH[] = "name flash\ntype none\nanim idle\ndelay 2\nframe data/f\n";
const char KNIFE[] =
    "name Knife\ntype enemy\nanim idle\nloop 1\nattack 0 0 10 5 3 0\nframe data/f\n";
const char DEFAULT_LEVEL[] = "panel data/p\norder AAAAAAAAAAAAAAAAAAAA\ngroup 2 3\nat 0\n"
                             "spawn fuzz\ncoords 200 200 0\nat 0\nspawn fuzz\ncoords 330 180 20\n"
                             "health 1\nat 40\nwait\nat 50\nspawn fuzz\ncoords -40 220 0\nat 60\n";

void add_text(FuzzPack &pack, const char *name, const char *text) {
    pack.add(name, reinterpret_cast<const uint8_t *>(text), std::strlen(text));
}

void reset_world_state() {
    remove_all_entities();
    std::memset(static_cast<void *>(player_slots), 0, sizeof player_slots);
    credits = 0;
    level_run = LevelRun{LEVEL_TIME, false, false, false, false};
    tick_count = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    static const std::string frame = fuzz_tiny_gif(6, 5, 1);
    static const std::string panel = fuzz_tiny_gif(16, 8, 2);
    const std::string input(reinterpret_cast<const char *>(data), size);
    size_t split = input.find("\n%%\n");
    const std::string model = input.substr(0, split);
    const std::string level = split == std::string::npos ? DEFAULT_LEVEL : input.substr(split + 4);

    FuzzPack pack;
    pack.add("data/chars/fuzz.txt", model);
    pack.add("data/levels/fuzz.txt", level);
    pack.add("data/f.gif", frame);
    pack.add("data/g.gif", fuzz_tiny_gif(6, 5, 2));
    pack.add("data/p.gif", panel);
    add_text(pack, "data/chars/hero.txt", HERO);
    add_text(pack, "data/chars/flash.txt", FLASH);
    add_text(pack, "data/chars/knife.txt", KNIFE);
    pack.install();

    static bool started = false;
    if (!started) {
        started = true;
        entity_pool_init();
    }
    fuzz_reset_content();
    reset_world_state();

    fuzz_guarded([&] {
        cache_model("hero", "data/chars/hero.txt");
        cache_model("flash", "data/chars/flash.txt");
        cache_model("Knife", "data/chars/knife.txt");
        cache_model("fuzz", "data/chars/fuzz.txt");
        load_model("hero");
        load_model("flash");
        load_model("Knife");
        load_level("data/levels/fuzz.txt");

        player_slots[0].model = find_model("hero");
        player_slots[0].lives = 3;
        spawn_player(0);
        // Every model the input brought once more, near the hero, started as
        // its type says (the fixed ones are the hero's own and its effects).
        for (int32_t m = 3; m < model_count && m < 11; ++m) {
            SpawnEntry entry{};
            std::memcpy(entry.name, loaded_models[m]->name, sizeof entry.name);
            entry.x = 40 + 25 * m;
            entry.z = 190 + 4 * m;
            entry.map = m % 9;
            spawn_from_entry(&entry);
        }
        for (int32_t tick = 0; tick < 1000 && !level_run.level_ended; ++tick) {
            uint8_t byte = size ? data[size_t(tick / 4) % size] : 0;
            uint32_t held = (uint32_t(byte) * 2654435761u >> 23) & 0x1FC; // no Esc, no Start
            PlayerSlot &slot = player_slots[0];
            slot.pressed = held & ~slot.held;
            slot.latched = (slot.latched | slot.pressed) & held;
            slot.held = held;
            world_tick();
            level_progress();
            tick_count += 1;
        }
    });
    fuzz_expect_no_open_handles("world");
    reset_world_state();
    fuzz_reset_content();
    return 0;
}
