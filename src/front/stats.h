// Run statistics for scripted runs and the end-to-end tests: the counts of
// displayed frames and logic ticks since start-up, the world hash, and the
// -statdump file with a line at the end of every level and one at exit.
// Counted by the frame update and the demo; written at level ends and shutdown.
#pragma once
#include <cstdint>

extern uint32_t frames_run; // displayed frames since start-up (records, for a demo)
extern uint32_t ticks_run;  // logic ticks since start-up

// Creates (truncates) the statistics file; false when it cannot be created.
bool stats_open(const char *path);
// Writes the exit line (when a file is open) and closes the file.
void stats_close();

// 64-bit FNV-1a over every live entity, in pool order: its slot, x, z and
// altitude (the floats' bits), health, animation id (-1 for none) and frame,
// each as 4 little-endian bytes.
uint64_t world_hash();

// The lines, without the newline; the text is cut at `size`.
void format_level_line(char *out, uint32_t size, const char *path);
void format_exit_line(char *out, uint32_t size);

// At every frame boundary: the first fade frame after a level has ended
// writes its level line (once per level).
void stats_frame_boundary(bool fade_frame);
