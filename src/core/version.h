// The program's version, one number for the game's --version, the tool's
// --version and the settings record's version field. Read by the shell and
// by scrapwick-tool.
#pragma once
#include <cstdint>

// 1.0029: the high 16 bits print as the major number, the low 16 as four hex
// digits ("V%X.%04X").
constexpr int32_t PROGRAM_VERSION = 0x00010029;

// "V1.0029": the version as the start-up line and the exit banner print it.
const char *program_version_text();
