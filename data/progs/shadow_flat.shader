// The flat shadows' stencil marking: skinned models laid flat on the floor.
// Colour writes are off while it draws; only the stencil takes its pixels.

#define WORLD_SKINNED
#define WORLD_DEPTH_ONLY
#include "world.inc"
