// Fixture worlds for the game world's tests: model files with tiny frames
// and chosen boxes, delays and moves, written to a scratch directory and
// loaded through the real model loader; a bare level record with chosen
// holes, end and wall; the standard sounds as real samples so that plays
// can be observed; and helpers to spawn, control and step the world.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "world/level_run.h"

struct Entity;
struct Level;

// A box relative to the frame's hot spot: x, y of the top-left corner (y
// downwards, negative is above the feet) and the size.
struct FixtureBox {
    int x = 0, y = 0, w = 0, h = 0;
};

// One "anim" of a fixture model: `frames` frames sharing one delay, move,
// body box and attack.
struct AnimSpec {
    std::string name;
    int frames = 1;
    int delay_ticks = 20; // per frame, even (the file counts half ticks)
    bool loop = false;
    int move = 0;
    bool has_body = true;
    FixtureBox body = {-10, -40, 20, 40};
    int damage = 0; // non-zero: every frame attacks with `attack`
    int power = 0;
    std::string kind = "attack"; // "attack", "blast" or "burn"
    FixtureBox attack = {0, -30, 30, 10};
    int throwframe = -1, shootframe = -1, jumpframe = -1;
    std::string sound;     // sample path; empty: none
    int sound_frame = 0;   // the sound goes with this frame
    bool range = false;    // write range_min / range_max
    int range_min = -10, range_max = 80;
    // Per-frame overrides: frame n uses these when set (size frames).
    std::vector<int> damage_per_frame;
    std::vector<int> delay_per_frame;
    std::vector<int> move_per_frame;

    AnimSpec(std::string name_ = "idle") : name(std::move(name_)) {}
    AnimSpec &count(int n) { frames = n; return *this; }
    AnimSpec &delay(int ticks) { delay_ticks = ticks; return *this; }
    AnimSpec &looping() { loop = true; return *this; }
    AnimSpec &moving(int pixels) { move = pixels; return *this; }
    AnimSpec &no_body() { has_body = false; return *this; }
    AnimSpec &with_body(FixtureBox box) { body = box; has_body = true; return *this; }
    AnimSpec &hits(int dmg, int pwr = 0, FixtureBox box = {0, -30, 30, 10}) {
        damage = dmg; power = pwr; attack = box; return *this;
    }
    AnimSpec &blast(int dmg, FixtureBox box = {0, -30, 30, 10}) {
        damage = dmg; kind = "blast"; attack = box; return *this;
    }
    AnimSpec &with_range(int low, int high) { range = true; range_min = low; range_max = high; return *this; }
    AnimSpec &with_sound(const std::string &path, int at_frame = 0) {
        sound = path; sound_frame = at_frame; return *this;
    }
};

struct ModelSpec {
    std::string name;
    std::string type = "enemy";
    std::string subtype; // "biker" or empty
    int health = 20;
    int score = 0;
    int speed_tenths = 10;
    int shadow = 0;
    std::string diesound; // path; empty: no "diesound" line
    std::vector<AnimSpec> anims;

    ModelSpec(std::string name_ = "Model", std::string type_ = "enemy")
        : name(std::move(name_)), type(std::move(type_)) {}
    ModelSpec &with(const AnimSpec &anim);
    ModelSpec &without(const std::string &anim_name);
    AnimSpec &anim(const std::string &anim_name); // throws when absent
    ModelSpec &hp(int value) { health = value; return *this; }
    ModelSpec &speed(int tenths) { speed_tenths = tenths; return *this; }
    std::vector<std::string> lines() const;
};

// A model with only an idle animation.
ModelSpec bare_model(const std::string &name, const std::string &type);
// A player with every animation the player states start (idle, walk, jump,
// land, pain, fall, rise, get, grab, throw, attack1-3), short frames.
ModelSpec player_model(const std::string &name);
// An enemy with idle, walk, pain, fall and rise; no attacks.
ModelSpec enemy_model(const std::string &name);

// Sample ids of the standard sounds loaded by World (also written to the
// globals sound_beat .. sound_bike). sound_beat is sample 0, as at start-up.
struct WorldSounds {
    int beat, fall, get, money, jump, indirect, punch, one_up, timeover, beep, beep2, bike;
};

// The whole fixture: construct, add models, load(), then spawn and step.
// Its destructor empties the world and the content again.
class World {
  public:
    World();
    ~World();
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    World &add(const ModelSpec &model);
    // Writes the model files and a WAV for every sound path named, then
    // loads every model through the model loader.
    void load();

    // A level record with no holes, 2000 wide, scrolling right.
    Level &level();

    Entity *spawn(const std::string &model, float x, float z, float altitude = 0.0f);
    // A player entity in slot `index` in its main state at (x, z).
    Entity *spawn_player_at(int index, const std::string &model, float x, float z);
    // An enemy in its main state at (x, z).
    Entity *spawn_enemy_at(const std::string &model, float x, float z);

    // Controls of player `index`: `held` now, `newly` pressed this frame
    // (latched as the frame update would).
    void press(int index, uint32_t newly, uint32_t held);
    void hold(int index, uint32_t held); // held only, nothing new
    void release(int index);

    // world_tick then tick_count + 1, `n` times.
    void step(int n = 1);
    // Steps until `done` holds or `limit` ticks have run; the ticks run.
    template <typename Done> int step_until(Done done, int limit = 5000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return i;
            step();
        }
        return limit;
    }

    // Sample playing on any channel; stop_sounds() silences every channel.
    bool playing(int sample_id) const;
    int playing_count(int sample_id) const;
    void stop_sounds();
    const WorldSounds &sounds() const { return sounds_; }

    std::string path_of(const std::string &name) const;

  private:
    std::unique_ptr<ScratchDir> dir_;
    std::vector<ModelSpec> models_;
    WorldSounds sounds_{};
};

// reset_world() (world/level_run.h) empties the pool and every world and
// level-run global; the World fixture calls it.

// Live entities of the model name (case as given), in pool order.
std::vector<Entity *> live_entities(const std::string &model_name);
