// Starts a program in its own place (exec, no fork) after writing the
// monotonic clock of that moment to standard error. With the game's note of
// its first frame (SCRAPWICK_FIRST_FRAME_CLOCK) the two readings give
// start-up from exec to the first frame shown, loading of the libraries
// included: bench/window.sh.
#include <cstdio>
#include <ctime>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: exec_clock PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "exec: %lld.%06ld s on the monotonic clock\n",
                 static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    std::fflush(stderr);
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
