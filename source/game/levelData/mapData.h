#pragma once
// A level map file as plain records: what the map builder writes, what the
// checking reader hands the world loader, and what a round trip must give
// back byte for byte. Nothing here points into the file's bytes.

#include "framework/array.h"
#include "framework/dict.h"
#include "framework/kstring.h"
#include "framework/sharedPtr.h"
#include "game/levelData/mapRecords.h"

struct mapComponentEntry_t {
    qelStr className;
    // Keys and values alternate, in the order the file holds them, so a
    // file read and written again keeps its bytes.
    bool hasProperties = false;
    qelArray<qelStr> properties;
};

struct mapActorEntry_t {
    mapActor_t header{};
    // An actor block of one block has no component list at all.
    bool hasComponentList = true;
    qelArray<mapComponentEntry_t> components;
};

struct mapPlacementEntry_t {
    mapStaticMesh_t record{};
    qelStr meshName;
};

struct mapGridSection_t {
    qelArray<mapPlacementEntry_t> placements;
};

struct mapSky_t {
    // Without layers block 1 is the empty archive and the sky stays as it is.
    bool present = false;
    qelStr materials[mapFile::MAX_SKY_LAYERS];
    mapSkyLayer_t layers[mapFile::MAX_SKY_LAYERS]{};
};

// Visibility (rows over the placements) and reject (rows over the regions):
// rowCount rows of rowBytes bytes, or none.
struct mapBitTable_t {
    int32 rowBytes = 0;
    int32 rowCount = 0;
    qelArray<uint8> bytes;
};

struct mapLightmapLookup_t {
    int32 page = 0;
    qelArray<mapLightmapVertex_t> vertices;
    qelArray<uint16> indices;
};

struct mapLightmapSection_t {
    qelArray<mapLightmapLookup_t> lookups;
};

struct mapLightmaps_t {
    // Without sections block 7 is the empty archive: no lightmaps.
    bool present = false;
    qelArray<mapLightmapSection_t> sections;  // one per grid cell
    // Each page as the raw deflate stream the file stores.
    qelArray<qelArray<uint8>> compressedPages;
};

struct qelMapData {
    mapSky_t sky;
    qelArray<mapPoint_t> points;
    qelArray<mapRegionSet_t> regionSets;
    qelArray<mapRegion_t> regions;
    // Grid: columns x rows cells, numbered row by row.
    int16 columns = 0;
    int16 rows = 0;
    qelArray<float> cellMins;  // x, y per cell
    qelArray<float> cellMaxs;
    qelArray<mapGridSection_t> sections;
    qelArray<mapActorEntry_t> actors;
    mapBitTable_t visibility;
    mapLightmaps_t lightmaps;
    mapBitTable_t reject;
};

// A component's properties as the dictionary its LoadProperties reads.
qelSharedPtr<qelDict> MapData_PropertyDictionary(const mapComponentEntry_t& component);

// Appends count bytes to a byte array.
void MapData_AppendBytes(qelArray<uint8>& out, const void* bytes, int32 count);
