// Entry of every test program: headless SDL drivers and the throwing exit
// handler, so a loader's fatal message can be asserted.
#include <cstdlib>
#include <gtest/gtest.h>

#include "core/fatal.h"
#include "support/test_support.h"

[[noreturn]] static void throwing_exit(int status, const char *message) {
    throw ProgramExit(status, message);
}

int main(int argc, char **argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    set_exit_handler(throwing_exit);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
