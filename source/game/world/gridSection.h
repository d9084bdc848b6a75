#pragma once
// The grid of static-mesh placements: each section is one cell of the
// level's grid with the placements whose origin lies in it and its
// lightmapped surfaces.

#include "framework/array.h"
#include "framework/refCount.h"
#include "game/collision/cmodel_meshTriangles.h"
#include "game/levelData/mapRecords.h"
#include "math/bounds.h"
#include "math/matrix.h"
#include "renderer/scene/lightmapSurface.h"
#include "renderer/staticMesh.h"

struct qelStaticMeshPlacement {
    // After a load its bounds are the mesh's turned by the model matrix,
    // moved to the origin and widened by 0.5.
    mapStaticMesh_t map;
    qelMatrix modelMatrix;
    qelRefCountPtr<qelStaticMesh> mesh;
    // The placement's number among all of the map's, counted in section
    // order: its bit in a visibility row.
    int32 index = 0;
    qelRefCountPtr<qelRHIBuffer> colorBuffer;  // made by the render world
    qelCModelMeshTriangles collisionTriangles;  // kept by the traces
};

struct qelGridSection {
    static constexpr float EMPTY_MIN_Z = -1000.0f;
    static constexpr float EMPTY_MAX_Z = 1000.0f;

    // x and y from the map; z from the placements once they are loaded.
    qelBBox bounds;
    qelArray<qelStaticMeshPlacement> placements;
    qelArray<lightmapSurface_t> lightmapSurfaces;
    uint32 renderMark = 0;  // first byte: the render world's occluded mark
};
