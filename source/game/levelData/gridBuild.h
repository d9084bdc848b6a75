#pragma once
// Laying a level's grid over the bounds of its static-mesh placements: the
// cell counts and the description the cell rule reads.

#include "game/levelData/gridInfo.h"
#include "math/bounds.h"

// The cell size a level is saved with.
constexpr float MAP_GRID_CELL_SIZE = 1126.4f;

// Fills info for bounds cut into cells of gridSize: counts truncated,
// scale = max(floor(2 count / size), 1). A grid size below 1 warns
// "BuildGridInfo: Grid size < 1.0\n" and leaves info alone. Bounds too small
// for one cell, or empty (min above max), give a single cell of size 1e30
// that holds every point.
void BuildGridInfo(gridInfo_t& info, const qelBBox& bounds, float gridSize);
