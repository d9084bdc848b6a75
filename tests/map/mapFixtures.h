#pragma once
// Small maps built in code for the map-file tests.

#include <cstring>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/levelData/mapData.h"
#include "support/tempDir.h"

namespace mapfixture {

// A file's bytes.
inline std::vector<uint8> ReadBytes(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    return std::vector<uint8>(text.begin(), text.end());
}

// The bytes of one top-level block of a map file, padding included.
inline std::vector<uint8> TopBlock(const std::vector<uint8>& file, int32 block) {
    std::vector<uint8> copy = file;
    qelBlockArchive view(copy.data(), static_cast<int32>(copy.size()));
    int32 size = 0;
    const uint8* data = view.GetBlock(block, &size);
    return data ? std::vector<uint8>(data, data + size) : std::vector<uint8>();
}

inline mapRegionSet_t DefaultRegionSet() {
    mapRegionSet_t set{};
    set.zFar = 1024.0f;
    set.zFarWater = 1024.0f;
    set.zNear = 512.0f;
    set.zNearWater = 512.0f;
    return set;
}

inline mapRegion_t Region(int16 set, int16 a, int16 b, int16 c, int16 l0, int16 l1, int16 l2) {
    mapRegion_t region;
    region.region_id = set;
    region.points[0] = a;
    region.points[1] = b;
    region.points[2] = c;
    region.links[0] = l0;
    region.links[1] = l1;
    region.links[2] = l2;
    return region;
}

inline mapStaticMesh_t Placement(float x, float y, float z) {
    mapStaticMesh_t placement;
    placement.origin = qelVec3(x, y, z);
    placement.scale = qelVec3(1.0f, 1.0f, 1.0f);
    for (int axis = 0; axis < 3; axis++) {
        placement.boundsMin[axis] = placement.origin[axis] - 16.0f;
        placement.boundsMax[axis] = placement.origin[axis] + 16.0f;
    }
    placement.flags = SMF_COLLISION;
    placement.collisionWidth = 16.0f;
    placement.collisionHeight = 32.0f;
    return placement;
}

// Triangles (0, 1, 2) and (0, 2, 3) of a counter-clockwise 100-unit square,
// one region set, one cell with one placement and one actor.
inline qelMapData TinyMap() {
    qelMapData map;
    map.points.Push({0.0f, 0.0f, 0.0f, 128.0f});
    map.points.Push({100.0f, 0.0f, 0.0f, 128.0f});
    map.points.Push({100.0f, 100.0f, 0.0f, 128.0f});
    map.points.Push({0.0f, 100.0f, 0.0f, 128.0f});
    map.regionSets.Push(DefaultRegionSet());
    map.regions.Push(Region(0, 0, 1, 2, 1, -1, -1));
    map.regions.Push(Region(0, 0, 2, 3, -1, 0, -1));
    map.columns = 1;
    map.rows = 1;
    for (float value : {-10.24f, -10.24f}) map.cellMins.Push(value);
    for (float value : {110.24f, 110.24f}) map.cellMaxs.Push(value);
    mapPlacementEntry_t* placement = map.sections.PushNew()->placements.PushNew();
    placement->record = Placement(50.0f, 50.0f, 0.0f);
    placement->meshName = "meshes/crate.staticmesh";
    mapActorEntry_t* actor = map.actors.PushNew();
    actor->header.type = 100;
    actor->header.origin[0] = 20.0f;
    actor->header.origin[1] = 30.0f;
    for (float& scale : actor->header.scale) scale = 1.0f;
    actor->header.tid = -1;
    actor->header.mapFlags = 0xF;
    return map;
}

// count bridge triangles over the same 100-unit corner, 8 units apart in
// height, each with points of its own: every one overlaps every other, and
// no region but a bridge. The tiny map's cell and actor stay.
inline qelMapData StackedBridgeMap(int32 count) {
    qelMapData map = TinyMap();
    map.points.Clear();
    map.regions.Clear();
    map.regionSets.Clear();
    mapRegionSet_t set = DefaultRegionSet();
    set.flags = 0x20;  // "Bridge"
    map.regionSets.Push(set);
    for (int32 i = 0; i < count; i++) {
        const float z = 8.0f * float(i);
        map.points.Push({0.0f, 0.0f, z, z + 4.0f});
        map.points.Push({100.0f, 0.0f, z, z + 4.0f});
        map.points.Push({0.0f, 100.0f, z, z + 4.0f});
        const int16 first = static_cast<int16>(3 * i);
        mapRegion_t region = Region(0, first, static_cast<int16>(first + 1), static_cast<int16>(first + 2), -1, -1, -1);
        region.flags = 0x20;
        map.regions.Push(region);
    }
    return map;
}

// The tiny map with everything optional filled in: a sky, a component with
// properties, visibility and reject rows and a lightmap page.
qelMapData FullMap();

}  // namespace mapfixture
