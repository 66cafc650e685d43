#include "core/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_regular_file(const char *path, int flags, mode_t mode) {
    int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int create_new_file(const char *path, mode_t mode) {
    // O_EXCL alone already refuses a link of any kind at the name; O_NOFOLLOW
    // says so for whoever reads this line.
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
}

int replace_begin(const char *path, char *temp, size_t temp_size) {
    int length = std::snprintf(temp, temp_size, "%s.tmp", path);
    if (length < 0 || static_cast<size_t>(length) >= temp_size) {
        if (temp_size > 0) temp[0] = '\0';
        return -1;
    }
    int fd = create_new_file(temp, 0644);
    // Whatever holds the name (a file a killed run left, a link someone put
    // there) is taken away, never opened: removing a link leaves what it
    // leads to alone. A directory stays, and so does a name that comes back
    // at once: then no temporary file can be made.
    struct stat info;
    if (fd < 0 && errno == EEXIST && lstat(temp, &info) == 0 && !S_ISDIR(info.st_mode) &&
        unlink(temp) == 0)
        fd = create_new_file(temp, 0644);
    if (fd < 0) temp[0] = '\0';
    return fd;
}

bool replace_finish(int fd, const char *temp, const char *path, bool written) {
    bool ok = written;
    if (fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp, path) == 0) return true;
    unlink(temp);
    return false;
}
