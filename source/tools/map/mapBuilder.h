#pragma once
// Turns a level description into map records, as the editor's save would
// from its objects: region sets merged over connected identical regions,
// edges linked, placements bounded by their meshes and put into the grid,
// actors with the components of their definitions.

#include "game/levelData/mapBuild.h"
#include "game/levelData/mapData.h"
#include "math/bounds.h"
#include "tools/map/mapDescription.h"

class qelMapBuilder {
public:
    qelMapBuilder();

    // Notes say what was left out and why ("<file>:<line>: ..."); errors are
    // mistakes in the description that make the map unusable.
    bool Build(const qelMapDescription& description, qelMapData& out);

    // Whether the engine builds a class yet: by default, whether the class
    // registry knows it (a component class as a component). Tests decide.
    using classBuiltTest_t = bool (*)(const char* className, bool component);
    void SetClassBuiltTest(classBuiltTest_t test) { m_classBuilt = test; }

    const qelArray<qelStr>& Notes() const { return m_notes; }
    const qelStr& Error() const { return m_error; }

private:
    bool BuildRegions(const qelMapDescription& description, qelMapData& out);
    bool CheckWinding(const qelMapDescription& description, const mapDescTriangle_t& triangle);
    bool BuildGrid(const qelMapDescription& description, qelMapData& out);
    bool BuildActors(const qelMapDescription& description, qelMapData& out);
    bool BuildActor(const qelMapDescription& description, const mapDescActor_t& actor, qelMapData& out);
    void BuildSky(const qelMapDescription& description, qelMapData& out);
    bool BuildLightmaps(const qelMapDescription& description, qelMapData& out);
    bool BuildLightmapPage(const qelMapDescription& description, const mapDescLightmapPage_t& page,
                           qelMapData& out);
    bool Fail(const qelMapDescription& description, int32 line, const char* message);
    void Note(const qelMapDescription& description, int32 line, const char* message);

    classBuiltTest_t m_classBuilt;
    qelArray<mapTriangle_t> m_triangles;  // the regions' floors, for the actors' regions
    qelArray<qelStr> m_notes;
    qelStr m_error;
};

// The bounds of a static mesh file read through the package file system, as
// the mesh loader computes them (over every vertex; a flat axis gets 4 units
// each way); false when the file is missing or damaged.
bool MapBuilder_MeshBounds(const char* name, qelBBox& out);
