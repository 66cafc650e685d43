// Whether the game can play a WAV file, judged by the engine's own sample
// loader, and what is wrong with it in plain words when it cannot. The sound
// command and lint share it: a file the loader refuses plays as silence.
#pragma once
#include <string>

// Loads `path` (as the game finds it, through pack_path) with load_sample,
// then frees every sample. Empty when it loads; otherwise what is wrong, e.g.
// "stereo (2 channels): only mono is played". The sound system must be
// initialised (sound_init).
std::string sample_problem(const char *path);
