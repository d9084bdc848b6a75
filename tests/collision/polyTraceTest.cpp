// Polygon traces against the level's static meshes: meshes and materials
// made in memory and placed in one grid section of the world, traced with
// CF_POLYCOLLISION. A placement's recorded bounds, which choose and order
// the candidates, need not match its mesh, and the tests use that to see
// which objects were tested. Traces keep each placement's triangles in
// world space; the tests also see that the kept copy follows the placement.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/assertDumps.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "level/levelTestSupport.h"
#include "renderer/staticMesh.h"

using namespace leveltest;

namespace polyTraceTest {

constexpr float SURFACE_TYPE = 7.0f;

struct Triangle {
    qelVec3 a, b, c;
};

// Upright, in the plane y = 100, facing -y (towards a start at y 0).
const Triangle WALL{{-50, 100, -50}, {50, 100, -50}, {0, 100, 50}};

class PolyTrace : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        qelGridSection* section = World().m_gridBounds.PushNew();
        section->bounds = qelBBox(qelVec3(-1000, -1000, -1000), qelVec3(1000, 1000, 1000));
    }
    void TearDown() override {
        ClearPlacements();
        World().m_gridBounds.Clear();
        LevelTest::TearDown();
    }
    // The meshes (and their materials) are released here: a cleared array
    // keeps its elements.
    void ClearPlacements() {
        for (qelStaticMeshPlacement& placement : World().m_gridBounds[0].placements) placement.mesh = nullptr;
        World().m_gridBounds[0].placements.Clear();
    }

    qelMaterial* Material(uint32 sort) {
        auto* material = new qelMaterial(m_materials, "materials/test");
        material->m_sort = sort;
        material->m_surfaceType = static_cast<uint32>(SURFACE_TYPE) + sort;
        return material;
    }
    // A mesh of one section holding the triangles.
    qelStaticMesh* Mesh(const std::vector<Triangle>& triangles, qelMaterial* material) {
        auto* mesh = new qelStaticMesh(m_meshes, "test");
        qelStaticMesh::section_t* section = mesh->m_sections.PushNew();
        section->material = material;
        section->firstIndex = 0;
        qelBBox box;
        for (const Triangle& t : triangles) {
            for (const qelVec3* p : {&t.a, &t.b, &t.c}) {
                mesh->m_indices.Push(static_cast<uint16>(mesh->m_vertices.Length()));
                mesh->m_vertices.Push(qelMeshFormat::staticVertex_t{{p->x, p->y, p->z}, {0, 0}, {0, 0, 1}});
                box.AddPoint(*p);
            }
        }
        section->indexCount = static_cast<int32>(mesh->m_indices.Length());
        for (int32 axis = 0; axis < 3; axis++) {
            section->mins[axis] = box.min[axis];
            section->maxs[axis] = box.max[axis];
        }
        mesh->m_vertexCount = static_cast<int32>(mesh->m_vertices.Length());
        return mesh;
    }
    // A placement of the mesh at the origin with the given recorded bounds.
    qelStaticMeshPlacement& Place(qelStaticMesh* mesh, const qelBBox& bounds, uint32 flags = 0) {
        qelStaticMeshPlacement* placement = World().m_gridBounds[0].placements.PushNew();
        placement->mesh = mesh;
        placement->modelMatrix = qelMatrix();
        placement->map.boundsMin = bounds.min;
        placement->map.boundsMax = bounds.max;
        placement->map.flags = flags;
        return *placement;
    }
    // The triangles placed with their own bounds.
    qelStaticMeshPlacement& PlaceTriangles(const std::vector<Triangle>& triangles, uint32 sort = 0) {
        qelStaticMesh* mesh = Mesh(triangles, Material(sort));
        const qelStaticMesh::section_t& s = mesh->m_sections[0];
        return Place(mesh, qelBBox(qelVec3(s.mins[0], s.mins[1], s.mins[2]), qelVec3(s.maxs[0], s.maxs[1], s.maxs[2])));
    }
    bool Trace(const qelVec3& start, const qelVec3& end, uint32 flags = 0) {
        return m_state.Trace(m_clip, nullptr, start, end, CF_POLYCOLLISION | flags, nullptr, 0.0f);
    }

    qelResourceNode m_materials;
    qelResourceNode m_meshes;
    qelCModelTrace m_state;
    qelClipInfo m_clip;
};

// The same wall triangle moved along y.
Triangle WallAt(float y) {
    Triangle t = WALL;
    t.a.y = t.b.y = t.c.y = y;
    return t;
}

TEST_F(PolyTrace, StaticObjectCandidates) {
    const qelVec3 start(0, 0, 0), end(0, 200, 0);
    const qelBBox around(qelVec3(-10, -10, -10), qelVec3(10, 10, 10));  // holds the start
    struct staticCase_t {
        const char* what;
        qelBBox nearBounds;     // the recorded bounds of a wall at y 100
        uint32 nearFlags;
        qelBBox farBounds;      // the recorded bounds of a wall at y 60
        uint32 traceFlags;
        float fraction;
    } cases[] = {
        // The wall at y 60 lies outside its recorded box (y 150..160): with
        // the wall at y 100 hit first (0.5), that box starts after the hit
        // and is never tested.
        {"a box entered after the hit is not tested", qelBBox({-60, 90, -60}, {60, 110, 60}), 0,
         qelBBox({-60, 150, -60}, {60, 160, 60}), 0, 0.5f},
        // Entered before the hit, it is tested and its wall wins.
        {"a box entered before the hit is tested", qelBBox({-60, 90, -60}, {60, 110, 60}), 0,
         qelBBox({-60, 40, -60}, {60, 160, 60}), 0, 0.3f},
        // A box holding the start is entered at 0 and tested first.
        {"a start inside a box", qelBBox({-60, 90, -60}, {60, 110, 60}), 0, around, 0, 0.3f},
        {"a start on a box's face", qelBBox({-60, 90, -60}, {60, 110, 60}), 0,
         qelBBox({-60, 0, -60}, {60, 1, 60}), 0, 0.3f},
        {"CF_NOCLIPSTATICS does not skip the pass", qelBBox({-60, 90, -60}, {60, 110, 60}), 0, around,
         CF_NOCLIPSTATICS, 0.3f},
        // Left out, the wall at y 100 no longer ends the pass before the far box.
        {"placement flag 0x4 leaves an object out", qelBBox({-60, 90, -60}, {60, 110, 60}), SMF_NOPOLYGONCOLLISION,
         qelBBox({-60, 150, -60}, {60, 160, 60}), 0, 0.3f},
    };
    for (const staticCase_t& c : cases) {
        SCOPED_TRACE(c.what);
        ClearPlacements();
        Place(Mesh({WALL}, Material(0)), c.nearBounds, c.nearFlags);
        Place(Mesh({WallAt(60)}, Material(0)), c.farBounds);
        Trace(start, end, c.traceFlags);
        EXPECT_FLOAT_EQ(m_clip.fraction, c.fraction);
        EXPECT_EQ(m_clip.clipResult, c.fraction < 1.0f ? static_cast<uint32>(CR_EDGE) : 0u);
    }
}

TEST_F(PolyTrace, NoCandidatesAndRepeatedTraces) {
    m_clip.Clear();
    // No object at all: the pass answers false.
    EXPECT_FALSE(Trace(qelVec3(0, 0, 0), qelVec3(0, 200, 0)));
    EXPECT_FALSE(m_state.ClipStaticMeshes());
    PlaceTriangles({WALL});
    EXPECT_FALSE(Trace(qelVec3(0, 0, 0), qelVec3(0, -200, 0))) << "the segment enters no box";
    EXPECT_FALSE(m_state.ClipStaticMeshes());
    // Two objects at the same entry fraction, equally near: the first
    // placed is found every time.
    qelStaticMeshPlacement& second = PlaceTriangles({WALL});
    for (int32 i = 0; i < 3; i++) {
        ASSERT_TRUE(Trace(qelVec3(0, 0, 0), qelVec3(0, 200, 0)));
        EXPECT_EQ(m_clip.pMaterial, World().m_gridBounds[0].placements[0].mesh->m_sections[0].material.Get());
    }
    EXPECT_NE(m_clip.pMaterial, second.mesh->m_sections[0].material.Get());
}

TEST_F(PolyTrace, TriangleFacesAndSurfaces) {
    // In the plane z = -x, facing (1, 0, 1): x and z tie.
    const Triangle tilted{{0, -50, 0}, {0, 50, 0}, {-50, 0, 50}};
    // Level at z 0, facing up.
    const Triangle floor{{-50, -50, 0}, {50, -50, 0}, {0, 50, 0}};
    const float h = std::sqrt(0.5f);
    struct faceCase_t {
        const char* what;
        Triangle triangle;
        uint32 sort;
        qelVec3 start, end;
        uint32 flags;
        uint32 clipResult;
        float fraction;
        qelVec3 normal;
        bool water;
    } cases[] = {
        {"front face", WALL, 0, {0, 0, 0}, {0, 200, 0}, 0, CR_EDGE, 0.5f, {0, -1, 0}, false},
        {"back face culled", WALL, 0, {0, 200, 0}, {0, 0, 0}, 0, CR_NONE, 1.0f, {0, 0, 0}, false},
        {"back face without culling", WALL, 0, {0, 200, 0}, {0, 0, 0}, CF_NOBACKFACECULLING, CR_EDGE, 0.5f,
         {0, 1, 0}, false},
        {"beside the triangle", WALL, 0, {40, 0, 40}, {40, 200, 40}, 0, CR_NONE, 1.0f, {0, 0, 0}, false},
        {"on its edge", WALL, 0, {0, 0, -50}, {0, 200, -50}, 0, CR_EDGE, 0.5f, {0, -1, 0}, false},
        {"masked", WALL, 1, {0, 0, 0}, {0, 200, 0}, CF_COLLIDEWATER, CR_NONE, 1.0f, {0, 0, 0}, false},
        {"translucent", WALL, 2, {0, 0, 0}, {0, 200, 0}, CF_COLLIDEWATER, CR_NONE, 1.0f, {0, 0, 0}, false},
        {"water ignored", WALL, 3, {0, 0, 0}, {0, 200, 0}, 0, CR_NONE, 1.0f, {0, 0, 0}, false},
        {"water", WALL, 3, {0, 0, 0}, {0, 200, 0}, CF_COLLIDEWATER, CR_NONE, 1.0f, {0, -1, 0}, true},
        {"a floor", floor, 0, {0, 0, 50}, {0, 0, -50}, 0, CR_FLOOR, 0.5f, {0, 0, 1}, false},
        {"x and z tie", tilted, 0, {-16.666666f + 30, 0, 16.666666f + 30}, {-16.666666f - 30, 0, 16.666666f - 30}, 0,
         CR_EDGE, 0.5f, {h, 0, h}, false},
    };
    for (const faceCase_t& c : cases) {
        SCOPED_TRACE(c.what);
        ClearPlacements();
        qelStaticMeshPlacement& placement = PlaceTriangles({c.triangle}, c.sort);
        qelMaterial* material = placement.mesh->m_sections[0].material.Get();
        EXPECT_EQ(Trace(c.start, c.end, c.flags), c.clipResult != CR_NONE);
        EXPECT_EQ(m_clip.clipResult, c.clipResult);
        EXPECT_NEAR(m_clip.fraction, c.fraction, 1e-5f);
        EXPECT_EQ(m_clip.bHitWater, c.water);
        const bool touched = c.clipResult != CR_NONE || c.water;
        if (!touched) {
            EXPECT_EQ(m_clip.pMaterial, nullptr);
            EXPECT_EQ(m_clip.vInterceptVector, c.end);
            continue;
        }
        const qelVec3 crossing = c.start + (c.end - c.start) * 0.5f;
        EXPECT_NEAR((m_clip.vContactNormal - c.normal).Unit(), 0.0f, 1e-5f);
        EXPECT_EQ(m_clip.impactType, static_cast<int32>(SURFACE_TYPE) + static_cast<int32>(c.sort));
        EXPECT_EQ(m_clip.pMaterial, material);
        if (c.water) {
            EXPECT_NEAR((m_clip.vWaterPoint - crossing).Unit(), 0.0f, 1e-4f);
            EXPECT_EQ(m_clip.vInterceptVector, c.end) << "water does not stop the trace";
        } else {
            EXPECT_NEAR((m_clip.vInterceptVector - crossing).Unit(), 0.0f, 1e-4f);
        }
    }
}

TEST_F(PolyTrace, TheNearestOfSeveralTrianglesAndObjectsWins) {
    PlaceTriangles({WallAt(150), WallAt(80), WallAt(120)});
    PlaceTriangles({WallAt(90)});
    ASSERT_TRUE(Trace(qelVec3(0, 0, 0), qelVec3(0, 200, 0)));
    EXPECT_FLOAT_EQ(m_clip.fraction, 0.4f);
    EXPECT_EQ(m_clip.vInterceptVector, qelVec3(0, 80, 0));
}

// The triangles a trace keeps of a placement follow it when it is moved,
// and when its slot is given another mesh.
TEST_F(PolyTrace, APlacementMovedOrRefilledIsTracedWhereItNowStands) {
    qelStaticMeshPlacement& placement = PlaceTriangles({WALL}, 0);
    placement.map.boundsMin = qelVec3(-1000, -1000, -1000);
    placement.map.boundsMax = qelVec3(1000, 1000, 1000);
    ASSERT_TRUE(Trace(qelVec3(0, 0, 0), qelVec3(0, 200, 0)));
    EXPECT_FLOAT_EQ(m_clip.fraction, 0.5f);
    // Moved 50 along y: the wall stands at y 150.
    placement.modelMatrix[3][1] = 50.0f;
    ASSERT_TRUE(Trace(qelVec3(0, 0, 0), qelVec3(0, 200, 0)));
    EXPECT_FLOAT_EQ(m_clip.fraction, 0.75f);
    // The same slot, cleared and filled with a mesh of the same shape at y 40.
    for (float y : {40.0f, 160.0f}) {
        ClearPlacements();
        qelStaticMeshPlacement& refilled = PlaceTriangles({WallAt(y)}, 0);
        ASSERT_EQ(&refilled, &placement);
        ASSERT_TRUE(Trace(qelVec3(0, 0, 0), qelVec3(0, 200, 0)));
        EXPECT_FLOAT_EQ(m_clip.fraction, y / 200.0f);
    }
}

TEST_F(PolyTrace, HostileMeshesTestOnlyWhatTheyHold) {
    // Indices past the vertices, a section past the index array, a vertex
    // that is not finite: each of those triangles tests nothing, the rest
    // still hit. Sanitizers see any read past the arrays.
    qelStaticMesh* mesh = Mesh({WallAt(50), WallAt(60), WallAt(100)}, Material(0));
    mesh->m_indices[0] = 9;                                 // the wall at 50 points past the vertices
    mesh->m_vertices[3].xyz[2] = NAN;                       // the wall at 60 is not finite
    mesh->m_sections[0].indexCount = 300;                   // past the index array
    qelStaticMesh::section_t* extra = mesh->m_sections.PushNew();
    extra->material = mesh->m_sections[0].material;
    extra->firstIndex = 1000;
    extra->indexCount = 3;
    for (int32 axis = 0; axis < 3; axis++) extra->mins[axis] = -1000, extra->maxs[axis] = 1000;
    Place(mesh, qelBBox(qelVec3(-60, 40, -60), qelVec3(60, 110, 60)));
    ASSERT_TRUE(Trace(qelVec3(0, 0, 0), qelVec3(0, 200, 0)));
    EXPECT_FLOAT_EQ(m_clip.fraction, 0.5f);
    EXPECT_TRUE(m_clip.vContactNormal.IsFinite());

    // A placement whose matrix is not finite tests nothing and writes no NaN.
    ClearPlacements();
    qelStaticMeshPlacement& broken = PlaceTriangles({WALL});
    broken.modelMatrix[3][1] = NAN;
    EXPECT_FALSE(Trace(qelVec3(0, 0, 0), qelVec3(0, 200, 0)));
    EXPECT_EQ(m_clip.fraction, 1.0f);
    EXPECT_TRUE(m_clip.vContactNormal.IsFinite());
    EXPECT_TRUE(m_state.ClipMeshTriangles(*broken.mesh, qelMatrix())) << "the mesh itself is sound";
    EXPECT_TRUE(AssertConditionsIn(m_baseDir).empty()) << "no assertion reached";
}

}  // namespace polyTraceTest