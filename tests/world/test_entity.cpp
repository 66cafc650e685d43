/*
 * Tests the entity pool and what the world does to its members on each tick: creating and removing
 * them, links between partners, lookups, think timing, gravity and holes, and their place in the
 * sprite queue. Entities live in fixed slots and refer to each other by plain pointers, so removal
 * has to clear player slots and links too. The fixture loads models but no level; tests that need
 * gravity, holes or a mirror ask for one. The queue tests do not step the world, they set the
 * fields and queue the sprites directly, so nothing moves between the setup and the check.
 */
#include <gtest/gtest.h>

#include "content/level.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "gfx/colour_tables.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "support/model_builder.h"
#include "support/world_builder.h"
#include "world/animation.h"
#include "world/entity.h"
#include "world/level_view.h"
#include "world/movement.h"
#include "world/player_slot.h"

namespace {

struct EntityTest : ::testing::Test {
    World world;
    void SetUp() override {
        world.add(bare_model("Crate", "obstacle"))
            .add(bare_model("Thug", "enemy"))
            .add(bare_model("Hero", "player"))
            .add(bare_model("Coin", "item"));
        world.load();
    }
};

// A think hook is a plain function pointer and can't carry state, so the count is kept here. A
// test must set it to 0 before it starts counting.
int think_calls = 0;
void counting_think(Entity *) { ++think_calls; }

TEST_F(EntityTest, CreationCopiesTheModelAndStartsIdle) {
    Entity *e = world.spawn("thug", 40.5f, 180.0f, 3.0f); // name compared without case
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->exists, 1);
    EXPECT_EQ(e->health, 20);
    EXPECT_EQ(e->max_health, 20);
    EXPECT_EQ(e->type, TYPE_ENEMY);
    EXPECT_STREQ(e->name, "Thug");
    EXPECT_FLOAT_EQ(e->x, 40.5f);
    EXPECT_FLOAT_EQ(e->altitude, 3.0f);
    // The first think is due on the tick after creation, never on the same one. The tick counts in
    // the other tests build on this. The hooks start out null, so whoever creates the entity has
    // to give it its behaviour.
    EXPECT_EQ(e->think_time, tick_count + 1);
    EXPECT_EQ(e->animation, e->model->animations[0]);
    EXPECT_EQ(e->frame_step, 1);
    EXPECT_EQ(e->think, nullptr);
    EXPECT_EQ(e->take_damage, nullptr);
}

TEST_F(EntityTest, PoolHoldsOneHundredFiftyAndThenRefusesQuietly) {
    std::vector<Entity *> made;
    // In an empty pool the entities fill the slots in order, so made[i] sits in slot i. The check
    // of slot 3 further down relies on that.
    for (int i = 0; i < MAX_ENTITIES; ++i) made.push_back(world.spawn("Thug", float(i), 200));
    for (Entity *e : made) ASSERT_NE(e, nullptr);
    EXPECT_EQ(count_entities(TYPE_ENEMY), MAX_ENTITIES);
    EXPECT_EQ(world.spawn("Thug", 0, 200), nullptr);
    EXPECT_EQ(count_entities(0xFF), MAX_ENTITIES);
    // A freed slot is the one reused; new entities take the first free slot.
    remove_entity(made[7]);
    // Freed after slot 7 and still reused first: the search goes by position in the pool, not by
    // the order of freeing.
    remove_entity(made[3]);
    Entity *again = world.spawn("Crate", 0, 200);
    EXPECT_EQ(again, &entity_pool[3]);
}

TEST_F(EntityTest, UnknownModelCreatesNothing) {
    EXPECT_EQ(world.spawn("Nobody", 0, 200), nullptr);
    EXPECT_EQ(count_entities(0xFF), 0);
}

TEST_F(EntityTest, RemovalClearsPlayerReferencesAndTheGrabPartner) {
    Entity *hero = world.spawn("Hero", 0, 200);
    Entity *thug = world.spawn("Thug", 10, 200);
    Entity *crate = world.spawn("Crate", 20, 200);
    player_slots[0].entity = hero;
    player_slots[0].opponent = thug;
    player_slots[1].opponent = thug;
    // The thug is now referred to from three places, the opponent of both player slots and the
    // link of the hero. Removing it must clear them all and leave the slot that names the hero
    // alone.
    link_entities(hero, thug);
    remove_entity(thug);
    EXPECT_EQ(thug->exists, 0);
    EXPECT_EQ(thug->health, 0);
    EXPECT_EQ(hero->link, nullptr);
    EXPECT_EQ(player_slots[0].opponent, nullptr);
    EXPECT_EQ(player_slots[1].opponent, nullptr);
    EXPECT_EQ(player_slots[0].entity, hero);
    // A crate in a player slot shows that the slot is cleared because it points at the removed
    // entity, whatever that entity's type.
    player_slots[1].entity = crate;
    remove_entity(crate);
    EXPECT_EQ(player_slots[1].entity, nullptr);
}

TEST_F(EntityTest, RemoveAllFreesEverySlotAndRestartsTheClock) {
    Entity *hero = world.spawn("Hero", 0, 200);
    world.spawn("Thug", 0, 200);
    player_slots[0].entity = hero;
    // Any value but 0 will do; it shows that emptying the pool also restarts the clock, which
    // tests that loop over cases depend on for their tick counts.
    tick_count = 500;
    remove_all_entities();
    EXPECT_EQ(count_entities(0xFF), 0);
    EXPECT_EQ(player_slots[0].entity, nullptr);
    EXPECT_EQ(tick_count, 0u);
}

TEST_F(EntityTest, LinkingIsSymmetricAndBreaksOldPartnerships) {
    Entity *a = world.spawn("Thug", 0, 200);
    Entity *b = world.spawn("Thug", 0, 200);
    Entity *c = world.spawn("Thug", 0, 200);
    Entity *d = world.spawn("Thug", 0, 200);
    link_entities(a, b);
    link_entities(c, d);
    link_entities(a, d); // both old partners lose theirs
    EXPECT_EQ(a->link, d);
    EXPECT_EQ(d->link, a);
    EXPECT_EQ(b->link, nullptr);
    EXPECT_EQ(c->link, nullptr);
    // Called on one partner only, yet both links must go. A link left on one side would point at
    // an entity that no longer knows of it.
    unlink_entity(d);
    EXPECT_EQ(a->link, nullptr);
    EXPECT_EQ(d->link, nullptr);
}

TEST_F(EntityTest, LookupsUseTypeMasksInPoolOrder) {
    world.spawn("Coin", 0, 200);
    Entity *thug = world.spawn("Thug", 0, 200);
    Entity *crate = world.spawn("Crate", 0, 200);
    // Type values are bits, so several can be asked for at once. Both the thug and the crate match
    // this mask, and the thug wins because it has the lower slot.
    EXPECT_EQ(find_entity(TYPE_ENEMY | TYPE_OBSTACLE), thug);
    EXPECT_EQ(find_entity(TYPE_OBSTACLE), crate);
    EXPECT_EQ(find_entity(TYPE_PLAYER), nullptr);
    EXPECT_EQ(count_entities(TYPE_ENEMY | TYPE_ITEM), 2);
}

TEST_F(EntityTest, ThinkRunsOnlyWhenItsTickComesExactly) {
    Entity *e = world.spawn("Thug", 0, 200);
    e->think = counting_think;
    think_calls = 0;
    world.step(1); // tick 0: not due yet (due at 1)
    EXPECT_EQ(think_calls, 0);
    world.step(1); // tick 1
    EXPECT_EQ(think_calls, 1);
    EXPECT_EQ(e->think_time, 3u);
    world.step(4); // ticks 2..5: at 3 and 5
    EXPECT_EQ(think_calls, 3);
    // The due tick is compared for equality. Once think_time lies behind the clock the entity no
    // longer thinks, as the 300 ticks show, so code that sets it must choose a tick still to come.
    e->think_time = tick_count - 1; // in the past
    world.step(300);
    EXPECT_EQ(think_calls, 3);
}

TEST_F(EntityTest, NearestPlayerPrefersTheOneInFrontAndPlayerTwoOnATie) {
    Entity *thug = world.spawn("Thug", 100, 200);
    Entity *p1 = world.spawn("Hero", 50, 200);
    Entity *p2 = world.spawn("Hero", 180, 200);
    // Both heroes exist already, but players are found through player_slots and not by searching
    // the pool, so the result is null until a slot is filled.
    EXPECT_EQ(nearest_player(thug), nullptr);
    player_slots[1].entity = p2;
    EXPECT_EQ(nearest_player(thug), p2);
    player_slots[0].entity = p1;
    // One on each side: the one it faces, whatever the distance.
    thug->direction = 0;
    EXPECT_EQ(nearest_player(thug), p1);
    // Facing right picks player 2 at a distance of 80 over player 1 at 50: facing comes before
    // distance when there is one on each side.
    thug->direction = 1;
    EXPECT_EQ(nearest_player(thug), p2);
    // Same side: Manhattan distance, a tie going to player 2.
    p1->x = 130;
    p1->z = 210; // 30 + 10
    p2->x = 120;
    p2->z = 180; // 20 + 20
    EXPECT_EQ(nearest_player(thug), p2);
    p1->z = 209; // 39 < 40
    EXPECT_EQ(nearest_player(thug), p1);
}

TEST_F(EntityTest, ChangeModelAndItsFatalMessages) {
    Entity *e = world.spawn("Thug", 0, 200);
    // Used only as a marker that must be gone after the change; a colour table belongs to the old
    // model and must not be kept for the new one.
    e->remap = reinterpret_cast<RemapTable *>(e); // any non-null table
    change_model(e, "HERO");
    EXPECT_STREQ(e->model->name, "Hero");
    EXPECT_EQ(e->animation, e->model->animations[0]);
    EXPECT_EQ(e->remap, nullptr);
    // A null entity and an unknown name both end in a fatal error with its own text, whereas
    // spawning an unknown model just returns null.
    EXPECT_EQ(fatal_message_of([] { change_model(nullptr, "Hero"); }),
              "FATAL: tried to change model of invalid object");
    EXPECT_EQ(fatal_message_of([&] { change_model(e, "Ghost"); }), "Model not found: 'Ghost'");
}

TEST_F(EntityTest, RemapNumberOutsideOneToSevenGivesOwnColours) {
    Entity *e = world.spawn("Thug", 0, 200);
    for (int n : {0, 1, 7, 8, -1}) {
        set_entity_remap(e, n);
        // Numbers count from 1 and the array from 0, so 7 picks remaps[6]. Values on either side
        // of the range give null and must not index the array.
        EXPECT_EQ(e->remap, n >= 1 && n <= 7 ? e->model->remaps[n - 1] : nullptr) << n;
    }
}

TEST_F(EntityTest, ShownHealthFollowsHealthOneStepPerTick) {
    Entity *e = world.spawn("Thug", 0, 200);
    e->shown_health = 20;
    e->health = 17;
    world.step(2);
    EXPECT_EQ(e->shown_health, 18);
    // Only one point is left to lose after the first two ticks (20, 19, 18). The extra ticks show
    // that the shown value stops at 17 and does not run past it.
    world.step(5);
    EXPECT_EQ(e->shown_health, 17);
}

// Adds nothing to the fixture; it groups the tests on gravity and holes. No level exists until a
// test calls world.level().
struct GravityTest : EntityTest {};

TEST_F(GravityTest, GravityActsEverySecondTickOnlyWithALevel) {
    Entity *e = world.spawn("Crate", 100, 200);
    toss(e, 1.0f); // altitude 0.5, due next tick
    world.step(10);
    EXPECT_FLOAT_EQ(e->altitude, 0.5f); // no level: no gravity
    world.level();
    // Turns the clock back so that the next toss is due on tick 1 and the ticks named below hold.
    tick_count = 0;
    toss(e, 1.0f); // altitude 1.0, toss_time 1
    world.step(2); // moved at tick 1
    EXPECT_FLOAT_EQ(e->altitude, 2.0f);
    // Altitude moves by the old speed before the speed drops by 0.1: tick 1 gives 1.0 + 1.0 = 2.0
    // and speed 0.9, then tick 3 gives 2.0 + 0.9 = 2.9.
    EXPECT_FLOAT_EQ(e->toss_speed, 0.9f);
    EXPECT_EQ(e->toss_time, 3u);
    world.step(1); // tick 2: not due
    EXPECT_FLOAT_EQ(e->altitude, 2.0f);
    world.step(1); // tick 3
    EXPECT_FLOAT_EQ(e->altitude, 2.9f);
    world.step_until([&] { return on_ground(e); });
    EXPECT_EQ(e->altitude, 0.0f);
}

TEST_F(GravityTest, FallSpeedStopsAtMinusSix) {
    world.level();
    Entity *e = world.spawn("Crate", 100, 200, 400);
    e->base = -1000; // over a hole: falls until it is out of the level
    world.step(200);
    // The speed drops by 0.1 per move until it has reached -6. Repeated float subtraction may end
    // slightly past that, so a narrow range is checked and not one value. From rest that takes
    // about 60 moves, or 120 of the 200 ticks.
    EXPECT_LE(e->toss_speed, -6.0f);
    EXPECT_GT(e->toss_speed, -6.1f);
}

TEST_F(GravityTest, StandingOverAHoleFallsFromTheNextTickAndLeavesTheLevel) {
    Level &level = world.level();
    level.numholes = 1;
    level.holes[0] = 300;
    Entity *thug = world.spawn("Thug", 400, 220);
    Entity *hero = world.spawn("Hero", 400, 220);
    // Both stand over the hole while linked, to show that starting to fall ends a grab for both
    // partners.
    link_entities(thug, hero);
    world.step(1);
    EXPECT_EQ(thug->base, HOLE_BASE);
    EXPECT_EQ(thug->link, nullptr);
    EXPECT_EQ(hero->link, nullptr);
    EXPECT_EQ(thug->toss_speed, 0.0f);
    world.step(1); // the fall begins: gravity now acts on it
    EXPECT_FLOAT_EQ(thug->toss_speed, -0.1f);
    world.step(2);
    // The first move still uses speed 0, so on tick 1 only the speed changes. The altitude follows
    // on tick 3, by -0.1.
    EXPECT_FLOAT_EQ(thug->altitude, -0.1f);
    // Without a take-damage hook it is removed once below -250.
    world.step_until([&] { return !thug->exists; });
    EXPECT_EQ(thug->exists, 0);
}

TEST_F(GravityTest, OnlyEntitiesStandingOnTheFloorMeetHoles) {
    Level &level = world.level();
    level.numholes = 1;
    level.holes[0] = 300;
    Entity *knife = world.spawn("Thug", 400, 220, 70);
    // Altitude equals base, so it does not fall, but that base is not the floor. The jumper is the
    // opposite case: floor base, but not standing on it.
    knife->base = 70; // flies level at 70
    Entity *jumper = world.spawn("Thug", 400, 220, 0.2f); // in the air, base 0
    world.step(1);
    EXPECT_EQ(knife->base, 70.0f);
    EXPECT_EQ(jumper->base, 0.0f);
}

TEST_F(GravityTest, BeyondTheEndHoleDropsBehindTheFloor) {
    Level &level = world.level();
    level.endhole = 1;
    level.width = 1000;
    // The limit at z 200 is 200 + 1000 - 232 = 968, so the thug stands one pixel beyond it.
    Entity *e = world.spawn("Thug", 1000 - 232 + 200 + 1, 200); // x > z + width - 232
    world.step(1);
    EXPECT_EQ(e->base, HOLE_BASE);
    EXPECT_EQ(e->z, 154.0f);
    // Height on screen is z minus altitude. Moving z from 200 to 154 without a jump in the picture
    // takes an altitude of -46, since 154 + 46 = 200.
    EXPECT_EQ(e->altitude, -46.0f); // screen position kept
}

TEST_F(GravityTest, FallingOutCallsTheHookWithTenThousand) {
    // The hook is a plain function pointer, so its lambda can't capture anything. Static variables
    // carry the values out, and they are reset by hand because they outlive the call.
    static Entity *got_self;
    static Entity *got_attacker;
    static int got_damage;
    got_self = nullptr;
    got_attacker = nullptr;
    got_damage = 0;
    world.level();
    // Half a pixel above the limit of -250 with a speed of -1, so a single move takes it to -250.5
    // and past the limit.
    Entity *e = world.spawn("Thug", 100, 200, -249.5f);
    e->base = HOLE_BASE;
    e->toss_speed = -1.0f;
    e->take_damage = [](Entity *self, Entity *attacker, int32_t damage, int32_t, int32_t) {
        got_self = self;
        got_attacker = attacker;
        got_damage = damage;
    };
    world.step(1);
    EXPECT_EQ(got_self, e);
    EXPECT_EQ(got_attacker, e);
    EXPECT_EQ(got_damage, 10000);
    EXPECT_EQ(e->exists, 1); // the hook decides
}

TEST_F(GravityTest, LeavingTheWorldBehindTheScreenRemoves) {
    world.level();
    // Entities more than 1000 pixels behind the scroll position are dropped, so the limit here is
    // x 500, with 499 and 501 on either side.
    scroll_position = 1500;
    Entity *behind = world.spawn("Thug", 499, 200);
    Entity *kept = world.spawn("Thug", 501, 200);
    world.step(1);
    EXPECT_EQ(behind->exists, 0);
    EXPECT_EQ(kept->exists, 1);
}

struct QueueTest : EntityTest {};

TEST_F(QueueTest, BlinkingEntityIsHiddenOnTicksZeroToNineOfEveryTwenty) {
    Entity *e = world.spawn("Thug", 100, 200);
    e->blinking = 1;
    e->direction = 1;
    // Forty ticks cover two full blink periods. The clock is set directly, so only the tick number
    // changes from one round to the next.
    for (uint32_t t = 0; t < 40; ++t) {
        tick_count = t;
        clear_sprite_queue();
        queue_entities();
        EXPECT_EQ(sprite_queue_count(), t % 20 < 10 ? 0u : 1u) << t;
    }
}

TEST_F(QueueTest, PositionsDepthMirrorAndShadow) {
    Level &level = world.level();
    level.mirror = 1;
    shake_offset = -4;
    scroll_position = 50;
    // The model's shadow number is the index into shadow_sprites, and the value stored there is in
    // turn an index into sprite_table, here sprite 0.
    shadow_sprites[2] = 0; // any loaded sprite serves as the shadow image
    Palette palette{};
    multiply_table = make_multiply_table(&palette);
    Entity *e = world.spawn("Thug", 150.7f, 200, 0);
    e->model->shadow = 2;
    e->direction = 0;
    clear_sprite_queue();
    queue_entities();
    ASSERT_EQ(sprite_queue_count(), 3u);
    const SpriteQueueEntry *body = sprite_queue_entry(0);
    // Worked through: x is 150.7 - 50 cut down to 100, and y is 200 - 0 - 4 = 196. The reflection
    // lies at 310 - 200 - 4 = 106. Body, reflection and shadow are queued in that order, which the
    // entry numbers rely on.
    EXPECT_EQ(body->x, 100);
    EXPECT_EQ(body->y, 196);
    EXPECT_EQ(body->z, 200u);
    EXPECT_EQ(body->sprite, flipped_sprite_table[e->sprite]); // facing left: mirrored
    const SpriteQueueEntry *mirror = sprite_queue_entry(1);
    EXPECT_EQ(mirror->y, 106);
    EXPECT_EQ(mirror->z, 100u);
    const SpriteQueueEntry *shadow = sprite_queue_entry(2);
    EXPECT_EQ(shadow->y, 196);
    EXPECT_EQ(shadow->z, 157u);
    EXPECT_EQ(shadow->method, SPRITE_BLEND);
    EXPECT_EQ(shadow->table, multiply_table);
    EXPECT_EQ(shadow->sprite, sprite_table[0]);
    release_colour_tables();
    // In the air the shadow stays on the floor; below the floor it goes.
    e->altitude = 30;
    clear_sprite_queue();
    queue_entities();
    // The body rises by the altitude, 196 - 30 = 166, while the shadow keeps its place on the
    // floor.
    EXPECT_EQ(sprite_queue_entry(0)->y, 166);
    EXPECT_EQ(sprite_queue_entry(2)->y, 196);
    e->altitude = -1;
    clear_sprite_queue();
    queue_entities();
    EXPECT_EQ(sprite_queue_count(), 2u);
    // The shadow number belongs to the model, which all entities of that kind share, so it is set
    // back after use.
    e->model->shadow = 0;
}

TEST_F(QueueTest, ShadowHiddenOverAHoleAndSpriteOutOfRangeSkipped) {
    Level &level = world.level();
    level.numholes = 1;
    level.holes[0] = 0;
    shadow_sprites[1] = 0;
    Entity *e = world.spawn("Thug", 100, 200, 0);
    e->model->shadow = 1;
    clear_sprite_queue();
    queue_entities();
    // The thug is over the hole but still drawn, because no tick has run and it has not begun to
    // fall. Only its shadow is left out.
    EXPECT_EQ(sprite_queue_count(), 1u); // body only
    // A sprite number beyond the table must skip the body alone. Moving off the hole brings the
    // shadow back, which proves that the entity is still being handled.
    e->sprite = 100000;
    e->x = 0; // off the hole again
    clear_sprite_queue();
    queue_entities();
    ASSERT_EQ(sprite_queue_count(), 1u); // the shadow alone
    EXPECT_EQ(sprite_queue_entry(0)->z, 157u);
    e->model->shadow = 0;
}

} // namespace
