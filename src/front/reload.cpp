#include "front/reload.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "content/level.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/demo.h"
#include "front/error_screen.h"
#include "front/net_play.h"
#include "gfx/palette.h"
#include "gfx/sprite.h"
#include "platform/delay.h"
#include "platform/input.h"
#include "platform/video.h"
#include "resource/pak.h"
#include "resource/script.h"
#include "sound/music.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/player_slot.h"
#include "world/player_spawn.h"

namespace {

// Thrown by the attempt's error report out of fatal_error, so that the
// loaders unwind (their scripts are guarded) back to the attempt instead of
// ending the program.
struct ReloadFailed {};

char failure[MESSAGE_BUFFER_SIZE];

void reload_report(const char *message) {
    script_copy_text(failure, sizeof failure, message);
    throw ReloadFailed{};
}

// Start-up stores the sprites every level shares before it reads the model
// list, and only the model loader stores sprites after it: the models'
// sprites are the store from the first one a model names onwards. Worked
// out once, at the first reload, while the start-up's models stand.
bool shared_known = false;
uint32_t shared_sprites = 0;

void note_model_sprite(int32_t sprite, uint32_t &lowest) {
    if (sprite >= 0 && uint32_t(sprite) < lowest) lowest = uint32_t(sprite);
}

uint32_t first_model_sprite() {
    uint32_t lowest = sprite_count;
    for (int32_t i = 0; i < model_count && i < MAX_MODELS; ++i) {
        const Model *model = loaded_models[i];
        if (!model) continue;
        note_model_sprite(model->icon, lowest);
        for (const Animation *animation : model->animations) {
            if (!animation) continue;
            for (int32_t f = 0; f < animation->frame_count && f < MAX_FRAMES; ++f)
                note_model_sprite(animation->sprites[f], lowest);
        }
    }
    return lowest;
}

// Everything a reload reads again, released; the heroes go with the models.
void release_content() {
    remove_all_entities();
    release_level();
    for (PlayerSlot &slot : player_slots) {
        slot.model = nullptr;
        slot.entity = nullptr;
        slot.opponent = nullptr;
    }
    release_models();
    release_sprites_from(shared_sprites);
}

char hero_names[2][MODEL_NAME_LENGTH + 1];

void load_content(const char *path, const int32_t *health) {
    load_model_list();
    for (int32_t i = 0; i < 2; ++i) {
        if (!hero_names[i][0]) continue;
        PlayerSlot &slot = player_slots[i];
        slot.model = find_model(hero_names[i]);
        // A player without lives (out, or still picking a hero to join
        // with) only loses the choice; one who plays needs the hero.
        if (!slot.model && slot.lives <= 0)
            slot.joining = 0;
        else if (!slot.model)
            fatal_error("The hero '%s' is no longer in %s", hero_names[i], MODEL_LIST_FILE);
    }
    start_level_run(path);
    for (int32_t i = 0; i < 2; ++i) {
        if (health) player_slots[i].health = health[i];
        if (player_slots[i].lives > 0) spawn_player(i);
    }
}

} // namespace

bool reload_attempt(const char *path, const int32_t *health, char *message, size_t size) {
    if (!shared_known) {
        shared_sprites = first_model_sprite();
        shared_known = true;
    }
    release_content();
    install_error_reports();
    set_error_report(reload_report);
    bool loaded = true;
    try {
        load_content(path, health);
    } catch (const ReloadFailed &) {
        loaded = false;
    }
    install_error_reports();
    if (loaded) return true;
    script_copy_text(message, size, failure);
    script_abandon_open();
    release_content();
    return false;
}

namespace {

uint64_t mix(uint64_t hash, const void *data, size_t size) {
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

uint64_t stat_hash(const char *path) {
    struct stat info {};
    uint64_t hash = 0xcbf29ce484222325ull;
    hash = mix(hash, path, std::strlen(path));
    if (lstat(path, &info) != 0) return hash;
    const int64_t fields[] = {int64_t(info.st_size), int64_t(info.st_mtim.tv_sec),
                              int64_t(info.st_mtim.tv_nsec), int64_t(info.st_ino)};
    return mix(hash, fields, sizeof fields);
}

// A folder tree bigger than this is a mistake, not a mod: the rest of it is
// not looked at.
constexpr int32_t FINGERPRINT_ENTRY_LIMIT = 100000;

} // namespace

bool reload_allowed() {
    return !net_play_active() && demo_mode() == DEMO_OFF;
}

void reload_remember_heroes() {
    for (int32_t i = 0; i < 2; ++i) {
        const Model *model = player_slots[i].model;
        hero_names[i][0] = 0;
        if (model) script_copy_text(hero_names[i], sizeof hero_names[i], model->name);
    }
}

uint64_t content_fingerprint() {
    namespace fs = std::filesystem;
    // The entries are summed, not chained: the order a folder lists its
    // entries in is no change.
    uint64_t sum = stat_hash(pack_path);
    for (int i = 0; i < pak_mod_count(); ++i)
        sum += stat_hash(pak_mod_path(i));
    std::error_code error;
    fs::recursive_directory_iterator walk("data", fs::directory_options::none, error);
    int32_t seen = 0;
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (++seen > FINGERPRINT_ENTRY_LIMIT) break;
        sum += stat_hash(walk->path().c_str());
    }
    return sum;
}

int32_t reload_wait(uint64_t seen) {
    const int32_t polls_per_check = int32_t(RELOAD_POLL_MS / ERROR_SCREEN_POLL_MS);
    // The press that led here may still be held.
    bool was_down = true;
    int32_t polls = 0;
    // No way out but the mend, the key or a closing of the window, which
    // quits the program from the poll.
    for (;;) {
        present_main_screen();
        poll_input(control_states, 2);
        ++polls;
        const bool down = keyboard_key_down(RELOAD_KEY);
        if (down && !was_down) break;
        was_down = down;
        if (polls % polls_per_check == 0 && content_fingerprint() != seen) break;
        platform_delay(ERROR_SCREEN_POLL_MS);
    }
    return polls;
}

void reload_level(const char *path, const int32_t health[2]) {
    reload_remember_heroes();
    char message[MESSAGE_BUFFER_SIZE];
    bool shown = false;
    for (;;) {
        const uint64_t seen = content_fingerprint();
        if (reload_attempt(path, health, message, sizeof message)) break;
        std::fputs(message, stderr);
        std::fflush(stderr);
        music_stop();
        if (!shown) {
            Palette palette;
            error_screen_palette(&palette);
            palette_apply(&palette, settings.gamma, settings.gamma, settings.gamma,
                          settings.brightness, settings.brightness, settings.brightness);
            shown = true;
        }
        draw_error_screen(main_screen, message, RELOAD_PROMPT);
        reload_wait(seen);
    }
    if (shown)
        palette_apply(&game_palette, settings.gamma, settings.gamma, settings.gamma,
                      settings.brightness, settings.brightness, settings.brightness);
    debug_message("Reloaded %s", path);
}
