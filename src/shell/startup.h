// Start-up and shutdown of the whole program: the fixed order in which every
// subsystem comes up and goes down, the shutdown that every exit runs, and
// the program flow from the logo to the title screen.
#pragma once

void startup();
// The exit handler start-up installs: save settings, release everything in
// order, print the message, leave for the device menu (or exit with status).
[[noreturn]] void shutdown_program(int status, const char *message);
// Logo, title music, logo scene, title screen and menus, then the normal exit.
[[noreturn]] void program_flow();

// Straight into one level file, as modders test: player 1 plays it with the
// hero of that name (null: the first selectable one), without logo, title or
// player select; then the title screen, then the normal exit.
[[noreturn]] void warp_flow(const char *level_path, const char *hero);
