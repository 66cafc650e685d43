// Writes the demos the whole-program figures are taken with: from the logo
// through the menus into the first level of the demo game, then a minute of
// fighting along the street (as the end-to-end runs play it). One file at
// 20 ms a frame for the time demo, one at 17 ms (about 60 frames a second)
// for playing in a window.
#include <cstdio>
#include <string>

#include "platform/controls.h"
#include "support/demo_builder.h"

static DemoBuilder demo_game(uint16_t ms_per_frame) {
    DemoBuilder demo;
    demo.ms_per_frame = ms_per_frame;
    demo.idle(30).tap(CONTROL_ATTACK, 30); // the logo wait
    demo.idle(50).tap(CONTROL_START, 30);  // the logo scene
    demo.idle(50).tap(CONTROL_START, 30);  // the title screen's intro
    demo.idle(30).tap(CONTROL_START, 30);  // "PRESS START"
    demo.idle(30).tap(CONTROL_START, 30);  // "Start game"
    demo.idle(30).tap(CONTROL_ATTACK, 30); // the first set
    demo.idle(30).tap(CONTROL_ATTACK, 30); // player 1 joins
    demo.idle(30).tap(CONTROL_ATTACK, 60); // with the hero shown
    uint32_t frames = demo.size() + 60u * 1000u / ms_per_frame;
    while (demo.size() < frames) {
        demo.hold(CONTROL_RIGHT, 30);
        demo.taps(CONTROL_ATTACK, 6, 5);
        demo.hold(CONTROL_LEFT | CONTROL_UP, 8);
        demo.taps(CONTROL_ATTACK, 4, 5);
        demo.hold(CONTROL_DOWN, 8);
        demo.tap(CONTROL_JUMP, 6).tap(CONTROL_ATTACK, 20);
    }
    return demo;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo DIR\n");
        return 1;
    }
    std::string dir = argv[1];
    demo_game(20).write(dir + "/game.dem");
    demo_game(17).write(dir + "/game60.dem");
    DemoBuilder one;
    one.idle(1);
    one.write(dir + "/one.dem");
    return 0;
}
