// The depth pre-pass of skinned surfaces: position only.

#define WORLD_SKINNED
#define WORLD_DEPTH_ONLY
#include "world.inc"
