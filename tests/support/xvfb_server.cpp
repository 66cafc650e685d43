/*
 * Runs a private Xvfb process and reads its screen back from the file it keeps. start() makes a
 * temporary directory, forks the server and waits on a pipe for the display number; read_rgb()
 * then decodes the screen file in that directory. stop() ends the process and deletes the
 * directory, and it also cleans up after a start() that failed halfway.
 */
#include "support/xvfb_server.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

bool program_on_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // `<=` lets the search end by stepping past the string: for "/usr/bin:/bin", 13 characters
    // long, start goes 0, 9, 14.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool XvfbServer::start(int32_t screen_width, int32_t screen_height, std::string *problem) {
    // A second start() replaces the running server; on a fresh object this does nothing.
    stop();
    if (!program_on_path("Xvfb")) {
        *problem = "Xvfb is not installed";
        return false;
    }
    char templ[] = "/tmp/scrapwick-xvfb-XXXXXX";
    if (!mkdtemp(templ)) {
        *problem = "mkdtemp failed";
        return false;
    }
    directory = templ;
    int fds[2];
    if (pipe(fds) != 0) {
        *problem = "pipe failed";
        return false;
    }
    std::string geometry =
        std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24";
    std::string log = directory + "/xvfb.log";
    pid = fork();
    if (pid == 0) {
        // The child keeps only the write end, which stays open across exec so that the server can
        // write to it through -displayfd.
        close(fds[0]);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-fbdir",
               directory.c_str(), "-nolisten", "tcp", static_cast<char *>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    // The parent must drop its write end, or the read below would not see end of file when the
    // server dies early.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *problem = "fork failed";
        return false;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in slices of 100 ms, so a timeout or an interrupted poll leads back to the
        // deadline check.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        // End of file here means the server exited before finishing its line.
        if (n <= 0) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        *problem = "Xvfb did not come up (see " + log + ")";
        stop();
        return false;
    }
    display = std::atoi(number.c_str());
    width = screen_width;
    height = screen_height;
    return true;
}

void XvfbServer::stop() {
    // The test matters beyond tidiness: after a failed fork pid is -1, and kill(-1) would signal
    // every process the user may signal.
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status;
        // Waiting reaps the child and makes sure the server is gone before its directory is
        // removed.
        waitpid(pid, &status, 0);
    }
    pid = -1;
    display = -1;
    if (!directory.empty()) {
        std::string command = "rm -rf '" + directory + "'";
        if (std::system(command.c_str()) != 0) {
        }
        directory.clear();
    }
}

static uint32_t big_endian(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A zero mask gives 0; without the first test in the loop it would shift forever.
static int lowest_bit(uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

bool XvfbServer::read_rgb(int32_t x, int32_t y, int32_t w, int32_t h,
                          std::vector<uint8_t> *rgb) const {
    if (directory.empty() || x < 0 || y < 0 || x + w > width || y + h > height) return false;
    std::string path = directory + "/Xvfb_screen0";
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    uint8_t header[100];
    bool ok = pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    // XWD header: 25 big-endian words (size, version, format, depth, width,
    // height, x offset, byte order, ..., bits per pixel at 11, bytes per line at
    // 12, visual class, the red, green and blue masks at 14-16, ..., colours at 19).
    uint32_t word[25];
    for (int i = 0; ok && i < 25; ++i)
        word[i] = big_endian(header + 4 * i);
    // Only 32 bits per pixel and the size given to start() are accepted, since the offsets below
    // depend on both.
    ok = ok && word[11] == 32 && int32_t(word[4]) == width && int32_t(word[5]) == height;
    if (!ok) {
        close(fd);
        return false;
    }
    uint32_t header_size = word[0], byte_order = word[7], bytes_per_line = word[12];
    uint32_t red_mask = word[14], green_mask = word[15], blue_mask = word[16], colours = word[19];
    // Pixels follow the header, whose size varies, and the colour table of 12 bytes per entry.
    off_t data = off_t(header_size) + off_t(colours) * 12;
    std::vector<uint8_t> line(size_t(w) * 4);
    rgb->assign(size_t(w) * size_t(h) * 3, 0);
    for (int32_t row = 0; row < h && ok; ++row) {
        // With 2560 bytes per line, x = 10 and y = 2, row 0 starts 2 * 2560 + 40 = 5160 bytes into
        // the pixels.
        off_t at = data + off_t(y + row) * bytes_per_line + off_t(x) * 4;
        ok = pread(fd, line.data(), line.size(), at) == ssize_t(line.size());
        for (int32_t k = 0; k < w && ok; ++k) {
            const uint8_t *p = line.data() + 4 * k;
            uint32_t v = byte_order == 0 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                               uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                                         : big_endian(p);
            uint8_t *out = rgb->data() + (size_t(row) * w + k) * 3;
            // With mask 0xFF0000 the shift is 16, so the pixel 0x00112233 gives red 0x11.
            out[0] = uint8_t((v & red_mask) >> lowest_bit(red_mask));
            out[1] = uint8_t((v & green_mask) >> lowest_bit(green_mask));
            out[2] = uint8_t((v & blue_mask) >> lowest_bit(blue_mask));
        }
    }
    close(fd);
    return ok;
}
