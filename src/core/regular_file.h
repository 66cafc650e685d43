// Opening a file only when it is a regular file (a link to one will do): the
// open does not block, so a FIFO or a device in its place is turned down at
// once instead of waiting for a writer or a reader. Used by the settings and
// the pack's disk lookup.
#pragma once
#include <sys/types.h>

// A descriptor with `flags` (O_NONBLOCK, O_NOCTTY and O_CLOEXEC added), or -1
// when the open fails or the file is not a regular file.
int open_regular_file(const char *path, int flags, mode_t mode = 0);
