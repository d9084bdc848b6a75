// Skinned surfaces drawn forward, lit by the sun and fogged.

#define WORLD_SKINNED
#define WORLD_NOCOLOR
#include "world.inc"
