#include "core/consoleCanvas.h"

constinit qelConsoleCanvas* g_pConsoleCanvas = nullptr;
