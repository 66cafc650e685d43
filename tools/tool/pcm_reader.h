// music-encode's WAV reader, a file of its own so that a fuzz target can
// link it (with tool_common.cpp) without the tool's command table.
#pragma once
#include <cstdint>
#include <vector>

// Reads the PCM WAV `in` (opened with pak_open(in, pack): the tool passes ""
// for the disk alone) as 16-bit mono, stereo mixed down, and its rate.
// Returns 0, or 1 with "music-encode: ..." printed on standard error. The
// sizes the file states are checked against what it holds before anything
// is allocated.
int music_encode_read_pcm(const char *in, const char *pack, std::vector<int16_t> *mono,
                          uint32_t *rate);
