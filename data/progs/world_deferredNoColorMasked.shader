// Static alpha-tested surfaces into the G-buffer, lit by the sun.

#define WORLD_DEFERRED
#define WORLD_NOCOLOR
#define WORLD_MASKED
#include "world.inc"
