// Editor objects over a small scene seen from above: what each pick test
// reports in screen and ray mode, what is in view and drawn, and what their
// ticks write.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editorFixture.h"
#include "game/components/staticMeshComponent.h"
#include "game/levelData/regionFlags.h"
#include "meshWriter.h"

using namespace editortest;

namespace editorObjectTest {

// A fixture builds the same small scene for each test: a floor region over three vertices, and a
// static mesh of the same triangle placed beneath it, under a camera looking straight down. The
// tests then call the objects directly, with no editor window: PickTest with a cursor or a ray,
// IsInView, Draw, Colour and Tick. Tests share state only through the fixture, chiefly m_view,
// which Screen projects through, and m_editor.m_flags, which some tests overwrite to steer hiding
// and drawing. Points are projected after the view is set, since a screen position holds for one
// camera only.
constexpr const char* TRIANGLE_MESH = "models/test/triangle.staticmesh";
// The mesh lies this far below the regions, under them.
constexpr float MESH_Z = -100.0f;

class EditorObjectGL : public EditorGLTest {
protected:
    // The ASSERTs end SetUp early when the mesh can't be written or loaded, and gtest then skips
    // the test body, so no test meets a null mesh.
    void SetUp() override {
        EditorGLTest::SetUp();
        // One triangle over (0, 0), (100, 0), (0, 100), facing up.
        qelMeshDescription mesh;
        mesh.vertices = {{{0, 0, 0}, {0, 0}, {0, 0, 1}, 0, 0},
                         {{100, 0, 0}, {1, 0}, {0, 0, 1}, 0, 0},
                         {{0, 100, 0}, {0, 1}, {0, 0, 1}, 0, 0}};
        mesh.sections.push_back({"materials/test/triangle", {0, 1, 2}});
        // The folder has to exist before the file is written. File and component share the
        // relative name TRIANGLE_MESH, so the component loads what was just written.
        std::filesystem::create_directories(m_baseDir.Path() / "models/test");
        ASSERT_TRUE(WriteMeshFile(mesh, m_baseDir.File(TRIANGLE_MESH).c_str()));

        m_a = MakeVertex(0.0f, 0.0f, 0.0f);
        m_b = MakeVertex(100.0f, 0.0f, 0.0f);
        m_c = MakeVertex(0.0f, 100.0f, 0.0f);
        m_region = MakeRegion(m_a, m_b, m_c);  // counter-clockwise from above, as a floor is
        m_mesh = Make<qelStaticMeshObject>();
        // Origin and scale are set before PlaceMesh runs at the end of the mesh's setup; keep that
        // order when changing the scene.
        m_mesh->vOrigin = qelVec3(0.0f, 0.0f, MESH_Z);
        m_mesh->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        auto* component =
            static_cast<qelStaticMeshComponent*>(m_mesh->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
        ASSERT_NE(component, nullptr);
        component->SetMeshName(TRIANGLE_MESH);
        component->Spawn();
        ASSERT_NE(component->Mesh(), nullptr);
        m_mesh->PlaceMesh();
        LookDown(m_view, qelVec3(50.0f, 50.0f, 500.0f));
    }

    // Uses m_view as it is at the call, so a test that moves the camera must call LookDown first.
    qelVec3 Screen(const qelVec3& world) const {
        qelVec3 screen;
        m_view.ProjectPoint(screen, world);
        return screen;
    }

    // Plain pointers that add nothing to refCount; a test below relies on this when it expects
    // m_a's count to fall to 0.
    qelVertexObject* m_a = nullptr;
    qelVertexObject* m_b = nullptr;
    qelVertexObject* m_c = nullptr;
    qelRegionObject* m_region = nullptr;
    qelStaticMeshObject* m_mesh = nullptr;
};

struct PickCase {
    const char* name;
    qelEditorObject* object;
    bool hits;
    float fraction;  // NAN: any positive fraction
};

TEST_P(EditorObjectGL, ScreenPicksPreferTheVertexAndNeverTakeARegionOfTheOtherWinding) {
    qelVertexObject* vertex = MakeVertex(25.0f, 25.0f, 0.0f);
    // Same three vertices with the last two swapped, so it runs clockwise from above and faces
    // away from the camera.
    qelRegionObject* reversed = MakeRegion(m_a, m_c, m_b);
    // (25, 25) lies inside the triangle, as 25 + 25 is below 100. From the eye at (50, 50, 500)
    // the line through it reaches z -100 at (20, 20), which is inside the mesh's triangle too.
    const qelVec3 cursor = Screen(qelVec3(25.0f, 25.0f, 0.0f));
    const PickCase cases[] = {
        {"vertex under the cursor", vertex, true, -1.0f},
        {"region around it", m_region, true, 0.0f},
        {"region of the other winding", reversed, false, 0.0f},
        {"mesh below", m_mesh, true, NAN},
    };
    float nearest = 1e30f;
    const qelEditorObject* picked = nullptr;
    for (const PickCase& c : cases) {
        // Reset for each object, so a value left by the previous row can't pass for this one's.
        float fraction = 1.0f;
        // The true selects screen mode, where the cursor decides; the ray's two ends are passed as
        // zero vectors.
        const bool hit = c.object->PickTest(&m_view, qelVec3(), qelVec3(), fraction, true, cursor);
        EXPECT_EQ(hit, c.hits) << c.name;
        if (!hit) continue;
        if (std::isnan(c.fraction)) {
            EXPECT_GT(fraction, 0.0f) << c.name;
            EXPECT_LE(fraction, 1.0f) << c.name;
        } else {
            EXPECT_EQ(fraction, c.fraction) << c.name;
        }
        // The smallest fraction wins: the vertex's -1 beats the region's 0, which beats the mesh's
        // positive value. That order lets a click take a vertex lying on a region.
        if (fraction < nearest) {
            nearest = fraction;
            picked = c.object;
        }
    }
    EXPECT_EQ(picked, vertex);
    float fraction = 1.0f;
    EXPECT_FALSE(m_region->PickTest(&m_view, qelVec3(), qelVec3(), fraction, true, Screen(qelVec3(90.0f, 90.0f, 0.0f))))
        << "outside the triangle";
}

// The fraction runs from 0 at start to 1 at end, and is compared only for a row that both should
// hit and does.
struct RayCase {
    const char* name;
    qelEditorObject* object;
    qelVec3 start;
    qelVec3 end;
    bool hits;
    float fraction;
};

TEST_P(EditorObjectGL, RaysHitFromTheFrontAtTheirCrossingAndActorsByTheirScaledBox) {
    qelActorObject* actor = Make<qelActorObject>();
    actor->vOrigin = qelVec3(60.0f, 40.0f, 0.0f);
    actor->vScale = qelVec3(1.0f, 1.0f, 1.0f);
    // With scale (1, 1, 1), Unit() has to give the length 1.732 for the next check to hold: (0.75
    // + 0.433) * 10.24 = 12.11.
    const float half = (0.75f + 0.25f * actor->vScale.Unit()) * 10.24f;
    EXPECT_NEAR(half, 12.11f, 0.01f);
    // Signed distances to the mesh's plane (z = MESH_Z, facing up).
    const float ds = 50.0f;
    const float de = -50.0f;
    // Worked fractions: the mesh ray crosses halfway, 50 / 100 = 0.5; the region ray falls 30 of
    // its 40 units, 0.75; the actor's near face is at x 60 - 12.11 = 47.89, which is 87.89 of 200
    // units from x -40, about 0.439. The last two rows pass 0.05 outside and inside the box's
    // side, pinning its size closely.
    const RayCase cases[] = {
        {"mesh from the front", m_mesh, qelVec3(20, 20, MESH_Z + ds), qelVec3(20, 20, MESH_Z + de), true, ds / (ds - de)},
        {"mesh from behind", m_mesh, qelVec3(20, 20, MESH_Z + de), qelVec3(20, 20, MESH_Z + ds), false, 0.0f},
        {"mesh beside its triangle", m_mesh, qelVec3(80, 80, MESH_Z + ds), qelVec3(80, 80, MESH_Z + de), false, 0.0f},
        {"region from above", m_region, qelVec3(20, 20, 30), qelVec3(20, 20, -10), true, 30.0f / 40.0f},
        {"region from below", m_region, qelVec3(20, 20, -10), qelVec3(20, 20, 30), false, 0.0f},
        {"vertex from inside its box", m_a, qelVec3(1, 1, 1), qelVec3(50, 50, 50), true, 0.0f},
        {"actor along x", actor, qelVec3(-40, 40, 0), qelVec3(160, 40, 0), true, (100.0f - half) / 200.0f},
        {"actor just past its box", actor, qelVec3(-40, 40 + half + 0.05f, 0), qelVec3(160, 40 + half + 0.05f, 0),
         false, 0.0f},
        {"actor just inside its box", actor, qelVec3(-40, 40 + half - 0.05f, 0), qelVec3(160, 40 + half - 0.05f, 0),
         true, (100.0f - half) / 200.0f},
    };
    for (const RayCase& c : cases) {
        float fraction = 1.0f;
        const bool hit = c.object->PickTest(&m_view, c.start, c.end, fraction, false, qelVec3());
        EXPECT_EQ(hit, c.hits) << c.name;
        if (hit && c.hits) {
            EXPECT_NEAR(fraction, c.fraction, 1e-5f) << c.name;
        }
    }
    // Comparing with the whole mask fails if even one of its four bits is missing, which a plain
    // truth test would let through.
    EXPECT_EQ(actor->Flags & 0x3C00, 0x3C00) << "an actor object is on every difficulty";
}

TEST_P(EditorObjectGL, HiddenAndRemovedObjectsStayOutOfViewAndDrawNothing) {
    EXPECT_TRUE(m_mesh->IsInView(m_view));
    // An assignment, not an OR: it replaces all the editor's flags, and the one two lines down
    // ends the hiding the same way.
    m_editor.m_flags = EDF_HIDEMESHES;
    EXPECT_FALSE(m_mesh->IsInView(m_view)) << "hidden meshes fail with their bounds on screen";
    m_editor.m_flags = EDF_LEVELRUNS;

    qelActorObject* actor = Make<qelActorObject>();
    actor->vOrigin = qelVec3(50.0f, 50.0f, 0.0f);
    // Shows that the actor does draw in this view, so the 0 after AF_HIDDEN is set means
    // something.
    EXPECT_GT(DrawnPixels({actor}, m_view), 0);
    actor->Flags |= AF_HIDDEN;
    EXPECT_EQ(DrawnPixels({actor}, m_view), 0);

    EXPECT_GT(DrawnPixels({m_region, m_a}, m_view), 0);
    // Both pointers are used again after Remove, so this relies on a removed object staying in
    // memory.
    m_region->Remove();
    m_a->Remove();
    EXPECT_EQ(DrawnPixels({m_region, m_a}, m_view), 0);
}

TEST_P(EditorObjectGL, ACeilingRegionIsSeenByItsCeilingAndARegionLosingAVertexRemovesItself) {
    // The floor is 20500 below the camera, while the last argument puts the ceiling at height 0,
    // in plain view.
    qelVertexObject* deep[3] = {MakeVertex(0, 0, -20000, 0), MakeVertex(100, 0, -20000, 0),
                                MakeVertex(0, 100, -20000, 0)};
    qelRegionObject* region = MakeRegion(deep[0], deep[1], deep[2]);
    EXPECT_FALSE(region->IsInView(m_view)) << "its floor lies past the far clip";
    // Only the flag changes, not the vertices, so the flag alone must switch which surface
    // IsInView tests.
    region->m_record.flags |= RSF_CEILING;
    EXPECT_TRUE(region->IsInView(m_view)) << "its ceiling is on screen";

    // Overwriting the flags clears EDF_OBJECTDELETED, so finding it set below proves that the
    // region's removal raised it.
    m_editor.m_flags = EDF_LEVELRUNS;
    // Drops m_b from the region. Draw must notice the empty slot, mark the region stale and
    // release the remaining vertices as well.
    m_region->m_vertices[1].Release();
    m_region->Draw(&m_view);
    EXPECT_TRUE(m_region->IsStale());
    EXPECT_TRUE(m_editor.m_flags & EDF_OBJECTDELETED);
    EXPECT_EQ(m_a->refCount, 0) << "its vertices are let go";
}

struct ColourCase {
    const char* name;
    uint32 flags;
    uint16 flags2;
    uint16 flags3;
    bool selected;
    qelColor4b colour;
};

TEST_P(EditorObjectGL, TheFirstMatchingRowOfTheColourTableColoursARegion) {
    // Rows combine flags to pin the precedence: secret water differs from plain water, a bridge
    // over water keeps the water colour, and selection overrides the secret flag.
    const ColourCase cases[] = {
        {"secret water", RSF_WATER, 0, RSF3_SECRET, false, {0, 128, 255, 128}},
        {"water", RSF_WATER, 0, 0, false, {64, 64, 255, 128}},
        {"water bridge", RSF_WATER | RSF_BRIDGE, 0, 0, false, {64, 64, 255, 128}},
        {"falling climb", RSF_CLIMB, RSF2_FALLING, 0, false, {255, 255, 0, 128}},
        {"damage", RSF_DAMAGE, 0, 0, false, {255, 0, 0, 128}},
        {"plain", 0, 0, 0, false, {255, 128, 128, 128}},
        {"selected secret", 0, 0, RSF3_SECRET, true, {244, 244, 244, 244}},
    };
    for (const ColourCase& c : cases) {
        // Every input is assigned for each row, so no flag carries over from the row before.
        m_region->m_record.flags = c.flags;
        m_region->m_record.flags2 = c.flags2;
        m_region->m_record.flags3 = c.flags3;
        m_region->Flags = c.selected ? AF_EDITORSELECTED : 0;
        const qelColor4b colour = m_region->Colour();
        // Widened to int so that a failure prints the channels as numbers rather than characters.
        EXPECT_EQ((std::vector<int>{colour.r, colour.g, colour.b, colour.a}),
                  (std::vector<int>{c.colour.r, c.colour.g, c.colour.b, c.colour.a}))
            << c.name;
    }
}

TEST_P(EditorObjectGL, TicksPushThePlacementAndTheColoursIntoWhatTheGameReads) {
    m_mesh->m_placement.flags = SMF_CASTSUNSHADOW;
    m_mesh->m_placement.textureIndex = 3;
    m_mesh->Tick();
    EXPECT_TRUE(m_mesh->Flags & AF_CASTSHADOW);
    EXPECT_EQ(m_mesh->StaticMeshComponent()->AltTexture(), 3);
    // The second Tick must take AF_CASTSHADOW away again, not merely leave it unset on a new
    // object.
    m_mesh->m_placement.flags = 0;
    m_mesh->Tick();
    EXPECT_FALSE(m_mesh->Flags & AF_CASTSHADOW);

    // The channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127, 0.25 gives
    // 63.75 and so 63, 0.999 gives 254.7 and so 254.
    m_region->m_landColor = qelVec3(0.5f, 0.0f, 1.0f);
    m_region->m_waterColor = qelVec3(0.25f, 0.75f, 0.999f);
    m_region->Tick();
    EXPECT_EQ((std::vector<int>{m_region->m_record.landColor[0], m_region->m_record.landColor[1],
                                m_region->m_record.landColor[2]}),
              (std::vector<int>{127, 0, 255}));
    EXPECT_EQ((std::vector<int>{m_region->m_record.waterColor[0], m_region->m_record.waterColor[1],
                                m_region->m_record.waterColor[2]}),
              (std::vector<int>{63, 191, 254}));
    // The x values are 0, 100 and 0, so the mean is 100 / 3, compared exactly.
    EXPECT_EQ(m_region->vOrigin.x, 100.0f / 3.0f) << "a region stands at the centre of its vertices";
}

// A vertex is drawn as large as the box a click picks it by: the pixels it
// covers fill the projected pick box, whose corners a screen pick accepts.
TEST_P(EditorObjectGL, AVertexIsDrawnAsLargeAsTheBoxItIsPickedBy) {
    qelVertexObject* vertex = MakeVertex(50.0f, 50.0f, 0.0f);
    const float half = qelVertexObject::PICK_HALF_SIZE;
    // Replaces the view from SetUp with one 100 above the vertex, before either corner is
    // projected.
    LookDown(m_view, vertex->vOrigin + qelVec3(0.0f, 0.0f, 100.0f));
    // Subtracting -half raises z, so both corners lie on the box's top face, the one towards the
    // camera.
    const qelVec3 low = Screen(vertex->vOrigin - qelVec3(half, half, -half));
    const qelVec3 high = Screen(vertex->vOrigin + qelVec3(half, half, half));
    const float boxPixels = std::fabs(high.x - low.x) * std::fabs(high.y - low.y);
    ASSERT_GT(boxPixels, 100.0f) << "the view shows the box at a size worth measuring";
    // A tenth of the area may stay uncovered: a box of 400 pixels needs at least 360 drawn.
    EXPECT_GE(DrawnPixels({vertex}, m_view), static_cast<int>(boxPixels * 0.9f));
}

// Every icon the editor's actors name is in the package with its picture:
// a lamp, the sun, a sound emitter, a particle emitter or a generator finds
// its material.
TEST_P(EditorObjectGL, EveryEditorIconMaterialIsInThePackageWithItsPicture) {
    for (const char* name : {"editor_icon_light_point", "editor_icon_light_box", "editor_icon_light_spot",
                             "editor_icon_light_sun", "editor_icon_sound", "editor_icon_generator",
                             "editor_icon_emitter"}) {
        SCOPED_TRACE(name);
        qelRefCountPtr<qelMaterial> material;
        EXPECT_TRUE(g_materialManager.LoadMaterial(material, (std::string("materials/editor/mat_editor_icons/") + name).c_str()));
        // Skips the "editor_" prefix, so "editor_icon_sound" becomes
        // "textures/editor/icon_sound.png". A name added to the list must start with that prefix.
        const std::string picture = std::string("textures/editor/") + (name + std::strlen("editor_")) + ".png";
        EXPECT_TRUE(g_pPakFile->FileExists(picture.c_str())) << picture;
    }
}

// TEST_P bodies run only through an instantiation; the single value false gives each test one run.
INSTANTIATE_TEST_SUITE_P(Emulated, EditorObjectGL, testing::Values(false), gltest::ModeName);

}  // namespace editorObjectTest
