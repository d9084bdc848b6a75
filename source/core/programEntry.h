#pragma once
// The program's entry: the crash filter around the program's body, and every
// fault or exception that escapes the body reported as the fatal error.

#include "win32/crashHandler.h"

// Reports the message as the fatal error; never returns.
using qelFatalReport = void (*)(const char* message);

// Returns 0 when the body returns, which normal operation never does.
int Sys_ProgramEntry(int argc, char** argv, qelProgramBody body, qelFatalReport fatal);
