// Opening a file only when it is a regular file (a link to one will do): the
// open does not block, so a FIFO or a device in its place is turned down at
// once instead of waiting for a writer or a reader. Creating the files the
// program writes in a shared directory without following a link planted
// there. Used by the settings, the pack's disk lookup, the demo's session
// files and the screenshots.
#pragma once
#include <cstddef>
#include <sys/types.h>

// A descriptor with `flags` (O_NONBLOCK, O_NOCTTY and O_CLOEXEC added), or -1
// when the open fails or the file is not a regular file.
int open_regular_file(const char *path, int flags, mode_t mode = 0);

// A new, empty file under `path` for writing, or -1 (errno EEXIST when
// anything, a dangling link too, already has that name). Never follows a
// link and never opens a file that was there before.
int create_new_file(const char *path, mode_t mode = 0644);

// A file replaced whole: the bytes go to a new file `path`.tmp (`temp`, at
// least 5 bytes longer than `path`) made beside it, which replace_finish
// renames over `path` when everything was written. Whatever stood under the
// temporary name is removed first (a directory is left, and fails it); a
// link at either name is replaced itself, its target never written.
// -1 when no temporary file can be made.
int replace_begin(const char *path, char *temp, size_t temp_size);
// Syncs and closes `fd`; when `written` and that went well, renames `temp`
// over `path`, else removes `temp`. True when `path` now holds the bytes.
bool replace_finish(int fd, const char *temp, const char *path, bool written);
