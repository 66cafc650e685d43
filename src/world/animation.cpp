/*
 * Plays an entity's animations on the tick clock. Starting one looks up the model's slot, stops
 * with a fatal error if it is missing, then shows frame 0 and applies its move and sound. From
 * then on each advance enters the next frame and sets frame_time, the tick when the following one
 * is due. State is kept in the entity, while the Animation is only read here.
 */
#include "world/animation.h"

#include <cstring>

#include "content/model.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "world/entity.h"
#include "world/world_common.h"

// Clamps the stored count so that indexes below the result stay inside the per-frame arrays: 40
// gives 32, and a null animation or negative count gives 0.
int32_t animation_frame_count(const Animation *animation) {
    if (!animation || animation->frame_count < 0) return 0;
    return animation->frame_count > MAX_FRAMES ? MAX_FRAMES : animation->frame_count;
}

// Moves are relative to facing: 5 adds 5 to x facing right and subtracts 5 facing left, so a
// negative move steps backwards.
static void move_by_frame(Entity *entity, int32_t move) {
    if (entity->direction) {
        entity->x += static_cast<float>(move);
    } else {
        entity->x -= static_cast<float>(move);
    }
}

// Where the caller is, as "world/enemy.cpp:246": from the source tree's
// folder down, which is what a modder can look up in docs/modding.md.
static const char *source_file(const char *file) {
    const char *src = std::strstr(file, "src/");
    return src ? src + 4 : file;
}

struct AskedBy {
    const char *function;
    const char *file;
    int line;
};

static Animation *checked_animation(Entity *entity, int32_t id, const AskedBy &asked) {
    if (!entity) fatal_error("FATAL: tried to set animation with invalid address (no such object)");
    // The unsigned cast turns -1 into 4294967295, so one comparison rejects both negative and too
    // large ids.
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(MAX_ANIMS)) {
        fatal_error("FATAL: tried to set animation with invalid index (%i)", id);
    }
    Animation *animation = entity->model ? entity->model->animations[id] : nullptr;
    if (!animation) {
        // The number alone leaves a modder to count slots: name the file,
        // the animation's keyword and what wanted it.
        const char *keyword = animation_keyword(id);
        fatal_error("FATAL: tried to set animation with invalid address (%s, %i): model file '%s' "
                    "has no '%s' animation, asked for by %s (%s:%i)",
                    entity->name, id, entity->model ? entity->model->file : "",
                    keyword ? keyword : "?", asked.function, source_file(asked.file), asked.line);
    }
    return animation;
}

static void start_animation(Entity *entity, Animation *animation) {
    entity->animation = animation;
    entity->frame = 0;
    if (animation_frame_count(animation) == 0) {
        // Nothing to show: the animation has ended as soon as it starts. The
        // frame advance of the next tick applies remove_at_end.
        entity->sprite = -1;
        entity->frame_time = tick_count + 1;
        entity->frame_step = 0;
        return;
    }
    entity->sprite = animation->sprites[0];
    entity->frame_time = tick_count + static_cast<uint32_t>(animation->delays[0]);
    // Frame 0 is entered here and not by advance_animation, so its move and sound must be applied
    // here.
    move_by_frame(entity, animation->moves[0]);
    if (animation->sound_id > 0 && animation->sound_frame == 0) play_effect(animation->sound_id);
    entity->frame_step = 1;
}

void set_animation(Entity *entity, int32_t id, const char *asked_by, const char *asked_in,
                   int asked_at) {
    Animation *animation = checked_animation(entity, id, {asked_by, asked_in, asked_at});
    // Lets a behaviour ask for the same animation repeatedly without throwing it back to frame 0.
    if (entity->animation == animation) return;
    entity->event_frame = -1;
    start_animation(entity, animation);
}

void restart_animation(Entity *entity, int32_t id, const char *asked_by, const char *asked_in,
                       int asked_at) {
    start_animation(entity, checked_animation(entity, id, {asked_by, asked_in, asked_at}));
}

void advance_animation(Entity *entity) {
    Animation *animation = entity->animation;
    int32_t count = animation_frame_count(animation);
    int32_t next = entity->frame + entity->frame_step;
    if (count == 0 || next < 0 || next >= count) {
        // With three looping frames, stepping on from 2 gives 3 and wraps to 0; stepping back from
        // 0 gives -1 and wraps to 2.
        next = next < 0 ? count - 1 : 0;
        if (count == 0 || !animation->loop) {
            entity->frame_step = 0;
            // Nothing may touch the entity after its removal, hence the return.
            if (entity->remove_at_end) remove_entity(entity);
            return;
        }
    }
    entity->frame_time = tick_count + static_cast<uint32_t>(animation->delays[next]);
    entity->sprite = animation->sprites[next];
    entity->frame = next;
    move_by_frame(entity, animation->moves[next]);
    if (animation->sound_id > 0 && next == animation->sound_frame) play_effect(animation->sound_id);
}
