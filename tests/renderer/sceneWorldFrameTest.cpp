// A level drawn from end to end over real GL: a map written by the map
// writer with one grey floor lit by the ambience alone, loaded into the
// world and drawn through the render world's frame into the window. The
// floor below shows its colour times its vertex light, the empty space above
// the region set's fog colour. The pictures go to test-output/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/actors/actor.h"
#include "game/components/animTrackComponent.h"
#include "game/components/lightComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/levelData/mapRecords.h"
#include "game/levelData/mapWriter.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/worldLocal.h"
#include "map/mapFixtures.h"
#include "core/pakFile.h"
#include "renderer/debugDraw.h"
#include "renderer/image.h"
#include "renderer/renderFont.h"
#include "renderer/material.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/scene/renderWorldOverlays.h"
#include "renderer/sceneStandIn.h"
#include "support/scopedCvar.h"
#include "tools/mesh/meshWriter.h"

using namespace scenetest;

namespace sceneWorldFrameTest {

constexpr const char* MAP = "levels/floor.map";
constexpr const char* MESH = "models/floor.staticmesh";
constexpr float HALF_SIDE = 2048.0f;
constexpr uint8 GREY = 128;
constexpr float AMBIENCE = 0.4f;
// The vertex colour holds a quarter of the light: 0.4 x 255 / 4, truncated.
constexpr int QUARTER_LIGHT = 25;
constexpr uint8 FOG[3] = {40, 90, 150};
constexpr float FOG_START = 20000.0f, FOG_FAR = 30000.0f;
constexpr float EYE_HEIGHT = 64.0f;
constexpr int FRAMES = 4;

constexpr const char* MATERIALS = R"(
material floor
{
    sort default
    sampler "diffuse" 0 "textures/grey.png" { filter nearest wrap repeat }
}
)";

qelMapData FloorMap() {
    qelMapData map;
    const float s = HALF_SIDE, ceiling = 4096.0f;
    map.points.Push({-s, -s, 0.0f, ceiling});
    map.points.Push({s, -s, 0.0f, ceiling});
    map.points.Push({s, s, 0.0f, ceiling});
    map.points.Push({-s, s, 0.0f, ceiling});
    mapRegionSet_t set = mapfixture::DefaultRegionSet();
    std::memcpy(set.landColor, FOG, 3);
    set.zNear = FOG_START;
    set.zFar = FOG_FAR;
    set.blendLength = 0.0f;
    map.regionSets.Push(set);
    map.regions.Push(mapfixture::Region(0, 0, 1, 2, 1, -1, -1));
    map.regions.Push(mapfixture::Region(0, 0, 2, 3, -1, 0, -1));
    map.columns = 1;
    map.rows = 1;
    for (float value : {-s - 10.24f, -s - 10.24f}) map.cellMins.Push(value);
    for (float value : {s + 10.24f, s + 10.24f}) map.cellMaxs.Push(value);
    mapPlacementEntry_t* placement = map.sections.PushNew()->placements.PushNew();
    placement->record.scale = qelVec3(1.0f, 1.0f, 1.0f);
    placement->record.boundsMin = qelVec3(-s, -s, -1.0f);
    placement->record.boundsMax = qelVec3(s, s, 1.0f);
    placement->meshName = MESH;
    return map;
}

// The same floor under one lightmap page of grey 128, its one surface
// repeating the floor's corners.
constexpr const char* LIT_MAP = "levels/litfloor.map";
constexpr uint8 LIGHTMAP_GREY = 128;

qelMapData LitFloorMap() {
    qelMapData map = FloorMap();
    const float s = HALF_SIDE;
    map.lightmaps.present = true;
    mapLightmapLookup_t* lookup = map.lightmaps.sections.PushNew()->lookups.PushNew();
    lookup->page = 0;
    for (const mapLightmapVertex_t& v : {mapLightmapVertex_t{-s, -s, 0.0f, 0.0f, 0.0f}, {s, -s, 0.0f, 1.0f, 0.0f},
                                         {s, s, 0.0f, 1.0f, 1.0f}, {-s, s, 0.0f, 0.0f, 1.0f}}) {
        lookup->vertices.Push(v);
    }
    for (uint16 index : {0, 1, 2, 0, 2, 3}) lookup->indices.Push(index);
    std::vector<uint8> page(static_cast<size_t>(mapFile::LIGHTMAP_PAGE_BYTES), LIGHTMAP_GREY);
    EXPECT_TRUE(MapFile_CompressLightmapPage(page.data(), *map.lightmaps.compressedPages.PushNew()));
    return map;
}

// The floor facing up, its texture repeated every 256 units.
qelMeshDescription FloorMesh() {
    qelMeshDescription mesh;
    const float s = HALF_SIDE, t = HALF_SIDE / 256.0f;
    mesh.vertices = {{{-s, -s, 0}, {-t, -t}, {0, 0, 1}, 0, 0},
                     {{s, -s, 0}, {t, -t}, {0, 0, 1}, 0, 0},
                     {{s, s, 0}, {t, t}, {0, 0, 1}, 0, 0},
                     {{-s, s, 0}, {-t, t}, {0, 0, 1}, 0, 0}};
    mesh.sections.push_back({"materials/test/floor", {0, 1, 2, 0, 2, 3}});
    return mesh;
}

class FloorFrameGL : public SceneStandInTest {
protected:
    FloorFrameGL() {
        m_baseDir.Write("materials/test.qmat", MATERIALS);
        qelImage grey(2, 2);
        for (int i = 0; i < 4; i++) {
            for (int c = 0; c < 3; c++) grey.m_pData[i * 4 + c] = GREY;
            grey.m_pData[i * 4 + 3] = 255;
        }
        std::filesystem::create_directories(m_baseDir.Path() / "textures");
        EXPECT_TRUE(grey.WritePNGFile(m_baseDir.File("textures/grey.png").c_str()));
        std::filesystem::create_directories(m_baseDir.Path() / "models");
        EXPECT_TRUE(WriteMeshFile(FloorMesh(), m_baseDir.File(MESH).c_str()));
        WriteMap(MAP, FloorMap());
        WriteMap(LIT_MAP, LitFloorMap());
    }

    void WriteMap(const char* name, const qelMapData& map) {
        qelBlockArchive archive(qelBlockArchive::NEW);
        MapFile_Build(map, archive);
        void* data = nullptr;
        int32 size = 0;
        archive.GetData(&data, &size);
        m_baseDir.Write(name, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
    }

    void SetUp() override {
        SceneStandInTest::SetUp();
        g_materialManager.Init();
        m_game->m_gameState = GS_LEVEL;
        m_game->m_localPlayers = 1;
        ASSERT_TRUE(g_pWorld->LoadMap(MAP));
        std::copy(g_renderSceneLocal.m_lightAmbience, g_renderSceneLocal.m_lightAmbience + 4, m_savedAmbience);
        std::fill(g_renderSceneLocal.m_lightAmbience, g_renderSceneLocal.m_lightAmbience + 3, AMBIENCE);
        m_renderWorld = new qelRenderWorld;
        m_player = m_game->GetPlayer(0);
        m_player->m_pView = &m_eye;
        m_player->m_viewport = {0, 0, W, H};
    }

    void TearDown() override {
        m_player->m_pView = nullptr;
        delete m_renderWorld;
        g_pWorld->Unload();
        g_renderSceneLocal.m_lightmapPages.Empty();
        // The frame's lightmap surfaces hold their buffers until freed.
        g_renderSceneLocal.m_lightmapSurfaces.Free();
        std::copy(m_savedAmbience, m_savedAmbience + 4, g_renderSceneLocal.m_lightAmbience);
        g_materialManager.Clear();
        SceneStandInTest::TearDown();
    }

    // Level at the floor's centre, looking along -y; as the puppet would, the
    // view is set up again before each frame (the fog may move its far plane).
    void SetUpEye() {
        m_eye.m_origin = m_eyeAt;
        m_eye.m_width = static_cast<float>(W);
        m_eye.m_height = static_cast<float>(H);
        m_eye.m_aspect = m_eye.m_width / m_eye.m_height;
        m_eye.m_zNear = 1.0f;
        m_eye.SetFov(90.0f);
        m_eye.Setup();
        m_eye.BuildFrustum();
    }

    // The window after a few frames, RGBA rows bottom first.
    // With blendingLeftOn each view follows 2D drawing that left alpha
    // blending on, as the HUD and the console do in the running game.
    std::vector<uint8> DrawFrames(const std::string& name, bool blendingLeftOn = false) {
        for (int frame = 0; frame < FRAMES; frame++) {
            SetUpEye();
            if (frame == 0) m_eye.m_previous = m_eye.m_current;
            if (blendingLeftOn) {
                qelRHI::cState->SetBlend(true);
                qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA,
                                             RBF_ONE_MINUS_SRC_ALPHA);
            }
            m_renderWorld->Draw(*m_player);
        }
        qelRHI::cState->UnbindRenderTarget();
        std::vector<uint8> pixels(static_cast<size_t>(W * H * 4));
        qglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        Save(pixels, name);
        return pixels;
    }

    // Every pixel of the rows [y0, y1) within tolerance of the colour;
    // the count of those that are not.
    static int CountOff(const std::vector<uint8>& pixels, int y0, int y1, const int expected[3], int tolerance) {
        int off = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = 0; x < W; x++) {
                const Pixel p = At(pixels, x, y);
                for (int c = 0; c < 3; c++) {
                    if (std::abs(p[c] - expected[c]) > tolerance) {
                        off++;
                        break;
                    }
                }
            }
        }
        return off;
    }

    ScopedGame<> m_game;
    qelRenderWorld* m_renderWorld = nullptr;
    qelPlayer* m_player = nullptr;
    qelRenderView m_eye;
    qelVec3 m_eyeAt{0.0f, 0.0f, EYE_HEIGHT};
    float m_savedAmbience[4] = {};
};

// Also after 2D drawing that left blending on: the G-buffer's empty values
// (depth with alpha 0) must replace what was there, not blend into it.
TEST_P(FloorFrameGL, TheFloorShowsColourTimesLightAndTheSpaceAboveTheFog) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    for (const bool blendingLeftOn : {false, true}) {
        const std::vector<uint8> pixels = DrawFrames(blendingLeftOn ? "floor_lit_after_2d" : "floor_lit", blendingLeftOn);
        const int lit = static_cast<int>(std::lround(GREY * QUARTER_LIGHT * 4 / 255.0));
        const int floor[3] = {lit, lit, lit};
        const int fog[3] = {FOG[0], FOG[1], FOG[2]};
        const Pixel bottom = At(pixels, W / 2, H / 8), top = At(pixels, W / 2, H - H / 8);
        EXPECT_EQ(CountOff(pixels, 0, H / 4, floor, 2), 0) << "blending left on " << blendingLeftOn
            << ", bottom quarter, centre " << +bottom[0] << "," << +bottom[1] << "," << +bottom[2];
        EXPECT_EQ(CountOff(pixels, H - H / 4, H, fog, 1), 0) << "blending left on " << blendingLeftOn
            << ", top quarter, centre " << +top[0] << "," << +top[1] << "," << +top[2];
    }
}

TEST_P(FloorFrameGL, WithoutVertexLightingTheFloorShowsItsOwnColour) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    ScopedCvar unlit(r_vertexlighting, "0");
    const std::vector<uint8> pixels = DrawFrames("floor_unlit");
    const int grey[3] = {GREY, GREY, GREY};
    const Pixel bottom = At(pixels, W / 2, H / 8);
    EXPECT_EQ(CountOff(pixels, 0, H / 4, grey, 2), 0)
        << "bottom quarter, centre " << +bottom[0] << "," << +bottom[1] << "," << +bottom[2];
}

TEST_P(FloorFrameGL, TheLightmapBrightensTheFloorOnceWhileLightmapsAreOn) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    ASSERT_TRUE(g_pWorld->LoadMap(LIT_MAP));
    // The render world keeps the cells of the level it was made for.
    delete m_renderWorld;
    m_renderWorld = new qelRenderWorld;
    ASSERT_EQ(g_renderSceneLocal.m_lightmapPages.Length(), 1u);
    g_renderSceneLocal.m_lightmapBrightness = 2.0f;
    // The lit floor's byte, then scene x (1 + texel x 2 / 2).
    const int lit = static_cast<int>(std::lround(GREY * QUARTER_LIGHT * 4 / 255.0));
    const int brightened = static_cast<int>(std::lround(lit * (1.0 + LIGHTMAP_GREY / 255.0)));
    const int withLightmap[3] = {brightened, brightened, brightened};
    std::vector<uint8> pixels = DrawFrames("floor_lightmapped");
    Pixel bottom = At(pixels, W / 2, H / 8);
    EXPECT_EQ(CountOff(pixels, 0, H / 4, withLightmap, 2), 0)
        << "bottom quarter, centre " << +bottom[0] << "," << +bottom[1] << "," << +bottom[2];
    ScopedCvar off(r_lightmaps, "0");
    const int without[3] = {lit, lit, lit};
    pixels = DrawFrames("floor_lightmaps_off");
    bottom = At(pixels, W / 2, H / 8);
    EXPECT_EQ(CountOff(pixels, 0, H / 4, without, 2), 0)
        << "bottom quarter, centre " << +bottom[0] << "," << +bottom[1] << "," << +bottom[2];
}

// The floor faces up (view-space y), the empty background the eye (z):
// each axis from -1..1 to 0..255.
TEST_P(FloorFrameGL, ShownNormalsColourTheFloorByItsUpAndTheBackgroundByTheEye) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    ScopedCvar normals(r_showNormals, "1");
    const std::vector<uint8> pixels = DrawFrames("floor_normals");
    const int up[3] = {128, 255, 128};
    const int toEye[3] = {128, 128, 255};
    const Pixel bottom = At(pixels, W / 2, H / 8), top = At(pixels, W / 2, H - H / 8);
    EXPECT_EQ(CountOff(pixels, 0, H / 4, up, 2), 0)
        << "bottom quarter, centre " << +bottom[0] << "," << +bottom[1] << "," << +bottom[2];
    EXPECT_EQ(CountOff(pixels, H - H / 4, H, toEye, 2), 0)
        << "top quarter, centre " << +top[0] << "," << +top[1] << "," << +top[2];
}

// Player 0 below, player 1 above, each drawn over its own half of the
// window: both halves show floor in their lower and fog in their upper part.
TEST_P(FloorFrameGL, TwoLocalPlayersEachFillTheirViewport) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    m_game->m_localPlayers = 2;
    qelPlayer* players[2] = {m_player, m_game->GetPlayer(1)};
    players[0]->m_viewport = {0, 0, W, H / 2};
    players[1]->m_viewport = {0, H / 2, W, H / 2};
    players[1]->m_pView = &m_eye;
    for (int frame = 0; frame < FRAMES; frame++) {
        for (qelPlayer* player : players) {
            SetUpEye();
            m_eye.m_height = static_cast<float>(H / 2);
            m_eye.m_aspect = m_eye.m_width / m_eye.m_height;
            m_eye.Setup();
            m_eye.BuildFrustum();
            if (frame == 0) m_eye.m_previous = m_eye.m_current;
            m_renderWorld->Draw(*player);
        }
    }
    players[1]->m_pView = nullptr;
    players[1]->m_viewport = {};
    qelRHI::cState->UnbindRenderTarget();
    std::vector<uint8> pixels(static_cast<size_t>(W * H * 4));
    qglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Save(pixels, "floor_two_players");

    const int lit = static_cast<int>(std::lround(GREY * QUARTER_LIGHT * 4 / 255.0));
    const int floor[3] = {lit, lit, lit};
    const int fog[3] = {FOG[0], FOG[1], FOG[2]};
    for (int half = 0; half < 2; half++) {
        const int y0 = half * H / 2, y1 = y0 + H / 2;
        EXPECT_EQ(CountOff(pixels, y0, y0 + H / 8, floor, 2), 0) << "player " << half << ": floor below";
        EXPECT_EQ(CountOff(pixels, y1 - H / 8, y1, fog, 1), 0) << "player " << half << ": fog above";
    }
}

// The collision view takes the scene's place: the floor ahead is all the
// camera's region (the triangle below the diagonal, which the eye stands in
// 100 units right of the centre), drawn in light grey; above the horizon the
// clear colour, which is the fog's. Turned off, the lit floor comes back.
TEST_P(FloorFrameGL, ShowCollisionDrawsTheCameraRegionInPlaceOfTheScene) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    struct OverlaysOff {
        ~OverlaysOff() { g_renderWorldOverlays = qelRenderWorldOverlays(); }
    } overlaysOff;
    m_eyeAt = qelVec3(100.0f, 0.0f, EYE_HEIGHT);
    g_renderWorldOverlays.bShowCollision = true;
    const std::vector<uint8> collision = DrawFrames("floor_collision");
    g_renderWorldOverlays.bShowCollision = false;
    const int cameraRegion[3] = {224, 224, 224};
    const int fog[3] = {FOG[0], FOG[1], FOG[2]};
    const Pixel bottom = At(collision, W / 2, H / 16);
    EXPECT_EQ(CountOff(collision, 0, H / 8, cameraRegion, 0), 0)
        << "bottom, centre " << +bottom[0] << "," << +bottom[1] << "," << +bottom[2];
    EXPECT_EQ(CountOff(collision, H - H / 8, H, fog, 1), 0) << "top";

    const std::vector<uint8> scene = DrawFrames("floor_collision_off");
    const int lit = static_cast<int>(std::lround(GREY * QUARTER_LIGHT * 4 / 255.0));
    const int floor[3] = {lit, lit, lit};
    EXPECT_EQ(CountOff(scene, 0, H / 8, floor, 2), 0) << "the scene again";
}

#ifdef QEL_GAME_PACKAGE
// With the region text on, the collision view writes the camera region's
// flags in the game's console font over the region's middle, facing the
// eye: the green title (its glyphs' edges blended into the fog behind)
// stands 100 over the floor, above the horizon, 120 ahead of the eye in
// the same region.
TEST_P(FloorFrameGL, TheRegionTextFacesTheEyeOverTheCameraRegion) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    struct OverlaysOff {
        ~OverlaysOff() {
            g_renderWorldOverlays = qelRenderWorldOverlays();
            qelFont::Clear();
            g_pPakFile->Shutdown();
        }
    } overlaysOff;
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    ASSERT_TRUE(qelFont::Get("confont")->m_bLoaded);
    const float third = HALF_SIDE / 3.0f;  // the region's middle is (third, -third)
    m_eyeAt = qelVec3(third, -third + 120.0f, EYE_HEIGHT);
    auto greenAboveTheHorizon = [&](const char* name) {
        const std::vector<uint8> pixels = DrawFrames(name);
        int found = 0;
        for (int y = H / 2; y < H; y++) {
            for (int x = 0; x < W; x++) {
                const Pixel p = At(pixels, x, y);
                found += (p[1] > 150 && p[0] < 100 && p[2] < 100) ? 1 : 0;
            }
        }
        return found;
    };
    g_renderWorldOverlays.bShowCollision = true;
    EXPECT_EQ(greenAboveTheHorizon("floor_collision_no_text"), 0);
    g_renderWorldOverlays.bShowRegionInfo = true;
    EXPECT_GT(greenAboveTheHorizon("floor_collision_text"), 20);
}
#endif

// Each box overlay, on alone, draws its colour into the frame, which shows
// none of it with every overlay off: an actor with a world component stands
// ahead (its cylinders, its small box and its origin's axes), the floor's
// placement and grid cell lie around the eye, and the actor tree covers the
// level.
TEST_P(FloorFrameGL, EachBoxOverlayDrawsInItsColour) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    struct OverlaysOff {
        ~OverlaysOff() { g_renderWorldOverlays = qelRenderWorldOverlays(); }
    } overlaysOff;
    auto* actor = qelObject::ConstructObject<qelActor>();
    actor->vOrigin = qelVec3(0.0f, -300.0f, 0.0f);
    auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
    world->radius = 40.0f;
    world->wallRadius = 0.0f;
    world->height = 64.0f;
    world->LinkArea();
    const struct {
        const char* name;
        bool qelRenderWorldOverlays::*on;
        Pixel color;
    } rows[] = {
        {"showstaticbounds", &qelRenderWorldOverlays::bShowStaticBounds, {192, 192, 0, 255}},
        {"showgridbounds", &qelRenderWorldOverlays::bShowGridBounds, {255, 128, 0, 255}},
        {"showbounds", &qelRenderWorldOverlays::bShowBounds, {255, 255, 0, 255}},
        {"showobjectradius", &qelRenderWorldOverlays::bShowObjectRadius, {255, 128, 128, 255}},
        {"showorigins", &qelRenderWorldOverlays::bShowOrigins, {0, 0, 255, 255}},
        {"showlinkedareanodes", &qelRenderWorldOverlays::bShowLinkedAreaNodes, {64, 128, 255, 255}},
    };
    auto count = [](const std::vector<uint8>& pixels, const Pixel& color) {
        int found = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) found += At(pixels, x, y) == color ? 1 : 0;
        }
        return found;
    };
    const std::vector<uint8> off = DrawFrames("floor_overlays_off");
    for (const auto& row : rows) {
        EXPECT_EQ(count(off, row.color), 0) << row.name;
        g_renderWorldOverlays.*row.on = true;
        const std::vector<uint8> on = DrawFrames(std::string("floor_") + row.name);
        g_renderWorldOverlays.*row.on = false;
        EXPECT_GT(count(on, row.color), 0) << row.name;
    }
    m_game->RemoveAllGameObjects();
}

// A skinned figure of one node ahead of the eye: a wall 80 wide and 100
// high across the view, facing it, its node box as wide and 20 deep, and one
// hot point above its top.
constexpr const char* FIGURE_MESH = "models/figure.skinnedmesh";
constexpr float FIGURE_HALF_WIDTH = 40.0f, FIGURE_HEIGHT = 100.0f;
constexpr float FIGURE_DISTANCE = 300.0f;

qelMeshDescription FigureMesh() {
    qelMeshDescription mesh;
    mesh.skinned = true;
    qelMeshFormat::skinnedNode_t node{};
    node.parent = -1;
    node.partMask = 1;
    const float w = FIGURE_HALF_WIDTH, h = FIGURE_HEIGHT;
    for (int c = 0; c < 3; c++) {
        node.mins[c] = c == 0 ? -w : (c == 1 ? -10.0f : 0.0f);
        node.maxs[c] = c == 0 ? w : (c == 1 ? 10.0f : h);
    }
    mesh.nodes = {node};
    mesh.vertices = {{{-w, 0, 0}, {0, 0}, {0, 1, 0}, 0, 0},
                     {{w, 0, 0}, {1, 0}, {0, 1, 0}, 0, 0},
                     {{w, 0, h}, {1, 1}, {0, 1, 0}, 0, 0},
                     {{-w, 0, h}, {0, 1}, {0, 1, 0}, 0, 0}};
    mesh.sections.push_back({"materials/test/floor", {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}});
    mesh.hotPoints = {{{0, 0, h + 10.0f}, 1, 0, 0, 0, 0}};
    return mesh;
}

class FigureFrameGL : public FloorFrameGL {
protected:
    FigureFrameGL() { EXPECT_TRUE(WriteMeshFile(FigureMesh(), m_baseDir.File(FIGURE_MESH).c_str())); }

    // Spawned ahead of the eye and posed (the renderer reads the pose of the
    // tick before) by the actor's own tick alone.
    template <class ActorT = qelActor>
    ActorT* SpawnFigure() {
        auto* actor = qelObject::ConstructObject<ActorT>();
        actor->vOrigin = qelVec3(0.0f, -FIGURE_DISTANCE, 0.0f);
        actor->AddComponent(&qelAnimTrackComponent::s_runtimeClass);
        auto* render =
            static_cast<qelRenderMeshComponent*>(actor->AddComponent(&qelRenderMeshComponent::s_runtimeClass));
        qelDict keys;
        keys.Set("mesh", FIGURE_MESH);
        render->LoadProperties(&keys);
        actor->Spawn();
        actor->SpawnComponents();
        for (int tick = 0; tick < 2; tick++) actor->qelActor::Tick();
        return actor;
    }

    static int CountColour(const std::vector<uint8>& pixels, const Pixel& color) {
        int found = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) found += At(pixels, x, y) == color ? 1 : 0;
        }
        return found;
    }
};

// The node's box is filled in the first colour of the bone table, taken
// from the shared sequence when bones are first drawn: from a fresh seed
// (233, 152, 1) at alpha 63 over what the frame shows without it. The hot
// point's sphere is drawn in magenta.
TEST_P(FigureFrameGL, ShownBoundsFillTheBoneBoxInTheTablesColourAndMarkTheHotPoint) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    struct OverlaysOff {
        ~OverlaysOff() { g_renderWorldOverlays = qelRenderWorldOverlays(); }
    } overlaysOff;
    const uint32 savedSeed = std::exchange(qelDebugColorSeed, DEBUG_COLOR_SEED_START);
    SpawnFigure();
    constexpr Pixel HIT_SPHERE = {255, 0, 255, 255};
    const std::vector<uint8> off = DrawFrames("figure_bounds_off");
    EXPECT_EQ(CountColour(off, HIT_SPHERE), 0);
    g_renderWorldOverlays = qelRenderWorldOverlays();
    g_renderWorldOverlays.bShowBounds = true;
    const std::vector<uint8> on = DrawFrames("figure_bounds_on");
    qelDebugColorSeed = savedSeed;
    EXPECT_GT(CountColour(on, HIT_SPHERE), 0);

    const int first[3] = {233, 152, 1};
    int boxed = 0, changed = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const Pixel before = At(off, x, y), after = At(on, x, y);
            if (after == before) continue;
            changed++;
            bool blended = true;
            for (int c = 0; c < 3; c++) {
                const float expected = (first[c] * 63.0f + before[c] * 192.0f) / 255.0f;
                blended = blended && std::abs(after[c] - expected) <= 2.0f;
            }
            boxed += blended ? 1 : 0;
        }
    }
    // The box spans about 80 / 600 of the width and more of the height.
    EXPECT_GT(boxed, W * H / 200) << "of " << changed << " changed";
    m_game->RemoveAllGameObjects();
}

// A player's own body is boxed from inside it: its bones show only to the
// death camera, which looks at it from outside.
TEST_P(FigureFrameGL, TheOwnPuppetsBonesShowOnlyToTheDeathCamera) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    struct OverlaysOff {
        ~OverlaysOff() { g_renderWorldOverlays = qelRenderWorldOverlays(); }
    } overlaysOff;
    auto* puppet = SpawnFigure<qelPuppet>();
    m_player->AttachPuppet(puppet, 0);
    ASSERT_TRUE(m_game->IsLocalPlayerActor(puppet));
    g_renderWorldOverlays.bShowBounds = true;
    constexpr Pixel HIT_SPHERE = {255, 0, 255, 255};
    for (const uint32 flags : {0u, static_cast<uint32>(PF_DEATHCAMERA)}) {
        puppet->PlayerFlags = flags;
        const std::vector<uint8> frame = DrawFrames("figure_own_bones_" + std::to_string(flags));
        EXPECT_EQ(CountColour(frame, HIT_SPHERE) > 0, flags == PF_DEATHCAMERA) << flags;
    }
    m_player->Reset();
    m_game->RemoveAllGameObjects();
}

// An outlined figure: its edge colour is added around its silhouette in the
// finished frame, red and blue up, green as it was.
TEST_P(FigureFrameGL, AnOutlinedFigureHasItsEdgeColourAddedAroundIt) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    qelActor* figure = SpawnFigure();
    const std::vector<uint8> off = DrawFrames("figure_outline_off");
    figure->fxState.running = true;
    figure->fxState.outlineOn = true;
    figure->fxState.outlineColor = qelVec3(255.0f, 0.0f, 255.0f);
    figure->fxState.outlineThickness = 2.0f;
    const std::vector<uint8> on = DrawFrames("figure_outline_on");
    figure->fxState.running = false;
    int edged = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const Pixel before = At(off, x, y), after = At(on, x, y);
            const bool added = after[0] - before[0] > 100 && after[2] - before[2] > 100;
            edged += added && std::abs(after[1] - before[1]) <= 2 ? 1 : 0;
        }
    }
    // The figure stands about 40 by 50 pixels: two pixels around it.
    EXPECT_GT(edged, 150);
    m_game->RemoveAllGameObjects();
}

// Daylight on a figure that a lamp is near but does not reach (its centre
// 800 units from the lamp, whose sphere reaches 512): the figure takes the
// level's ambience and the sun from the sun's side, grey 128 x (0.4 + the
// sun's white x its facing), not a quarter of the ambience alone.
TEST_P(FigureFrameGL, AFigureANearLampDoesNotReachTakesTheSunAndTheAmbience) {
    ScopedCvar noScaling(r_resolutionscale, "0");
    qelRenderSceneLocal& scene = g_renderSceneLocal;
    float savedColor[4], savedDirection[3];
    std::copy(scene.m_lightDirectionColor, scene.m_lightDirectionColor + 4, savedColor);
    std::copy(scene.m_pendingLightDirection, scene.m_pendingLightDirection + 3, savedDirection);
    const float sun[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::copy(sun, sun + 4, scene.m_lightDirectionColor);

    auto* lamp = qelObject::ConstructObject<qelActor>();
    lamp->vOrigin = qelVec3(0.0f, -FIGURE_DISTANCE + 800.0f, 50.0f);
    lamp->vScale = qelVec3(0.25f, 0.25f, 0.25f);
    auto* light = static_cast<qelLightComponent*>(lamp->AddComponent("qelLightComponent", false));
    light->color = qelVec3(1.0f, 0.6f, 0.2f);
    light->falloff = 0.5f;
    light->flags = LCF_VERTEX;
    light->Spawn();
    SpawnFigure();

    // The sun along the figure's axis one way and the other: one side faces
    // it fully, the other not at all.
    std::vector<float> lit;
    for (float along : {-1.0f, 1.0f}) {
        scene.m_pendingLightDirection[0] = 0.0f;
        scene.m_pendingLightDirection[1] = along;
        scene.m_pendingLightDirection[2] = 0.0f;
        const std::vector<uint8> frame = DrawFrames(std::string("figure_daylight_") + (along < 0.0f ? "south" : "north"));
        const Pixel centre = At(frame, W / 2, H / 2);
        EXPECT_EQ(centre[0], centre[1]) << "grey in white light";
        EXPECT_EQ(centre[1], centre[2]) << "grey in white light";
        lit.push_back(centre[0]);
    }
    std::sort(lit.begin(), lit.end());
    EXPECT_NEAR(lit[0], GREY * AMBIENCE, 6.0f) << "the ambience alone on the side away from the sun";
    EXPECT_NEAR(lit[1], std::min(255.0f, GREY * (AMBIENCE + 1.0f)), 6.0f) << "the ambience and the sun facing it";
    std::copy(savedColor, savedColor + 4, scene.m_lightDirectionColor);
    std::copy(savedDirection, savedDirection + 3, scene.m_pendingLightDirection);
    light->Release();
    m_game->RemoveAllGameObjects();
}

INSTANTIATE_TEST_SUITE_P(Modes, FloorFrameGL, testing::Bool(), gltest::ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, FigureFrameGL, testing::Bool(), gltest::ModeName);

}  // namespace sceneWorldFrameTest