/*
 * Serialises input frames into demo bytes, low byte first, and computes a scripted player's
 * controls purely from the frame number, so each run gets the same input.
 */
#include "support/input_demo_builder.h"

#include "platform/controls.h"
#include "shell/demo.h"

std::string demo_file(const std::vector<InputFrame> &frames) {
    std::string bytes(DEMO_MAGIC, sizeof DEMO_MAGIC);
    auto put16 = [&bytes](uint16_t v) {
        bytes.push_back(char(v & 0xFF));
        bytes.push_back(char(v >> 8));
    };
    for (const InputFrame &f : frames) {
        put16(f.ms);
        put16(f.held_p1);
        put16(f.held_p2);
    }
    return bytes;
}

std::vector<InputFrame> brawler_frames(int count, uint16_t forward) {
    // Any direction other than right turns back to the right.
    uint16_t back = forward == CONTROL_RIGHT ? CONTROL_LEFT : CONTROL_RIGHT;
    std::vector<InputFrame> frames(size_t(count > 0 ? count : 0));
    for (int f = 0; f < count; f++) {
        uint32_t held = 0;
        // Phases last 150 frames and repeat after 1200: frames 450 to 599 only weave, 1050 to 1199
        // walk back.
        int phase = (f / 150) % 8;
        if (phase == 3) held |= (f / 40) % 2 ? CONTROL_UP : CONTROL_DOWN;
        else if (phase == 7) held |= back;
        else held |= forward;
        if ((f / 25) % 7 == 2) held |= CONTROL_UP;
        if ((f / 25) % 7 == 5) held |= CONTROL_DOWN;
        if (f % 12 < 3) held |= CONTROL_ATTACK; // punch bursts
        if (f % 230 < 4) held |= CONTROL_JUMP;
        // Starts ten frames after the jump press.
        if (f % 230 >= 10 && f % 230 < 13) held |= CONTROL_ATTACK; // jump attack
        if (f % 500 >= 100 && f % 500 < 104) held |= CONTROL_JUMP | CONTROL_DOWN;
        if (f % 700 >= 300 && f % 700 < 303) held |= CONTROL_SPECIAL;
        frames[size_t(f)].held_p1 = uint16_t(held);
    }
    return frames;
}
