// File access by path over the working directory and the pack file: eight
// handles, each with its own descriptor, and an index of each pack's
// directory read once. Every content reader (images, sounds, music, scripts)
// opens its resources here; the tool walks packs here.
#pragma once
#include <cstdint>

constexpr int PAK_HANDLES = 8;
constexpr int PAK_PATH_LIMIT = 255;      // characters of a path looked up in the pack
constexpr int PAK_NAME_LIMIT = 79;       // longest entry name that can be matched
constexpr int PAK_ENTRY_BLOCK = 92;      // bytes read per directory entry: header and name
constexpr int PAK_ENTRY_HEADER = 12;     // entry length, data offset, data size
constexpr int PAK_MIN_ENTRY_READ = 13;   // a shorter read ends the directory
constexpr int PAK_MODS = 8;              // add-on packs over the base pack
constexpr int PAK_INDEXES = PAK_MODS + 4; // packs whose directories are kept at once
constexpr int PAK_SETTLE_MS = 3000;      // a pack changed more recently is read at every open
constexpr int PAK_INDEX_ENTRIES = 65536; // distinct names an index holds; the rest is walked

// Opens `path` ("/" separators, relative): a plain file on disk first, then
// the entry of that name in the add-on packs (the last one set first), then
// in the pack file `pack` (callers pass pack_path, the base). Returns a
// handle 0..7, or -1 when no slot is free or nothing matches.
int pak_open(const char *path, const char *pack);

// The add-on packs searched before the base pack, in the order given: each
// later one overrides the ones before it entry by entry, and files on disk
// override them all. The paths are copied; an empty list takes them away.
// False (and nothing changed) for more than PAK_MODS or a path longer than
// PAK_PATH_LIMIT.
bool pak_set_mods(const char *const *paths, int count);
int pak_mod_count();
const char *pak_mod_path(int index); // 0 .. pak_mod_count() - 1, in the order set
// Up to `count` bytes at the current position; 0 at the end or for count 0;
// -1 for a bad or closed handle, a negative count or a read error.
int pak_read(int handle, void *buffer, int count);
// whence 0 start, 1 current, 2 end; the target is clamped to 0..size.
// Returns the new position or -1.
int pak_seek(int handle, int offset, int whence);
// 0, or -1 for a bad or already closed handle.
int pak_close(int handle);

// Handles currently open; lets tests and the tool notice a leaked handle.
int pak_handles_in_use();

// pak_open reads a pack's directory once into an index and uses it for as
// long as the pack's identity, size and times stay as they were. A rewrite
// within the file system's timestamp step can leave all of those unchanged,
// so a pack changed less than the settle time before its directory was read
// is read again at every open. Tests shorten the settle time to see an index
// kept; PAK_SETTLE_MS is the default.
void pak_set_settle_time(int milliseconds);
// How many times a pack directory has been read into an index.
int pak_index_builds();
// How many walks of a directory chain pak_open has made: one per index
// built, and one per open of a name past the distinct names an index holds.
int pak_directory_walks();

// One directory entry as the scanner saw it.
struct PakEntryInfo {
    uint32_t entry_offset; // where the entry starts in the pack
    uint32_t entry_length; // distance to the next entry as stored
    uint32_t data_offset;
    uint32_t data_size;     // as stored
    uint32_t readable_size; // the part of the data that lies inside the file
    bool name_terminated;   // false: no zero byte inside the entry block
    char name[PAK_ENTRY_BLOCK - PAK_ENTRY_HEADER + 1]; // "\" separators, always terminated
};

// Return false to stop the walk.
using PakEntryVisitor = bool (*)(const PakEntryInfo &entry, void *user);

// Walks the directory chain of `pack` in order, reading ahead in windows, stopping
// where pak_open's search would end: the first entry of a name in this order
// is the one pak_open finds. Returns the number of entries visited, or -1
// when the pack cannot be opened or its magic, version or directory offset
// cannot be read.
int pak_scan(const char *pack, PakEntryVisitor visit, void *user);

// The entries of the add-on packs and of `pack` that the game can never
// read from them, because a plain file at the same relative path in the
// working directory is found first (pak_open's disk-first rule). Each name
// counts once, under the spelling of its first entry with "/" separators,
// for the pack the game would read it from (the add-on packs first, the
// last one set first); names that cannot be matched are passed over.
// `visit` (may be null) gets every such entry with the disk path and the
// pack it is in, and returning false stops the walk. At most
// PAK_INDEX_ENTRIES distinct names are looked at in each pack. Returns the
// number of overridden entries found, or -1 when `pack` or an add-on pack is
// not a readable pack.
using PakOverrideVisitor = bool (*)(const PakEntryInfo &entry, const char *disk_path,
                                    const char *pack, void *user);
int pak_overrides(const char *pack, PakOverrideVisitor visit, void *user);
