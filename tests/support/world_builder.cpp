/*
 * Builds a small game world for tests out of real content files and drives it tick by tick.
 * ModelSpec gathers animations and turns them into the text of a model file; World writes those
 * files and short tones to a scratch directory, loads them, then spawns entities, sets controls
 * and ticks. The state lives in globals such as entity_pool, player_slots and current_level, which
 * World resets when it is built and destroyed, so two fixtures cannot be alive together. Models
 * must be added before load(), and loaded before they are spawned.
 */
#include "support/world_builder.h"

#include <cstring>
#include <stdexcept>

#include "content/level.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/random.h"
#include "sound/mixer.h"
#include "sound/sample.h"
#include "support/model_builder.h"
#include "support/wav_builder.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/level_view.h"
#include "world/player.h"
#include "world/player_slot.h"

namespace {

std::string box_args(const FixtureBox &box) {
    return std::to_string(box.x) + " " + std::to_string(box.y) + " " + std::to_string(box.w) + " " +
           std::to_string(box.h);
}

// Blast and burn lines end with the damage, so `power` is dropped for them. hits(4, 1) gives
// "attack 0 -30 30 10 4 1", while blast(5) gives "blast 0 -30 30 10 5".
std::string attack_line(const AnimSpec &anim, int damage) {
    if (anim.kind == "blast" || anim.kind == "burn") {
        return anim.kind + " " + box_args(anim.attack) + " " + std::to_string(damage);
    }
    return "attack " + box_args(anim.attack) + " " + std::to_string(damage) + " " +
           std::to_string(anim.power);
}

// A short tone: enough samples for the mixer to accept it.
std::string tone_wav() {
    std::string data;
    for (int i = 0; i < 64; ++i) {
        // A square wave with a period of 8 samples, stored as 16-bit values with the low byte
        // first: 3000 is 0x0BB8, written as B8 0B.
        int16_t value = static_cast<int16_t>((i % 8 < 4) ? 3000 : -3000);
        data.push_back(static_cast<char>(value & 0xFF));
        data.push_back(static_cast<char>((value >> 8) & 0xFF));
    }
    return wav_file(WavFormat{}, data);
}

// The order is a contract: position i here becomes ids[i] in the World constructor, which hands
// the ids to WorldSounds and the sound globals by position.
const char *const STANDARD_SOUNDS[12] = {"beat", "fall", "get",     "money",   "jump", "indirect",
                                         "punch", "1up", "timeover", "beep", "beep2", "bike"};

} // namespace

// Replaces an animation of the same name, so a ready-made model can be adjusted; the new one goes
// to the end of the list. The spec is copied, so later changes to `a` have no effect.
ModelSpec &ModelSpec::with(const AnimSpec &a) {
    without(a.name);
    anims.push_back(a);
    return *this;
}

// Removes the first match only, which is enough while animations are added through with(). An
// absent name changes nothing.
ModelSpec &ModelSpec::without(const std::string &anim_name) {
    for (size_t i = 0; i < anims.size(); ++i) {
        if (anims[i].name == anim_name) {
            anims.erase(anims.begin() + static_cast<long>(i));
            break;
        }
    }
    return *this;
}

// The reference points into `anims`, so a later with() or without() can invalidate it.
AnimSpec &ModelSpec::anim(const std::string &anim_name) {
    for (AnimSpec &a : anims)
        if (a.name == anim_name) return a;
    throw std::runtime_error("fixture model " + name + " has no " + anim_name);
}

std::vector<std::string> ModelSpec::lines() const {
    std::vector<std::string> out;
    out.push_back("name " + name);
    out.push_back("type " + type);
    if (!subtype.empty()) out.push_back("subtype " + subtype);
    out.push_back("health " + std::to_string(health));
    if (score) out.push_back("score " + std::to_string(score));
    out.push_back("speed " + std::to_string(speed_tenths));
    if (shadow) out.push_back("shadow " + std::to_string(shadow));
    if (!diesound.empty()) out.push_back("diesound " + diesound);
    // Counts on across animations, so no two frames of a model share a picture file: a one-frame
    // idle takes _0 and a two-frame walk _1 and _2.
    int image = 0;
    for (const AnimSpec &a : anims) {
        out.push_back("anim " + a.name);
        out.push_back("loop " + std::to_string(a.loop ? 1 : 0));
        if (a.range) {
            out.push_back("range " + std::to_string(a.range_min) + " " + std::to_string(a.range_max));
        }
        if (a.throwframe >= 0) out.push_back("throwframe " + std::to_string(a.throwframe));
        if (a.shootframe >= 0) out.push_back("shootframe " + std::to_string(a.shootframe));
        if (a.jumpframe >= 0) out.push_back("jumpframe " + std::to_string(a.jumpframe));
        out.push_back("offset 0 0");
        if (a.has_body) out.push_back("bbox " + box_args(a.body));
        for (int f = 0; f < a.frames; ++f) {
            size_t n = static_cast<size_t>(f);
            // An override list may be shorter than the animation; the remaining frames fall back
            // to the shared value. With move 1 and move_per_frame {2, 3}, three frames move 2, 3
            // and 1.
            int delay = n < a.delay_per_frame.size() ? a.delay_per_frame[n] : a.delay_ticks;
            int move = n < a.move_per_frame.size() ? a.move_per_frame[n] : a.move;
            int damage = n < a.damage_per_frame.size() ? a.damage_per_frame[n] : a.damage;
            out.push_back("delay " + std::to_string(delay / 2));
            out.push_back("move " + std::to_string(move));
            // Once any frame may attack, the harmless ones get a line too, with damage 0:
            // damage_per_frame {0, 5} writes one attack line of 0 and one of 5.
            if (damage || a.damage || !a.damage_per_frame.empty()) {
                out.push_back(attack_line(a, damage));
            }
            if (!a.sound.empty() && f == a.sound_frame) out.push_back("sound " + a.sound);
            out.push_back("frame data/fixture/" + name + "_" + std::to_string(image++) + ".gif");
        }
    }
    return out;
}

// This idle does not loop, unlike those of player_model and enemy_model, so it runs as a one-shot
// of 20 ticks.
ModelSpec bare_model(const std::string &name, const std::string &type) {
    ModelSpec m(name, type);
    m.with(AnimSpec("idle"));
    return m;
}

ModelSpec player_model(const std::string &name) {
    ModelSpec m(name, "player");
    m.health = 50;
    m.with(AnimSpec("idle").looping())
        .with(AnimSpec("walk").count(2).delay(10).looping())
        .with(AnimSpec("jump").delay(40))
        .with(AnimSpec("land").delay(10))
        .with(AnimSpec("pain").delay(10))
        .with(AnimSpec("fall").delay(40))
        .with(AnimSpec("rise").delay(10))
        .with(AnimSpec("get").delay(10))
        .with(AnimSpec("grab").delay(10).looping())
        .with(AnimSpec("throw").delay(10))
        .with(AnimSpec("attack1").delay(10).hits(2))
        .with(AnimSpec("attack2").delay(10).hits(3))
        .with(AnimSpec("attack3").delay(10).hits(4, 1));
    return m;
}

ModelSpec enemy_model(const std::string &name) {
    ModelSpec m(name, "enemy");
    m.health = 20;
    m.with(AnimSpec("idle").looping())
        .with(AnimSpec("walk").count(2).delay(10).looping())
        .with(AnimSpec("pain").delay(10))
        .with(AnimSpec("fall").delay(40))
        .with(AnimSpec("rise").delay(10));
    return m;
}

World::World() : dir_(std::make_unique<ScratchDir>()) {
    reset_content();
    // The globals may still hold what an earlier test left, so they are emptied before anything is
    // loaded.
    reset_world();
    sound_exit();
    sound_init(6);
    ContentFiles files;
    for (const char *name : STANDARD_SOUNDS) {
        files.add(std::string("data/sounds/") + name + ".wav", tone_wav());
    }
    files.write_files(dir_->path);
    int ids[12];
    for (int i = 0; i < 12; ++i) {
        std::string path = std::string("data/sounds/") + STANDARD_SOUNDS[i] + ".wav";
        ids[i] = load_sample(path.c_str());
        if (ids[i] < 0) throw std::runtime_error("fixture sound did not load: " + path);
    }
    sounds_ = WorldSounds{ids[0], ids[1], ids[2], ids[3], ids[4],  ids[5],
                          ids[6], ids[7], ids[8], ids[9], ids[10], ids[11]};
    sound_beat = ids[0];
    sound_fall = ids[1];
    sound_get = ids[2];
    sound_money = ids[3];
    sound_jump = ids[4];
    sound_indirect = ids[5];
    sound_punch = ids[6];
    sound_1up = ids[7];
    sound_timeover = ids[8];
    sound_beep = ids[9];
    sound_beep2 = ids[10];
    sound_bike = ids[11];
}

// The world is emptied before the content because entities point at loaded models. The scratch
// directory is a member, so it outlives this body.
World::~World() {
    reset_world();
    reset_content();
    sound_exit();
}

World &World::add(const ModelSpec &model) {
    models_.push_back(model);
    return *this;
}

// All files are written before the first model is loaded.
void World::load() {
    ContentFiles files;
    for (const ModelSpec &m : models_) {
        files.model("data/chars/" + m.name + ".txt", m.lines());
        // A path containing "missing" is deliberately not written, which lets a test name a sound
        // that has no file.
        if (!m.diesound.empty() && m.diesound.find("missing") == std::string::npos) {
            files.add(m.diesound, tone_wav());
        }
        for (const AnimSpec &a : m.anims) {
            if (!a.sound.empty() && a.sound.find("missing") == std::string::npos) {
                files.add(a.sound, tone_wav());
            }
        }
    }
    files.write_files(dir_->path);
    for (const ModelSpec &m : models_) {
        std::string path = "data/chars/" + m.name + ".txt";
        cache_model(m.name.c_str(), path.c_str());
        load_model(m.name.c_str());
    }
}

// Creates the global level on first use and returns the same record afterwards, so changes made
// through the reference persist.
Level &World::level() {
    if (!current_level) {
        current_level = new Level();
        current_level->width = 2000;
    }
    return *current_level;
}

Entity *World::spawn(const std::string &model, float x, float z, float altitude) {
    return spawn_entity(x, z, altitude, model.c_str());
}

// `index` must be a valid slot, as it is not checked. Slot and entity are linked both ways.
Entity *World::spawn_player_at(int index, const std::string &model, float x, float z) {
    Entity *e = spawn(model, x, z);
    if (!e) throw std::runtime_error("fixture player did not spawn: " + model);
    e->player_index = index;
    e->take_damage = player_take_damage;
    e->think = player_main;
    e->direction = 1;
    player_slots[index].entity = e;
    // Lives set by the test before spawning are kept; only an empty slot gets 3.
    if (player_slots[index].lives == 0) player_slots[index].lives = 3;
    return e;
}

Entity *World::spawn_enemy_at(const std::string &model, float x, float z) {
    Entity *e = spawn(model, x, z);
    if (!e) throw std::runtime_error("fixture enemy did not spawn: " + model);
    e->take_damage = enemy_take_damage;
    e->think = enemy_main;
    return e;
}

void World::press(int index, uint32_t newly, uint32_t held) {
    PlayerSlot &slot = player_slots[index];
    // A press stays latched for as long as its button is held. press(0, 4, 4) latches 4, hold(0,
    // 4) keeps it, and release(0) clears it.
    slot.latched = (slot.latched | newly) & held;
    slot.held = held;
    slot.pressed = newly;
}

void World::hold(int index, uint32_t held) { press(index, 0, held); }
void World::release(int index) { press(index, 0, 0); }

// The count rises after the tick has run, so starting from 0, something due at tick 10 happens in
// the 11th step.
void World::step(int n) {
    for (int i = 0; i < n; ++i) {
        world_tick();
        tick_count += 1;
    }
}

int World::playing_count(int sample_id) const {
    int count = 0;
    for (int c = 0; c < sound_system.channel_count; ++c) {
        // The state is tested as well as the sample, so an idle channel does not count for its
        // sample id. One sample on two channels counts twice.
        if (sound_channels[c].state.load() && sound_channels[c].sample.load() == sample_id) ++count;
    }
    return count;
}

bool World::playing(int sample_id) const { return playing_count(sample_id) > 0; }

void World::stop_sounds() {
    for (int c = 0; c < sound_system.channel_count; ++c) stop_channel(c);
}

std::string World::path_of(const std::string &name) const { return dir_->file(name); }

// The pointers refer to records in the pool itself, so check `exists` again after further steps.
std::vector<Entity *> live_entities(const std::string &model_name) {
    std::vector<Entity *> out;
    for (Entity &record : entity_pool) {
        Entity *e = &record;
        if (e && e->exists && e->model && model_name == e->model->name) out.push_back(e);
    }
    return out;
}
