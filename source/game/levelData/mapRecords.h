#pragma once
// Records of the level map file as the world and the editor keep them:
// little-endian, the in-memory layout equal to the file's.

#include <cstddef>

#include "core/types.h"
#include "math/vector.h"

// A collision point: a floor and a ceiling height over one x, y.
struct mapPoint_t {
    float x = 0.0f;
    float y = 0.0f;
    float floorZ = 0.0f;
    float ceilingZ = 0.0f;
};
static_assert(sizeof(mapPoint_t) == 16, "a map point is 16 bytes");

// A triangular region: its region set, its own flags, its three points and
// its neighbours across edges 0, 1 and 2 (negative for none).
struct mapRegion_t {
    int16 region_id = 0;
    int16 flags = 0;
    int16 points[3] = {0, 0, 0};
    int16 links[3] = {-1, -1, -1};
    int16 drawOrder = 0;  // automap
};
static_assert(sizeof(mapRegion_t) == 18, "a map region is nine 16-bit values");

// A static-mesh placement (world-space bounds as the writer last computed them).
struct mapStaticMesh_t {
    qelVec3 origin;
    qelVec3 scale;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    qelVec3 boundsMin;
    qelVec3 boundsMax;
    int32 textureIndex = 0;
    uint32 flags = 0;  // staticMeshFlags_t
    int32 reserved = 0;
    float collisionWidth = 0.0f;
    float collisionHeight = 0.0f;
    float collisionHeightOffset = 0.0f;
    float shadowClipPlane = 0.0f;
};
static_assert(sizeof(mapStaticMesh_t) == 88, "a placement is 88 bytes");
static_assert(offsetof(mapStaticMesh_t, flags) == 64, "the placement flags follow the texture index");

enum staticMeshFlags_t : uint32 {
    SMF_NODRAWCINEMA = 0x1,
    SMF_COLLISION = 0x2,
    SMF_NOPOLYGONCOLLISION = 0x4,
    SMF_CASTSUNSHADOW = 0x8,
    SMF_IGNORELIGHTMAP = 0x10,
    SMF_LIGHTMAPX2 = 0x20,
    SMF_LIGHTMAPX4 = 0x40,
};
