// Skinned surfaces into the G-buffer, lit by the sun.

#define WORLD_SKINNED
#define WORLD_DEFERRED
#define WORLD_NOCOLOR
#include "world.inc"
