// The sync test (-synctest N): while a demo plays, every frame inside a
// level is played a second time from the state N frames back, with the same
// controls and ticks, and the state it reaches must be the state the frame
// reached the first time, field for field. The first difference stops the
// program with the frame and the field: something the world's rules read or
// write is outside the world state, so neither a rewind nor a rollback could
// bring it back. Driven by frame_update.
#pragma once
#include <cstdint>

constexpr int32_t SYNC_TEST_MAX_FRAMES = 8;

// Switches the test on for every level frame from now on; 0 switches it off.
// False for a depth outside 1..SYNC_TEST_MAX_FRAMES.
bool sync_test_begin(int32_t frames_back);
bool sync_test_active();
// Level frames checked so far, and re-simulated in all.
uint32_t sync_test_frames_checked();
uint64_t sync_test_frames_replayed();
// A level begins: the frames kept so far belong to another level (whose
// models are gone) and are never played again.
void sync_test_new_level();
// Called by frame_update at the start of a level frame (the state before
// anything of it) and after its ticks, with the frame's controls and the
// ticks that were due.
void sync_test_frame_start();
void sync_test_frame_end(const uint32_t held[2], const uint32_t pressed[2], uint32_t due);
// What happens at a difference (default: the message on standard output and
// the program's end through the shutdown); tests catch it.
void set_sync_test_failure(void (*report)(const char *message));
