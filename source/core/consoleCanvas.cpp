/*
 * Makes the canvas pointer valid before any dynamic initialiser runs.
 */
#include "core/consoleCanvas.h"

namespace {

constinit qelConsoleCanvas s_noCanvas;

}  // namespace

constinit qelConsoleCanvas* g_pConsoleCanvas = &s_noCanvas;
