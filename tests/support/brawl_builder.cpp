/*
 * Derives held controls from the frame number by modulo arithmetic, so a brawl comes out the same
 * on every run; the plainer fight strings the builder's holds and taps together.
 */
#include "support/brawl_builder.h"

#include "platform/controls.h"

void add_brawl(DemoBuilder &demo, int count, uint32_t forward) {
    uint32_t back = forward == CONTROL_RIGHT ? CONTROL_LEFT : CONTROL_RIGHT;
    for (int f = 0; f < count; f++) {
        uint32_t held = 0;
        // Phases last 150 frames and repeat every 1200: f = 450 to 599 is phase 3, f = 1050 to
        // 1199 is phase 7, the turn back.
        int phase = (f / 150) % 8;
        if (phase == 3)
            held |= (f / 40) % 2 ? CONTROL_UP : CONTROL_DOWN;
        else if (phase == 7)
            held |= back;
        else
            held |= forward;
        if ((f / 25) % 7 == 2) held |= CONTROL_UP;
        if ((f / 25) % 7 == 5) held |= CONTROL_DOWN;
        if (f % 12 < 3) held |= CONTROL_ATTACK; // punch bursts
        if (f % 230 < 4) held |= CONTROL_JUMP;
        if (f % 230 >= 10 && f % 230 < 13) held |= CONTROL_ATTACK; // jump attack
        if (f % 500 >= 100 && f % 500 < 104) held |= CONTROL_JUMP | CONTROL_DOWN;
        if (f % 700 >= 300 && f % 700 < 303) held |= CONTROL_SPECIAL;
        demo.hold(held);
    }
}

void add_fight(DemoBuilder &demo, int seconds) {
    // The target is tested only between passes of 134 frames, so the fight can overrun: 10 seconds
    // asks for 500 frames and appends 536.
    uint32_t frames = demo.size() + uint32_t(seconds) * 50;
    while (demo.size() < frames) {
        demo.hold(CONTROL_RIGHT, 30);
        demo.taps(CONTROL_ATTACK, 6, 5);
        demo.hold(CONTROL_LEFT | CONTROL_UP, 8);
        demo.taps(CONTROL_ATTACK, 4, 5);
        demo.hold(CONTROL_DOWN, 8);
        demo.tap(CONTROL_JUMP, 6).tap(CONTROL_ATTACK, 20);
    }
}
