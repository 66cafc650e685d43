// The entity pool: every live thing of a level is one Entity record of a
// fixed pool of 150, with its think and take-damage hooks. Owns the pool,
// creation and removal, the lookups, the per-tick world update and the
// hand-over of entities to the sprite queue. Used by every behaviour of the
// world, the frame update and the front end.
#pragma once
#include <cstdint>

struct Model;
struct Animation;
struct Entity;
struct RemapTable;

constexpr int32_t MAX_ENTITIES = 150;
constexpr int32_t ENTITY_NAME_LENGTH = 20; // characters, terminator not counted

// Type bits of an entity (copied from its model); lookups take a mask.
constexpr int32_t TYPE_NONE = 0;
constexpr int32_t TYPE_PLAYER = 1;
constexpr int32_t TYPE_ENEMY = 2;
constexpr int32_t TYPE_ITEM = 4;
constexpr int32_t TYPE_OBSTACLE = 8;
constexpr int32_t TYPE_STEAMER = 16;

// A think acts on the entity it is called for. A take-damage hook is called
// for the victim, with the entity whose attack hurt it.
using ThinkHook = void (*)(Entity *self);
using TakeDamageHook = void (*)(Entity *self, Entity *attacker, int32_t damage, int32_t knockdown,
                                int32_t kind);

struct Entity {
    int32_t exists;
    int32_t health;
    int32_t shown_health; // moves 1 towards health each tick
    int32_t max_health;
    int32_t type;         // TYPE_* bits
    int32_t player_index; // players: their slot; enemies: who last hit or grabbed them
    char name[ENTITY_NAME_LENGTH + 1];
    char item_name[ENTITY_NAME_LENGTH + 1]; // obstacles: item released on breaking
    int32_t item_needs_two_players;
    float x, z, altitude;
    float x_speed, z_speed;
    float base; // ground height: 0 floor, -1000 over a hole
    float toss_speed;
    uint32_t toss_time; // tick at which gravity next applies
    int32_t direction;  // 0 left, non-zero right
    int32_t boss;
    int32_t no_grab;
    uint32_t action_time;
    uint32_t combo_time;
    int32_t combo_count;
    uint32_t tap_time;
    int32_t tap_key;
    int32_t tap_count;
    uint32_t release_time;
    int32_t jumping;
    int32_t attacking;
    int32_t getting;
    int32_t projectile;
    int32_t landing_damage;
    Model *model;
    Animation *animation;
    int32_t frame;
    int32_t event_frame; // last frame whose events were handled; -1 after a change
    uint32_t frame_time; // tick at which the next frame is due
    int32_t sprite;
    int32_t frame_step; // 1, -1 backwards, 0 once a non-looping animation ended
    int32_t remove_at_end;
    ThinkHook think;
    uint32_t think_time;
    TakeDamageHook take_damage;
    int32_t attack_id;
    int32_t hit_by_id;
    int32_t remove_on_hit;
    uint32_t invulnerable_until;
    int32_t blinking;
    int32_t translucent;
    RemapTable *remap; // one of the model's remap tables, or null
    Entity *link;   // grab partner, always symmetric
};

// The pool itself: a fixed table, so there is nothing to allocate and no
// creation can run short of memory. Slot order is the order of every scan.
extern Entity entity_pool[MAX_ENTITIES];

// Start-up: readies the pool. Shutdown frees every slot and clears the
// players' references to them. Both are safe to call again.
void entity_pool_init();
void entity_pool_release();

// Creates an entity from the loaded model of that name at the first free
// slot; null when the model is not loaded or the pool is full.
Entity *spawn_entity(float x, float z, float altitude, const char *model_name);
void remove_entity(Entity *entity);
// Removes every entity, then tick_count = 0.
void remove_all_entities();
Entity *find_entity(int32_t type_mask);
int32_t count_entities(int32_t type_mask);
void link_entities(Entity *a, Entity *b);
void unlink_entity(Entity *entity);
// Remap n (1..7) of the entity's model, anything else the model's own colours.
void set_entity_remap(Entity *entity, int32_t map);
// Gives a live entity another model (player select); fatal for a null
// entity or a model that is not loaded.
void change_model(Entity *entity, const char *model_name);
// The player entity the enemy `self` should turn to, or null.
Entity *nearest_player(const Entity *self);

// A think that removes its entity: collected items and faded bodies get it
// with a think_time in the future.
void remove_self(Entity *self);

// One logic tick of the world: leaving the world, gravity and holes (only
// with a level loaded), thinking, animation, attacks, shown health.
void world_tick();
// Hands every visible entity (with mirror image and shadow) to the sprite
// queue; once per displayed frame.
void queue_entities();

// Whether the pointer names a live entity (null is not one).
inline bool entity_live(const Entity *entity) { return entity && entity->exists; }
