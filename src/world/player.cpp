/*
 * Runs a player's character as a state machine: the entity's think hook is the current state, and
 * each state function reads the slot's controls, sets the animation and chooses the next hook.
 * player_main is the hub to which jumps, holds, pain and rising return. Held controls steer, while
 * latched presses start actions and are cleared when used. States that play an animation out wait
 * until frame_step is 0. A hold ties two entities through link, and its states take a null link as
 * the end of the hold.
 */
#include "world/player.h"

#include <algorithm>
#include <strings.h>

#include "content/model.h"
#include "core/clock.h"
#include "core/globals.h"
#include "platform/controls.h"
#include "world/animation.h"
#include "world/combat.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/knock_down.h"
#include "world/level_run.h"
#include "world/level_view.h"
#include "world/movement.h"
#include "world/player_slot.h"
#include "world/world_common.h"

namespace {

PlayerSlot &my_slot(const Entity *self) { return slot_of(self->player_index); }
bool held(const Entity *self, uint32_t bit) { return (my_slot(self).held & bit) != 0; }
// Reads the latch and not the slot's one-frame pressed mask, so a press made between two thinks
// still counts while the control stays down. With several bits, one of them is enough.
bool pressed(const Entity *self, uint32_t bit) { return (my_slot(self).latched & bit) != 0; }
// Using a press: one press triggers one action.
void use_press(const Entity *self, uint32_t bits) { my_slot(self).latched &= ~bits; }

float facing_sign(const Entity *self) { return self->direction ? 1.0f : -1.0f; }

// Escape from pain or a hold by the special move, at the price of 6 health.
bool escape_by_special(Entity *self) {
    // Health has to exceed the price, so the escape cannot kill: 7 leaves 1, while 6 is refused
    // and the press stays latched.
    if (!pressed(self, CONTROL_SPECIAL) || self->health <= 6 || !has_animation(self, ANIM_SPECIAL)) {
        return false;
    }
    use_press(self, CONTROL_SPECIAL);
    self->health -= 6;
    unlink_entity(self);
    self->combo_count = 0;
    // Makes player_main wait for the end of the special's animation before it reads further action
    // presses.
    self->attacking = 1;
    self->think = player_main;
    set_animation(self, ANIM_SPECIAL);
    return true;
}

// The model decides the effect, first match wins: score, health, the name Time, and otherwise an
// extra life. An item with both score and health therefore only scores.
void pick_up(Entity *self, Entity *item) {
    PlayerSlot &slot = my_slot(self);
    slot.opponent = item;
    const Model *model = item->model;
    if (model->score) {
        add_score(self->player_index, model->score);
        play_effect(sound_money);
    } else if (model->health) {
        // Healing stops at the hero model's health: 80 plus 50 with a model value of 100 gives
        // 100.
        self->health = std::min(add_clamped(self->health, model->health), self->model->health);
        item->health = 0;
        play_effect(sound_get);
    } else if (strcasecmp(model->name, "Time") == 0) {
        level_run.level_timer = LEVEL_TIME;
        play_effect(sound_money);
    } else {
        slot.lives = add_clamped(slot.lives, 1);
        play_effect(sound_1up);
    }
    // Out of reach and sight, but still named on the status display a while.
    item->z = 100000.0f;
    // The item keeps its type and place in the pool until remove_self runs; meanwhile its far z
    // makes touching fail, so it cannot be picked up twice.
    item->think = remove_self;
    item->think_time = tick_count + 600;
}

// Step 2 of the main state: counting taps of one direction within 50 ticks.
void count_taps(Entity *self) {
    uint32_t key = 0;
    if (pressed(self, CONTROL_LEFT)) {
        key = CONTROL_LEFT;
    } else if (pressed(self, CONTROL_RIGHT)) {
        key = CONTROL_RIGHT;
    } else {
        return;
    }
    use_press(self, key);
    // The first tap counts 0, a repeat in time 1. Left at tick 100 opens a window to 150: left
    // again at 149 gives 1, while left at 150 or a tap to the right starts over at 0.
    if (tick_count < self->tap_time && self->tap_key == static_cast<int32_t>(key)) {
        self->tap_count += 1;
    } else {
        self->tap_count = 0;
    }
    self->tap_key = static_cast<int32_t>(key);
    self->tap_time = tick_count + 50;
}

// The attack press of the main state (step 8).
void attack_pressed(Entity *self) {
    use_press(self, CONTROL_ATTACK);
    // Start of the charge that player_main measures while attack stays down.
    self->action_time = tick_count;
    if (tick_count < self->tap_time && self->tap_count > 0) {
        // Dash attack: a direction tapped twice, then attack.
        self->combo_count = 0;
        if (has_animation(self, ANIM_FREESPECIAL)) {
            self->attacking = 1;
            // A special latched at the same time is dropped, or player_main would start it right
            // after this move.
            use_press(self, CONTROL_SPECIAL);
            set_animation(self, ANIM_FREESPECIAL);
        } else {
            player_start_jump(self, 2);
        }
        return;
    }
    // Turns at once, as walk is not reached in a think that handles an attack press. With both
    // directions held, right wins here.
    if (held(self, CONTROL_LEFT)) self->direction = 0;
    if (held(self, CONTROL_RIGHT)) self->direction = 1;
    // An item in reach takes the press instead of a punch, and only the first one in pool order is
    // picked up.
    for (Entity &record : entity_pool) {
        Entity *item = &record;
        if (!entity_live(item) || item == self || !(item->type & TYPE_ITEM)) continue;
        if (!touching(item, self->x, self->z)) continue;
        pick_up(self, item);
        self->getting = 1;
        set_animation(self, ANIM_GET);
        return;
    }
    // A press before combo_time continues the chain, a later one restarts it at 0. Counts 0 and 1
    // play attack1, 2 plays attack2 and 3 plays attack3, which sets 0 again. A press still in time
    // after that makes 1, so the next round has a single attack1.
    self->combo_count = tick_count < self->combo_time ? self->combo_count + 1 : 0;
    self->attacking = 1;
    if (!has_animation(self, ANIM_ATTACK1)) {
        self->combo_count = 0;
        player_start_jump(self, 1);
        return;
    }
    if (self->combo_count < 2) {
        set_animation(self, ANIM_ATTACK1);
    } else if (self->combo_count == 2) {
        set_animation(self, ANIM_ATTACK2);
    } else {
        set_animation(self, ANIM_ATTACK3);
        self->combo_count = 0;
    }
    play_effect(sound_punch);
}

// Each axis is its own player_move, so two held directions walk diagonally, with depth at half
// speed: a model speed of 2 gives 1 in depth and 2 along x. Up wins over down and left over right.
void walk(Entity *self) {
    float speed = self->model->speed;
    bool walked = false; // the last move made went ahead without a grab
    if (held(self, CONTROL_UP)) {
        walked = !player_move(self, 0.0f, -speed / 2.0f);
    } else if (held(self, CONTROL_DOWN)) {
        walked = !player_move(self, 0.0f, speed / 2.0f);
    }
    // A grab in the depth move has already set the link, hook and animation of the hold; going on
    // would move the grabber and overwrite its animation.
    if (self->link) return;
    if (held(self, CONTROL_LEFT)) {
        self->direction = 0;
        walked = !player_move(self, -speed, 0.0f);
    } else if (held(self, CONTROL_RIGHT)) {
        self->direction = 1;
        walked = !player_move(self, speed, 0.0f);
    }
    if (self->link) return;
    // A step stopped by an obstacle still shows walking, since player_move returns true only for a
    // grab.
    set_animation(self, walked ? ANIM_WALK : ANIM_IDLE);
}

} // namespace

void player_start_jump(Entity *self, int32_t factor) {
    play_effect(sound_jump);
    self->jumping = 1;
    self->attacking = 1;
    set_animation(self, ANIM_JUMP);
    // The toss lifts the altitude by 0.5, beyond the 0.1 tolerance of on_ground, so player_air
    // does not land in its first think.
    toss(self, 4.0f);
    // A model speed below 1 counts as 1: 0.5 with factor 2 jumps at 2, and 1.5 at 3. The speed is
    // fixed at take-off, as player_air does not steer.
    float speed = std::max(self->model->speed, 1.0f) * static_cast<float>(factor);
    if (held(self, CONTROL_LEFT)) {
        self->direction = 0;
        self->x_speed = -speed;
    } else if (held(self, CONTROL_RIGHT)) {
        self->direction = 1;
        self->x_speed = speed;
    } else {
        self->x_speed = 0.0f;
    }
    self->think = player_air;
}

// The order sets the priority: a running attack or pick-up ends the think before action presses
// are read, then come special, charged attack, attack, jump and walking. Taps are counted ahead of
// all these, so a dash can be prepared during an attack.
void player_main(Entity *self) {
    if (level_run.level_ended) return;
    count_taps(self);
    // event_frame holds the frame of the previous think, so the toss happens once on reaching
    // jump_frame and not again while that frame lasts.
    if (self->frame != self->event_frame && self->animation &&
        self->frame == self->animation->jump_frame) {
        toss(self, 2.0f);
    }
    self->event_frame = self->frame;
    if (self->attacking) {
        if (!on_ground(self)) {
            // An attack carrying the player through the air thinks every tick.
            player_move(self, facing_sign(self), 0.0f);
            self->think_time = tick_count + 1;
        }
        // The attack ends in the first think that finds frame_step 0, and that same think goes on
        // to read new presses.
        self->attacking = self->frame_step;
        if (self->frame_step) return;
        set_animation(self, ANIM_IDLE);
    }
    if (self->getting) {
        self->getting = self->frame_step;
        if (self->frame_step) return;
        set_animation(self, ANIM_IDLE);
    }
    if (pressed(self, CONTROL_SPECIAL) && self->health > 6 && has_animation(self, ANIM_SPECIAL)) {
        use_press(self, CONTROL_SPECIAL);
        unlink_entity(self);
        self->attacking = 1;
        self->combo_count = 0;
        self->health -= 6;
        set_animation(self, ANIM_SPECIAL);
        return;
    }
    if (!held(self, CONTROL_ATTACK)) {
        // Holding attack for more than 400 ticks and letting go: attack3.
        if (self->action_time != 0 && self->action_time + 400 < tick_count &&
            has_animation(self, ANIM_ATTACK3)) {
            self->attacking = 1;
            self->combo_count = 0;
            set_animation(self, ANIM_ATTACK3);
            play_effect(sound_punch);
            self->action_time = 0;
            return;
        }
        self->action_time = 0;
    }
    if (pressed(self, CONTROL_ATTACK)) {
        attack_pressed(self);
        return;
    }
    if (!pressed(self, CONTROL_JUMP)) {
        walk(self);
        return;
    }
    use_press(self, CONTROL_JUMP);
    player_start_jump(self, 1);
}

// Both end up around their midpoint: a grabber at x 100, z 200 and a victim at x 110, z 204 move
// to x 87, z 203 and x 123, z 202. With equal x the grabber goes to the right and faces left.
void grab_placement(Entity *grabber, Entity *victim) {
    victim->z = (grabber->z + victim->z) / 2.0f;
    grabber->z = victim->z + 1.0f;
    float middle = (grabber->x + victim->x) / 2.0f;
    if (grabber->x < victim->x) {
        grabber->x = middle - 18.0f;
        victim->x = middle + 18.0f;
        grabber->direction = 1;
    } else {
        grabber->x = middle + 18.0f;
        victim->x = middle - 18.0f;
        grabber->direction = 0;
    }
}

void player_grab(Entity *grabber, Entity *victim) {
    grab_placement(grabber, victim);
    // Either one may still be tied to somebody else, so the old links go before the new one is
    // made.
    unlink_entity(grabber);
    victim->attacking = 0;
    unlink_entity(victim);
    link_entities(grabber, victim);
    // player_holding counts its grab attacks from here.
    grabber->combo_count = 0;
    grabber->think = player_holding;
    slot_of(grabber->player_index).opponent = victim;
    if (victim->type == TYPE_PLAYER) {
        victim->think = player_held;
        slot_of(victim->player_index).opponent = grabber;
    } else {
        victim->think = enemy_held;
        victim->player_index = grabber->player_index;
        victim->action_time = tick_count + 160;
    }
    set_animation(victim, ANIM_PAIN);
    set_animation(grabber, ANIM_GRAB);
}

// Moves at the take-off speed, then handles an attack, then the landing. An attack pressed in the
// landing think is therefore used up and replaced by idle.
void player_air(Entity *self) {
    player_move(self, self->x_speed, 0.0f);
    if (pressed(self, CONTROL_ATTACK)) {
        use_press(self, CONTROL_ATTACK);
        self->attacking = 1;
        if (held(self, CONTROL_DOWN) && has_animation(self, ANIM_JUMPATTACK2)) {
            set_animation(self, ANIM_JUMPATTACK2);
        } else if (has_animation(self, ANIM_JUMPATTACK)) {
            set_animation(self, ANIM_JUMPATTACK);
        }
    }
    if (on_ground(self)) {
        self->toss_speed = 0.0f;
        // on_ground accepts a difference of up to 0.1, so the remainder is removed here.
        self->altitude = self->base;
        self->jumping = 0;
        self->attacking = 0;
        set_animation(self, ANIM_IDLE);
        // Drops a charge begun before the jump, so time in the air does not count towards it.
        self->action_time = 0;
        self->think = player_main;
    }
}

void player_pain(Entity *self) {
    if (escape_by_special(self)) return;
    if (self->frame_step) return;
    // Pain can strike during a hold; if the link survived it, the player goes back to being held.
    if (self->link) {
        set_animation(self, ANIM_PAIN);
        self->think = player_held;
    } else {
        set_animation(self, ANIM_IDLE);
        self->think = player_main;
    }
}

void player_held(Entity *self) {
    if (escape_by_special(self)) return;
    if (self->link) return;
    set_animation(self, ANIM_IDLE);
    self->think = player_main;
}

// Pushing away long enough lets go, and pushing away with attack throws the partner. Attack alone
// is a grab attack, while jump, or attack on a model without ANIM_GRABATTACK, ends the hold with a
// stronger strike or a jump.
void player_holding(Entity *self) {
    if (escape_by_special(self)) return;
    // Kept in a local because the release below unlinks self, while a throw in the same think
    // still needs the partner.
    Entity *partner = self->link;
    if (!partner) {
        self->think = player_main;
        return;
    }
    bool pushing_away = self->direction ? held(self, CONTROL_LEFT) : held(self, CONTROL_RIGHT);
    if (pushing_away) {
        // Each think without pushing moves the deadline 100 ticks ahead. If the last one was at
        // tick 500, the deadline is 600 and the hold breaks from 601 on.
        if (self->release_time < tick_count) {
            // Let go; the rest of this think still acts on the former partner.
            unlink_entity(self);
            self->think = player_main;
        }
    } else {
        self->release_time = tick_count + 100;
    }
    if (pressed(self, CONTROL_ATTACK)) {
        if (pushing_away) {
            use_press(self, CONTROL_ATTACK);
            toss(partner, 4.0f);
            // Knocked-down players fly against their facing, so a partner given the thrower's
            // direction goes behind the thrower: facing right, it moves left by 2.5 a think.
            partner->direction = self->direction;
            partner->projectile = 1;
            if (partner->type == TYPE_PLAYER) {
                partner->think = player_knocked_down;
                partner->landing_damage = 10;
            } else {
                partner->think = enemy_knocked_down;
                partner->landing_damage = 21;
            }
            set_animation(partner, ANIM_FALL);
            unlink_entity(self);
            set_animation(self, ANIM_THROW);
            self->think = player_throw_end;
            return;
        }
        if (has_animation(self, ANIM_GRABATTACK)) {
            use_press(self, CONTROL_ATTACK);
            self->attacking = 1;
            self->combo_count += 1;
            // The first two hits return to the hold through player_grab_attack_end; the third
            // breaks it.
            if (self->combo_count < 3) {
                set_animation(self, ANIM_GRABATTACK);
                self->think = player_grab_attack_end;
            } else {
                set_animation(self, has_animation(self, ANIM_GRABATTACK2) ? ANIM_GRABATTACK2
                                                                          : ANIM_ATTACK3);
                self->think = player_main;
                unlink_entity(self);
                self->combo_count = 0;
            }
            return;
        }
    }
    if (pressed(self, CONTROL_ATTACK | CONTROL_JUMP)) {
        use_press(self, CONTROL_ATTACK | CONTROL_JUMP);
        // Set before the strike is chosen, because player_start_jump has to replace it with
        // player_air.
        self->think = player_main;
        self->attacking = 1;
        unlink_entity(self);
        self->combo_count = 0;
        if (has_animation(self, ANIM_GRABATTACK2)) {
            set_animation(self, ANIM_GRABATTACK2);
        } else if (has_animation(self, ANIM_ATTACK3)) {
            set_animation(self, ANIM_ATTACK3);
        } else {
            player_start_jump(self, 1);
        }
    }
}

void player_grab_attack_end(Entity *self) {
    if (self->frame_step) return;
    self->attacking = 0;
    // The hold may have ended during the hit, so the link decides which state follows.
    if (self->link) {
        set_animation(self, ANIM_GRAB);
        self->think = player_holding;
    } else {
        set_animation(self, ANIM_IDLE);
        self->think = player_main;
    }
}

void player_land_end(Entity *self) {
    if (self->frame_step) return;
    self->think = player_main;
    set_animation(self, ANIM_IDLE);
}

void player_throw_end(Entity *self) { player_land_end(self); }

// Each touch of the ground is judged in turn: a thrown player takes its damage or saves itself, a
// fast landing bounces and stays in this state, and a slow one leads to rising or death.
void player_knocked_down(Entity *self) {
    if (!on_ground(self)) {
        // Flying away from the attacker it faces.
        player_move(self, self->projectile ? -2.5f * facing_sign(self) : -facing_sign(self), 0.0f);
        return;
    }
    if (self->projectile) {
        // Cleared at the first landing, so a bounce does not take the damage again and drifts at 1
        // instead of 2.5 a think.
        self->projectile = 0;
        if (held(self, CONTROL_JUMP) && held(self, CONTROL_UP)) {
            // Landing on one's feet after a throw: no damage.
            use_press(self, CONTROL_JUMP | CONTROL_UP);
            if (has_animation(self, ANIM_LAND)) {
                set_animation(self, ANIM_LAND);
                self->think = player_land_end;
                self->direction = self->direction ? 0 : 1;
            } else {
                set_animation(self, ANIM_IDLE);
                self->think = player_main;
            }
            return;
        }
        self->health = subtract_clamped(self->health, self->landing_damage);
        self->landing_damage = 0;
        raise_shake(4);
    }
    if (self->toss_speed < -2.0f) {
        // A hard landing bounces.
        raise_shake(2);
        play_effect(sound_fall);
        toss(self, 1.0f);
        return;
    }
    if (self->health > 0) {
        set_animation(self, ANIM_RISE);
        self->think = player_rise;
    } else {
        // player_dead waits for this tick before it takes the life, leaving the body blinking for
        // 400 ticks.
        self->action_time = tick_count + 400;
        self->think = player_dead;
        self->blinking = 1;
    }
}

void player_rise(Entity *self) {
    if (self->frame_step) return;
    self->think = player_main;
    // Protection is counted from the end of the rise, when the player can act again.
    self->invulnerable_until = tick_count + INVULNERABLE_TICKS;
    set_animation(self, ANIM_IDLE);
}

void player_dead(Entity *self) {
    if (tick_count >= self->action_time) lose_life(self);
}

void lose_life(Entity *self) {
    PlayerSlot &slot = my_slot(self);
    slot.lives = subtract_clamped(slot.lives, 1);
    if (slot.lives > 0) {
        // Back where the screen is, dropping in from above.
        unlink_entity(self);
        self->blinking = 0;
        // Returns on the side the level scrolls away from, facing onward, and inside the 10 to 310
        // range that player_move allows.
        if (level_scrolls_left()) {
            self->x = scroll_position + 290.0f;
            self->direction = 0;
        } else {
            self->x = scroll_position + 20.0f;
            self->direction = 1;
        }
        self->z = 186.0f;
        self->altitude = 300.0f;
        // A fall into a hole can leave a negative base, with which player_move skips grabs,
        // obstacles and the limits of band and screen.
        self->base = 0.0f;
        // Keeps player_move from starting a grab in the landing think, where it runs before
        // player_air clears the jump.
        self->jumping = 1;
        self->projectile = 0;
        self->attacking = 0;
        self->health = self->max_health;
        set_animation(self, ANIM_JUMP);
        self->think = player_air;
        knock_down_standing_enemies(SWEEP_ON_RETURN);
        level_run.level_timer = LEVEL_TIME;
        return;
    }
    // Comes before the test of the slots, which looks for a character still in play. With none
    // left the timer is set to 4000 if credits remain and to 200 otherwise.
    remove_entity(self);
    if (!player_slots[0].entity && !player_slots[1].entity) {
        level_run.level_timer = credits > 0 ? 4000 : 200;
    }
}
