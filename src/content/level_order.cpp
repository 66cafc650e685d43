/*
 * Turns the level order script into a table of sets, each holding its entries in file order.
 * Loading empties the table first, then walks the script: a "set" line opens a set, and the lines
 * after it act on that set until another opens. Bad input or a full table ends in fatal_error.
 */
#include "content/level_order.h"

#include <new>

#include "content/script_guard.h"
#include "core/fatal.h"
#include "resource/script.h"

LevelOrder level_order;

namespace {

// The entry starts zeroed, so its next flag stays 0 until a later "next" line sets it.
void append_entry(LevelSet *set, const char *path, int32_t scene) {
    if (set->numentries >= MAX_SET_ENTRIES)
        fatal_error("Too many entries in level order (max. %i)!", MAX_SET_ENTRIES);
    LevelOrderEntry *entry = new (std::nothrow) LevelOrderEntry{};
    if (!entry) fatal_error("Out of memory loading level order!");
    script_copy_text(entry->path, sizeof entry->path, path);
    entry->scene = scene;
    set->entries[set->numentries++] = entry;
}

} // namespace

void release_level_order() {
    // Walks every slot instead of trusting the counts. Unused slots are null and deleting null
    // does nothing, so this also works before the first load.
    for (LevelSet &set : level_order.sets) {
        for (LevelOrderEntry *&entry : set.entries) {
            delete entry;
            entry = nullptr;
        }
        set.numentries = 0;
        set.ifcomplete = 0;
        set.name[0] = 0;
    }
    level_order.numsets = 0;
}

void load_level_order() {
    release_level_order();
    ScriptGuard script(script_read_file(LEVEL_ORDER_FILE, SCRIPT_MESSAGES_LEVEL_ORDER));
    const char *text = script.text();
    LevelSet *set = nullptr;
    for (int32_t pos = 0; pos < script.size(); pos = script_next_line(text, script.size(), pos)) {
        const char *word = script_arg(text, pos, 0);
        if (!word[0]) continue;
        if (script_word_is(word, "set")) {
            if (level_order.numsets >= MAX_LEVEL_SETS)
                fatal_error("Too many sets of levels (max %u)!", unsigned(MAX_LEVEL_SETS));
            set = &level_order.sets[level_order.numsets++];
            script_copy_text(set->name, sizeof set->name, script_arg(text, pos, 1));
            set->ifcomplete = 0;
            continue;
        }
        // Checked before the set test, so a misspelt word is reported as unknown even ahead of the
        // first set.
        bool known = script_word_is(word, "ifcomplete") || script_word_is(word, "file") ||
                     script_word_is(word, "scene") || script_word_is(word, "next");
        if (!known) fatal_error("Command '%s' not understood in level order!", word);
        if (!set) fatal_error("Error in level order: a set must be specified.");
        if (script_word_is(word, "ifcomplete")) {
            set->ifcomplete = script_arg_number(text, pos, 1);
        } else if (script_word_is(word, "file")) {
            append_entry(set, script_arg(text, pos, 1), 0);
        } else if (script_word_is(word, "scene")) {
            append_entry(set, script_arg(text, pos, 1), 1);
        } else {
            // Marks the entry added last: after two "file" lines and a "next", entries[1] gets the
            // flag and entries[0] keeps 0.
            if (set->numentries == 0) fatal_error("Error in level order (next before file)!");
            set->entries[set->numentries - 1]->next = 1;
        }
    }
    script.release();
    if (level_order.numsets == 0) fatal_error("No levels were loaded!");
}
