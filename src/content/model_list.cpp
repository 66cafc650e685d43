/*
 * Keeps fixed-size tables, each filled from the front and paired with a count. A list line puts a
 * name and path into the known table; a "load" line then calls load_model, which finds the file
 * through that table. Lookups scan from the front and return the first match, so of two entries
 * with one name the one nearer the front wins. Player selection walks the loaded table as a ring.
 * Release empties the tables and resets their counts, so they can be filled again.
 */
#include "content/model_list.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "content/script_guard.h"
#include "core/escape.h"
#include "core/fatal.h"
#include "gfx/background.h"
#include "resource/script.h"

KnownModel *known_models[MAX_KNOWN_MODELS];
int32_t known_model_count = 0;
Model *loaded_models[MAX_MODELS];
int32_t model_count = 0;
Animation *animation_pool[MAX_ANIMATIONS];
int32_t animation_count = 0;
int32_t secret_allowed = 0;

namespace {

constexpr int32_t LIST_FIELD = 127; // characters kept of a name or path in the list file

// A model loads once, so there are never more notes than models.
RenamedModel renamed_models[MAX_MODELS];
int32_t renamed_count = 0;

int32_t index_of(const Model *model) {
    if (!model) return -1;
    for (int32_t i = 0; i < model_count; ++i)
        if (loaded_models[i] == model) return i;
    return -1;
}

// The type must equal MODEL_TYPE_PLAYER exactly; a value with a further type bit set is not
// selectable.
bool selectable(const Model *model) {
    return model && model->type == MODEL_TYPE_PLAYER && (secret_allowed || model->secret == 0);
}

} // namespace

void model_list_line(const char *text, int32_t position) {
    const char *word = script_arg(text, position, 0);
    if (!word[0]) return;
    bool load = script_word_is(word, "load");
    if (!load && !script_word_is(word, "know"))
        fatal_error("Command '%s' not understood in file '%s'!", word, MODEL_LIST_FILE);
    // Loading reads other scripts through the argument buffer: keep copies.
    char name[LIST_FIELD + 1], path[LIST_FIELD + 1];
    script_copy_text(name, sizeof name, script_arg(text, position, 1));
    script_copy_text(path, sizeof path, script_arg(text, position, 2));
    // The entry must exist before load_model runs, since that looks the file up in the known-model
    // list.
    cache_model(name, path);
    if (load) load_model(name);
}

void load_model_list() {
    ScriptGuard script(script_read_file(MODEL_LIST_FILE, SCRIPT_MESSAGES_MODEL_LIST));
    for (int32_t pos = 0; pos < script.size(); pos = script_next_line(script.text(), script.size(), pos))
        model_list_line(script.text(), pos);
}

void cache_model(const char *name, const char *path) {
    if (known_model_count >= MAX_KNOWN_MODELS)
        fatal_error("Too many models, unable to cache '%s'", name);
    // An escaped byte takes four characters (\x0a for a newline), hence the factor of four.
    char shown[4 * SCRIPT_ARG_BUFFER_SIZE];
    std::printf("Cacheing '%s'\n", escape_text(name, shown, sizeof shown));
    std::fflush(stdout);
    KnownModel *entry = new (std::nothrow) KnownModel{};
    if (!entry) fatal_error("Out of memory cacheing '%s'", name);
    script_copy_text(entry->name, sizeof entry->name, name);
    script_copy_text(entry->path, sizeof entry->path, path);
    known_models[known_model_count++] = entry;
}

const char *find_known_model(const char *name) {
    for (int32_t i = 0; i < known_model_count; ++i)
        if (script_word_is(known_models[i]->name, name)) return known_models[i]->path;
    return nullptr;
}

void forget_known_model(const char *name) {
    for (int32_t i = 0; i < known_model_count; ++i)
        if (script_word_is(known_models[i]->name, name)) {
            delete known_models[i];
            // Of three entries, removing index 0 moves entry 2 into slot 0 and clears slot 2. A
            // path from find_known_model points into its entry, so it must be copied if needed
            // after this.
            known_models[i] = known_models[--known_model_count];
            known_models[known_model_count] = nullptr;
            return;
        }
}

void note_renamed_model(const char *listed, const char *path, const char *own_name) {
    if (renamed_count >= MAX_MODELS) return;
    RenamedModel &note = renamed_models[renamed_count++];
    script_copy_text(note.listed, sizeof note.listed, listed);
    script_copy_text(note.path, sizeof note.path, path);
    script_copy_text(note.own_name, sizeof note.own_name, own_name);
}

const RenamedModel *find_renamed_model(const char *listed) {
    for (int32_t i = 0; i < renamed_count; ++i)
        if (script_word_is(renamed_models[i].listed, listed)) return &renamed_models[i];
    return nullptr;
}

Model *find_model(const char *name) {
    for (int32_t i = 0; i < model_count; ++i)
        if (loaded_models[i] && script_word_is(loaded_models[i]->name, name)) return loaded_models[i];
    return nullptr;
}

Model *next_player_model(const Model *current) {
    if (model_count == 0) fatal_error("Fatal: can't find any player models!");
    int32_t at = index_of(current);
    // Starting one past the current model makes it the last candidate, so a lone selectable player
    // is returned again. With five models and the current one at 4, start is (4 + 1) % 5 = 0.
    int32_t start = at < 0 ? 0 : (at + 1) % model_count;
    for (int32_t k = 0; k < model_count; ++k) {
        Model *model = loaded_models[(start + k) % model_count];
        if (selectable(model)) return model;
    }
    fatal_error("Fatal: can't find any player models!");
}

Model *previous_player_model(const Model *current) {
    if (model_count == 0) fatal_error("Fatal: can't find any player models!");
    int32_t at = index_of(current);
    // Both an unlisted model (-1) and the first one (0) start at the back.
    int32_t start = at <= 0 ? model_count - 1 : at - 1;
    for (int32_t k = 0; k < model_count; ++k) {
        // Adding model_count keeps the left operand from going negative, since a C++ remainder
        // takes its sign: with four models, start 1 and k 3, (1 - 3 + 4) % 4 is 2.
        Model *model = loaded_models[(start - k + model_count) % model_count];
        if (selectable(model)) return model;
    }
    fatal_error("Fatal: can't find any player models!");
}

void release_models() {
    // Walks the whole table rather than the count, so a slot filled before its count was raised
    // would be freed too.
    for (int32_t i = 0; i < MAX_MODELS; ++i) {
        Model *model = loaded_models[i];
        if (!model) continue;
        // The remap tables go before the model that holds their pointers. Its animations are left
        // to the pool loop below.
        for (RemapTable *&remap : model->remaps) {
            remap_free(remap);
            remap = nullptr;
        }
        delete model;
        loaded_models[i] = nullptr;
    }
    for (int32_t i = 0; i < MAX_ANIMATIONS; ++i) {
        delete animation_pool[i];
        animation_pool[i] = nullptr;
    }
    for (int32_t i = 0; i < MAX_KNOWN_MODELS; ++i) {
        delete known_models[i];
        known_models[i] = nullptr;
    }
    model_count = 0;
    animation_count = 0;
    known_model_count = 0;
    renamed_count = 0;
}
