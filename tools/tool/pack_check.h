// The pack commands' reading of a pack's directory, with the damage the game
// itself walks past in silence: a directory offset beyond the file, a chain
// that leaves the file or stops short of the trailer, entries whose contents
// run past the end (a pack cut short) and names without an end. Used by
// list and extract.
#pragma once
#include <string>
#include <vector>

#include "resource/pak.h"

struct PackContents {
    std::vector<PakEntryInfo> entries; // in chain order, as the game walks them
    std::vector<std::string> damage;   // what is wrong and where, one line each
};

// Reads `pack`'s directory. False, with "COMMAND: ..." printed, when the file
// cannot be opened or is not a pack at all; true otherwise, with every sign
// of damage in `contents->damage`.
bool read_pack_contents(const char *command, const char *pack, PackContents *contents);

// Prints every line of `contents.damage` as "COMMAND: 'PACK': ..." on
// standard error; returns 1 when there was any, else 0.
int report_pack_damage(const char *command, const char *pack, const PackContents &contents);
