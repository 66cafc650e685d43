// A scripted brawler for runs of the real program on the demo pack: player 1
// walks a level, weaves, punches, jumps, jump-kicks and uses the special,
// appended to a demo as held controls frame by frame.
#pragma once
#include <cstdint>

#include "support/demo_builder.h"

// Appends `count` frames of the brawl towards `forward` (a direction bit);
// now and then the brawler turns back, so enemies on both sides are met.
void add_brawl(DemoBuilder &demo, int count, uint32_t forward);

// Appends `seconds` of a plainer fight at 50 records a second: walking on,
// punching, jumping in, stepping back, over and over.
void add_fight(DemoBuilder &demo, int seconds);
