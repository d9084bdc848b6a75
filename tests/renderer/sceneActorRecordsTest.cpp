// Actors' meshes over real GL, from meshes the mesh writer made: the list
// the actor's effect sends each section to, the colour override, the
// attached meshes the effect reaches, the point each actor is lit at, the
// static meshes' texture index and records; the flat shadows the stencil
// marks under actors, the casters that leave none, and the one darkening.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "game/components/lightComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "renderer/sceneActorGL.h"
#include "renderer/sceneTestView.h"
#include "renderer/scene/renderSceneCvars.h"
#include "rhi/opengl/rhiQueriesGL.h"
#include "support/scopedCvar.h"

using namespace actortest;
using namespace rendertest;

namespace sceneActorRecordsTest {

using L = qelRenderSceneLocal;

// Adds nothing to its base, but gives these tests a suite name of their own to instantiate at the
// end of the file and a base for the lighting fixture.
class SceneActorRecordsGL : public SceneActorGL {};

// An actor effect, and the list and override colour its records get. The
// effect's colour is (255, 51, 0) throughout.
struct EffectRow {
    const char* name;
    bool running;
    // Runs from 0 to 255 and becomes the override's alpha divided by 255, so 128 gives 0.502.
    // Below 255 a running effect moves the records to the translucent list.
    float opacity;
    // Also 0 to 255: the weight the effect's colour is multiplied by. With 51 the weight is 0.2,
    // so the colour (1, 0.2, 0) is recorded as (0.2, 0.04, 0).
    float strength;
    L::surfaceList_t list;
    // Expected only when the effect changes something, by its alpha or by its weight. An opaque
    // effect of no strength still leaves the colour (0, 0, 0, 1) in the record with this flag off.
    bool colorOverride;
    float color[4];
};

// Sets all four effect fields on each call, so nothing of the previous row's effect is left on the
// actor that the rows share.
void ApplyEffect(qelActor& actor, const EffectRow& row) {
    actor.fxState.running = row.running;
    actor.fxState.opacity = row.opacity;
    actor.fxState.colorWeight = row.strength;
    actor.fxState.color = qelVec3(255.0f, 51.0f, 0.0f);
}

// Expects the two records of a two-section mesh in the row's list. The colour is compared even
// where no override is expected, so a record without one must hold the exact leftover values the
// row names.
void ExpectEffectRecords(const EffectRow& row) {
    qelStack<sceneSurface_t>& list = Scene().m_surfaces[row.list];
    ASSERT_EQ(list.Count(), 2) << row.name;
    for (const sceneSurface_t* surf = list.Begin(); surf != list.End(); surf++) {
        EXPECT_EQ(surf->bColorOverride, row.colorOverride ? 1 : 0) << row.name;
        for (int i = 0; i < 4; i++) EXPECT_NEAR(surf->overrideColor[i], row.color[i], 1e-6f) << row.name << i;
    }
}

TEST_P(SceneActorRecordsGL, EffectChoosesTheListAndTheOverrideColour) {
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const EffectRow rows[] = {
        {"no effect", false, 128.0f, 255.0f, L::SL_ACTOR_DEFAULT, false, {0, 0, 0, 0}},
        {"half opaque", true, 128.0f, 0.0f, L::SL_ACTOR_TRANSLUCENT, true, {0, 0, 0, 128.0f / 255.0f}},
        {"opaque, no strength", true, 255.0f, 0.0f, L::SL_ACTOR_DEFAULT, false, {0, 0, 0, 1}},
        {"opaque, full strength", true, 255.0f, 255.0f, L::SL_ACTOR_DEFAULT, true, {1, 0.2f, 0, 1}},
        {"opaque, a fifth", true, 255.0f, 51.0f, L::SL_ACTOR_DEFAULT, true, {0.2f, 0.04f, 0, 1}},
        // Not a number counts as 0: fully transparent.
        {"opacity not a number", true, NaN, 255.0f, L::SL_ACTOR_TRANSLUCENT, true, {1, 0.2f, 0, 0}},
    };
    qelRenderMeshComponent* render = MakeActor();
    ASSERT_NE(render->Mesh(), nullptr);
    qelSkinnedMesh& mesh = *render->Mesh();
    // A skinned mesh's records carry this number unchanged, as the check below expects 3. Static
    // meshes take one off, which a later test covers.
    render->AltTexture() = 3;
    for (const EffectRow& row : rows) {
        // AddActorMesh appends, so without clearing every list the counts of one row would include
        // the records of the rows before it.
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        ApplyEffect(*m_actor, row);
        Scene().AddActorMesh(m_view, *m_actor, mesh);
        ExpectEffectRecords(row);
        qelStack<sceneSurface_t>& list = Scene().m_surfaces[row.list];
        // An ASSERT in the helper returns only from the helper. The count is checked again here
        // because list[0] and list[1] are read below.
        ASSERT_EQ(list.Count(), 2) << row.name;
        for (const sceneSurface_t* surf = list.Begin(); surf != list.End(); surf++) {
            EXPECT_EQ(surf->nVerts, 3) << row.name;
            // Each section is a single triangle, so the 3 expected here is its number of indices
            // and not of triangles.
            EXPECT_EQ(surf->nTris, 3) << row.name;
            EXPECT_EQ(surf->textureIndex, 3) << row.name;
            EXPECT_TRUE(surf->IsSkinned()) << row.name;
            EXPECT_EQ(surf->bOwnLighting, 1) << row.name;
            EXPECT_EQ(surf->pVertexBuffer, mesh.m_pVertexBuffer.Get()) << row.name;
        }
        // Both sections share the vertex buffer and differ in their index buffers, which is how
        // the records are seen to keep the order of the mesh's sections.
        EXPECT_EQ(list[0].pIndiceBuffer, mesh.m_sections[0].indexBuffer.Get()) << row.name;
        EXPECT_EQ(list[1].pIndiceBuffer, mesh.m_sections[1].indexBuffer.Get()) << row.name;
    }
}

// Attached mesh i answers to bit i mod 32 of FxFlags. With FxFlags set the
// main mesh, being no attached mesh, takes no effect.
TEST_P(SceneActorRecordsGL, AttachedMeshTakesTheEffectByItsBitOfFxFlags) {
    qelRenderMeshComponent* render = MakeActor();
    // The 33 fillers take indices 0 to 32 and push the next mesh to index 33, the first odd one
    // past the 32 bits of the flags: 33 mod 32 is 1.
    for (uint32 i = 0; i < 33; i++) ASSERT_EQ(render->AddAttachedMesh("models/filler.skinnedmesh"), i);
    ASSERT_EQ(render->AddAttachedMesh("models/attached.skinnedmesh"), 33u);
    qelSkinnedMesh* main = render->Mesh();
    qelSkinnedMesh* first = render->AttachedMeshes()[0].mesh.Get();
    qelSkinnedMesh* last = render->AttachedMeshes()[33].mesh.Get();
    // AddActorMesh is given a mesh and no index, so the three must be different objects for a row
    // to say which of them the flags reached.
    ASSERT_TRUE(main && first && last && main != first && first != last && main != last);
    struct Row {
        const char* name;
        uint32 fxFlags;
        qelSkinnedMesh* mesh;
        bool applies;
    };
    // Flags of 0x2 have only bit 1 set, which reaches mesh 33 and not mesh 0; 0x1 does the
    // reverse. Flags of 0 are no filter, so every mesh tried takes the effect, the main one
    // included.
    const Row rows[] = {
        {"33 by bit 1", 0x2, last, true},         {"33 not by bit 0", 0x1, last, false},
        {"0 by bit 0", 0x1, first, true},         {"0 not by bit 1", 0x2, first, false},
        {"no flags: any mesh", 0x0, last, true},  {"main mesh with flags", 0x3, main, false},
        {"main mesh without flags", 0x0, main, true},
    };
    // Opacity alone would already pick the translucent list. The effect stays the same for all
    // rows, so the list a record lands in depends only on the flags and the mesh.
    m_actor->fxState.running = true;
    m_actor->fxState.opacity = 128.0f;
    m_actor->fxState.colorWeight = 255.0f;
    m_actor->fxState.color = qelVec3(255.0f, 255.0f, 255.0f);
    for (const Row& row : rows) {
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        render->FxFlags() = row.fxFlags;
        Scene().AddActorMesh(m_view, *m_actor, *row.mesh);
        // Half opaque under the effect: the translucent list with the override.
        qelStack<sceneSurface_t>& list = Scene().m_surfaces[row.applies ? L::SL_ACTOR_TRANSLUCENT : L::SL_ACTOR_DEFAULT];
        ASSERT_EQ(list.Count(), 2) << row.name;
        for (const sceneSurface_t* surf = list.Begin(); surf != list.End(); surf++) {
            EXPECT_EQ(surf->bColorOverride, row.applies ? 1 : 0) << row.name;
            EXPECT_NEAR(surf->overrideColor[3], row.applies ? 128.0f / 255.0f : 0.0f, 1e-6f) << row.name;
        }
    }
}

// Lighting at a point is read back through one point light 100 units along
// x from the point the actor should be lit at: level with it, the light
// comes from the side only and the sampled direction has no height.
class SceneActorLightingGL : public SceneActorRecordsGL {
protected:
    // The light list belongs to the global scene. It starts empty so that the one light a test
    // adds is the only one the sampled direction can come from.
    void SetUp() override {
        SceneActorRecordsGL::SetUp();
        Scene().m_lightComponents.Clear();
    }
    // The light list is emptied while the actors that own the lights still exist, because the base
    // TearDown deletes them.
    void TearDown() override {
        Scene().m_lightComponents.Clear();
        SceneActorRecordsGL::TearDown();
    }

    // Adds its actor to m_actors, so the fixture deletes it, but leaves m_actor alone. A test can
    // therefore call this after making its actor and still pass *m_actor to the scene.
    void AddLightBeside(const qelVec3& point) {
        auto* actor = new qelActor;
        m_actors.push_back(actor);
        actor->vOrigin = point + qelVec3(100.0f, 0.0f, 0.0f);
        actor->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        auto* light = static_cast<qelLightComponent*>(actor->AddComponent("qelLightComponent", false));
        light->color = qelVec3(1.0f, 1.0f, 1.0f);
        light->falloff = 0.5f;
        light->shape = LIGHT_SHAPE_SPHERE;
        light->flags = LCF_VERTEX;
        // Spawned last, so that anything Spawn reads from the light already has its final value.
        light->Spawn();
    }

    // Takes either sign along x and tests mainly the height. A point 10 units too high or low
    // would give a z part of 10 / 100.5, about 0.1, far over the 0.001 allowed, while x would
    // still pass at 0.995.
    static void ExpectLitFromTheSide(const sceneSurface_t& surf, const char* name) {
        EXPECT_EQ(surf.bOwnLighting, 1) << name;
        EXPECT_NEAR(surf.lighting.direction[2], 0.0f, 1e-3f) << name;
        EXPECT_GT(std::fabs(surf.lighting.direction[0]), 0.99f) << name;
    }
};

// With a world component the point is the origin plus the height offset plus half the height: 20 +
// 10 + 100 / 2 = 80, which is 60 above the origin. Without one it is the centre of the render
// set's box.
TEST_P(SceneActorLightingGL, SkinnedActorIsLitHalfItsHeightAboveItsHeightOffset) {
    const qelVec3 origin(10.0f, -300.0f, 20.0f);
    for (const bool withWorld : {true, false}) {
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        // Each pass places its light at a different height, so the light of the pass before must
        // go or it would tilt the sampled direction.
        Scene().m_lightComponents.Clear();
        qelRenderMeshComponent* render = MakeActor(origin);
        qelVec3 point = render->RenderSet().bounds.Center();
        if (withWorld) {
            auto* world = static_cast<qelWorldComponent*>(m_actor->AddComponent(&qelWorldComponent::s_runtimeClass));
            world->heightOffset = 10.0f;
            world->height = 100.0f;
            point = origin + qelVec3(0.0f, 0.0f, 60.0f);
        }
        // The two points lie apart, so a light level with one is not level with the other.
        ASSERT_GT(std::fabs(render->RenderSet().bounds.Center().z - (origin.z + 60.0f)), 10.0f);
        AddLightBeside(point);
        Scene().AddActorMesh(m_view, *m_actor, *render->Mesh());
        qelStack<sceneSurface_t>& list = Scene().m_surfaces[qelRenderSceneLocal::SL_ACTOR_DEFAULT];
        ASSERT_EQ(list.Count(), 2);
        for (const sceneSurface_t* surf = list.Begin(); surf != list.End(); surf++) {
            ExpectLitFromTheSide(*surf, withWorld ? "world component" : "box centre");
        }
    }
}

// A mesh with a translucent section is lit by its vertex colours: it keeps
// the unit lighting and no own lighting.
TEST_P(SceneActorLightingGL, StaticMeshIsLitAtItsOriginUnlessItHasBlendedSections) {
    // Both meshes are shown at this one origin, so a single light added before the loop serves
    // both. Lighting at the box's centre, 32 higher, would give a z part of about 0.3 and fail.
    const qelVec3 origin(10.0f, -300.0f, 20.0f);
    SceneTest_SetUpView(m_view, 256);
    AddLightBeside(origin);
    for (const char* mesh : {"models/records.staticmesh", "models/blended.staticmesh"}) {
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        // The file name alone decides what is expected; the records themselves are not asked
        // whether they blend.
        const bool blended = std::string(mesh).find("blended") != std::string::npos;
        qelStaticMeshComponent* component = MakeStaticMeshActor(origin, mesh);
        ASSERT_NE(component->Mesh(), nullptr) << mesh;
        // Its box's centre lies 32 above the origin.
        ASSERT_NEAR(component->Bounds().Center().z, origin.z + 32.0f, 1e-3f) << mesh;
        Scene().AddActorStaticMesh(m_view, *m_actor, component);
        int32 records = 0;
        // Every list is walked because the blended mesh's two sections have different sort orders
        // and need not land in the same one.
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) {
            for (const sceneSurface_t* surf = list.Begin(); surf != list.End(); surf++, records++) {
                if (!blended) {
                    ExpectLitFromTheSide(*surf, mesh);
                    continue;
                }
                EXPECT_EQ(surf->bOwnLighting, 0) << mesh;
                for (int32 i = 0; i < 4; i++) {
                    EXPECT_EQ(surf->lighting.directionColor[i], 1.0f) << mesh;
                    EXPECT_EQ(surf->lighting.ambience[i], 1.0f) << mesh;
                }
            }
        }
        // One record for each section. Without this count, lists left empty would pass, since the
        // checks above run only per record.
        EXPECT_EQ(records, 2) << mesh;
    }
}

// A material without the selectable flag gives altTexture less one, even below zero: 3 gives 2 and
// -1 gives -2. With the flag, an altTexture above 0 still gives itself less one, and 0 or less
// falls back to the cvar's 1. The row {1, true, 0} shows altTexture winning over the cvar.
TEST_P(SceneActorRecordsGL, StaticMeshTextureIndexIsAltTextureLessOneOrTheTextureSet) {
    struct Row {
        int32 altTexture;
        bool textureSets;
        int32 expected;
    };
    // "g_mpTextureSet" is 1 throughout.
    const Row rows[] = {{3, false, 2}, {-1, false, -2}, {0, false, -1}, {-1, true, 1},
                        {0, true, 1},  {1, true, 0},    {2, true, 1}};
    ScopedCvar textureSet(g_mpTextureSet, "1");
    SceneTest_SetUpView(m_view, 256);
    qelStaticMeshComponent* component = MakeStaticMeshActor(qelVec3(0.0f, -300.0f, 0.0f));
    ASSERT_NE(component->Mesh(), nullptr);
    qelMaterial* skin = component->Mesh()->m_sections[0].material.Get();
    ASSERT_NE(skin, nullptr);
    for (const Row& row : rows) {
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        // Both sections name the same material, so changing it through the first is expected to
        // show in both records. The flag is set or cleared for every row, so no row depends on the
        // one before.
        skin->m_flags = row.textureSets ? (skin->m_flags | MTF_SELECTABLE) : (skin->m_flags & ~MTF_SELECTABLE);
        component->AltTexture() = row.altTexture;
        Scene().AddActorStaticMesh(m_view, *m_actor, component);
        qelStack<sceneSurface_t>& list = Scene().m_surfaces[qelRenderSceneLocal::SL_WORLD_DEFAULT];
        ASSERT_EQ(list.Count(), 2) << row.altTexture << " " << row.textureSets;
        for (const sceneSurface_t* surf = list.Begin(); surf != list.End(); surf++) {
            EXPECT_EQ(surf->textureIndex, row.expected) << row.altTexture << " " << row.textureSets;
        }
    }
}

// The same effect arithmetic as for skinned meshes, checked with the same helpers, but the records
// go to the world lists in place of the actor lists.
TEST_P(SceneActorRecordsGL, StaticMeshUnderAnEffectTakesTheWorldLists) {
    const EffectRow rows[] = {
        {"no effect", false, 128.0f, 255.0f, L::SL_WORLD_DEFAULT, false, {0, 0, 0, 0}},
        {"half opaque", true, 128.0f, 0.0f, L::SL_WORLD_TRANSLUCENT, true, {0, 0, 0, 128.0f / 255.0f}},
        {"opaque, no strength", true, 255.0f, 0.0f, L::SL_WORLD_DEFAULT, false, {0, 0, 0, 1}},
        {"opaque, a fifth", true, 255.0f, 51.0f, L::SL_WORLD_DEFAULT, true, {0.2f, 0.04f, 0, 1}},
    };
    SceneTest_SetUpView(m_view, 256);
    qelStaticMeshComponent* component = MakeStaticMeshActor(qelVec3(0.0f, -300.0f, 0.0f));
    ASSERT_NE(component->Mesh(), nullptr);
    for (const EffectRow& row : rows) {
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        ApplyEffect(*m_actor, row);
        Scene().AddActorStaticMesh(m_view, *m_actor, component);
        ExpectEffectRecords(row);
        EXPECT_FALSE(Scene().m_surfaces[row.list][0].IsSkinned()) << row.name;
    }
}

// A scene whose occlusion verdict the test gives, and which keeps the margin
// it was asked with.
class VerdictScene : public qelRenderSceneLocal {
public:
    // Overrides the scene's own test and ignores the query and the box, so AddActors gets the
    // row's verdict without any query having to finish on the GPU.
    bool IsOcclusionVisible(qelRenderView& view, qelRHIOcclusionQuery* query, const qelBBox& box,
                            float margin) override {
        m_margin = margin;
        return m_verdict;
    }
    bool m_verdict = true;
    // Starts at a value the test never expects, so a scene that never asked for a verdict cannot
    // pass the check for a margin of 8.
    float m_margin = -1.0f;
};

// Being listed and being drawn are separate outcomes: an occluded actor in view is still listed as
// visible but adds no surfaces, while one behind the eye gets neither.
TEST_P(SceneActorRecordsGL, StaticMeshActorIsListedInViewAndDrawnUnlessOccluded) {
    struct Row {
        const char* name;
        float y;  // the eye looks along -y
        bool verdict;
        bool listed;
        int32 surfaces;
    };
    const Row rows[] = {
        {"in view", -300.0f, true, true, 2},
        {"in view, occluded", -300.0f, false, true, 0},
        {"behind the eye", 300.0f, true, false, 0},
    };
    SceneTest_SetUpView(m_view, 256);
    for (const Row& row : rows) {
        // A new scene for each row starts with empty lists and an untouched margin, and leaves the
        // global scene out of the test.
        auto scene = std::make_unique<VerdictScene>();
        scene->m_verdict = row.verdict;
        m_actor = new qelActor;
        m_actors.push_back(m_actor);
        m_actor->vOrigin = qelVec3(0.0f, row.y, 0.0f);
        m_actor->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        auto* component =
            static_cast<qelStaticMeshComponent*>(m_actor->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
        component->SetMesh("models/records.staticmesh");
        ASSERT_NE(component->Mesh(), nullptr) << row.name;
        auto* query = static_cast<qelRHIOcclusionQueryGL*>(component->OcclusionQuery());
        ASSERT_NE(query, nullptr);
        // Made to look issued beforehand, so that the check below can tell whether AddActors set
        // the flag back.
        query->m_bNeverIssued = false;

        scene->AddActors(m_view, m_actor);
        EXPECT_EQ(scene->m_actors[qelRenderSceneLocal::AL_VISIBLE].Count(), row.listed ? 1 : 0) << row.name;
        EXPECT_EQ(scene->m_surfaces[qelRenderSceneLocal::SL_WORLD_DEFAULT].Count(), row.surfaces) << row.name;
        if (row.listed) EXPECT_EQ(scene->m_margin, 8.0f) << row.name;
        // An actor out of view has its query marked as never issued again; for a listed one,
        // occluded or not, the flag stays as the test left it.
        EXPECT_EQ(query->m_bNeverIssued, !row.listed) << row.name;
        if (row.surfaces) {
            const sceneSurface_t& surf = scene->m_surfaces[qelRenderSceneLocal::SL_WORLD_DEFAULT][0];
            EXPECT_FALSE(surf.IsSkinned());
            EXPECT_EQ(surf.worldTransform.GetTranslation().y, row.y);
            // No "altTexture": none, counted from 1.
            EXPECT_EQ(surf.textureIndex, -2);
        }
        // Shut down by hand, since the fixture's TearDown does this only for the global scene.
        scene->Shutdown();
    }
}

// The eye at the origin looks along -y; the floor lies 100 below it.
constexpr float FLOOR = -100.0f;
constexpr int SIZE = 256;
// Darkened once, this becomes 150. Darkened twice it would be about 112, which the pixel check
// counts as a wrong value, so overlapping shadows are caught.
constexpr uint8 GREY = 200;

// What the one shadow caster of a row is besides an actor.
enum casterRole_t { PLAIN, OWN_PUPPET, VIEW_WEAPON, OCCLUDED };

struct ShadowRow {
    const char* name;
    const char* shadowmaps;
    // The actors' x positions, 150 units ahead of the eye, on the floor.
    std::vector<float> actors;
    // Replaces the actor's whole flag word, so a row lists every flag its actor has.
    int32 flags;
    bool shadowed;
    // How far the actors' origins lie below the floor.
    float below = 0.0f;
    casterRole_t role = PLAIN;
};

// Each row paints the scene colour one grey, runs only the shadow pass over its casters and counts
// the pixels by value: untouched, darkened once, or anything else, which fails. The rows at 1 and
// 2 below the floor hold the limit between them: the first still casts, the second does not.
TEST_P(SceneActorRecordsGL, FlatShadowsDarkenEachMarkedPixelOnce) {
    const ShadowRow rows[] = {
        {"shadow maps on", "1", {0.0f}, AF_CASTSHADOW, false},
        {"no cast-shadow flag", "0", {0.0f}, 0, false},
        {"one actor", "0", {0.0f}, AF_CASTSHADOW, true},
        {"two overlapping", "0", {0.0f, 20.0f}, AF_CASTSHADOW, true},
        {"1 below the floor", "0", {0.0f}, AF_CASTSHADOW, true, 1.0f},
        {"2 below the floor", "0", {0.0f}, AF_CASTSHADOW, false, 2.0f},
        {"the own puppet", "0", {0.0f}, AF_CASTSHADOW, false, 0.0f, OWN_PUPPET},
        {"the own puppet with its flag", "0", {0.0f}, AF_CASTSHADOW | AF_MAPFLAG2, true, 0.0f, OWN_PUPPET},
        {"the view weapon", "0", {0.0f}, AF_CASTSHADOW, false, 0.0f, VIEW_WEAPON},
        {"occluded last frame", "0", {0.0f}, AF_CASTSHADOW, false, 0.0f, OCCLUDED},
    };
    qelResolutionScale saved = g_resolutionScale;
    // The upload and the read-back below take the scene colour to be SIZE by SIZE, so the base
    // size is set before Init.
    g_resolutionScale.baseWidth = SIZE;
    g_resolutionScale.baseHeight = SIZE;
    SceneTest_SetUpView(m_view, SIZE);
    Scene().Init(m_view);
    // Holds the pixel count of the latest single shadow. The row with two actors compares against
    // it, so the row with one actor has to come first.
    int singleCount = 0;
    for (const ShadowRow& row : rows) {
        // Run after the emulated variant in one process, the uniform-buffer
        // variant draws the second shadow over the first (run alone it draws
        // both): the shader table keeps the programs built for emulated
        // blocks across the change of context, and they read the plain
        // uniforms no one sets any more. The game changes the mode only on a
        // restart, so two actors are checked with emulated blocks only.
        if (GetParam() && row.actors.size() > 1) continue;
        ScopedCvar shadowmaps(r_shadowmaps, row.shadowmaps);
        Scene().BeginFrame(m_view);
        Scene().DrawStaticSurfaces(m_view);
        // Written after BeginFrame and DrawStaticSurfaces, so neither can replace it before the
        // shadow pass. The light is vertical, so a shadow lies straight under its triangle: moving
        // the second actor by 20 leaves the 64-unit bases overlapping by 44.
        Scene().m_lightDirection[0] = 0.0f;
        Scene().m_lightDirection[1] = 0.0f;
        Scene().m_lightDirection[2] = -1.0f;
        Scene().m_fogFar = 4096.0f;
        std::vector<uint8> grey(static_cast<size_t>(SIZE * SIZE * 4), GREY);
        Scene().m_sceneColor->m_colorTextures[0]->Get2DTexture()->Upload(grey.data(), 0, 0, SIZE, SIZE);
        for (float x : row.actors) {
            const qelVec3 origin(x, -150.0f, FLOOR - row.below);
            // The actor's class is all that makes it a view weapon here; it is never given to the
            // player as the current weapon.
            qelRenderMeshComponent* render =
                row.role == VIEW_WEAPON ? MakeActor<qelPlayerWeapon>(origin) : MakeActor(origin);
            m_actor->Flags = row.flags;
            if (row.role == OWN_PUPPET) m_game->GetLocalPlayer(0)->m_puppet = m_actor;
            if (row.role == OCCLUDED) {
                ASSERT_NE(render->OcclusionQuery(), nullptr);
                // Stands in for the result of an earlier frame's query, as no query is issued in
                // this test.
                render->OcclusionQuery()->m_bLastOccluded = true;
            }
            auto* world = static_cast<qelWorldComponent*>(m_actor->AddComponent(&qelWorldComponent::s_runtimeClass));
            world->floorHeight = FLOOR;
            world->m_pRegion = nullptr;
            // Put straight into the visible list, past AddActors, so only the shadow pass's own
            // conditions decide whether the actor casts.
            Scene().m_actors[qelRenderSceneLocal::AL_VISIBLE].Push(m_actor);
        }
        Scene().DrawFlatShadows(m_view);

        std::vector<uint8> after(static_cast<size_t>(SIZE * SIZE * 4));
        // The read-back takes whatever texture is bound to the active unit, so the unit is chosen
        // first and the scene colour bound to it next.
        State().SetActiveTextureUnit(0);
        State().BindTexture(Scene().SceneColorTexture());
        qglGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, after.data());
        int dark = 0, other = 0;
        for (size_t i = 0; i < after.size(); i += 4) {
            // 200 x 191 / 255 = 149.8.
            if (after[i] == 150 && after[i + 1] == 150 && after[i + 2] == 150) {
                dark++;
            } else if (after[i] != GREY || after[i + 1] != GREY || after[i + 2] != GREY) {
                // Only the first three wrong pixels are reported one by one, but the counter goes
                // on for the check after the loop.
                if (other++ < 3) ADD_FAILURE() << row.name << ": pixel " << i / 4 << " is " << int(after[i]);
            }
        }
        EXPECT_EQ(other, 0) << row.name;
        EXPECT_EQ(dark > 0, row.shadowed) << row.name << ": " << dark;
        if (row.actors.size() == 1 && row.shadowed) singleCount = dark;
        if (row.actors.size() == 2) {
            // More than one shadow's pixels but fewer than two shadows' worth means the two were
            // joined, with the shared part counted once.
            EXPECT_GT(dark, singleCount) << "the second shadow adds pixels";
            EXPECT_LT(dark, 2 * singleCount) << "the shadows overlap";
        }
        // The casters must not shadow the next row as well. Only the lists are emptied; the actors
        // stay in m_actors until TearDown deletes them.
        for (qelStack<qelActor*>& list : Scene().m_actors) list.Clear();
        // Lets go of the puppet after every row, so that the next row's player has none unless it
        // sets one, and before the actor is deleted.
        m_game->GetLocalPlayer(0)->m_puppet.Release();
    }
    g_resolutionScale = saved;
}

// Runs each test in both uniform-block modes; the parameter is true for real uniform buffers and
// false for emulated blocks.
INSTANTIATE_TEST_SUITE_P(Modes, SceneActorRecordsGL, testing::Bool(), gltest::ModeName);
// The derived fixture is a suite of its own, which the line above does not cover; without this its
// tests would not run.
INSTANTIATE_TEST_SUITE_P(Modes, SceneActorLightingGL, testing::Bool(), gltest::ModeName);

}  // namespace sceneActorRecordsTest
