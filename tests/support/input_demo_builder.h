// Recorded-input fixtures for runs of the real program: a demo file (the
// header, then one record per frame of milliseconds and both players' held
// controls) from a list of frames, and a scripted brawler who walks a level.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct InputFrame {
    uint16_t ms = 16;
    uint16_t held_p1 = 0;
    uint16_t held_p2 = 0;
};

// The bytes of a demo file holding these frames.
std::string demo_file(const std::vector<InputFrame> &frames);

// `count` frames of a player 1 who walks towards `forward` (a direction
// bit), weaves up and down, punches in bursts, jumps, jump-kicks, uses the
// special now and then and sometimes turns back: enough to meet every kind
// of enemy, item and obstacle a level brings.
std::vector<InputFrame> brawler_frames(int count, uint16_t forward);
