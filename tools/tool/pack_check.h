// The pack commands' reading of a pack's directory, with the damage the game
// itself walks past in silence: a directory offset beyond the file, a chain
// that leaves the file or stops short of the trailer, entries whose contents
// run past the end (a pack cut short) and names without an end. Used by
// list and extract.
#pragma once
#include "resource/pak.h"

// Walks `pack`'s directory once, in chain order as the game walks it,
// handing each entry to `visit` (may be null) as it is read and printing
// each sign of damage as it is found, as "COMMAND: 'PACK' is damaged: ...".
// Nothing is kept of the entries walked past, so a pack of any length is
// checked in the same small memory. Returns -1, with "COMMAND: ..." printed,
// when the file cannot be opened or is not a pack at all; otherwise the
// number of damage lines printed. A visitor returning false ends the walk
// there, and the directory's end is then not checked.
int check_pack(const char *command, const char *pack, PakEntryVisitor visit, void *user);
