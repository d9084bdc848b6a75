// Static alpha-tested surfaces into the G-buffer, lit by their vertex colours.

#define WORLD_DEFERRED
#define WORLD_MASKED
#include "world.inc"
