#include "front/sync_test.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "front/demo.h"
#include "front/frame.h"
#include "world/world_state.h"

namespace {

struct Frame {
    WorldSnapshot start; // the state before the frame
    LevelFrontState front;
    uint32_t held[2];
    uint32_t pressed[2];
    uint32_t due;
};

// The last frames played, in a ring: frame k in slot k % size.
Frame frames[SYNC_TEST_MAX_FRAMES];
WorldSnapshot reached, replayed, mixed;
// A piece left out of every restore (the environment's
// SCRAPWICK_SYNCTEST_LEAVE_OUT names it, for the test that shows a missing
// piece is found): it keeps the value the frame reached, as a piece outside
// the world state would.
int32_t left_out = -1;
int32_t depth = 0;
uint32_t recorded = 0; // level frames recorded since the test began
uint32_t checked = 0;
uint64_t replays = 0;

// Through the shutdown, so the statistics and the demo are closed as after
// any other end; no error screen waits for a key.
void stop_program(const char *message) {
    program_exit(1, "%s!\n", message);
}

void (*report_failure)(const char *message) = stop_program;

} // namespace

bool sync_test_begin(int32_t frames_back) {
    if (frames_back < 0 || frames_back > SYNC_TEST_MAX_FRAMES) return false;
    depth = frames_back;
    const char *leave_out = std::getenv("SCRAPWICK_SYNCTEST_LEAVE_OUT");
    left_out = leave_out ? world_state_find_piece(leave_out) : -1;
    recorded = 0;
    checked = 0;
    replays = 0;
    return true;
}

bool sync_test_active() {
    return depth > 0;
}

uint32_t sync_test_frames_checked() {
    return checked;
}

uint64_t sync_test_frames_replayed() {
    return replays;
}

void set_sync_test_failure(void (*report)(const char *message)) {
    report_failure = report ? report : stop_program;
}

void sync_test_new_level() {
    recorded = 0;
}

void sync_test_frame_start() {
    if (!sync_test_active()) return;
    Frame &frame = frames[recorded % SYNC_TEST_MAX_FRAMES];
    world_state_save(&frame.start);
    frame.front = level_front_state();
}

void sync_test_frame_end(const uint32_t held[2], const uint32_t pressed[2], uint32_t due) {
    if (!sync_test_active()) return;
    Frame &frame = frames[recorded % SYNC_TEST_MAX_FRAMES];
    for (int i = 0; i < 2; ++i) {
        frame.held[i] = held[i];
        frame.pressed[i] = pressed[i];
    }
    frame.due = due;
    recorded += 1;
    // The frames of a level only: a window never reaches back into another.
    uint32_t back = recorded < uint32_t(depth) ? recorded : uint32_t(depth);
    world_state_save(&reached);
    const LevelFrontState front_reached = level_front_state();
    const Frame &first = frames[(recorded - back) % SYNC_TEST_MAX_FRAMES];
    if (left_out >= 0) {
        const WorldStatePiece piece = world_state_piece(left_out);
        mixed = first.start;
        std::memcpy(mixed.bytes + piece.offset, reached.bytes + piece.offset, piece.size);
        world_state_restore(mixed);
    } else {
        world_state_restore(first.start);
    }
    set_level_front_state(first.front);
    for (uint32_t k = recorded - back; k < recorded; ++k) {
        const Frame &again = frames[k % SYNC_TEST_MAX_FRAMES];
        level_frame_step(again.held, again.pressed, again.due);
        replays += 1;
    }
    world_state_save(&replayed);
    const LevelFrontState front_replayed = level_front_state();
    checked += 1;
    char field[160];
    bool differs = world_state_difference(reached, replayed, field, sizeof field);
    if (!differs) {
        const struct {
            const char *name;
            bool same;
        } fronts[] = {
            {"any_held", front_reached.any_held == front_replayed.any_held},
            {"any_pressed", front_reached.any_pressed == front_replayed.any_pressed},
            {"pause_choice", front_reached.pause_choice == front_replayed.pause_choice},
        };
        for (const auto &f : fronts) {
            if (f.same) continue;
            std::snprintf(field, sizeof field, "%s", f.name);
            differs = true;
            break;
        }
    }
    if (!differs) return;
    char message[400];
    std::snprintf(message, sizeof message,
                  "Sync test: demo frame %u played again from %u frames back differs in %s",
                  demo_frames_played(), back, field);
    // Left as the first run made it, so the statistics stay the run's own.
    world_state_restore(reached);
    set_level_front_state(front_reached);
    report_failure(message);
}
