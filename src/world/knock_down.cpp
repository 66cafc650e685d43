/*
 * Takes enemies off their feet: one routine performs a single knock-down, and the pool sweep wipes
 * the old attack marks of each enemy that qualifies before handing it to that routine.
 */
#include "world/knock_down.h"

#include "content/model.h"
#include "core/random.h"
#include "world/animation.h"
#include "world/enemy.h"
#include "world/entity.h"
#include "world/movement.h"
#include "world/world_common.h"

void knock_down_enemy(Entity *enemy, float toss_speed) {
    unlink_entity(enemy);
    toss(enemy, toss_speed);
    restart_animation(enemy, ANIM_FALL);
    enemy->think = enemy_knocked_down;
}

// random_knockdown_toss worked out in single precision, as the join's sweep does.
static float single_precision_toss() {
    // A draw of 250 gives 2.5 + 0.25 = 2.75; the largest, 999, gives 3.499.
    return 2.5f + static_cast<float>(random_next() % 1000) / 1000.0f;
}

static bool swept(const Entity *e, KnockDownSweep sweep) {
    if (!entity_live(e) || e->health <= 0 || e->link) return false;
    // The mask test accepts an enemy that carries further type bits, the equality refuses it.
    const bool enemy = sweep == SWEEP_ON_JOIN ? (e->type & TYPE_ENEMY) != 0 : e->type == TYPE_ENEMY;
    return enemy && has_animation(e, ANIM_FALL);
}

void knock_down_standing_enemies(KnockDownSweep sweep) {
    for (Entity &record : entity_pool) {
        Entity *e = &record;
        if (!swept(e, sweep)) continue;
        e->landing_damage = 0;
        e->attacking = 0;
        e->projectile = 0;
        knock_down_enemy(e, sweep == SWEEP_ON_JOIN ? single_precision_toss()
                                                   : random_knockdown_toss());
    }
}
