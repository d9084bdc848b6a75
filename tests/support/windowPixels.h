#pragma once
// A window's pixels read straight from its X server (Xlib's XGetImage): the
// waits that look at the game's window many times a second (is the console
// open yet, has the title shown) then cost the machine a few milliseconds
// each instead of an ImageMagick program and a PNG written and read back,
// which on a two-core machine took the processor the game was waiting for.

#include <string>
#include <vector>

#include "core/types.h"

// Fills rgba (top row first) with the window's pixels, those of the part on
// the screen when it reaches past the screen's edge; false when the window
// cannot be read (gone, unmapped, or wholly off the screen).
bool ReadWindowPixels(const std::string& display, unsigned long window, int& width, int& height,
                      std::vector<uint8>& rgba);
