/*
 * Runs enemies, the biker, its bike and passers-by as state machines: each entity's think pointer
 * names its current state, and a state moves on by storing another function there. enemy_main is
 * the hub that picks a target, walks, and leads into attacks, to which most other states return.
 * States share action_time as a deadline in ticks, event_frame to fire frame events once, and
 * frame_step, whose zero is taken as the end of the animation. A state that waits for that end
 * therefore needs its animation set by whoever enters it. Grabs and throws also rewrite the
 * player's state, and the link between the two must be broken on release.
 */
#include "world/enemy.h"

#include <cmath>

#include "content/model.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/random.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/entity.h"
#include "world/level_run.h"
#include "world/level_view.h"
#include "world/movement.h"
#include "world/player.h"
#include "world/player_slot.h"
#include "world/projectile.h"
#include "world/world_common.h"

namespace {

void face(Entity *self, const Entity *target) { self->direction = self->x < target->x ? 1 : 0; }

// A model without this animation counts as out of range, so callers may ask for attacks the model
// lacks.
bool attack_in_range(const Entity *self, int32_t id, const Entity *target) {
    const Animation *animation = model_animation(self, id);
    return animation && in_range(self, animation, target);
}

void stop(Entity *self) {
    self->x_speed = 0.0f;
    self->z_speed = 0.0f;
}

// A new walking plan, held for 200 ticks (step 5 of the main state).
void decide_movement(Entity *self, const Entity *target) {
    // Speeds are signed by the direction, so the caller must have turned the entity towards the
    // target first, as enemy_main does.
    float speed = self->model->speed;
    stop(self);
    uint32_t r1 = random_next();
    bool moving = false;
    // Rolls 0 to 2 walk forward, 3 and 4 stand, and 5 to 7 back off at half speed. Beyond 160
    // pixels in x the roll is ignored and it closes in.
    if (r1 % 8 < 3 || std::fabs(self->x - target->x) > 160.0f) {
        self->x_speed = self->direction ? speed : -speed;
        moving = true;
    } else if (r1 % 8 < 5) {
        // Stands along x.
    } else {
        self->x_speed = self->direction ? -speed / 2.0f : speed / 2.0f;
        moving = true;
    }
    // A second roll picks the lane change: 0 and 1 lower z, 6 and 7 raise it, and 2 to 5 keep it.
    // The walk animation is needed whenever either axis moves.
    uint32_t r2 = random_next() % 8;
    if (r2 < 2) {
        self->z_speed = -speed / 2.0f;
        set_animation(self, ANIM_WALK);
    } else if (r2 > 5) {
        self->z_speed = speed / 2.0f;
        set_animation(self, ANIM_WALK);
    } else {
        set_animation(self, moving ? ANIM_WALK : ANIM_IDLE);
    }
    self->action_time = tick_count + 200;
}

// Ahead of `self` by more than `near` and less than `far` pixels.
bool ahead_between(const Entity *self, const Entity *target, float near, float far) {
    float ahead = self->direction ? target->x - self->x : self->x - target->x;
    return ahead > near && ahead < far;
}

} // namespace

// Both ends are exclusive. With x 100 and a range of 20 to 60, the target must lie between 120 and
// 160 facing right, or between 40 and 80 facing left.
bool in_range(const Entity *self, const Animation *animation, const Entity *target) {
    float low = static_cast<float>(animation->range_min);
    float high = static_cast<float>(animation->range_max);
    if (self->direction) return self->x + low < target->x && target->x < self->x + high;
    return self->x - high < target->x && target->x < self->x - low;
}

// Checks go from the most specific reaction to the least: upper, ordinary attacks, leap, then
// walking. Each reaction returns, so walking happens only when none of them started. Without a
// player it does nothing and keeps its state.
void enemy_main(Entity *self) {
    Entity *target = nearest_player(self);
    if (!target) return;
    face(self, target);
    // The entity keeps facing the player while backing off, so the walk is played backwards then.
    // A frame_step of 0 is left alone, as setting it would restart an animation that has stopped.
    if (self->frame_step != 0 && self->animation &&
        self->animation == model_animation(self, ANIM_WALK)) {
        bool away = (self->direction && self->x_speed < 0.0f) ||
                    (!self->direction && self->x_speed > 0.0f);
        self->frame_step = away ? -1 : 1;
    }
    // Attacks need nearly the same lane, less than 12 apart in z.
    if (std::fabs(self->z - target->z) < 12.0f) {
        // The jumping player must be more than 10 and less than 120 pixels ahead.
        bool upper_reach = self->direction
                               ? target->x - 10.0f > self->x && target->x < self->x + 120.0f
                               : target->x + 10.0f < self->x && target->x > self->x - 120.0f;
        if (target->jumping && has_animation(self, ANIM_UPPER) && upper_reach) {
            set_animation(self, ANIM_UPPER);
            self->think = enemy_attacking;
            return;
        }
        // One attack in range is enough to stop and wait 50 to 69 ticks. Which attack is used is
        // decided only after the wait, from where the player stands by then.
        if (attack_in_range(self, ANIM_ATTACK1, target) ||
            attack_in_range(self, ANIM_ATTACK2, target) ||
            attack_in_range(self, ANIM_ATTACK3, target)) {
            set_animation(self, ANIM_IDLE);
            self->think = enemy_attack_choice;
            self->action_time = tick_count + 50 + random_next() % 20;
            return;
        }
        bool has_leap = has_animation(self, ANIM_JUMPATTACK);
        bool has_leap2 = has_animation(self, ANIM_JUMPATTACK2);
        if ((has_leap || has_leap2) && ahead_between(self, target, 150.0f, 200.0f)) {
            // With both leaps available one random bit decides; with one, that one is used. The
            // second leap rises on the spot, while the first travels at 1.3 per think.
            if (!has_leap || (has_leap2 && (random_next() & 1u))) {
                set_animation(self, ANIM_JUMPATTACK2);
                self->x_speed = 0.0f;
            } else {
                set_animation(self, ANIM_JUMPATTACK);
                self->x_speed = self->direction ? 1.3f : -1.3f;
            }
            self->think = enemy_jump_attack;
            self->jumping = 1;
            self->attacking = 1;
            toss(self, 3.5f);
            return;
        }
    }
    // The plan's speeds stay in the entity, so it goes on walking them at each think until the
    // deadline has passed.
    if (tick_count > self->action_time) decide_movement(self, target);
    enemy_move(self, self->x_speed, self->z_speed);
}

void enemy_attack_choice(Entity *self) {
    Entity *target = nearest_player(self);
    if (!target) {
        self->think = enemy_main;
        return;
    }
    face(self, target);
    // It keeps turning to the player during the wait but does not move.
    if (tick_count < self->action_time) return;
    bool a1 = attack_in_range(self, ANIM_ATTACK1, target);
    bool a2 = attack_in_range(self, ANIM_ATTACK2, target);
    // A longer-listed attack may push out the one before it, but only when it is in range itself,
    // so a choice remains whenever one was in range. With all three in range and even rolls, the
    // first comes up in 22 of 32 cases, the second in about 21 percent and the third in about 10
    // percent.
    if (a2 && random_next() % 32 < 10) a1 = false;
    bool a3 = attack_in_range(self, ANIM_ATTACK3, target);
    if (a3 && random_next() % 32 < 10) a2 = false;
    int32_t chosen = a1 ? ANIM_ATTACK1 : a2 ? ANIM_ATTACK2 : a3 ? ANIM_ATTACK3 : -1;
    // The player left all three ranges during the wait.
    if (chosen < 0) {
        self->think = enemy_main;
        return;
    }
    set_animation(self, chosen);
    self->think = enemy_attacking;
}

void enemy_attacking(Entity *self) {
    self->attacking = 1;
    // A frame lasts longer than one think, so event_frame remembers the frame already handled;
    // without it a single throw frame would release several knives.
    if (self->frame != self->event_frame && self->animation) {
        const Animation *animation = self->animation;
        if (self->frame == animation->throw_frame) spawn_knife(self->x, self->z, self->direction);
        if (self->frame == animation->shoot_frame) spawn_shot(self->x, self->z, self->direction);
        if (self->frame == animation->jump_frame) toss(self, 4.0f);
    }
    self->event_frame = self->frame;
    if (self->frame_step) return;
    self->attacking = 0;
    stop(self);
    Entity *target = nearest_player(self);
    // Within 80 pixels it backs off three times in four. Otherwise it goes back to enemy_main with
    // zero speeds, where the new deadline keeps it standing for up to 200 ticks unless an attack
    // comes into range.
    if (target && std::fabs(self->x - target->x) < 80.0f && random_next() % 4 != 0) {
        set_animation(self, ANIM_WALK);
        self->think = enemy_retreat;
    } else {
        set_animation(self, ANIM_IDLE);
        self->think = enemy_main;
    }
    self->action_time = tick_count + 200;
}

void enemy_retreat(Entity *self) {
    Entity *target = nearest_player(self);
    if (!target) return;
    face(self, target);
    float half_speed = self->model->speed / 2.0f;
    self->x_speed = self->direction ? -half_speed : half_speed;
    // A player seized by the step is held until the grab's own end.
    if (enemy_move(self, self->x_speed, 0.0f)) return;
    if (tick_count > self->action_time) self->think = enemy_main;
}

// The leap moves x directly instead of through enemy_move and leaves z alone; height comes from
// the toss given by enemy_main and the gravity pass. Landing ends it, not the end of the
// animation.
void enemy_jump_attack(Entity *self) {
    if (self->frame != self->event_frame && self->animation &&
        self->frame == self->animation->throw_frame) {
        float x = self->direction ? self->x + 56.0f : self->x - 56.0f;
        spawn_stars(x, self->z, self->altitude + 67.0f, self->direction);
    }
    self->event_frame = self->frame;
    self->x += self->x_speed;
    if (on_ground(self)) {
        self->x_speed = 0.0f;
        self->attacking = 0;
        self->jumping = 0;
        set_animation(self, ANIM_IDLE);
        self->think = enemy_main;
    }
}

// Called in the middle of a move, it sets both sides at once. The enemy just waits out its throw
// animation, while the player is tossed as a projectile carrying 21 points of landing damage. No
// link is made, so enemy_throw_end has none to break.
void enemy_throw_player(Entity *self, Entity *player) {
    grab_placement(self, player);
    slot_of(player->player_index).opponent = self;
    self->think = enemy_throw_end;
    player->attacking = 0;
    set_animation(self, ANIM_THROW);
    unlink_entity(self);
    toss(player, 4.0f);
    player->direction = self->direction;
    player->think = player_knocked_down;
    player->landing_damage = 21;
    player->projectile = 1;
    set_animation(player, ANIM_FALL);
    unlink_entity(player);
}

// The player is turned to face the enemy and both are put in matching states. Old links are
// dropped before the new one is made, so neither keeps a partner from an earlier hold.
void enemy_grab_player(Entity *self, Entity *player) {
    grab_placement(self, player);
    player->direction = player->x < self->x ? 1 : 0;
    self->think = enemy_grab_end;
    slot_of(player->player_index).opponent = self;
    player->attacking = 0;
    self->attacking = 1;
    set_animation(self, ANIM_GRAB);
    unlink_entity(self);
    unlink_entity(player);
    link_entities(self, player);
    player->think = player_held;
    set_animation(player, ANIM_PAIN);
}

void enemy_grab_end(Entity *self) {
    if (self->frame_step) return;
    // Clears both ends of the link, which lets the player go as well.
    unlink_entity(self);
    self->attacking = 0;
    self->think = enemy_main;
    set_animation(self, ANIM_IDLE);
}

void enemy_throw_end(Entity *self) {
    if (self->frame_step) return;
    self->think = enemy_main;
    set_animation(self, ANIM_IDLE);
}

void enemy_pain(Entity *self) {
    if (self->frame_step) return;
    // Still linked means still in a hold, so after the pain it goes back to being held rather than
    // walking off.
    if (self->link) {
        set_animation(self, ANIM_PAIN);
        self->think = enemy_held;
    } else {
        set_animation(self, ANIM_IDLE);
        self->think = enemy_main;
    }
}

void enemy_held(Entity *self) {
    // action_time is the moment it may break free. A model without a special stays held until the
    // link is broken from elsewhere.
    if (tick_count >= self->action_time && has_animation(self, ANIM_SPECIAL)) {
        // Held too long: it breaks free with its special.
        unlink_entity(self);
        set_animation(self, ANIM_SPECIAL);
        self->think = enemy_attacking;
        self->attacking = 1;
        return;
    }
    if (self->link) return;
    set_animation(self, ANIM_IDLE);
    stop(self);
    self->think = enemy_main;
}

void enemy_knocked_down(Entity *self) {
    // It flies backwards from where it faces: 2.5 per think when thrown, 1.2 when merely knocked
    // down.
    float away = self->direction ? -1.0f : 1.0f;
    bool seized = enemy_move(self, (self->projectile ? 2.5f : 1.2f) * away, 0.0f);
    if (!entity_live(self)) return;
    if (on_ground(self)) {
        // Only a thrown body takes landing damage, with itself as the attacker. The hook may
        // remove the entity, hence the second live check. Clearing both fields afterwards keeps
        // the bounce that follows from hurting it again.
        if (self->projectile) {
            raise_shake(4);
            if (self->take_damage && self->landing_damage) {
                self->take_damage(self, self, self->landing_damage, 0, 0);
                if (!entity_live(self)) return;
            }
            self->projectile = 0;
            self->landing_damage = 0;
        }
        // Landing in front of a player may seize it: then the grab or throw,
        // not the bounce or the lying down, decides what comes next.
        if (seized) return;
        // The gravity step leaves the falling speed in place on landing, so it still tells how
        // hard the impact was. A fall at -4.0 bounces; the small rebound comes down slower than
        // -2.0 and leads to lying down.
        if (self->toss_speed < -2.0f) {
            raise_shake(2);
            play_effect(sound_fall);
            toss(self, 1.0f);
        } else {
            self->think = enemy_down;
            self->action_time = tick_count + 200;
        }
        return;
    }
    // Below the floor there is no landing to wait for, so a dead body is removed here.
    if (self->altitude < FALLEN_OUT && self->health < 1) remove_entity(self);
}

void enemy_down(Entity *self) {
    if (self->health < 1) {
        self->blinking = 1;
        self->think = enemy_remove_body;
        // Overrides the next think already set by the world tick, so the body blinks for 400 ticks
        // with no think in between.
        self->think_time = tick_count + 400;
        return;
    }
    if (tick_count >= self->action_time) {
        set_animation(self, ANIM_RISE);
        stop(self);
        self->think = enemy_rise;
    }
}

void enemy_remove_body(Entity *self) {
    // The flag is read while the record still belongs to this entity; after removal the slot is
    // free for another.
    bool boss = self->boss != 0;
    remove_entity(self);
    if (boss) level_run.level_complete = true;
}

void enemy_rise(Entity *self) {
    if (self->frame_step) return;
    set_animation(self, ANIM_IDLE);
    stop(self);
    self->think = enemy_main;
}

void enemy_enter(Entity *self) {
    // Holds the entity in this state until it has landed; one that is already dead by then goes
    // without lying down.
    if (!on_ground(self)) return;
    if (self->health < 1) {
        remove_entity(self);
        return;
    }
    self->think = enemy_main;
}

void biker_ride(Entity *self) {
    // Replaces the usual step of two ticks, so the biker moves on every tick. Here x_speed is a
    // plain magnitude and the direction supplies the sign.
    self->think_time = tick_count + 1;
    self->attacking = 1;
    bool turned = false;
    if (!self->direction) {
        self->x -= self->x_speed;
        if (self->x < scroll_position - 200.0f) {
            self->direction = 1;
            turned = true;
        }
    } else {
        self->x += self->x_speed;
        if (self->x > scroll_position + 520.0f) {
            self->direction = 0;
            turned = true;
        }
    }
    if (!turned) return;
    // A new pass: another lane, another speed, and it may hit again.
    self->attack_id = 0;
    // Gives a lane from 160 to about 231.9, and below a speed from 1.7 to about 2.3 pixels a tick.
    self->z = static_cast<float>(160.0 + static_cast<double>(random_next() % 1000) / 13.888889);
    play_effect(sound_bike);
    self->x_speed =
        static_cast<float>(1.7 + static_cast<double>(random_next() % 1000) / 1666.6666);
}

void bike_flying(Entity *self) {
    self->think_time = tick_count + 1;
    self->attacking = 1;
    self->x += self->direction ? 2.0f : -2.0f;
    // It flies one way only and is removed once 100 pixels past the left bound or beyond 420 on
    // the right.
    if (self->x < scroll_position - 100.0f || self->x > scroll_position + 420.0f) {
        remove_entity(self);
    }
}

void walker(Entity *self) {
    // x_speed is signed here. The walker must be spawned inside these bounds, or its first think
    // removes it.
    if (self->x >= scroll_position - 80.0f && self->x <= scroll_position + 400.0f) {
        self->x += self->x_speed;
    } else {
        remove_entity(self);
    }
}
