// The render world's grid walk, its cells' contents and the fog it blends
// from the camera's region.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/actors/actor.h"
#include "game/cheats/cheatFlags.h"
#include "game/components/lightComponent.h"
#include "game/player/puppet.h"
#include "math/random.h"
#include "renderer/draw2D.h"
#include "renderer/scene/renderWorldLights.h"
#include "support/gameRecorders.h"
#include "support/standInGame.h"
#include "game/world/worldLocal.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "game/player/player.h"
#include "renderer/scene/renderWorldOverlays.h"
#include "renderWorldPlayer.h"
#include "rendererGL.h"
#include "sceneTestView.h"

namespace renderWorldTest {

using Cells = std::vector<std::pair<int32, int32>>;

// Returns the (column, row) pairs in the order WalkCells visits them. The walk starts at column c0
// and row r0 in a grid of the given size.
Cells Walk(int32 code, int32 c0, int32 r0, int32 columns, int32 rows) {
    Cells visited;
    qelRenderWorld::WalkCells(code, c0, r0, columns, rows,
                              [&](int32 c, int32 r) { visited.emplace_back(c, r); });
    return visited;
}

// Codes 1 and -1 finish a row before the next, codes 2 and -2 a column. The sign says which
// neighbour comes first along that line: from cell (1, 1), code 1 takes columns 1, 2, 0. The other
// axis has its own order: upper row first for 1, lower row first for -1, lower column first for 2,
// upper column first for -2.
TEST(RenderWorldWalk, EachCodeVisitsOutwardFromTheCamera) {
    const struct {
        int32 code;
        Cells order;
    } cases[] = {
        {1, {{1, 1}, {2, 1}, {0, 1}, {1, 2}, {2, 2}, {0, 2}, {1, 0}, {2, 0}, {0, 0}}},
        {-1, {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {0, 0}, {2, 0}, {1, 2}, {0, 2}, {2, 2}}},
        {2, {{1, 1}, {1, 2}, {1, 0}, {0, 1}, {0, 2}, {0, 0}, {2, 1}, {2, 2}, {2, 0}}},
        {-2, {{1, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {2, 2}, {0, 1}, {0, 0}, {0, 2}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Walk(c.code, 1, 1, 3, 3), c.order) << c.code;
}

// From a corner, one side of each axis has no cells. Nine visits with nine distinct pairs mean
// that no cell is repeated to make up for them.
TEST(RenderWorldWalk, ACameraInTheFirstCellVisitsEveryCellOnce) {
    for (int32 code : {1, -1, 2, -2}) {
        const Cells visited = Walk(code, 0, 0, 3, 3);
        ASSERT_EQ(visited.size(), 9u) << code;
        EXPECT_EQ(visited.front(), std::make_pair(0, 0)) << code;
        const std::set<std::pair<int32, int32>> distinct(visited.begin(), visited.end());
        EXPECT_EQ(distinct.size(), 9u) << code;
    }
}

// The larger magnitude picks the axis and that component's sign picks the sign of the code. For
// (-1, 1) the magnitudes are equal, so x wins and its minus gives -1.
TEST(RenderWorldWalk, TheDominantHorizontalAxisPicksTheCode) {
    EXPECT_EQ(qelRenderWorld::WalkCode(1.0f, 0.5f), 1);
    EXPECT_EQ(qelRenderWorld::WalkCode(-1.0f, 1.0f), -1);  // a tie goes to x
    EXPECT_EQ(qelRenderWorld::WalkCode(0.2f, 0.9f), 2);
    EXPECT_EQ(qelRenderWorld::WalkCode(0.2f, -0.9f), -2);
}

// The scene calls the render world makes, recorded.
class RecordingScene : public qelRenderSceneLocal {
public:
    void AddStaticMesh(qelRenderView&, qelStaticMesh*, qelStaticMeshPlacement* placement, const qelMatrix&,
                       const qelBBox&) override {
        meshes.push_back(placement);
    }
    // Key and extrusion are pushed together, so the same index in both lists belongs to one call.
    void AddStaticShadowCaster(const void* key, qelStaticMesh*, const qelBBox&, const qelMatrix&,
                               float extrusion) override {
        casters.push_back(key);
        extrusions.push_back(extrusion);
    }
    // The verdict is whatever the test has set in visible. The margin is noted on each call, so an
    // empty margins list proves that the question was not asked.
    bool IsOcclusionVisible(qelRenderView&, qelRHIOcclusionQuery*, const qelBBox&, float margin) override {
        margins.push_back(margin);
        return visible;
    }

    std::vector<const qelStaticMeshPlacement*> meshes;
    std::vector<const void*> casters;
    std::vector<float> extrusions;
    std::vector<float> margins;
    bool visible = true;
};

// Hides one placement, whatever the region. Whether a region matters at all is thus left to the
// render world, which may skip the question. The default of -1 hides nothing, as the fixture
// numbers its placements from 0.
class HiddenPlacementWorld : public qelWorldLocal {
public:
    bool CheckVisibility(const qelStaticMeshPlacement* placement, const qelRegion*) override {
        return placement->index != hiddenIndex;
    }
    int32 hiddenIndex = -1;
};

// Counts its resets, which is how the tests see that a cell's query was marked as not issued.
class CountingQuery : public qelRHIOcclusionQuery {
public:
    explicit CountingQuery(qelRefResourceList& list) : qelRHIOcclusionQuery(list) {}
    void Reset() override { resets++; }
    int32 resets = 0;
};

// Three cells in a row along x at y -1000..-500, in front of the test view
// (which looks along -y), and one more behind it. The camera is in cell 0.
class RenderWorldCells : public testing::Test {
protected:
    // The grid and g_pWorld are ready before the render world is built, since its constructor is
    // given nothing but the scene. The cells are asked for only after that, to receive their
    // counting queries.
    void SetUp() override {
        m_world.m_gridInfo.blockSize[0] = 4;
        m_world.m_gridInfo.blockSize[1] = 1;
        // Columns 0 to 2 span x -300 to -100, -100 to 100 and 100 to 300, so column 1 lies
        // straight ahead of the eye.
        for (int32 c = 0; c < 3; c++) AddSection(qelBBox(qelVec3(-300.0f + 200 * c, -1000, -100),
                                                          qelVec3(-100.0f + 200 * c, -500, 100)));
        // Pushed fourth, so it is column 3, although it does not lie in line with the others. The
        // view looks the other way.
        AddSection(qelBBox(qelVec3(-100, 500, -100), qelVec3(100, 1000, 100)));
        m_savedWorld = g_pWorld;
        g_pWorld = &m_world;
        m_renderWorld = new qelRenderWorld(m_scene);
        for (int32 c = 0; c < 4; c++) {
            m_queries[c] = new CountingQuery(m_list);
            m_renderWorld->CellAt(c, 0)->query = m_queries[c];
        }
        SceneTest_SetUpView(m_view, 64);
    }
    // The render world goes while g_pWorld is still the grid it was built over.
    void TearDown() override {
        delete m_renderWorld;
        g_pWorld = m_savedWorld;
    }

    // Adds a section with two placements, each 10 units inside the section's bounds. Sections have
    // to be added in column order, because their place in the array is their column.
    void AddSection(const qelBBox& bounds) {
        qelGridSection* section = m_world.m_gridBounds.PushNew();
        section->bounds = bounds;
        for (int32 i = 0; i < 2; i++) {
            qelStaticMeshPlacement* placement = section->placements.PushNew();
            // The index runs on across sections: column c holds 2c and 2c + 1. Each placement can
            // therefore be hidden by itself.
            placement->index = m_placements++;
            placement->map.boundsMin = bounds.min + qelVec3(10, 10, 10);
            placement->map.boundsMax = bounds.max - qelVec3(10, 10, 10);
            placement->map.shadowClipPlane = 3.5f;
            // Only the first placement of a section carries this flag, and only that one is
            // expected among the shadow casters.
            placement->map.flags = i == 0 ? 0x8 : 0;
        }
    }
    // The column serves directly as the array index, which holds because the grid has a single
    // row.
    qelStaticMeshPlacement* Placement(int32 column, int32 i) { return &m_world.m_gridBounds[column].placements[i]; }
    // The result is false for a cell out of view or occluded. True means the cell counts as
    // visible, even on a frame in which it adds no meshes yet.
    bool Add(int32 column) { return qelRenderWorld::AddCell(*m_renderWorld, m_view, column, 0); }

    HiddenPlacementWorld m_world;
    qelWorld* m_savedWorld = nullptr;
    RecordingScene m_scene;
    qelRenderWorld* m_renderWorld = nullptr;
    qelRefResourceList m_list;
    CountingQuery* m_queries[4] = {};
    qelRenderView m_view;
    int32 m_placements = 0;
};

// Column 3 is behind the eye: its query is reset, no mesh is added, and its flagged placement
// still casts, with the placement's clip plane passed on as the extrusion.
TEST_F(RenderWorldCells, ACellOutOfViewIsMarkedNotIssuedAndOnlyCastsShadows) {
    EXPECT_FALSE(Add(3));
    EXPECT_EQ(m_queries[3]->resets, 1);
    EXPECT_TRUE(m_scene.meshes.empty());
    ASSERT_EQ(m_scene.casters.size(), 1u);
    EXPECT_EQ(m_scene.casters[0], Placement(3, 0));
    EXPECT_EQ(m_scene.extrusions[0], 3.5f);

    // The recordings are not cleared in between, so two casters are the one from column 3 and one
    // from this cell. A cell in view adds both its meshes and leaves its query alone.
    EXPECT_TRUE(Add(0));
    EXPECT_EQ(m_queries[0]->resets, 0);
    EXPECT_EQ(m_scene.casters.size(), 2u);
    EXPECT_EQ(m_scene.meshes, (std::vector<const qelStaticMeshPlacement*>{Placement(0, 0), Placement(0, 1)}));
}

// The visibility answer counts only with a camera region and a height below 245.76: at 245 the
// hidden placement is left out, at exactly 245.76 both are drawn. The cell itself is reported
// visible in each case, hidden mesh or not.
TEST_F(RenderWorldCells, VisibilityRowsHideMeshesUnlessNoRegionOrAHighCamera) {
    qelRegion region;
    m_world.hiddenIndex = Placement(1, 1)->index;
    const struct {
        const char* name;
        qelRegion* region;
        float height;
        size_t meshes;
    } cases[] = {
        {"no region", nullptr, 0.0f, 2},
        {"in a region", &region, 0.0f, 1},
        {"just under the height", &region, 245.0f, 1},
        {"at the height", &region, 245.76f, 2},
    };
    for (const auto& c : cases) {
        m_scene.meshes.clear();
        m_renderWorld->m_pCameraRegion = c.region;
        m_renderWorld->m_heightAboveFloor = c.height;
        EXPECT_TRUE(Add(1)) << c.name;
        EXPECT_EQ(m_scene.meshes.size(), c.meshes) << c.name;
    }
}

// Column 2 is used because it is two cells from the camera's, so the occlusion verdict applies to
// it. The low byte of renderMark carries the state from frame to frame: 1 after an occluded frame,
// 0 once the cell is seen again.
TEST_F(RenderWorldCells, AnOccludedCellDrawsFromTheFrameAfterItComesBack) {
    m_scene.visible = false;
    EXPECT_FALSE(Add(2));
    EXPECT_EQ(m_scene.margins, std::vector<float>{32.0f});
    EXPECT_EQ(m_world.m_gridBounds[2].renderMark & 0xff, 1u);

    m_scene.visible = true;
    // The first visible verdict clears the mark and returns true, yet adds no meshes. They follow
    // on the next call, which finds the mark already clear.
    EXPECT_TRUE(Add(2));
    EXPECT_TRUE(m_scene.meshes.empty());
    EXPECT_EQ(m_world.m_gridBounds[2].renderMark & 0xff, 0u);

    EXPECT_TRUE(Add(2));
    EXPECT_EQ(m_scene.meshes.size(), 2u);
}

// The scene would call both cells occluded, but the empty margins show that it was not asked. Two
// placements from each cell make the four meshes.
TEST_F(RenderWorldCells, TheCellsNextToTheCameraSkipTheOcclusionVerdict) {
    m_scene.visible = false;
    EXPECT_TRUE(Add(1));
    EXPECT_TRUE(Add(0));  // at the grid's edge the camera cell is its own neighbour
    EXPECT_TRUE(m_scene.margins.empty());
    EXPECT_EQ(m_scene.meshes.size(), 4u);
}

// The colour bytes 255, 51 and 0 become 1.0, 0.2 and 0.0, so the channels can be told apart. Far
// is 1000 and start 500; only the blend length differs between callers.
qelRegionSet FogSet(float blendLength) {
    qelRegionSet set;
    set.fogColor[0] = 255;
    set.fogColor[1] = 51;
    set.fogColor[2] = 0;
    set.fogFar = 1000.0f;
    set.fogStart = 500.0f;
    set.fogBlendLength = blendLength;
    return set;
}

// Fog needs no grid, so this fixture sets up no world and the tests call BlendFog directly with a
// region set of their own.
class RenderWorldFog : public testing::Test {
protected:
    void SetUp() override {
        m_renderWorld = new qelRenderWorld(m_scene);
        // A value unlike the fog distances in use here, so a near distance taken from the view can
        // be recognised.
        m_view.m_zNear = 4.0f;
    }
    void TearDown() override { delete m_renderWorld; }

    RecordingScene m_scene;
    qelRenderWorld* m_renderWorld = nullptr;
    qelRenderView m_view;
};

// The share is 1 / (15 x length), and a length of 0 goes the whole way at once. Length 1 gives
// 1000 / 15 = 66.67, length 0.5 twice that. Length 0.01 would give 6.67 and is held to 1.
TEST_F(RenderWorldFog, TheBlendLengthSetsTheShareOfTheWayPerView) {
    const struct {
        float length;
        float far;
        float near;
        float red;
    } cases[] = {
        {0.0f, 1000.0f, 500.0f, 1.0f},
        {1.0f, 66.666667f, 33.333333f, 1.0f / 15.0f},
        {0.5f, 133.33333f, 66.666667f, 2.0f / 15.0f},
        {0.01f, 1000.0f, 500.0f, 1.0f},  // a share over 1 is clamped
    };
    for (const auto& c : cases) {
        // The blend starts from the fog the scene already has. From zero, each result is simply
        // the share times the target; without the reset, a case would start where the last one
        // ended.
        m_scene.m_fogFar = m_scene.m_fogNear = 0.0f;
        std::fill(m_scene.m_fogColor, m_scene.m_fogColor + 3, 0.0f);
        const qelRegionSet set = FogSet(c.length);
        m_renderWorld->BlendFog(m_view, &set, renderFogInputs_t());
        EXPECT_NEAR(m_scene.m_fogFar, c.far, 1e-3) << c.length;
        EXPECT_NEAR(m_scene.m_fogNear, c.near, 1e-3) << c.length;
        EXPECT_NEAR(m_scene.m_fogColor[0], c.red, 1e-5) << c.length;
        EXPECT_NEAR(m_scene.m_clearColor[0], c.red, 1e-5) << c.length << ": the reflections' clear colour";
        EXPECT_EQ(m_view.m_zFar, m_scene.m_fogFar) << c.length;
        EXPECT_EQ(m_scene.m_worldParams.fogFar, m_scene.m_fogFar) << c.length;
        EXPECT_EQ(m_scene.m_bFogValid, 1) << c.length;
    }
}

// With a blend length of 0 each call reaches its target in one step, so the four parts do not
// depend on what the one before left in the scene.
TEST_F(RenderWorldFog, CheatsCinemaAndExtentsShapeTheFog) {
    const qelRegionSet set = FogSet(0.0f);
    renderFogInputs_t white;
    white.cheatFlags = CHEAT_SUPERSOR_BLACK;
    m_renderWorld->BlendFog(m_view, &set, white);
    // White replaces the region's colour: its green of 0.2 and blue of 0 come out as 1 too.
    EXPECT_EQ(m_scene.m_fogColor[0], 1.0f);
    EXPECT_EQ(m_scene.m_fogColor[1], 1.0f);
    EXPECT_EQ(m_scene.m_fogColor[2], 1.0f);

    renderFogInputs_t dark;
    dark.cheatFlags = CHEAT_DARKCITY;
    m_renderWorld->BlendFog(m_view, &set, dark);
    // The region's colour is scaled by an eighth: red 1 to 0.125, green 0.2 to 0.025.
    EXPECT_FLOAT_EQ(m_scene.m_fogColor[0], 0.125f);
    EXPECT_FLOAT_EQ(m_scene.m_fogColor[1], 0.2f * 0.125f);

    renderFogInputs_t cinema;
    cinema.bPathTrackPlaying = true;
    cinema.cinemaDrawDistance = 1000.0f;
    cinema.cinemaFogColor[2] = 0.5f;
    m_renderWorld->BlendFog(m_view, &set, cinema);
    // The cinema's draw distance becomes the far and the near lies 256 before it, 1000 - 256 =
    // 744; the region's start of 500 is not used. The colour is the cinema's as well, so red falls
    // to 0.
    EXPECT_EQ(m_scene.m_fogFar, 1000.0f);
    EXPECT_EQ(m_scene.m_fogNear, 744.0f);
    EXPECT_EQ(m_scene.m_fogColor[0], 0.0f);
    EXPECT_EQ(m_scene.m_fogColor[2], 0.5f);

    renderFogInputs_t extended;
    extended.zFarExtent = 250.0f;
    extended.extendedDrawDistance = 2000.0f;
    m_renderWorld->BlendFog(m_view, &set, extended);
    // Both extents are added to the region's far: 1000 + 250 + 2000 = 3250. The view's far plane
    // moves along with it.
    EXPECT_EQ(m_scene.m_fogFar, 3250.0f);
    EXPECT_EQ(m_view.m_zFar, 3250.0f);
}

// A null region leaves distances and colour as they were, but not everything: the view gets a far
// plane of 10000 in place of the scene's 700, and the sun is switched off. It is set to 1
// beforehand so that the change shows.
TEST_F(RenderWorldFog, WithoutARegionTheFogStaysAndZFarIsTheDefault) {
    m_scene.m_fogFar = 700.0f;
    m_scene.m_fogNear = 100.0f;
    m_scene.m_fogColor[1] = 0.25f;
    m_scene.m_bSunVisible = 1;
    m_renderWorld->BlendFog(m_view, nullptr, renderFogInputs_t());
    EXPECT_EQ(m_scene.m_fogFar, 700.0f);
    EXPECT_EQ(m_scene.m_fogNear, 100.0f);
    EXPECT_EQ(m_scene.m_fogColor[1], 0.25f);
    EXPECT_EQ(m_view.m_zFar, 10000.0f);
    EXPECT_EQ(m_scene.m_bSunVisible, 0);
}

// A far of 0 overrules the region's start of 500: the near falls back to the view's own near
// plane, 4. The view's far plane takes the 0 as it is.
TEST_F(RenderWorldFog, NoFogFarPutsTheNearAtZNearAndTheSunFollowsItsFlag) {
    qelRegionSet set = FogSet(0.0f);
    set.fogFar = 0.0f;
    set.flags1 = 0x40000000;
    m_renderWorld->BlendFog(m_view, &set, renderFogInputs_t());
    EXPECT_EQ(m_scene.m_fogFar, 0.0f);
    EXPECT_EQ(m_scene.m_fogNear, 4.0f);
    EXPECT_EQ(m_view.m_zFar, 0.0f);
    EXPECT_EQ(m_scene.m_bSunVisible, 1);
}

// The light components and the player's own lights as AddLights hands them
// to the scene, seen from the test view (at the origin looking along -y).
class LightScene : public RecordingScene {
public:
    // A fixed factor of one half makes the flickering colour exact, and the noted position shows
    // where the flicker was sampled.
    float GetFlicker(const qelVec3& position) override {
        flickered.push_back(position);
        return 0.5f;
    }
    std::vector<qelVec3> flickered;
};

class RenderWorldLights : public RenderWorldPlayerTest<LightScene> {
protected:
    // The puppet has three different coordinates, so a player's light placed at the eye or with
    // swapped axes would not match.
    RenderWorldLights() : RenderWorldPlayerTest(qelVec3(7.0f, -300.0f, 2.0f)) {}

    // Builds a light on an owner and registers it with the scene by hand. The place and scale are
    // set on the owner and the rest on the component, so the tests can tell which of the two a
    // value came from. The light is returned for further changes.
    qelLightComponent* Light(const qelVec3& origin, uint8 flags) {
        auto* owner = qelObject::ConstructObject<qelActor>();
        owner->vOrigin = origin;
        owner->vScale = qelVec3(0.25f, 0.5f, 1.0f);
        auto* light = static_cast<qelLightComponent*>(owner->AddComponent(&qelLightComponent::s_runtimeClass));
        light->flags = flags;
        light->bounds = qelBBox(origin - qelVec3(10, 10, 10), origin + qelVec3(10, 10, 10));
        light->color = qelVec3(0.5f, 0.25f, 1.0f);
        light->brightness = 2.0f;
        light->falloff = 0.75f;
        m_scene.m_lightComponents.Push(light);
        return light;
    }
    // Returns a copy of the lights from one AddLights pass. The scene's list is emptied first; the
    // flicker positions are not.
    std::vector<sceneLight_t> Lights() {
        m_scene.m_lights.Clear();
        m_renderWorld->AddLights(m_view);
        std::vector<sceneLight_t> lights;
        for (uint32 i = 0; i < m_scene.m_lights.Count(); i++) lights.push_back(m_scene.m_lights[i]);
        return lights;
    }

    // Declared before the recorder, which is constructed with a reference to it.
    recorders::Log m_log;
    recorders::CinemaRecorder m_cinema{m_log};
};

// The first light is in view but not deferred, the second deferred but behind the eye; only the
// third passes both tests.
TEST_F(RenderWorldLights, OnlyDeferredLightsInViewAreHandedOnWithTheirOwnersPlace) {
    Light(qelVec3(0, -500, 0), LCF_VERTEX);
    Light(qelVec3(0, 500, 0), LCF_DEFERRED);
    Light(qelVec3(30, -400, 5), LCF_DEFERRED | LCF_INVERSE);
    const std::vector<sceneLight_t> lights = Lights();
    ASSERT_EQ(lights.size(), 1u);
    const sceneLight_t& light = lights[0];
    EXPECT_EQ(light.vOrigin, qelVec3(30, -400, 5));
    // The extents are the owner's scale times 2048: 0.25, 0.5 and 1 give 512, 1024 and 2048.
    EXPECT_EQ(light.vExtents, qelVec3(512, 1024, 2048));
    // The colour is multiplied by the brightness of 2. The debug colour below leaves the
    // brightness out and truncates: 0.5 x 255 = 127.5 gives 127, and 0.25 x 255 = 63.75 gives 63.
    EXPECT_EQ(light.vColor, qelVec3(1.0f, 0.5f, 2.0f));
    EXPECT_EQ(light.debugColor.r, 127);
    EXPECT_EQ(light.debugColor.g, 63);
    EXPECT_EQ(light.debugColor.b, 255);
    EXPECT_EQ(light.debugColor.a, 255);
    EXPECT_EQ(light.falloff, 0.75f);
    EXPECT_EQ(light.inverse, 1);
    EXPECT_TRUE(m_scene.flickered.empty());
}

// The debug colour is the colour's bytes, held to their range: an
// overbright channel is full, a negative or undefined one empty.
TEST_F(RenderWorldLights, TheDebugColourHoldsOverbrightAndNegativeChannelsToAByte) {
    // Without the limit, 2.0 would be 510, whose low byte is 254 and not 255. An undefined channel
    // needs a rule of its own, since comparisons with it are false.
    Light(qelVec3(30, -400, 5), LCF_DEFERRED)->color = qelVec3(2.0f, -1.0f, std::nanf(""));
    Light(qelVec3(31, -400, 5), LCF_DEFERRED)->color = qelVec3(1.0f, 300.0f, 0.999f);
    const std::vector<sceneLight_t> lights = Lights();
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].debugColor.r, 255);
    EXPECT_EQ(lights[0].debugColor.g, 0);
    EXPECT_EQ(lights[0].debugColor.b, 0);
    EXPECT_EQ(lights[1].debugColor.r, 255);
    EXPECT_EQ(lights[1].debugColor.g, 255);
    EXPECT_EQ(lights[1].debugColor.b, 254) << "0.999 x 255 = 254.7, truncated";
    EXPECT_EQ(lights[1].debugColor.a, 255);
}

// Colour, brightness and flicker are multiplied: 0.5 x 2 x 0.5 = 0.5 for red. The one recorded
// position is the owner's origin.
TEST_F(RenderWorldLights, AFlickeringLightTakesTheFlickerAtItsOwner) {
    Light(qelVec3(40, -400, 0), LCF_DEFERRED | LCF_FLICKER);
    const std::vector<sceneLight_t> lights = Lights();
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(m_scene.flickered, std::vector<qelVec3>{qelVec3(40, -400, 0)});
    EXPECT_EQ(lights[0].vColor, qelVec3(0.5f, 0.25f, 1.0f));
}

// The seed whose next draw, taken modulo 100, is below 10 or not.
uint32 FlickerSeed(bool flicker) {
    // Tries seeds from 1 upward until one gives the wanted draw. The test draw uses up the number,
    // so the caller must seed again with the result to have that same draw come next.
    for (uint32 seed = 1;; seed++) {
        qelMath::SeedTwister(seed);
        if ((qelMath::SysRand() % 100 < 10) == flicker) return seed;
    }
}

// No light components are registered, so whatever arrives is the player's own light. The flicker
// draw matters only when time is short: at 10 the light stays on despite it, at 3 it goes out. A
// cinema puts the flash-light out, and the cheat's light comes in its place, not beside it.
TEST_F(RenderWorldLights, ThePlayersFlashLightAndTheDarkCityLightFollowTheirRules) {
    const struct {
        const char* name;
        uint32 cheats;
        float lightTime;
        bool cinema;
        bool flicker;
        const sceneLight_t* expected;
    } cases[] = {
        {"no flash-light", 0, 0.0f, false, false, nullptr},
        {"flash-light on", 0, 10.0f, false, true, &g_flashLight},
        {"running out, steady draw", 0, 3.0f, false, false, &g_flashLight},
        {"running out, flicker draw", 0, 3.0f, false, true, nullptr},
        {"in a cinema", 0, 10.0f, true, false, nullptr},
        {"darkcity instead of the flash-light", CHEAT_DARKCITY, 10.0f, false, false, &g_darkCityLight},
    };
    for (const auto& c : cases) {
        m_game->m_cheatFlags = c.cheats;
        m_player.m_lightTime = c.lightTime;
        m_cinema.SetPlaying(c.cinema);
        // Seeded right before the pass, so that the draw made by AddLights is the chosen one.
        qelMath::SeedTwister(FlickerSeed(c.flicker));
        const std::vector<sceneLight_t> lights = Lights();
        if (!c.expected) {
            EXPECT_TRUE(lights.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(lights.size(), 1u) << c.name;
        EXPECT_EQ(lights[0].vColor, c.expected->vColor) << c.name;
        // The light sits 51.2 above the puppet's origin, at z 53.2.
        EXPECT_EQ(lights[0].vOrigin, qelVec3(7.0f, -300.0f, 2.0f + 51.2f)) << c.name;
    }
}

// The steps of a view, in the order the scene is asked for them.
class LoggingScene : public qelRenderSceneLocal {
public:
    void UpdateUniforms() override { log.push_back("Fog"); }
    void AddActors(qelRenderView&, qelActor*) override { log.push_back("Actor"); }
    void BeginFrame(qelRenderView&) override {
        log.push_back("BeginFrame");
        // The targets are made on the first frame and kept for later ones; the fixture's TearDown
        // frees them.
        if (!m_sceneColor.Get()) CreateTargets(64, 64);
    }
    void SortVisibleLists() override { log.push_back("Sort"); }
    void DrawStaticSurfaces(qelRenderView&) override { log.push_back("Static"); }
    void DrawSurfacesAndDecals(qelRenderView&) override { log.push_back("Surfaces"); }
    void RenderFrame(qelRenderView&) override { log.push_back("RenderFrame"); }
    void DrawFullScreenQuad(uint32) override {
        log.push_back("Quad");
        // Read during the call, because by the end of the view the viewport has been set to the
        // whole window.
        const qelRHIViewport* viewport = qelRHI::cState->GetViewport();
        quadViewport = {viewport->x, viewport->y, viewport->width, viewport->height};
    }
    void EndFrameDebug(qelRenderView&) override { log.push_back("Debug"); }

    std::vector<std::string> log;
    std::vector<int32> quadViewport;
};

// Draws whole views with a GL context and a logging scene. The grid is a single cell without
// placements and the player has no puppet, so the one actor made in SetUp accounts for the single
// Actor entry in the log.
class RenderWorldDraw : public rendertest::RendererGLTest {
protected:
    void SetUp() override {
        rendertest::RendererGLTest::SetUp();
        m_world.m_gridInfo.blockSize[0] = m_world.m_gridInfo.blockSize[1] = 1;
        m_world.m_gridBounds.PushNew()->bounds = qelBBox(qelVec3(-100, -100, -100), qelVec3(100, 100, 100));
        m_savedWorld = g_pWorld;
        g_pWorld = &m_world;
        m_renderWorld = new qelRenderWorld(m_scene);
        SceneTest_SetUpView(m_camera, 64);
        m_player.m_pView = &m_camera;
        m_player.m_viewport = {0, 0, 64, 64};
        qelObject::ConstructObject<qelActor>()->vOrigin = qelVec3(0, -50, 0);
    }
    void TearDown() override {
        delete m_renderWorld;
        g_pWorld = m_savedWorld;
        // The overlay switches and the current player are globals that outlive the fixture, so
        // they are reset here for the tests that follow.
        g_renderWorldOverlays = qelRenderWorldOverlays();
        g_pRenderWorldPlayer = nullptr;
        m_game->RemoveAllGameObjects();
        // The targets are GL objects and must be freed before the base class takes its context
        // down.
        m_scene.FreeTargets();
        rendertest::RendererGLTest::TearDown();
    }
    // Holds four values, as GL_VIEWPORT fills. A query with one value, such as GL_SCISSOR_TEST,
    // writes the first and leaves the others 0.
    static std::vector<GLint> Box(GLenum which) {
        std::vector<GLint> box(4);
        qglGetIntegerv(which, box.data());
        return box;
    }

    ScopedGame<> m_game;
    recorders::Log m_netLog;
    SessionInRole m_network{m_netLog};
    qelWorldLocal m_world;
    qelWorld* m_savedWorld = nullptr;
    LoggingScene m_scene;
    qelRenderWorld* m_renderWorld = nullptr;
    qelRenderView m_camera;
    qelPlayer m_player;
};

using Log = std::vector<std::string>;

// Runs each test twice, with false and with true. The tests here do not read the value themselves.
INSTANTIATE_TEST_SUITE_P(Modes, RenderWorldDraw, testing::Bool());

// Fog, frame, lights and objects, the lists sorted and drawn, the pipeline,
// the picture over the player's viewport, the overlays; then the window.
TEST_P(RenderWorldDraw, AViewRunsItsStepsInOrderOverThePlayersViewport) {
    // Off the corner, not square and smaller than the camera's 64 x 64, so a step that used the
    // camera's old size or the window would show. The new aspect is 48 / 40 = 1.2.
    m_player.m_viewport = {8, 4, 48, 40};
    m_camera.m_width = m_camera.m_height = 64.0f;
    m_game->m_cheatFlags = CHEAT_DARKCITY;
    m_renderWorld->Draw(m_player);
    EXPECT_EQ(m_scene.log, (Log{"Fog", "BeginFrame", "Actor", "Sort", "Static", "Surfaces", "RenderFrame", "Quad",
                                "Debug"}));
    EXPECT_EQ(g_renderWorldCheatColors, 1) << "the cheat colours come first";
    EXPECT_EQ(g_pRenderWorldPlayer, &m_player);
    EXPECT_EQ(g_sceneSizeOverride.width, 48);
    EXPECT_EQ(g_sceneSizeOverride.height, 40);
    EXPECT_EQ(m_camera.m_width, 48.0f) << "the view takes the viewport's size";
    EXPECT_EQ(m_camera.m_aspect, 1.2f);
    EXPECT_EQ(m_scene.quadViewport, (std::vector<int32>{8, 4, 48, 40}))
        << "the picture goes over the viewport";
    EXPECT_EQ(Box(GL_SCISSOR_TEST)[0], 0) << "scissor off";
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    EXPECT_EQ(Box(GL_VIEWPORT), (std::vector<GLint>{0, 0, static_cast<GLint>(width), static_cast<GLint>(height)}));
}

// The collision view keeps the fog, the start of the frame and the debug step. Objects, sorting,
// surfaces, the pipeline and the final quad are all left out.
TEST_P(RenderWorldDraw, ShowCollisionDrawsNoScenePass) {
    g_renderWorldOverlays.bShowCollision = true;
    m_renderWorld->Draw(m_player);
    EXPECT_EQ(m_scene.log, (Log{"Fog", "BeginFrame", "Debug"}));
    EXPECT_TRUE(g_renderWorldOverlays.bShowCollision) << "kept outside network play";
}

TEST_P(RenderWorldDraw, AHostOrAClientClearsTheShowSwitchesEveryView) {
    for (netRole_t role : {NETROLE_HOST, NETROLE_CLIENT}) {
        m_network.SetRole(role);
        // Set again for each role, since the view drawn for the role before has cleared them.
        g_renderWorldOverlays.bShowCollision = g_renderWorldOverlays.bShowOrigins = true;
        g_renderWorldOverlays.bShowGridBounds = g_renderWorldOverlays.bDebugRejectTable = true;
        m_scene.log.clear();
        m_renderWorld->Draw(m_player);
        EXPECT_FALSE(g_renderWorldOverlays.bShowCollision) << role;
        EXPECT_FALSE(g_renderWorldOverlays.bShowOrigins) << role;
        EXPECT_FALSE(g_renderWorldOverlays.bShowGridBounds) << role;
        EXPECT_FALSE(g_renderWorldOverlays.bDebugRejectTable) << role;
        // Nine entries are the full sequence of an ordinary view; with the collision switch still
        // on there would be three.
        EXPECT_EQ(m_scene.log.size(), 9u) << "the scene is drawn, not the collision view";
    }
}

// Such a view must stop before the scene is asked for anything, even the fog. The log is not
// cleared between cases, so it has to stay empty throughout.
TEST_P(RenderWorldDraw, AViewWithoutAreaOrWithABrokenEyeIsNotDrawn) {
    const struct {
        const char* name;
        float width;
        float height;
        int32 viewportWidth;
        float x;
    } cases[] = {
        {"no width", 0.0f, 64.0f, 64, 0.0f},
        {"no height", 64.0f, 0.0f, 64, 0.0f},
        {"no viewport", 64.0f, 64.0f, 0, 0.0f},
        {"not a number", 64.0f, 64.0f, 64, std::nanf("")},
        {"infinite", 64.0f, 64.0f, 64, INFINITY},
    };
    // Each case sets all four values, so a bad one does not carry over and each view is refused
    // for its own fault alone.
    for (const auto& c : cases) {
        m_camera.m_width = c.width;
        m_camera.m_height = c.height;
        m_player.m_viewport.width = c.viewportWidth;
        m_camera.m_origin.x = c.x;
        m_renderWorld->Draw(m_player);
        EXPECT_TRUE(m_scene.log.empty()) << c.name;
    }
}

}  // namespace renderWorldTest
