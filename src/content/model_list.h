// The three model registries: models known by name and file but not yet
// read, the loaded models (in load order) and the shared animation pool,
// with data/models.txt, lookup by name and the player model choice.
// Filled by start-up and level loads; read by the world and the front end.
#pragma once
#include <cstdint>

#include "content/model.h"

constexpr int32_t MAX_MODELS = 100;       // loaded at once
constexpr int32_t MAX_KNOWN_MODELS = 100; // waiting to be read at once
constexpr int32_t MAX_ANIMATIONS = 500;   // shared by all models
constexpr int32_t KNOWN_PATH_LENGTH = 255;
constexpr const char *MODEL_LIST_FILE = "data/models.txt";

struct KnownModel {
    char name[MODEL_NAME_LENGTH + 1];
    char path[KNOWN_PATH_LENGTH + 1]; // the model file in the pack
};

extern KnownModel *known_models[MAX_KNOWN_MODELS]; // unordered
extern int32_t known_model_count;

extern Model *loaded_models[MAX_MODELS]; // in the order loading began
extern int32_t model_count;

extern Animation *animation_pool[MAX_ANIMATIONS];
extern int32_t animation_count;

// Non-zero: secret player models may be chosen. Set by the game loop from
// the chosen set's ifcomplete.
extern int32_t secret_allowed;

// Reads data/models.txt: "load NAME PATH" caches and reads the model now,
// "know NAME PATH" only caches it.
void load_model_list();
// Executes the line of data/models.txt that starts at `position`; the lint
// tool goes through the list line by line with it.
void model_list_line(const char *text, int32_t position);
// Adds a known-model entry (prints "Cacheing '%s'"). Fatal when 100 wait.
void cache_model(const char *name, const char *path);
// Path of the first known entry of that name (case ignored), or null.
const char *find_known_model(const char *name);
// Removes the first known entry of that name; the last entry takes its place.
void forget_known_model(const char *name);
// A model whose file gave it another name than the one data/models.txt lists
// it under: the listed name, its file and the name it goes by. Kept so that
// a request for the listed name can say what became of it.
struct RenamedModel {
    char listed[MODEL_NAME_LENGTH + 1];
    char path[KNOWN_PATH_LENGTH + 1];
    char own_name[MODEL_NAME_LENGTH + 1];
};
// Notes a model loaded under `listed` whose file named it `own_name`.
void note_renamed_model(const char *listed, const char *path, const char *own_name);
// The first note for that listed name (case ignored), or null.
const RenamedModel *find_renamed_model(const char *listed);
// First loaded model of that name (case ignored), or null.
Model *find_model(const char *name);
// The next / previous selectable player model after `current` (null: start
// at the front / back), wrapping around. Fatal when there is none.
Model *next_player_model(const Model *current);
Model *previous_player_model(const Model *current);
// Shutdown: frees every model with its remap tables, every animation and
// every known entry; all counts become 0 and the renaming notes are dropped.
void release_models();
