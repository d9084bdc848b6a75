#pragma once
// The level's regions by index, for the layers that must not see the world's
// grid and the renderer behind it (the network replicates region indexes).

#include "core/types.h"

class qelRegion;

// The regions of the level being played; 0 when none is loaded.
uint32 World_RegionCount();
// The region of that index; null outside the array.
qelRegion* World_RegionAt(uint32 index);
// A region's index; -1 for null or a region of no level.
int32 World_RegionIndex(const qelRegion* region);
