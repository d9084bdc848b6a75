// The outline mask of a skinned actor (see outlineDepth.inc).

#define WORLD_SKINNED
#include "outlineDepth.inc"
