// The depth pre-pass of static surfaces: position only.

#define WORLD_DEPTH_ONLY
#include "world.inc"
