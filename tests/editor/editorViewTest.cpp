// The level in the editor's main viewport: the frame's steps in their order
// on a recording scene (objects, lights, lightmapped surfaces, the fog of
// the region under the camera, occlusion), the region cursor and the shape's
// outline in pixels, the demo level drawn through the real scene, and the
// icons of actors without a mesh where those stand.
// Writes "test-output/editor_view.png".

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "editor/editorFixture.h"
#include "game/components/lightComponent.h"
#include "game/components/renderSpriteComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/levelData/regionFlags.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"
#include "game/world/worldLocal.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/matrixStack.h"
#include "renderer/rendererGL.h"
#include "renderer/sceneStandIn.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/sceneSwitches.h"
#include "rhi/rhiContext.h"
#include "support/scopedCvar.h"
#include "tools/editor/editor_mapFile.h"
#include "ui/uiWidgetViewport.h"

using namespace editortest;

namespace editorViewTest {

constexpr const char* BOX_MESH = "models/world/box.staticmesh";

struct fogSeen_t {
    float color[3];
    float far;
    float near;
    uint8 sun;
    uint8 sky;
};

// The frame's calls, recorded; nothing is drawn.
class RecordingScene : public qelRenderSceneLocal {
public:
    void BeginFrame(qelRenderView&) override {
        steps.emplace_back("BeginFrame");
        m_lights.Clear();
    }
    lightmapSurface_t* AddLightmapSurface(int32 page, qelRHIBuffer* vertexBuffer, qelRHIBuffer*) override {
        steps.emplace_back("surface");
        pages.push_back(page);
        vertexBuffers.push_back(vertexBuffer);
        return nullptr;
    }
    void AddShadowCaster(qelRenderView&, qelActor* actor) override {
        steps.emplace_back("caster");
        casters.push_back(actor);
    }
    void AddActors(qelRenderView&, qelActor* actor) override {
        steps.emplace_back("actor");
        added.push_back(actor);
    }
    float GetFlicker(const qelVec3&) override { return FLICKER; }
    void UpdateUniforms() override {
        steps.emplace_back("UpdateUniforms");
        fog = {{m_fogColor[0], m_fogColor[1], m_fogColor[2]}, m_fogFar, m_fogNear, m_bSunVisible, m_bFogValid};
    }
    void SortVisibleLists() override { steps.emplace_back("SortVisibleLists"); }
    void DrawStaticSurfaces(qelRenderView&) override { steps.emplace_back("DrawStaticSurfaces"); }
    void DrawSurfacesAndDecals(qelRenderView&) override { steps.emplace_back("DrawSurfacesAndDecals"); }
    bool BeginOcclusionQueries(qelRenderView&) override {
        steps.emplace_back("BeginOcclusionQueries");
        return true;
    }
    void FinishOcclusionQueries(qelRenderView&) override { steps.emplace_back("FinishOcclusionQueries"); }
    void RenderFrame(qelRenderView&) override { steps.emplace_back("RenderFrame"); }

    bool Has(const qelActor* actor, const std::vector<qelActor*>& list) const {
        return std::find(list.begin(), list.end(), actor) != list.end();
    }

    static constexpr float FLICKER = 0.5f;
    std::vector<std::string> steps;
    std::vector<int32> pages;
    std::vector<qelRHIBuffer*> vertexBuffers;
    std::vector<qelActor*> casters;
    std::vector<qelActor*> added;
    fogSeen_t fog = {};
};

class NoQueriesContext : public qelRHIContext {
public:
    void Init() override {}
    void NoOp() override {}
};

class EditorViewGL : public EditorUIGLTest {
protected:
    void SetUp() override {
        EditorUIGLTest::SetUp();
        if (HasFatalFailure()) return;
        m_viewport = m_editor.MainViewport();
        ASSERT_NE(m_viewport, nullptr);
        m_editor.MainViewport()->GetWindow()->Update();
        m_editor.m_pScene = &m_scene;
    }
    void TearDown() override {
        m_editor.m_pScene = &g_renderSceneLocal;
        qelEditor::bVertexPlotMode = qelEditor::bRegionShapeMode = false;
        qelEditor::shapeVertices.Clear();
        EditorUIGLTest::TearDown();
    }

    // One frame of the viewport's camera looking straight down from the eye.
    void Frame(const qelVec3& eye) {
        LookDown(m_viewport->m_view, eye);
        m_scene.steps.clear();
        m_editor.DrawLevelInto(m_viewport);
    }

    qelStaticMeshObject* MakeMesh(const qelVec3& origin) {
        auto* mesh = Make<qelStaticMeshObject>();
        mesh->vOrigin = origin;
        mesh->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        auto* component =
            static_cast<qelStaticMeshComponent*>(mesh->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
        component->SetMeshName(BOX_MESH);
        component->Spawn();
        EXPECT_NE(component->Mesh(), nullptr);
        mesh->PlaceMesh();
        return mesh;
    }

    RecordingScene m_scene;
    QelViewport* m_viewport = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Emulated, EditorViewGL, testing::Values(false), gltest::ModeName);

TEST_P(EditorViewGL, TheFrameRunsItsStepsInOrderAndOcclusionOnlyWhenTheViewMayUseIt) {
    m_editor.m_lightmapLookups.PushNew()->page = 4;
    auto* mesh = MakeMesh(qelVec3(0, 0, 0));
    mesh->Flags |= AF_CASTSHADOW;

    const struct {
        const char* name;
        const char* cvar;
        bool context;
        int32 players;
        bool used;
    } cases[] = {
        {"on", "1", true, 1, true},           {"cvar off", "0", true, 1, false},
        {"cvar below 0", "-1", true, 1, false}, {"no query support", "1", false, 1, false},
        {"two players", "1", true, 2, false},
    };
    NoQueriesContext noQueries;
    qelRHIContext* const context = qelRHI::cCtx;
    ASSERT_TRUE(context->HasCapability()) << "the test's GL context answers queries";
    for (const auto& c : cases) {
        ScopedCvar cvar(r_useocclusionquery, c.cvar);
        qelRHI::cCtx = c.context ? context : &noQueries;
        m_game->m_localPlayers = c.players;
        Frame(qelVec3(0, 0, 1000));
        qelRHI::cCtx = context;
        m_game->m_localPlayers = 1;
        std::vector<std::string> expected = {"BeginFrame", "surface",        "caster",
                                             "actor",      "UpdateUniforms", "SortVisibleLists",
                                             "DrawStaticSurfaces", "DrawSurfacesAndDecals"};
        if (c.used) expected.insert(expected.end(), {"BeginOcclusionQueries", "FinishOcclusionQueries"});
        expected.emplace_back("RenderFrame");
        EXPECT_EQ(m_scene.steps, expected) << c.name;
        EXPECT_EQ(m_scene.m_bOcclusionActive, c.used ? 1 : 0) << c.name;
    }
}

// Every object carries the shadow bit, so that a caster shows the object
// passed the skips.
enum kind_t { MESH, VERTEX, REGION, ACTOR_OBJECT, HIDDEN_ACTOR_OBJECT, REMOVED_VERTEX, PLAIN_ACTOR, KIND_COUNT };
const char* const KIND_NAMES[] = {"mesh",          "vertex",         "region",     "actor object",
                                  "hidden object", "removed vertex", "plain actor"};

bool Passes(kind_t kind, uint32 flags) {
    switch (kind) {
        case MESH: return !(flags & 0x01);
        case VERTEX:
        case REGION: return !(flags & 0x02);
        case ACTOR_OBJECT: return !(flags & 0x04);
        default: return false;
    }
}

TEST_P(EditorViewGL, TheHideSwitchesKeepTheirKindsOutAndHiddenRemovedOrPlainActorsNeverDraw) {
    qelActor* objects[KIND_COUNT] = {};
    objects[MESH] = MakeMesh(qelVec3(0, 0, 0));
    objects[VERTEX] = MakeVertex(10, 10, 0);
    objects[REGION] = MakeRegion(MakeVertex(-50, -50, 0), MakeVertex(50, -50, 0), MakeVertex(0, 50, 0));
    objects[ACTOR_OBJECT] = Make<qelActorObject>();
    objects[HIDDEN_ACTOR_OBJECT] = Make<qelActorObject>();
    objects[HIDDEN_ACTOR_OBJECT]->Flags |= AF_HIDDEN;
    objects[REMOVED_VERTEX] = MakeVertex(20, 20, 0);
    objects[REMOVED_VERTEX]->Remove();
    objects[PLAIN_ACTOR] = Make<qelActor>();
    for (qelActor* object : objects) object->Flags |= AF_CASTSHADOW;
    // Out of view: still a caster, never drawn.
    qelStaticMeshObject* far = MakeMesh(qelVec3(50000, 0, 0));
    far->Flags |= AF_CASTSHADOW;

    for (uint32 flags : {0x00u, 0x01u, 0x02u, 0x04u, 0x07u}) {
        m_editor.m_flags = EDF_LEVELRUNS | flags;
        m_scene.casters.clear();
        m_scene.added.clear();
        Frame(qelVec3(0, 0, 1000));
        for (int32 k = 0; k < KIND_COUNT; k++) {
            const kind_t kind = static_cast<kind_t>(k);
            EXPECT_EQ(m_scene.Has(objects[k], m_scene.casters), Passes(kind, flags)) << KIND_NAMES[k] << " " << flags;
            EXPECT_EQ(m_scene.Has(objects[k], m_scene.added), kind == MESH && Passes(kind, flags))
                << KIND_NAMES[k] << " " << flags;
        }
        EXPECT_EQ(m_scene.Has(far, m_scene.casters), !(flags & 0x01)) << flags;
        EXPECT_FALSE(m_scene.Has(far, m_scene.added)) << flags;
    }
}

TEST_P(EditorViewGL, LightsAreGatheredAsThePlayViewDoesAndEveryLightmapRecordIsPushedInOrder) {
    const struct {
        const char* name;
        uint32 flags;
        float x;  // the light's place; far off is out of view
        bool listed;
        float colorScale;
    } cases[] = {
        {"enabled", LCF_DEFERRED, 0.0f, true, 1.0f},
        {"flickering", LCF_DEFERRED | LCF_FLICKER, 0.0f, true, RecordingScene::FLICKER},
        {"disabled", LCF_VERTEX | LCF_FLICKER, 0.0f, false, 1.0f},
        {"out of view", LCF_DEFERRED, 50000.0f, false, 1.0f},
    };
    for (const auto& c : cases) {
        qelActor* owner = Make<qelActor>();
        owner->vOrigin = qelVec3(c.x, 0, 0);
        owner->vScale = qelVec3(0.5f, 1.0f, 2.0f);
        auto* light = static_cast<qelLightComponent*>(owner->AddComponent(&qelLightComponent::s_runtimeClass));
        ASSERT_NE(light, nullptr);
        light->flags = static_cast<uint8>(c.flags);
        light->color = qelVec3(1.0f, 0.2f, 0.0f);
        light->brightness = 2.0f;
        light->bounds = qelBBox(qelVec3(c.x - 100, -100, -100), qelVec3(c.x + 100, 100, 100));
        m_scene.m_lightComponents.Empty();
        m_scene.m_lightComponents.Push(light);
        Frame(qelVec3(0, 0, 1000));
        ASSERT_EQ(m_scene.m_lights.Count(), c.listed ? 1u : 0u) << c.name;
        if (!c.listed) continue;
        const sceneLight_t& entry = m_scene.m_lights[0];
        EXPECT_EQ(entry.vOrigin, owner->vOrigin) << c.name;
        EXPECT_EQ(entry.vExtents, qelVec3(1024.0f, 2048.0f, 4096.0f)) << c.name;
        EXPECT_EQ(entry.vColor, qelVec3(2.0f, 0.4f, 0.0f) * c.colorScale) << c.name;
        const qelColor4b& bytes = entry.debugColor;
        EXPECT_EQ(std::vector<int32>({bytes.r, bytes.g, bytes.b, bytes.a}), std::vector<int32>({255, 51, 0, 255}))
            << c.name;
    }
    m_scene.m_lightComponents.Empty();

    // Looking away from everything: all of them, in list order.
    qelRefCountPtr<qelRHIBuffer> buffers[3];
    for (int32 page : {2, 0, 1}) {
        qelEditor::lightmapLookup_t* lookup = m_editor.m_lightmapLookups.PushNew();
        lookup->page = page;
        lookup->vertexBuffer = State().CreateVertexBuffer(nullptr, 1, 32, RBU_STATIC);
        buffers[page] = lookup->vertexBuffer;
    }
    Frame(qelVec3(0, 0, -100000));
    EXPECT_EQ(m_scene.pages, (std::vector<int32>{2, 0, 1}));
    EXPECT_EQ(m_scene.vertexBuffers, (std::vector<qelRHIBuffer*>{buffers[2].Get(), buffers[0].Get(), buffers[1].Get()}));
}

TEST_P(EditorViewGL, TheFogComesFromTheLastRegionUnderTheCameraAndIsOffInTheOrthographicView) {
    // Until a region gives one, no fog.
    EXPECT_EQ(g_renderSceneLocal.m_fogFar, 1e30f);
    EXPECT_EQ(g_renderSceneLocal.m_fogNear, 1e30f);
    EXPECT_EQ(std::vector<float>(g_renderSceneLocal.m_fogColor, g_renderSceneLocal.m_fogColor + 3),
              (std::vector<float>{0, 0, 0}));

    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    auto expectFog = [&](const char* where, float r, float g, float b, float far, float near) {
        EXPECT_EQ(std::vector<float>(m_scene.fog.color, m_scene.fog.color + 3),
                  (std::vector<float>{r / 255.0f, g / 255.0f, b / 255.0f}))
            << where;
        EXPECT_EQ(m_scene.fog.far, far) << where;
        EXPECT_EQ(m_scene.fog.near, near) << where;
    };
    Frame(qelVec3(400, 400, 300));
    expectFog("over the start floor", 150, 170, 190, 8192, 1024);
    EXPECT_EQ(m_scene.fog.sun, 1) << "Draw Sun";
    EXPECT_EQ(m_scene.fog.sky, 0) << "no Draw Sky";
    Frame(qelVec3(2400, 1440, 300));
    expectFog("over the pool", 120, 160, 190, 8192, 1024);
    Frame(qelVec3(-5000, -5000, 300));
    expectFog("outside every region", 120, 160, 190, 8192, 1024);

    m_viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
    m_viewport->m_view.m_zFar = 4096.0f;
    Frame(qelVec3(400, 400, 300));
    expectFog("orthographic", 0, 0, 0, 1e30f, 1e30f);
    EXPECT_EQ(m_viewport->m_view.m_zFar, 20000.0f);
    m_viewport->m_modeFlags &= ~QEL_VIEWPORT_ORTHOGRAPHIC;
    m_scene.m_bWireframe = true;
    Frame(qelVec3(2400, 1440, 300));
    expectFog("wireframe over the pool", 0, 0, 0, 1e30f, 1e30f);
    m_scene.m_bWireframe = false;

    // Two regions over one place: the later in the list wins.
    qelRegionObject* first = MakeRegion(MakeVertex(-9000, -9000, 0), MakeVertex(-8000, -9000, 0),
                                        MakeVertex(-9000, -8000, 0));
    qelRegionObject* second = MakeRegion(MakeVertex(-9000, -9000, 0), MakeVertex(-8000, -9000, 0),
                                         MakeVertex(-9000, -8000, 0));
    first->m_record = {};
    first->m_record.flags = RSF_DRAWSKY;
    first->m_record.landColor[0] = 255;
    first->m_record.zFar = 100;
    second->m_record = {};
    second->m_record.flags = RSF_DRAWSUN;
    second->m_record.landColor[1] = 51;
    second->m_record.zFar = 300;
    second->m_record.zNear = 200;
    Frame(qelVec3(-8900, -8900, 300));
    expectFog("two regions", 0, 51, 0, 300, 200);
    EXPECT_EQ(m_scene.fog.sun, 1);
    EXPECT_EQ(m_scene.fog.sky, 0);
    // The regions hidden: none gives its fog.
    m_editor.m_flags |= EDF_HIDEREGIONS;
    Frame(qelVec3(2400, 1440, 300));
    expectFog("regions hidden", 0, 51, 0, 300, 200);
}

TEST_P(EditorViewGL, AViewportOrWindowWithoutAreaDrawsNothing) {
    const struct {
        const char* name;
        int32 windowWidth;
        int32 windowHeight;
        bool collapsed;
    } cases[] = {
        {"window of no height", SCREEN_W, 0, false},
        {"window of no width", 0, SCREEN_H, false},
        {"collapsed pane", SCREEN_W, SCREEN_H, true},
    };
    QelViewport* detached = QelViewportNew(nullptr);
    ASSERT_NE(detached, nullptr);
    for (const auto& c : cases) {
        m_system.windowWidth = c.windowWidth;
        m_system.windowHeight = c.windowHeight;
        QelViewport* viewport = c.collapsed ? detached : m_viewport;
        m_scene.steps.clear();
        m_editor.DrawLevelInto(viewport);
        EXPECT_TRUE(m_scene.steps.empty()) << c.name;
    }
    m_system.windowWidth = SCREEN_W;
    m_system.windowHeight = SCREEN_H;
    Frame(qelVec3(0, 0, 1000));
    EXPECT_FALSE(m_scene.steps.empty()) << "with area the frame is drawn";
    detached->Destroy();
}

// The demo level through the real scene, looking down on the start floor
// from 600 units: the scene's picture (the test window's size) read back.
class EditorViewDrawnGL : public EditorViewGL {
protected:
    void SetUp() override {
        EditorViewGL::SetUp();
        if (HasFatalFailure()) return;
        m_editor.m_pScene = &g_renderSceneLocal;
    }

    std::vector<uint8> Picture() {
        LookDown(m_viewport->m_view, qelVec3(400, 400, 600));
        m_editor.DrawLevelInto(m_viewport);
        qelRHITexture* picture = g_renderSceneLocal.SceneColorTexture();
        EXPECT_NE(picture, nullptr);
        m_width = g_sceneRenderSize.width;
        m_height = g_sceneRenderSize.height;
        const size_t bytes = static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4;
        return picture ? scenetest::ReadTexture(picture, bytes) : std::vector<uint8>{};
    }

    static std::set<uint32> Colours(const std::vector<uint8>& pixels) {
        std::set<uint32> colours;
        for (size_t at = 0; at + 3 < pixels.size(); at += 4) {
            colours.insert(pixels[at] | (pixels[at + 1] << 8) | (pixels[at + 2] << 16));
        }
        return colours;
    }

    static int32 Differing(const std::vector<uint8>& a, const std::vector<uint8>& b) {
        int32 differing = 0;
        for (size_t at = 0; at + 3 < a.size() && at + 3 < b.size(); at += 4) {
            differing += std::abs(a[at] - b[at]) + std::abs(a[at + 1] - b[at + 1]) + std::abs(a[at + 2] - b[at + 2]) > 24;
        }
        return differing;
    }

    int32 m_width = 0;
    int32 m_height = 0;
};
INSTANTIATE_TEST_SUITE_P(Emulated, EditorViewDrawnGL, testing::Values(false), gltest::ModeName);

TEST_P(EditorViewDrawnGL, TheDemoLevelShowsItsSurfacesAndTheActorHideTakesOnlyTheActorObjects) {
    const std::vector<uint8> empty = Picture();
    EXPECT_LT(Colours(empty).size(), 8u) << "no level: the grid alone";

    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    // The scene counts an object that was never queried as hidden: the
    // program's first frame after the load queries them, its next shows them.
    Picture();
    const std::vector<uint8> level = Picture();
    std::filesystem::create_directories("test-output");
    rendertest::SaveReadback(level, m_width, m_height, "editor_view");
    const int32 area = m_width * m_height;
    EXPECT_GT(Colours(level).size(), 200u) << "lit, textured surfaces";
    EXPECT_GT(Differing(empty, level), area / 2) << "the start floor fills the view";

    m_editor.m_flags |= EDF_HIDEACTORS;
    const std::vector<uint8> withoutActors = Picture();
    const int32 gone = Differing(level, withoutActors);
    EXPECT_GT(gone, 0) << "the actor objects on the start floor go";
    EXPECT_LT(gone, area / 10) << "the surfaces stay";
    EXPECT_GT(Differing(empty, withoutActors), area / 2);

    // Where the view meets nothing: the start floor's fog colour in the
    // perspective view, none in the orthographic one.
    auto corner = [](const std::vector<uint8>& pixels) {
        return std::vector<int32>{pixels[0], pixels[1], pixels[2]};
    };
    const std::vector<int32> fog = {150, 170, 190};
    for (int32 i = 0; i < 3; i++) EXPECT_NEAR(corner(level)[i], fog[i], 8) << i;
    m_viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
    m_viewport->m_view.m_origin = qelVec3(400, 400, 3000);
    QelViewportSetupView(m_viewport);
    m_editor.DrawLevelInto(m_viewport);
    const std::vector<uint8> topDown =
        scenetest::ReadTexture(g_renderSceneLocal.SceneColorTexture(), static_cast<size_t>(area) * 4);
    rendertest::SaveReadback(topDown, m_width, m_height, "editor_view_top");
    EXPECT_GT(Colours(topDown).size(), 50u) << "the level from above";
    EXPECT_GT(std::abs(corner(topDown)[0] - fog[0]) + std::abs(corner(topDown)[2] - fog[2]), 100);
}

// A Lamp chosen in the Actor Picker and inserted on the start floor comes
// at the size of the demo's own lamp (scale 0.25: a volume 1,024 units
// across), and the view shows it as the level saved and opened again shows
// it: opening lights the meshes' vertices from every lamp, as the game's
// level load does.
TEST_P(EditorViewDrawnGL, AnInsertedLampLightsTheViewAsTheLevelSavedAndOpenedAgainDoes) {
    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    // The meshes alone: their lighting is what is compared.
    m_editor.m_flags |= EDF_HIDEREGIONS | EDF_HIDEACTORS;
    Picture();
    const std::vector<uint8> unlit = Picture();

    qelEditor::editMode = EDITMODE_ACTOR;
    qelTkTlist* actors = m_editor.FindList("editor_actorlist");
    ASSERT_NE(actors, nullptr);
    qelTkTlistItem* lamp = actors->FindText("Lamp");
    ASSERT_NE(lamp, nullptr);
    actors->Select(lamp);
    qelTkProcessQueues();
    const qelTkRect r = m_viewport->DisplayRect();
    m_driver->Mouse().MotionUpdate(r.x + r.w / 2, r.y + r.h / 2);
    LookDown(m_viewport->m_view, qelVec3(400, 400, 600));
    QelViewportSetupCamera(m_viewport);
    std::vector<const qelLightComponent*> before(g_renderSceneLocal.m_lightComponents.begin(),
                                                 g_renderSceneLocal.m_lightComponents.end());
    m_editor.m_flags &= ~EDF_HIDEACTORS;
    qelEditor::InsertActorAtMouse();
    m_editor.m_flags |= EDF_HIDEACTORS;
    const qelLightComponent* inserted = nullptr;
    for (const qelLightComponent* light : g_renderSceneLocal.m_lightComponents) {
        if (std::find(before.begin(), before.end(), light) == before.end()) inserted = light;
    }
    ASSERT_NE(inserted, nullptr) << "the lamp joined the scene's lights";
    const qelVec3 across = inserted->bounds.max - inserted->bounds.min;
    EXPECT_NEAR(across.x, 1024.0f, 1.0f);
    EXPECT_NEAR(across.y, 1024.0f, 1.0f);
    qelEditor::DeselectAll();
    m_editor.Tick();
    Picture();
    const std::vector<uint8> shown = Picture();

    const std::string path = m_baseDir.File("lamp.map");
    ASSERT_TRUE(MapFile_Save(path.c_str()));
    ASSERT_TRUE(MapFile_Load(path.c_str()));
    Picture();
    const std::vector<uint8> opened = Picture();
    std::filesystem::create_directories("test-output");
    rendertest::SaveReadback(unlit, m_width, m_height, "editor_lamp_before");
    rendertest::SaveReadback(shown, m_width, m_height, "editor_lamp_inserted");
    rendertest::SaveReadback(opened, m_width, m_height, "editor_lamp_opened");
    const int32 area = m_width * m_height;
    EXPECT_GT(Differing(unlit, opened), area / 20) << "the lamp lights a good share of the view";
    EXPECT_LT(Differing(shown, opened), area / 100) << "the insert showed it as opening does";
}

// The level as the game plays it, drawn through the game's own render world
// from the editor's eye into a picture of the editor's size: its actors
// spawned and their components started as a level's start does, nothing
// ticked, so nothing moves between two pictures. The actors are not drawn,
// as the editor's view hides them, and each picture starts from the same
// fog, which the render world blends toward the region's over the frames.
class PlayedLevel {
public:
    PlayedLevel(qelRenderView& view, qelSorvanGame& game) : m_view(view), m_game(game) {
        std::copy(std::begin(g_renderSceneLocal.m_fogColor), std::end(g_renderSceneLocal.m_fogColor), m_fogColor);
        m_fogNear = g_renderSceneLocal.m_fogNear;
        m_fogFar = g_renderSceneLocal.m_fogFar;
    }

    std::vector<uint8> Picture(const char* map) {
        std::copy(std::begin(m_fogColor), std::end(m_fogColor), g_renderSceneLocal.m_fogColor);
        g_renderSceneLocal.m_fogNear = m_fogNear;
        g_renderSceneLocal.m_fogFar = m_fogFar;
        const bool actorsHidden = g_renderSceneSwitches.bHideDrawActors;
        g_renderSceneSwitches.bHideDrawActors = true;
        EXPECT_TRUE(g_pWorld->LoadMap(map)) << map;
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            if (auto* actor = dynamic_cast<qelActor*>(object)) actor->SpawnComponents();
        }
        g_pRenderScene->Init(m_view);
        auto* world = new qelRenderWorld;
        qelPlayer* player = m_game.GetPlayer(0);
        player->m_pView = &m_view;
        player->m_viewport = {0, 0, static_cast<int32>(m_view.m_width), static_cast<int32>(m_view.m_height)};
        // The first frames query what the later ones may leave out.
        for (int32 frame = 0; frame < 3; frame++) world->Draw(*player);
        const size_t bytes = static_cast<size_t>(g_sceneRenderSize.width) * g_sceneRenderSize.height * 4;
        std::vector<uint8> pixels = scenetest::ReadTexture(g_renderSceneLocal.SceneColorTexture(), bytes);
        g_renderSceneSwitches.bHideDrawActors = actorsHidden;
        player->m_pView = nullptr;
        delete world;
        g_pWorld->Unload();
        m_game.RemoveAllGameObjects();
        return pixels;
    }

private:
    qelRenderView& m_view;
    qelSorvanGame& m_game;
    float m_fogColor[3] = {};
    float m_fogNear = 0.0f;
    float m_fogFar = 0.0f;
};

// Straight down from the eye at the editor's window size, so the editor and
// the game project alike.
void AimDown(qelRenderView& view, const qelVec3& eye) {
    LookDown(view, eye);
    const qelQuat down = view.m_orientation;
    view.m_width = static_cast<float>(SCREEN_W);
    view.m_height = static_cast<float>(SCREEN_H);
    view.m_aspect = view.m_width / view.m_height;
    view.SetFov(90.0f);
    view.m_orientation = down;
    view.Setup();
    view.BuildFrustum();
}

// A Lamp inserted from the Actor Picker, placed through the Transform
// fields on the start floor (60 units up, between the pillar and the lift)
// and saved: the pixels it changes in the editor's view are the pixels it
// changes when the saved level is played, seen from the same eye. The
// game lights its placements per vertex, so the floor round the lamp is lit
// and the yard's far walls are not; lit at one point for the whole mesh,
// as the editor once drew them, the whole yard lit up.
TEST_P(EditorViewDrawnGL, AnInsertedLampLightsTheSamePixelsInTheViewAsInPlay) {
    const qelVec3 lampAt(560.0f, 700.0f, 60.0f);
    const qelVec3 eye(560.0f, 700.0f, 520.0f);
    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    // Regions and actor icons are the editor's own: the level is compared.
    m_editor.m_flags |= EDF_HIDEREGIONS | EDF_HIDEACTORS;
    auto editorPicture = [&] {
        std::vector<uint8> picture;
        // A first frame queries what the next may leave out.
        for (int32 frame = 0; frame < 2; frame++) {
            AimDown(m_viewport->m_view, eye);
            m_editor.DrawLevelInto(m_viewport);
        }
        m_width = g_sceneRenderSize.width;
        m_height = g_sceneRenderSize.height;
        const size_t bytes = static_cast<size_t>(m_width) * m_height * 4;
        return scenetest::ReadTexture(g_renderSceneLocal.SceneColorTexture(), bytes);
    };
    const std::vector<uint8> editorBefore = editorPicture();

    qelEditor::editMode = EDITMODE_ACTOR;
    qelTkTlist* actors = m_editor.FindList("editor_actorlist");
    ASSERT_NE(actors, nullptr);
    actors->Select(actors->FindText("Lamp"));
    qelTkProcessQueues();
    m_editor.m_flags &= ~EDF_HIDEACTORS;
    qelEditor::InsertActorAtMouse();
    qelActor* lamp = nullptr;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        auto* actor = dynamic_cast<qelActor*>(object);
        if (actor && (actor->Flags & AF_EDITORSELECTED)) lamp = actor;
    }
    ASSERT_NE(lamp, nullptr);
    for (int32 axis = 0; axis < 3; axis++) {
        qelEditor::ApplyTransformField(1 + axis, std::to_string(lampAt[axis]).c_str());
    }
    ASSERT_EQ(lamp->vOrigin, lampAt);
    // The running level's tick, which moves a selected light's volume.
    lamp->Tick();
    qelEditor::DeselectAll();
    m_editor.m_flags |= EDF_HIDEACTORS;
    m_editor.Tick();
    const std::vector<uint8> editorAfter = editorPicture();
    ASSERT_TRUE(MapFile_Save(m_baseDir.File("levels/lamp.map").c_str()));

    // The editor's objects go, as when it hands over to the game.
    qelGame::cLocal->ResetPlayers();
    g_pRenderScene->Shutdown();
    m_editor.m_lightmapLookups.Empty();
    m_game->RemoveAllGameObjects();
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeSP);
    m_game->m_gameState = GS_LEVEL;
    m_game->m_localPlayers = 1;
    qelRenderView playView;
    AimDown(playView, eye);
    PlayedLevel played(playView, *m_game.operator->());
    const std::vector<uint8> playBefore = played.Picture(DEMO);
    const std::vector<uint8> playAfter = played.Picture("levels/lamp.map");
    m_game->m_gameState = GAMESTATE_EDITOR;
    ASSERT_EQ(playAfter.size(), editorAfter.size());

    std::filesystem::create_directories("test-output");
    rendertest::SaveReadback(editorAfter, m_width, m_height, "editor_lamp_in_view");
    rendertest::SaveReadback(playAfter, m_width, m_height, "editor_lamp_in_play");
    int32 inView = 0;
    int32 inPlay = 0;
    int32 inBoth = 0;
    for (size_t at = 0; at + 3 < editorAfter.size(); at += 4) {
        auto changed = [at](const std::vector<uint8>& a, const std::vector<uint8>& b) {
            return std::abs(a[at] - b[at]) + std::abs(a[at + 1] - b[at + 1]) + std::abs(a[at + 2] - b[at + 2]) > 24;
        };
        const bool view = changed(editorBefore, editorAfter);
        const bool play = changed(playBefore, playAfter);
        inView += view;
        inPlay += play;
        inBoth += view && play;
    }
    const int32 area = m_width * m_height;
    std::printf("lamp: %d pixels changed in the view, %d in play, %d in both\n", inView, inPlay, inBoth);
    EXPECT_GT(inPlay, area / 20) << "the lamp lights a good share of the floor in play";
    EXPECT_GT(inBoth, inPlay * 8 / 10) << "the view lights what play lights";
    EXPECT_GT(inBoth, inView * 8 / 10) << "and no more";
}

// Actors without a mesh of their own stand where their icons are drawn: each
// kind's icon, from the perspective camera looking down at a slant and from
// the top view, covers a good share of its square in its own colour, centred
// on where the actor's origin falls on screen. The icons are 32 x 32 pictures
// on a transparent ground; the owners' scale (1, 1, 1) makes them about 37.8
// units wide.
class EditorIconViewGL : public EditorViewDrawnGL {
protected:
    struct iconSeen_t {
        int32 pixels = 0;
        float x = 0.0f;
        float y = 0.0f;
    };

    // Pixels of the colour (each channel within 40) and their centre, in the
    // picture's pixels from its top left, as ProjectPoint counts.
    iconSeen_t Seen(const std::vector<uint8>& picture, const uint8 colour[3]) const {
        iconSeen_t seen;
        for (int32 y = 0; y < m_height; y++) {
            for (int32 x = 0; x < m_width; x++) {
                const uint8* p = &picture[(static_cast<size_t>(y) * m_width + x) * 4];
                bool near = true;
                for (int32 i = 0; i < 3; i++) near = near && std::abs(p[i] - colour[i]) <= 40;
                if (!near) continue;
                seen.pixels++;
                seen.x += static_cast<float>(x) + 0.5f;
                seen.y += static_cast<float>(m_height - y) - 0.5f;
            }
        }
        if (seen.pixels > 0) {
            seen.x /= static_cast<float>(seen.pixels);
            seen.y /= static_cast<float>(seen.pixels);
        }
        return seen;
    }

    std::vector<uint8> Drawn() {
        m_editor.DrawLevelInto(m_viewport);
        m_width = g_sceneRenderSize.width;
        m_height = g_sceneRenderSize.height;
        const size_t bytes = static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4;
        return scenetest::ReadTexture(g_renderSceneLocal.SceneColorTexture(), bytes);
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, EditorIconViewGL, testing::Values(false), gltest::ModeName);

TEST_P(EditorIconViewGL, LampsSunsSoundsEmittersAndGeneratorsShowTheirIconsWhereTheyStand) {
    const struct {
        const char* component;
        uint8 colour[3];
        // Of the icon's square: 0.6 of what the shape covers (a plus 0.39, a
        // case 0.26, a diamond 0.22, ticks 0.15), its soft edges and the
        // actor's arrow taking the rest.
        float share;
    } kinds[] = {{"qelLightComponent", {255, 220, 90}, 0.23f},
                 {"qelSunLightComponent", {255, 140, 30}, 0.23f},
                 {"qelSoundEmitterComponent", {90, 170, 255}, 0.15f},
                 {"qelParticleEmitterComponent", {240, 110, 220}, 0.13f},
                 {"qelGeneratorComponent", {90, 230, 120}, 0.09f}};
    const qelVec3 at(200.0f, 300.0f, 40.0f);
    constexpr float ICON_WIDTH = 37.8f;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.component);
        auto* actor = Make<qelActorObject>();
        actor->vOrigin = at;
        actor->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        actor->AddComponent(kind.component, true);
        for (bool top : {false, true}) {
            SCOPED_TRACE(top ? "top view" : "perspective");
            qelRenderView& view = m_viewport->m_view;
            if (top) {
                m_viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
                view.m_origin = qelVec3(at.x, at.y, 150.0f);
            } else {
                m_viewport->m_modeFlags &= ~QEL_VIEWPORT_ORTHOGRAPHIC;
                view.m_yaw = 0.7f;
                view.m_pitch = -0.6f;
                qelVec3 forward;
                qelMath::AnglesToVectors(&forward, nullptr, view.m_yaw, view.m_pitch, 0.0f);
                view.m_origin = at - forward * 150.0f;
            }
            QelViewportSetupView(m_viewport);
            const std::vector<uint8> picture = Drawn();
            ASSERT_FALSE(picture.empty());
            // The icon's side in the camera's pixels, then in the picture's,
            // which stretches the viewport's to the window's size.
            qelVec3 side;
            qelMath::AnglesToVectors(nullptr, &side, view.m_yaw, view.m_pitch, 0.0f);
            qelVec3 centre;
            qelVec3 edge;
            view.ProjectPoint(centre, at);
            view.ProjectPoint(edge, at + side * ICON_WIDTH);
            const float width = std::hypot(edge.x - centre.x, edge.y - centre.y);
            const float stretchX = static_cast<float>(m_width) / view.m_width;
            const float stretchY = static_cast<float>(m_height) / view.m_height;
            const iconSeen_t seen = Seen(picture, kind.colour);
            EXPECT_GT(seen.pixels, static_cast<int32>(width * width * stretchX * stretchY * kind.share))
                << "side " << width;
            EXPECT_NEAR(seen.x, centre.x * stretchX, width * stretchX * 0.15f);
            EXPECT_NEAR(seen.y, centre.y * stretchY, width * stretchY * 0.15f);
        }
        actor->Remove();
    }
}

// The axes that face the icon to the eye agree with the perspective camera's
// own yaw and pitch axes, whatever way it turns.
TEST_P(EditorViewGL, TheIconFacesThePerspectiveCameraAsItsYawAndPitchAxesDo) {
    const float turns[][2] = {{0.0f, 0.0f}, {0.7f, -0.6f}, {-2.5f, 0.4f}, {3.0f, -1.4f}};
    for (const auto& turn : turns) {
        m_viewport->m_view.m_yaw = turn[0];
        m_viewport->m_view.m_pitch = turn[1];
        QelViewportSetupView(m_viewport);
        const qelMatrix facing = qelRenderSpriteComponent::FacingAxis(m_viewport->m_view.m_current.rotation);
        const qelMatrix& axis = m_viewport->m_view.m_current.axis;
        for (int32 i = 0; i < 12; i++) {
            EXPECT_NEAR(facing.m[i], axis.m[i], 1e-4f) << turn[0] << " " << turn[1] << " " << i;
        }
    }
}

// The cursor drawn at a point into the test window, looking straight down
// from 40 units over it: how the window shows it.
class RegionCursorGL : public EditorViewGL {
protected:
    void SetUp() override {
        EditorViewGL::SetUp();
        if (HasFatalFailure()) return;
        LookDown(m_view, qelVec3(15.0f, 0.0f, 40.0f));
    }

    void Draw(const qelVec3& point) {
        qelRHIState* state = qelRHI::cState;
        state->UnbindRenderTarget();
        state->SetViewport(0, 0, W, H);
        state->SetScissor(false);
        state->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        state->Clear(RBB_COLOR | RBB_DEPTH);
        g_pMatrixStack->Load(MM_PROJECTION, m_view.m_current.projection);
        g_pMatrixStack->Load(MM_MODELVIEW, m_view.m_current.modelView);
        m_editor.DrawRegionCursorAt(m_viewport, point);
        m_pixels.assign(static_cast<size_t>(W * H * 4), 0);
        qglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
    }

    // Whether the window shows white at the world point (or one pixel beside it).
    bool WhiteAt(const qelVec3& world) const {
        qelVec3 screen;
        m_view.ProjectPoint(screen, world);
        const int x0 = static_cast<int>(screen.x);
        const int y0 = H - 1 - static_cast<int>(screen.y);
        for (int y = y0 - 1; y <= y0 + 1; y++) {
            for (int x = x0 - 1; x <= x0 + 1; x++) {
                if (x < 0 || y < 0 || x >= W || y >= H) continue;
                const uint8* p = &m_pixels[static_cast<size_t>((y * W + x) * 4)];
                if (p[0] == 255 && p[1] == 255 && p[2] == 255) return true;
            }
        }
        return false;
    }

    qelRenderView m_view;
    std::vector<uint8> m_pixels;
};
INSTANTIATE_TEST_SUITE_P(Emulated, RegionCursorGL, testing::Values(false), gltest::ModeName);

TEST_P(RegionCursorGL, TheCursorSnapsToTheGridWhenSnappingIsOnAndAGridSizeIsUsable) {
    qelEditor::bVertexPlotMode = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        uint8 snap;
        float grid;
        float x;
        float drawnX;
    } cases[] = {
        {"15 down to 10.24", 1, 10.24f, 15.0f, 10.24f},
        {"16 up to 20.48", 1, 10.24f, 16.0f, 20.48f},
        {"snapping off", 0, 10.24f, 15.0f, 15.0f},
        {"grid 0", 1, 0.0f, 15.0f, 15.0f},
        {"grid below 0", 1, -10.24f, 15.0f, 15.0f},
        {"grid not a number", 1, nan, 15.0f, 15.0f},
        {"grid infinite", 1, std::numeric_limits<float>::infinity(), 15.0f, 15.0f},
    };
    for (const auto& c : cases) {
        m_viewport->m_snap = c.snap;
        m_viewport->m_gridSize = c.grid;
        Draw(qelVec3(c.x, 0.0f, 0.0f));
        EXPECT_TRUE(WhiteAt(qelVec3(c.drawnX, 0.0f, 0.0f))) << c.name;
        // The box is 4 wide: the other place stays dark.
        if (c.drawnX != c.x) {
            EXPECT_FALSE(WhiteAt(qelVec3(c.x, 0.0f, 0.0f))) << c.name;
        }
    }
}

TEST_P(RegionCursorGL, ShapeModeDrawsTheOpenOutlineAndTheLineToTheCursorAndPlotModeTheBoxAlone) {
    m_viewport->m_snap = 0;
    qelVertexObject* v[3] = {MakeVertex(0, -15, 0), MakeVertex(30, -15, 0), MakeVertex(30, 15, 0)};
    const qelVec3 cursor(0.0f, 15.0f, 0.0f);
    auto middle = [](const qelVec3& a, const qelVec3& b) { return (a + b) * 0.5f; };
    const qelVec3 oneToTwo = middle(v[0]->vOrigin, v[1]->vOrigin);
    const qelVec3 twoToThree = middle(v[1]->vOrigin, v[2]->vOrigin);
    const qelVec3 threeToCursor = middle(v[2]->vOrigin, cursor);
    const qelVec3 oneToCursor = middle(v[0]->vOrigin, cursor);
    const qelVec3 closing = middle(v[2]->vOrigin, v[0]->vOrigin);

    qelEditor::bRegionShapeMode = true;
    for (qelVertexObject* vertex : v) qelEditor::shapeVertices.Push(vertex);
    Draw(cursor);
    EXPECT_TRUE(WhiteAt(cursor));
    EXPECT_TRUE(WhiteAt(oneToTwo));
    EXPECT_TRUE(WhiteAt(twoToThree));
    EXPECT_TRUE(WhiteAt(threeToCursor));
    EXPECT_FALSE(WhiteAt(closing)) << "the outline is not closed";
    EXPECT_FALSE(WhiteAt(oneToCursor));

    qelEditor::shapeVertices.Clear();
    qelEditor::shapeVertices.Push(v[0]);
    Draw(cursor);
    EXPECT_TRUE(WhiteAt(oneToCursor)) << "one vertex: its line to the cursor";
    EXPECT_FALSE(WhiteAt(oneToTwo));

    qelEditor::bRegionShapeMode = false;
    qelEditor::bVertexPlotMode = true;
    for (qelVertexObject* vertex : {v[1], v[2]}) qelEditor::shapeVertices.Push(vertex);
    Draw(cursor);
    EXPECT_TRUE(WhiteAt(cursor));
    for (const qelVec3& line : {oneToTwo, twoToThree, threeToCursor, oneToCursor}) EXPECT_FALSE(WhiteAt(line));
}

}  // namespace editorViewTest
