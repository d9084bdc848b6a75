#pragma once
// The records of a level map file, laid out byte for byte as the file stores
// them (little-endian, no padding beyond what each record names). A map is
// one block archive of nine top-level blocks:
//   0 the value 2, 1 sky layers, 2 points / region sets / regions,
//   3 grid bounds, 4 grid sections with static-mesh placements,
//   5 actors with their components, 6 visibility, 7 lightmaps, 8 reject.

#include "core/types.h"
#include "math/vector.h"

namespace mapFile {

constexpr int32 BLOCK_COUNT = 9;
constexpr int32 FORMAT_VALUE = 2;
constexpr int32 MAX_SKY_LAYERS = 16;
constexpr int32 LIGHTMAP_PAGE_SIDE = 2048;
constexpr int32 LIGHTMAP_PAGE_BYTES = LIGHTMAP_PAGE_SIDE * LIGHTMAP_PAGE_SIDE * 4;

enum block_t {
    BLOCK_VERSION,
    BLOCK_SKY,
    BLOCK_GEOMETRY,
    BLOCK_GRID_BOUNDS,
    BLOCK_GRID_SECTIONS,
    BLOCK_ACTORS,
    BLOCK_VISIBILITY,
    BLOCK_LIGHTMAPS,
    BLOCK_REJECT,
};

// Names of the blocks in messages ("block 4 (grid sections): ...").
const char* BlockName(int32 block);

}  // namespace mapFile

// A collision point: a floor and a ceiling height over one x, y.
struct mapPoint_t {
    float x = 0.0f;
    float y = 0.0f;
    float floorZ = 0.0f;
    float ceilingZ = 0.0f;  // the second height, used by regions with "Ceiling"
};
static_assert(sizeof(mapPoint_t) == 16);

// Everything the regions of one set share. A set is written as 96 bytes; the
// last two are padding the world never reads.
struct mapRegionSet_t {
    uint32 flags;
    uint16 flags2;
    uint16 flags3;
    uint8 landColor[3];
    uint8 landColorKept;
    uint8 waterColor[3];
    uint8 waterColorKept;
    float zFar;
    float zFarWater;
    float zNear;
    float zNearWater;
    float waterHeight;
    float blendLength;
    float jumpPadPosition[3];
    float jumpPadHeight;
    float cameraZOffset;
    float cameraMovementScalar;
    int16 args[8];
    uint16 skyLayers;
    uint8 floorImpactId;
    uint8 wallImpactId;
    uint8 ambienceId;
    uint8 automapColorId;
    uint8 musicId;
    uint8 jumpPadTime;
    uint8 currentStrength;
    int8 currentDirection[3];
    int16 tagId;
    uint8 padding[2];
};
static_assert(sizeof(mapRegionSet_t) == 96);

// The bytes of a region set that the world keeps: readers accept a longer
// element and read these.
constexpr int32 MAP_REGION_SET_USED_BYTES = 94;

// One triangle. Edge 0 runs between vertex 0 and vertex 2, edge 1 between
// vertex 0 and vertex 1, edge 2 between vertex 1 and vertex 2.
struct mapRegion_t {
    int16 region_id = 0;  // the region's set
    uint16 flags = 0;     // low 16 bits of the set's first flag word
    int16 points[3] = {0, 0, 0};
    int16 links[3] = {-1, -1, -1};  // region across each edge, -1 for none
    uint16 drawOrder = 0;           // automap
};
static_assert(sizeof(mapRegion_t) == 18);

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
static_assert(sizeof(mapStaticMesh_t) == 88);

struct mapActor_t {
    int32 type;
    float origin[3];
    float scale[3];
    float yaw, pitch, roll;
    int32 tid;
    uint16 mapFlags;
    uint8 padding[2];
};
static_assert(sizeof(mapActor_t) == 48);

// The bytes of an actor record that carry data: readers accept a longer
// element and read these.
constexpr int32 MAP_ACTOR_USED_BYTES = 46;

struct mapSkyLayer_t {
    uint8 color1[4];
    uint8 color2[4];
    float settings[8];
    uint8 byteSettings[2];
    uint8 padding[2];
};
static_assert(sizeof(mapSkyLayer_t) == 44);

struct mapLightmapVertex_t {
    float x, y, z;
    float s, t;
};
static_assert(sizeof(mapLightmapVertex_t) == 20);

enum staticMeshFlags_t : uint32 {
    SMF_NODRAWCINEMA = 0x1,
    SMF_COLLISION = 0x2,
    SMF_NOPOLYGONCOLLISION = 0x4,
    SMF_CASTSUNSHADOW = 0x8,
    SMF_IGNORELIGHTMAP = 0x10,
    SMF_LIGHTMAPX2 = 0x20,
    SMF_LIGHTMAPX4 = 0x40,
};
