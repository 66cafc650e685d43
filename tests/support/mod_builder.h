// An add-on pack as a modder makes one: `scrapwick-tool new` over the demo
// pack, the new enemy's model file changed, then `scrapwick-tool pack`.
#pragma once
#include <string>

struct ModPack {
    std::string bytes; // the pack, "" when a step failed
    std::string log;   // what the tool said at each step
};

// The "new" mod with the Goon's `health` line set to `health` (its other
// lines as made), packed.
ModPack goons_mod(int health);
