#include "world/animation.h"

#include <cstdio>
#include <cstring>

#include "content/model.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "world/entity.h"
#include "world/world_common.h"

int32_t animation_frame_count(const Animation *animation) {
    if (!animation || animation->frame_count < 0) return 0;
    return animation->frame_count > MAX_FRAMES ? MAX_FRAMES : animation->frame_count;
}

static void move_by_frame(Entity *entity, int32_t move) {
    if (entity->direction) {
        entity->x += static_cast<float>(move);
    } else {
        entity->x -= static_cast<float>(move);
    }
}

// The behaviour that asked for an animation, as "enemy_pain
// (world/enemy.cpp:246)": the function's bare name and its place in the
// source tree, which is what a modder can look up in docs/modding.md.
static void describe_caller(const std::source_location &asked, char *out, size_t size) {
    const char *function = asked.function_name();
    const char *open = std::strchr(function, '(');
    const char *end = open ? open : function + std::strlen(function);
    const char *start = end;
    while (start > function && start[-1] != ' ' && start[-1] != '*' && start[-1] != '&' &&
           start[-1] != ':')
        --start;
    const char *file = asked.file_name();
    const char *src = std::strstr(file, "src/");
    file = src ? src + 4 : file;
    std::snprintf(out, size, "%.*s (%s:%u)", int(end - start), start, file, unsigned(asked.line()));
}

static Animation *checked_animation(Entity *entity, int32_t id, const std::source_location &asked) {
    if (!entity) fatal_error("FATAL: tried to set animation with invalid address (no such object)");
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(MAX_ANIMS)) {
        fatal_error("FATAL: tried to set animation with invalid index (%i)", id);
    }
    Animation *animation = entity->model ? entity->model->animations[id] : nullptr;
    if (!animation) {
        // The number alone leaves a modder to count slots: name the file,
        // the animation's keyword and what wanted it.
        const char *keyword = animation_keyword(id);
        char caller[200];
        describe_caller(asked, caller, sizeof caller);
        fatal_error("FATAL: tried to set animation with invalid address (%s, %i): model file '%s' "
                    "has no '%s' animation, asked for by %s",
                    entity->name, id, entity->model ? entity->model->file : "",
                    keyword ? keyword : "?", caller);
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
    move_by_frame(entity, animation->moves[0]);
    if (animation->sound_id > 0 && animation->sound_frame == 0) play_effect(animation->sound_id);
    entity->frame_step = 1;
}

void set_animation(Entity *entity, int32_t id, std::source_location asked) {
    Animation *animation = checked_animation(entity, id, asked);
    if (entity->animation == animation) return;
    entity->event_frame = -1;
    start_animation(entity, animation);
}

void restart_animation(Entity *entity, int32_t id, std::source_location asked) {
    start_animation(entity, checked_animation(entity, id, asked));
}

void advance_animation(Entity *entity) {
    Animation *animation = entity->animation;
    int32_t count = animation_frame_count(animation);
    int32_t next = entity->frame + entity->frame_step;
    if (count == 0 || next < 0 || next >= count) {
        next = next < 0 ? count - 1 : 0;
        if (count == 0 || !animation->loop) {
            entity->frame_step = 0;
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
