// Static surfaces into the G-buffer, lit by their vertex colours.

#define WORLD_DEFERRED
#include "world.inc"
