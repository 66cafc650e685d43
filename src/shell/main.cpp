#include "front/error_screen.h"
#include "shell/program.h"

int main(int argc, char **argv) {
    // The game's own form of an error: where in the content it was raised,
    // and shown in the window. The tool and the tests keep the bare message.
    install_error_reports();
    return program_main(argc, argv);
}
