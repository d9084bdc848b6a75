#pragma once
// Where a static-mesh placement stands: its model matrix and world bounds,
// computed the one way the map builder, the world and the editor share.

#include "game/levelData/mapRecords.h"
#include "math/bounds.h"
#include "math/matrix.h"

// Half the side of the box a placement gets when its mesh is missing.
constexpr float MAP_PLACEMENT_MISSING_MESH_HALF_SIZE = 64.0f;
// How far a placement's bounds reach past its turned mesh bounds.
constexpr float MAP_PLACEMENT_BOUNDS_MARGIN = 0.5f;

// Rotation from the three angles a (yaw), b (pitch), c (roll): the
// normalised Hamilton product Q(x, b) Q(y, c) Q(z, a); rows 0 to 2 scaled by
// the placement's scale, row 3 its origin.
qelMatrix MapPlacement_Matrix(const mapStaticMesh_t& placement);

// The mesh's bounds turned by the matrix without its translation, moved to
// the origin and widened by the margin; a null mesh box stands for the
// missing-mesh box.
qelBBox MapPlacement_Bounds(const mapStaticMesh_t& placement, const qelBBox* meshBounds);
