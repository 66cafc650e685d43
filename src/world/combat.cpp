/*
 * Decides whom an attack touches and what the hit does to them. do_attack walks the entity pool,
 * filters by type and invulnerability, tests boxes and calls the victim's take_damage hook. The
 * hooks for players, enemies, bikers and obstacles change health, score and opponent, and hand the
 * victim to its next think function. A successful box test leaves its meeting point in hit_x,
 * hit_z and hit_altitude, which land_hit reads before anything else can overwrite them.
 */
#include "world/combat.h"

#include <algorithm>
#include <cmath>

#include "content/model.h"
#include "core/clock.h"
#include "core/globals.h"
#include "world/animation.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/knock_down.h"
#include "world/level_run.h"
#include "world/movement.h"
#include "world/player.h"
#include "world/player_slot.h"
#include "world/projectile.h"
#include "world/world_common.h"

int32_t attack_counter = 1;
float hit_x = 0.0f, hit_z = 0.0f, hit_altitude = 0.0f;

namespace {

struct Box {
    int64_t left, right, top, bottom;
};

// A box of the entity's current frame placed in the world; 64-bit so that
// box sizes and positions from content cannot overflow.
Box place_box(const Entity *entity, const int32_t *box) {
    int64_t px = float_to_int(entity->x);
    // Depth and height share one vertical axis here: a greater altitude gives a smaller y, so top
    // is the lesser value.
    int64_t py = float_to_int(entity->z - entity->altitude);
    Box placed;
    // Boxes are stored for an entity facing right and mirrored for one facing left. At x 200, a
    // box from 10 to 40 covers 210..240 facing right and 160..190 facing left.
    if (entity->direction) {
        placed.left = px + box[0];
        placed.right = px + box[2];
    } else {
        placed.left = px - box[2];
        placed.right = px - box[0];
    }
    placed.top = py + box[1];
    placed.bottom = py + box[3];
    return placed;
}

// Boxes meet only when the two stand within 12 units of depth; touching edges count as overlap.
// The hit point changes only on success. Even a test against the attack box needs the target's
// bbox_on for its current frame.
bool box_test(Entity *attacker, Entity *target, bool against_attack_box) {
    if (attacker == target) return false;
    if (std::fabs(attacker->z - target->z) > 12.0f) return false;
    const Animation *target_animation = target->animation;
    const Animation *attacker_animation = attacker->animation;
    if (!target_animation || !attacker_animation) return false;
    if (!target_animation->bbox_on[target->frame]) return false;
    Box a = place_box(attacker, attacker_animation->attack_boxes[attacker->frame]);
    Box t = place_box(target, against_attack_box ? target_animation->attack_boxes[target->frame]
                                                 : target_animation->bboxes[target->frame]);
    if (!(a.left <= t.right && t.left <= a.right && a.top <= t.bottom && t.top <= a.bottom)) {
        return false;
    }
    // The flash goes in the middle of the overlap, just in front of the victim.
    int64_t middle_x = (std::min(a.right, t.right) + std::max(a.left, t.left)) / 2;
    int64_t middle_y = (std::max(a.top, t.top) + std::min(a.bottom, t.bottom)) / 2;
    hit_x = static_cast<float>(middle_x);
    hit_z = target->z + 1.0f;
    // Chosen so that z minus altitude gives middle_y again, as in place_box. With the target at z
    // 200 and middle_y 150, the flash gets z 201 and altitude 51.
    hit_altitude = hit_z - static_cast<float>(middle_y);
    return true;
}

// The types this attacker may hurt, as bits. Anything flying as a projectile can hit players,
// enemies and obstacles, even if it is an enemy itself; a zero mask makes do_attack return at
// once.
int32_t target_mask(const Entity *attacker) {
    if (attacker->type == TYPE_PLAYER || attacker->projectile) {
        return TYPE_PLAYER | TYPE_ENEMY | TYPE_OBSTACLE;
    }
    if (attacker->type == TYPE_ENEMY) return TYPE_PLAYER;
    return 0;
}

void hurt(Entity *victim, Entity *attacker, int32_t damage, int32_t knockdown, int32_t kind) {
    victim->take_damage(victim, attacker, damage, knockdown, kind);
}

void spawn_flash(float x, float z, float altitude) {
    Entity *flash = spawn_entity(x, z, altitude, "flash");
    if (!flash) return;
    flash->base = altitude;
    flash->remove_at_end = 1;
}

void death_sound(const Entity *entity) {
    if (entity->model && entity->model->die_sound >= 0) play_effect(entity->model->die_sound);
}

// One landing hit: the victim's hook, the one-hit-per-swing mark, the flash
// at the box test's meeting point and the attacker's combination window.
void land_hit(Entity *attacker, Entity *target, int32_t damage, int32_t knockdown, int32_t kind,
              bool mark_swing) {
    // Copied first, so the flash keeps its place whatever the victim's hook does to the shared
    // values.
    float x = hit_x, z = hit_z, altitude = hit_altitude;
    hurt(target, attacker, damage, knockdown, kind);
    if (mark_swing) target->hit_by_id = attacker->attack_id;
    spawn_flash(x, z, altitude);
    if (attacker->type == TYPE_PLAYER) attacker->combo_time = tick_count + 100;
}

} // namespace

bool hit_test(Entity *attacker, Entity *target) { return box_test(attacker, target, false); }
bool clash_test(Entity *attacker, Entity *target) { return box_test(attacker, target, true); }

void do_attack(Entity *attacker) {
    if (level_run.level_complete) return;
    int32_t mask = target_mask(attacker);
    if (!mask) return;
    // Zero asks for a new swing number; any other value is kept. Victims store it in hit_by_id, so
    // a swing that lasts several frames hurts each of them once.
    if (attacker->attack_id == 0) {
        attack_counter += 1;
        if (attack_counter == 0) attack_counter = 1;
        attacker->attack_id = attack_counter;
    }
    const Animation *animation = attacker->animation;
    if (!animation) return;
    int32_t damage = animation->attack_damage[attacker->frame];
    int32_t knockdown = animation->attack_power[attacker->frame];
    int32_t kind = animation->attack_kind[attacker->frame];
    bool hurt_any = false;

    for (Entity &record : entity_pool) {
        Entity *target = &record;
        if (!entity_live(target) || !(target->type & mask)) continue;
        // The tick stored in invulnerable_until is itself still protected; hits land from the one
        // after.
        if (!(target->invulnerable_until < tick_count) || !target->take_damage) continue;
        if (target->hit_by_id == attacker->attack_id) continue;
        if (!hit_test(attacker, target)) continue;
        land_hit(attacker, target, damage, knockdown, kind, true);
        hurt_any = true;
    }

    // An upper also knocks down whoever's own attack box meets it.
    Animation *upper = attacker->model ? attacker->model->animations[ANIM_UPPER] : nullptr;
    if (upper && attacker->animation == upper) {
        for (Entity &record : entity_pool) {
            Entity *target = &record;
            if (!entity_live(target) || !(target->type & mask)) continue;
            if (!(target->invulnerable_until < tick_count) || !target->take_damage) continue;
            // This pass neither checks nor sets hit_by_id. A victim whose hook has just made it
            // invulnerable in the first pass is held back by the test above.
            if (!clash_test(attacker, target)) continue;
            land_hit(attacker, target, damage, 1, kind, false);
            hurt_any = true;
        }
    }

    if (!hurt_any) return;
    if (!attacker->projectile) {
        // Heavier hits sound lower. A modder's damage can be any 32-bit
        // value: the speed saturates at the int32 limits instead of wrapping.
        play_effect(sound_beat, subtract_clamped(105, damage));
    } else {
        play_effect(sound_indirect, 100);
    }
    // Left until both passes are over, because they read the attacker's frame, model and type for
    // every target.
    if (attacker->remove_on_hit) remove_entity(attacker);
}

// Adds points up to SCORE_CAP and grants a life for each multiple of EXTRA_LIFE_STEP passed on the
// way.
void add_score(int32_t player, int64_t points) {
    PlayerSlot &slot = slot_of(player);
    uint32_t old_score = slot.score;
    uint32_t sum = old_score + static_cast<uint32_t>(points);
    uint32_t new_score = sum >= SCORE_CAP ? SCORE_CAP : sum;
    // The first threshold above the old score, except that a score resting
    // exactly on a threshold has not earned it yet: the next addition that
    // passes it does. Without this a tally that lands on 50000 in steps
    // would lose that life for good.
    uint32_t counted = old_score == 0 ? 0 : old_score - 1;
    uint64_t next = static_cast<uint64_t>(counted / EXTRA_LIFE_STEP) * EXTRA_LIFE_STEP +
                    EXTRA_LIFE_STEP;
    // Strictly less, to match the rule above. With a step of 50000, going from 49000 to 50000
    // gives nothing and the next 100 points give the life; a jump from 49000 to 160000 gives
    // three.
    while (next < new_score) {
        play_effect(sound_1up);
        slot.lives = add_clamped(slot.lives, 1);
        next += EXTRA_LIFE_STEP;
    }
    slot.score = new_score;
}

void player_take_damage(Entity *self, Entity *attacker, int32_t damage, int32_t knockdown,
                        int32_t kind) {
    self->attacking = 0;
    self->jumping = 0;
    // A player who has dropped below the floor loses the life at once, whatever the damage, with
    // no pain or fall animation.
    if (self->altitude < FALLEN_OUT) {
        lose_life(self);
        return;
    }
    // A holder's grab attacks do not free the one it holds.
    if (!(knockdown == 0 && attacker == self->link)) unlink_entity(self);
    // Damage a player deals to itself must not replace the opponent on record.
    if (attacker != self) slot_of(self->player_index).opponent = attacker;
    self->invulnerable_until = tick_count + INVULNERABLE_TICKS;
    self->direction = self->x < attacker->x ? 1 : 0;
    // Players hurt each other at half strength, rounded toward zero: 15 becomes 7.
    if (attacker->type == TYPE_PLAYER) damage /= 2;
    self->health = subtract_clamped(self->health, damage);
    if (kind == ATTACK_KIND_BLAST) {
        // While this is set, target_mask lets the flying body hit players, enemies and obstacles.
        self->projectile = 1;
    } else if (knockdown == 0 && self->health > 0 && on_ground(self)) {
        restart_animation(self, ANIM_PAIN);
        self->think = player_pain;
        return;
    }
    toss(self, 3.0f);
    restart_animation(self, ANIM_FALL);
    self->think = player_knocked_down;
    self->landing_damage = 0;
}

void enemy_take_damage(Entity *self, Entity *attacker, int32_t damage, int32_t knockdown,
                       int32_t kind) {
    // Both conditions are needed: an enemy below the floor with health left still takes the damage
    // and is removed further down if that kills it.
    if (self->altitude <= FALLEN_OUT && self->health < 1) {
        remove_entity(self);
        return;
    }
    self->invulnerable_until = tick_count + INVULNERABLE_TICKS;
    // Turns toward the attacker. At equal x, as when the enemy damages itself, the direction
    // stays.
    if (self->x < attacker->x) self->direction = 1;
    if (self->x > attacker->x) self->direction = 0;
    self->attacking = 0;
    if (attacker != self->link) unlink_entity(self);
    if (kind == ATTACK_KIND_BLAST) {
        self->projectile = 1;
        knockdown = 1;
    }
    self->health = subtract_clamped(self->health, damage);
    if (attacker->type == TYPE_PLAYER) {
        // Remembered so that later damage the enemy does to itself on landing can be credited to
        // this player.
        self->player_index = attacker->player_index;
        slot_of(attacker->player_index).opponent = self;
        // Five points per point of damage, widened first so that large damage cannot overflow the
        // product.
        add_score(attacker->player_index, 5 * static_cast<int64_t>(damage));
    }
    if (self->health < 1) {
        death_sound(self);
        if (self->boss) {
            // A boss takes every other standing enemy with it.
            for (Entity &record : entity_pool) {
                Entity *other = &record;
                if (!entity_live(other) || other == self || other->type != TYPE_ENEMY) continue;
                if (other->health <= 0 || !other->take_damage) continue;
                // The boss is the attacker here, so these deaths score nothing. If another boss is
                // among them, its own sweep passes this one over, because its health is already
                // below 1.
                hurt(other, self, 1000000, 1, 0);
            }
            level_run.level_complete = true;
        }
        if (self->altitude < FALLEN_OUT) {
            remove_entity(self);
            return;
        }
    }
    if (attacker == self) {
        // Landing after a throw: the thrower earns the points.
        add_score(self->player_index, damage);
        // Returns before the pain and knock-down steps, so landing damage does not toss the enemy
        // again.
        return;
    }
    // A dead enemy never flinches; it is knocked down like one hit hard or caught in the air.
    if (!knockdown && self->health > 0 && on_ground(self)) {
        restart_animation(self, ANIM_PAIN);
        self->think = enemy_pain;
        return;
    }
    knock_down_enemy(self, random_knockdown_toss());
}

// The first hit parts rider and bike: the bike flies on with no health, and a new entity takes
// over as the fighter, with enemy_take_damage as its hook.
void biker_take_damage(Entity *self, Entity *attacker, int32_t damage, int32_t knockdown,
                       int32_t kind) {
    (void)knockdown;
    (void)kind;
    // The bike is already gone: later hits on the empty bike release no
    // further riders.
    if (self->think == bike_flying) return;
    if (attacker->type == TYPE_PLAYER) {
        self->player_index = attacker->player_index;
        slot_of(attacker->player_index).opponent = self;
        // One point per point of damage, where enemy_take_damage gives five.
        add_score(attacker->player_index, damage);
    }
    if (self->altitude < FALLEN_OUT) {
        death_sound(self);
        remove_entity(self);
        return;
    }
    restart_animation(self, ANIM_PAIN);
    self->think = bike_flying;
    self->think_time = tick_count + 2;
    Entity *rider = spawn_entity(self->x, self->z, 10.0f, "K'");
    if (rider) {
        // The rider takes the hit threefold: with the bike at 100 and damage 20 it starts at 40 of
        // 100. It may start below 1, and it is tossed all the same.
        rider->health = subtract_clamped(self->health, 3 * static_cast<int64_t>(damage));
        rider->max_health = self->health;
        if (rider->health < 1) death_sound(self);
        toss(rider, random_knockdown_toss());
        set_animation(rider, ANIM_FALL);
        rider->take_damage = enemy_take_damage;
        rider->think = enemy_knocked_down;
    }
    // Cleared last, because the rider's health and maximum are taken from it above.
    self->health = 0;
}

void obstacle_take_damage(Entity *self, Entity *attacker, int32_t damage, int32_t knockdown,
                          int32_t kind) {
    (void)knockdown;
    (void)kind;
    if (self->altitude <= FALLEN_OUT) {
        remove_entity(self);
        return;
    }
    // Set before the check for a broken obstacle, so hitting the flying pieces still makes it the
    // player's opponent.
    if (attacker->type == TYPE_PLAYER) slot_of(attacker->player_index).opponent = self;
    // Already broken and flying off: it has released its item once.
    if (self->think == obstacle_flying) return;
    self->health = subtract_clamped(self->health, damage);
    // A damaged obstacle that holds shows no reaction; the rest runs once, when its health is used
    // up.
    if (self->health > 0) return;
    death_sound(self);
    // An empty name means nothing inside. An item meant for two players is left out when fewer are
    // in the pool.
    if (self->item_name[0] &&
        (!self->item_needs_two_players || count_entities(TYPE_PLAYER) >= 2)) {
        Entity *item = spawn_entity(self->x, self->z, self->altitude, self->item_name);
        if (item) item->direction = 1;
    }
    // Flies away from the attacker, and to the left when both share the same x.
    self->x_speed = attacker->x < self->x ? 1.0f : -1.0f;
    toss(self, 3.0f);
    set_animation(self, ANIM_FALL);
    self->think_time = tick_count + 1;
    self->blinking = 1;
    // This think function is also the mark of a broken obstacle that the check above looks for, so
    // the item cannot be released twice.
    self->think = obstacle_flying;
}
