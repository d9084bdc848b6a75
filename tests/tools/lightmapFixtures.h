#pragma once
// Small levels for the lightmap builder's tests: meshes written by the mesh
// writer into a mounted package, and maps of one grid cell holding them.

#include <string>
#include <vector>

#include "game/levelData/mapData.h"
#include "map/mapFixtures.h"
#include "meshWriter.h"
#include "support/tempDir.h"
#include "text/textTestUtil.h"
#include "tools/lightmap/lightmap.h"

namespace lightmapfixture {

struct triangle_t {
    qelVec3 corners[3];
};

// A static mesh of the triangles (their own three vertices each), all in one
// part drawn with the material.
inline std::string MeshBytes(const std::vector<triangle_t>& triangles, const std::string& material) {
    qelMeshDescription mesh;
    mesh.sections.push_back({material, {}});
    for (const triangle_t& triangle : triangles) {
        for (const qelVec3& c : triangle.corners) {
            mesh.sections[0].indices.push_back(static_cast<uint16>(mesh.vertices.size()));
            mesh.vertices.push_back({{c.x, c.y, c.z}, {0, 0}, {0, 0, 1}, 0, 0});
        }
    }
    TempDir dir;
    WriteMeshFile(mesh, dir.File("mesh.staticmesh").c_str());
    return dir.Read("mesh.staticmesh");
}

// A wall across the x axis at x = 0, 200 units wide and tall, its front
// facing +x (reversed: facing -x).
inline std::vector<triangle_t> Wall(bool reversed) {
    const qelVec3 a(0, -100, -100), b(0, 100, -100), c(0, 100, 100), d(0, -100, 100);
    if (reversed) return {{{a, c, b}}, {{a, d, c}}};
    return {{{a, b, c}}, {{a, c, d}}};
}

// Materials of every sort, in one file the package holds.
inline const char* MATERIALS =
    "material stone { sort default }\n"
    "material glass { sort translucent }\n"
    "material leaves { sort masked }\n"
    "material pond { sort water }\n";

// One cell from -4096 to 4096 holding the placements; no actor.
inline qelMapData OneCellMap() {
    qelMapData map = mapfixture::TinyMap();
    map.cellMins.Clear();
    map.cellMaxs.Clear();
    for (float value : {-4096.0f, -4096.0f}) map.cellMins.Push(value);
    for (float value : {4096.0f, 4096.0f}) map.cellMaxs.Push(value);
    map.sections[0].placements.Clear();
    map.actors.Clear();
    return map;
}

inline mapPlacementEntry_t* Place(qelMapData& map, const char* mesh, const qelVec3& origin, uint32 flags = 0) {
    mapPlacementEntry_t* placement = map.sections[0].placements.PushNew();
    placement->record = mapfixture::Placement(origin.x, origin.y, origin.z);
    placement->record.flags = flags;
    placement->meshName = mesh;
    return placement;
}

// An actor at the origin with one component and its properties.
inline mapActorEntry_t* AddLight(qelMapData& map, const char* className, const std::vector<std::string>& properties,
                                 const qelVec3& origin = qelVec3(), float scale = 1.0f) {
    mapActorEntry_t* actor = map.actors.PushNew();
    *actor = mapActorEntry_t();
    actor->header.type = 1003;
    actor->header.tid = 7;
    for (int32 axis = 0; axis < 3; axis++) {
        actor->header.origin[axis] = origin[axis];
        actor->header.scale[axis] = scale;
    }
    mapComponentEntry_t* component = actor->components.PushNew();
    *component = mapComponentEntry_t();
    component->className = className;
    component->hasProperties = true;
    for (const std::string& text : properties) component->properties.Push(qelStr(text.c_str()));
    return actor;
}

// Every lit triangle of a builder, in section, mesh, part and surface order.
inline std::vector<qelLightmap::lightmapSurface_t*> Surfaces(qelLightmapBuilder& builder) {
    std::vector<qelLightmap::lightmapSurface_t*> out;
    for (qelLightmap::lightmapSection_t& section : builder.Sections()) {
        for (qelLightmap::lightmapMesh_t& mesh : section.meshes) {
            for (qelArray<qelLightmap::lightmapSurface_t>& part : mesh.surfaces) {
                for (qelLightmap::lightmapSurface_t& surface : part) out.push_back(&surface);
            }
        }
    }
    return out;
}

}  // namespace lightmapfixture
