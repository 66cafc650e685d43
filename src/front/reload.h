// The modder's reload of the running level: the model list with every model
// and the level file read again from the disk and the pack, and the level
// started again with the same heroes. A content error shows in the window
// until the files are mended. The game loop runs it on the reload key.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t RELOAD_KEY = 286;      // F5
constexpr uint32_t RELOAD_POLL_MS = 500; // how often a shown error looks for mended files
constexpr const char *RELOAD_PROMPT = "Mend the file, or press F5";

// The key reloads only in a game of this machine alone: never in a network
// game, and never while a demo is recorded or played (its frames would no
// longer match the content).
bool reload_allowed();

// Notes each player's hero by its name, for the attempts to find again.
void reload_remember_heroes();
// One attempt, as the key makes it: every entity, the level, every model and
// the models' sprites released; data/models.txt with its models read again;
// each remembered hero found again by its name; the level at `path` started,
// each player's carried health set from `health` (null: left as it is) and
// the players with lives spawned. True when all of it loaded. On a content
// error false, with the engine's message (PATH:LINE: ... where a script was
// being read) in `message`, and everything the attempt loaded released
// again: no player has a hero until an attempt succeeds.
bool reload_attempt(const char *path, const int32_t *health, char *message, size_t size);

// A value that changes when anything the content is read from changes: every
// file and folder under data/ in the working directory (name, size, time)
// and the pack file.
uint64_t content_fingerprint();

// The shown error's wait: presents main_screen and polls the input every
// ERROR_SCREEN_POLL_MS until the reload key is pressed or, checked every
// RELOAD_POLL_MS, the content fingerprint is no longer `seen`. Returns the
// polls made.
int32_t reload_wait(uint64_t seen);

// The whole reload: the heroes remembered, then attempts until one
// succeeds; after each failed one the message goes to standard error and
// into the window (RELOAD_PROMPT at the bottom), and the next attempt waits
// for reload_wait. Score, lives and credits stay as they stand; `health` is
// the carried health the level began with.
void reload_level(const char *path, const int32_t health[2]);
