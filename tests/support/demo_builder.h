// Demo files from scripted controls, for the demo and end-to-end tests: a
// list of frames (20 ms each unless told otherwise) with both players' held
// control bits, written in the engine's demo format; and a reader back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "front/demo.h"

struct DemoBuilder {
    uint16_t ms_per_frame = 20;
    std::vector<DemoFrame> frames;

    // `count` frames with these bits held.
    DemoBuilder &hold(uint32_t p1, int count = 1, uint32_t p2 = 0);
    DemoBuilder &idle(int count = 1);
    // Held for one frame, then `gap` idle frames, so the next press is new.
    DemoBuilder &tap(uint32_t p1, int gap = 10, uint32_t p2 = 0);
    DemoBuilder &taps(uint32_t p1, int count, int gap = 10);
    // The Screenshot control, tapped.
    DemoBuilder &shot(int gap = 2);
    // Player 2's column from frame `from` on: the player 1 column of `p2`,
    // frame by frame; idle frames are added when `p2` runs past the end.
    DemoBuilder &second_player(const DemoBuilder &p2, uint32_t from);

    uint32_t size() const { return static_cast<uint32_t>(frames.size()); }
    std::string bytes() const;
    void write(const std::string &path) const;
};

// Parses a demo file's bytes; false when they are not a well-formed demo.
bool read_demo(const std::string &bytes, std::vector<DemoFrame> *frames);

// The frames of `demo` as a file of the second version, its header written
// here byte by byte as the format describes it: "SWDEMO2" and a zero byte,
// the pack's hash and size (u64), the lengths of `warp` and `hero` (u16),
// their bytes, then the records.
std::string demo_v2_bytes(const DemoBuilder &demo, uint64_t pack_hash, uint64_t pack_size,
                          const std::string &warp, const std::string &hero);
// 64-bit FNV-1a of `bytes`, computed here on its own.
uint64_t fnv1a_64(const std::string &bytes);
