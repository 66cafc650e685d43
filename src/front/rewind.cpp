#include "front/rewind.h"

#include <cstdio>
#include <cstdlib>

#include "core/clock.h"
#include "core/fatal.h"
#include "front/demo.h"
#include "front/frame.h"
#include "front/net_play.h"
#include "front/stats.h"
#include "platform/input.h"
#include "world/world_state.h"

namespace {

struct Second {
    uint32_t level_frame; // the level frame it was kept at; UINT32_MAX: none
    WorldSnapshot world;
    LevelFrontState front;
    DemoPlace place;
    uint32_t frame_clock;
    uint32_t ticks_run;
};

Second seconds[REWIND_SECONDS_KEPT];

// Steps scripted by the environment's SCRAPWICK_REWIND_STEPS, for the tests
// that play a demo through rewinds: "FRAME:DIRECTION,...", each taken when
// the level's frame count reaches FRAME (-1 back, 1 forward). With them a
// time demo can be rewound too, and each step taken is said on standard
// output.
struct ScriptedStep {
    uint32_t level_frame;
    int32_t direction;
};
constexpr int32_t SCRIPTED_STEPS = 16;
ScriptedStep scripted[SCRIPTED_STEPS];
int32_t scripted_count = -1; // -1: not read yet
int32_t scripted_next = 0;

void read_scripted_steps() {
    scripted_count = 0;
    const char *text = std::getenv("SCRAPWICK_REWIND_STEPS");
    while (text && *text && scripted_count < SCRIPTED_STEPS) {
        char *end = nullptr;
        unsigned long frame = std::strtoul(text, &end, 10);
        if (!end || *end != ':') break;
        long direction = std::strtol(end + 1, &end, 10);
        scripted[scripted_count++] = {uint32_t(frame), direction < 0 ? -1 : 1};
        if (*end != ',') break;
        text = end + 1;
    }
}
uint32_t level_frame = 0;
int32_t asked = 0;        // the step asked for at the next level frame
uint32_t hurry_until = 0; // level frame up to which the fast forward runs
bool hurrying = false;

void forget_seconds() {
    for (Second &second : seconds)
        second.level_frame = UINT32_MAX;
}

Second &slot_of(uint32_t frame) {
    return seconds[(frame / REWIND_STEP_FRAMES) % REWIND_SECONDS_KEPT];
}

void keep_second() {
    Second &second = slot_of(level_frame);
    second.level_frame = level_frame;
    world_state_save(&second.world);
    second.front = level_front_state();
    second.place = demo_place();
    second.frame_clock = frame_clock;
    second.ticks_run = ticks_run;
}

// The start of the second before the one playing (of the one playing when
// it began less than a third of a second ago), if it is still kept.
const Second *second_back() {
    uint32_t into = level_frame % REWIND_STEP_FRAMES;
    uint32_t start = level_frame - into;
    if (into < REWIND_STEP_FRAMES / 3) {
        if (start < REWIND_STEP_FRAMES) return nullptr;
        start -= REWIND_STEP_FRAMES;
    }
    const Second &second = slot_of(start);
    return second.level_frame == start ? &second : nullptr;
}

void go_back() {
    const Second *second = second_back();
    if (!second) {
        debug_message("Rewind: no earlier second is kept");
        return;
    }
    world_state_restore(second->world);
    set_level_front_state(second->front);
    demo_set_place(second->place);
    frame_clock = second->frame_clock;
    ticks_run = second->ticks_run;
    level_frame = second->level_frame;
    // The scripted steps from here on are the ones still ahead of it.
    if (scripted_count > 0) std::printf("rewind: back to level frame %u\n", level_frame);
    debug_message("Rewound to %u:%02u of the level", level_frame / REWIND_STEP_FRAMES / 60,
                  level_frame / REWIND_STEP_FRAMES % 60);
}

} // namespace

bool rewind_allowed() {
    if (net_play_active()) return false;
    if (scripted_count < 0) read_scripted_steps();
    return demo_mode() == DEMO_PLAYING || (demo_mode() == DEMO_TIMING && scripted_count > 0);
}

void rewind_new_level() {
    forget_seconds();
    level_frame = 0;
    scripted_next = 0;
    asked = 0;
    if (hurrying) demo_hurry(false);
    hurrying = false;
}

void rewind_request(int32_t direction) {
    asked = direction < 0 ? -1 : direction > 0 ? 1 : 0;
}

void rewind_note_keys() {
    static bool back_was_down = false, forward_was_down = false;
    bool back = keyboard_key_down(REWIND_BACK_KEY);
    bool forward = keyboard_key_down(REWIND_FORWARD_KEY);
    if (back && !back_was_down) rewind_request(-1);
    if (forward && !forward_was_down) rewind_request(1);
    back_was_down = back;
    forward_was_down = forward;
}

uint32_t rewind_level_frame() {
    return level_frame;
}

void rewind_frame_start() {
    if (!rewind_allowed()) return;
    if (scripted_next < scripted_count && scripted[scripted_next].level_frame == level_frame) {
        asked = scripted[scripted_next++].direction;
        std::printf("rewind: %s at level frame %u\n", asked < 0 ? "back" : "forward", level_frame);
    }
    if (asked < 0) go_back();
    if (asked > 0) {
        hurry_until = level_frame + REWIND_STEP_FRAMES;
        hurrying = true;
        demo_hurry(true);
    }
    asked = 0;
    if (hurrying && level_frame >= hurry_until) {
        hurrying = false;
        demo_hurry(false);
    }
    if (level_frame % REWIND_STEP_FRAMES == 0) keep_second();
    level_frame += 1;
}
