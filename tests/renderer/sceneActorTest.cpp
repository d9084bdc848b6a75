// Actors in the scene: the list each actor enters, the effect values the
// scene reads, the view weapon's projection and placement, the scope's turn
// and the flat shadow's matrix. Expectations are computed here, apart from
// the code under test.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/actors/actor.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/levelData/regionFlags.h"
#include "game/player/playerWeapon.h"
#include "game/world/region.h"
#include "math/mathlib.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneActor.h"
#include "renderer/scene/sceneSwitches.h"
#include "renderer/scopedPathTrack.h"
#include "support/standInGame.h"

namespace sceneActorTest {

// The scene is one global object, so whatever a test leaves in its lists or light direction is
// still there for the next one. The fixtures below empty or restore what they touch.
qelRenderSceneLocal& Scene() { return g_renderSceneLocal; }

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------------------
// Effect values

struct EffectRow {
    const char* name;
    float value;
    float expected;
};

TEST(SceneActorEffect, ValuesAreClampedAndNotANumberIsZero) {
    const EffectRow rows[] = {
        {"inside", 128.0f, 128.0f}, {"above", 300.0f, 255.0f}, {"below", -5.0f, 0.0f},
        {"nan", NaN, 0.0f},         {"+inf", INF, 255.0f},     {"-inf", -INF, 0.0f},
    };
    // One value goes into the colour, the weight and the opacity, so each row exercises the clamp
    // on all of them. The comparisons can be exact because a clamp returns either its input or a
    // bound: 128 stays 128 and 300 becomes exactly 255.
    for (const EffectRow& row : rows) {
        qelActor actor;
        actor.fxState.running = true;
        actor.fxState.color = qelVec3(row.value, row.value, row.value);
        actor.fxState.colorWeight = row.value;
        actor.fxState.opacity = row.value;
        const sceneActorEffect_t effect = qelRenderScene_ActorEffect(actor);
        EXPECT_TRUE(effect.active) << row.name;
        for (float channel : effect.color) EXPECT_EQ(channel, row.expected) << row.name;
        EXPECT_EQ(effect.strength, row.expected) << row.name;
        EXPECT_EQ(effect.opacity, row.expected) << row.name;
    }
}

TEST(SceneActorEffect, OverrideColourIsColourTimesStrengthWithOpacityAsAlpha) {
    // Red is 255/255 x 51/255 = 0.2 and green is 102/255 x 51/255 = 0.08. Alpha is the opacity
    // alone, 128/255, and is not multiplied by the strength.
    sceneActorEffect_t effect;
    effect.color[0] = 255.0f;
    effect.color[1] = 102.0f;
    effect.color[2] = 0.0f;
    effect.strength = 51.0f;
    effect.opacity = 128.0f;
    float color[4];
    qelRenderScene_EffectColor(effect, color);
    EXPECT_NEAR(color[0], 0.2f, 1e-6f);
    EXPECT_NEAR(color[1], 0.4f * 0.2f, 1e-6f);
    EXPECT_EQ(color[2], 0.0f);
    EXPECT_NEAR(color[3], 128.0f / 255.0f, 1e-6f);
}

// ---------------------------------------------------------------------------
// View weapon and scope

TEST(SceneViewWeapon, FieldOfViewNarrowsWithZoomDownToEightDegrees) {
    struct Row {
        float zoom;
        float expected;
    };
    // 47.5 - 0.6418919 x zoom in single precision, at least 8.
    const Row rows[] = {{0.0f, 47.5f}, {10.0f, 41.081081f}, {61.54f, 8.0f}, {61.53f, 8.0044f},
                        {1000.0f, 8.0f}, {NaN, 47.5f}, {INF, 47.5f}, {-INF, 47.5f}};
    // A zoom of 10 gives 47.5 - 6.4189 = 41.0811. The floor of 8 is reached between two
    // neighbouring rows: 61.53 gives 8.0044, while 61.54 would give 7.998 and is raised to 8. A
    // zoom that is not finite counts as no zoom, so plus infinity yields 47.5 and not the minimum.
    for (const Row& row : rows) EXPECT_NEAR(qelRenderScene_ViewWeaponFov(row.zoom), row.expected, 1e-4f) << row.zoom;
}

TEST(SceneViewWeapon, PlacementScalesByATenthOfTenTwentyFourAndMovesByTheOffset) {
    qelPlayerWeapon weapon;
    weapon.vOrigin = qelVec3(100.0f, 200.0f, 300.0f);
    weapon.vScale = qelVec3(1.0f, 2.0f, 4.0f);
    weapon.m_offset = qelVec3(1.0f, -2.0f, 0.5f);
    const qelMatrix m = qelRenderScene_ViewWeaponMatrix(weapon);
    // The factor 0.09765625 is 100/1024, multiplied by the actor's own scale on each axis.
    EXPECT_NEAR(m.m[0], 0.09765625f, 1e-7f);
    EXPECT_NEAR(m.m[5], 2.0f * 0.09765625f, 1e-7f);
    EXPECT_NEAR(m.m[10], 4.0f * 0.09765625f, 1e-7f);
    // The translation is the origin, less 10.24 times the weapon's offset, less a fixed shift of
    // (40.96, 81.92, 10.24). The offset is not multiplied by vScale: on y the scale is 2 and the
    // offset -2, yet the term is +20.48.
    EXPECT_NEAR(m.m[12], 100.0f - 10.24f - 40.96f, 1e-4f);
    EXPECT_NEAR(m.m[13], 200.0f + 20.48f - 81.92f, 1e-4f);
    EXPECT_NEAR(m.m[14], 300.0f - 5.12f - 10.24f, 1e-4f);

    // Any other actor has no offset.
    qelActor plain;
    // With a zero origin and unit scale only the fixed shift remains in the translation.
    plain.vOrigin = qelVec3(0.0f, 0.0f, 0.0f);
    plain.vScale = qelVec3(1.0f, 1.0f, 1.0f);
    const qelMatrix p = qelRenderScene_ViewWeaponMatrix(plain);
    EXPECT_NEAR(p.m[12], -40.96f, 1e-4f);
    EXPECT_NEAR(p.m[13], -81.92f, 1e-4f);
    EXPECT_NEAR(p.m[14], -10.24f, 1e-4f);
}

TEST(SceneViewWeapon, ScopeTurnsFromNinetyDegreesToNoneAboutItsAxis) {
    struct Row {
        int32 axis;
        // The turn shrinks as this grows: close to 0 it is the full 90 degrees, at 0.5 it is 45
        // degrees (the 0.7071 row) and at 1 nothing is left.
        float progress;
        // Where the unit vector along the next axis ends up.
        qelVec3 probe;
        qelVec3 expected;
    };
    const Row rows[] = {
        {SCOPE_AXIS_X, 1e-6f, {0, 1, 0}, {0, 0, 1}},  // +90 about x: y to z
        {SCOPE_AXIS_X, 1.0f, {0, 1, 0}, {0, 1, 0}},
        {SCOPE_AXIS_Y, 1e-6f, {0, 0, 1}, {1, 0, 0}},  // +90 about y: z to x
        {SCOPE_AXIS_Z, 1e-6f, {1, 0, 0}, {0, -1, 0}},  // -90 about z: x to -y
        {SCOPE_AXIS_Z, 0.5f, {1, 0, 0}, {0.70710678f, -0.70710678f, 0}},
    };
    for (const Row& row : rows) {
        qelPlayerWeapon weapon;
        weapon.m_scopeRotateAxis = row.axis;
        weapon.m_zoomProgress = row.progress;
        weapon.m_scopeOffset = qelVec3(1.0f, 2.0f, 3.0f);
        const qelMatrix m = qelRenderScene_ScopeMatrix(weapon);
        // TransformVector applies the turn without the translation, so the scope offset of (1, 2,
        // 3) does not enter the expected direction.
        const qelVec3 moved = m.TransformVector(row.probe);
        EXPECT_NEAR(moved.x, row.expected.x, 1e-4f) << row.axis << " " << row.progress;
        EXPECT_NEAR(moved.y, row.expected.y, 1e-4f) << row.axis << " " << row.progress;
        EXPECT_NEAR(moved.z, row.expected.z, 1e-4f) << row.axis << " " << row.progress;
        // The offset must come through unturned. If the turn were applied to it as well, +90 about
        // x would carry its y of 2 into z and this would read 2 instead of 3.
        EXPECT_EQ(m.GetTranslation().z, 3.0f);
    }
    // The scale comes before the turn.
    qelPlayerWeapon weapon;
    weapon.m_scopeScale = qelVec3(2.0f, 3.0f, 4.0f);
    // A finished zoom leaves no turn, so the diagonal holds the bare scale.
    weapon.m_zoomProgress = 1.0f;
    const qelMatrix m = qelRenderScene_ScopeMatrix(weapon);
    EXPECT_NEAR(m.m[0], 2.0f, 1e-6f);
    EXPECT_NEAR(m.m[5], 3.0f, 1e-6f);
    EXPECT_NEAR(m.m[10], 4.0f, 1e-6f);
}

// ---------------------------------------------------------------------------
// Actors: routing and shadows

class SceneActorTest : public testing::Test {
protected:
    // The lists are cleared on entry too, since they belong to the global scene. The routing test
    // also calls this once per row, so it has to be repeatable: it leaves m_actors alone, and
    // actors from earlier rows stay alive until TearDown.
    void SetUp() override {
        for (qelStack<qelActor*>& list : Scene().m_actors) list.Clear();
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        m_view.m_origin = qelVec3(0.0f, 0.0f, 0.0f);
        m_view.m_width = 256.0f;
        m_view.m_height = 256.0f;
        m_view.m_aspect = 1.0f;
        m_view.Setup();
        m_view.BuildFrustum();
    }
    // The scene's lists hold raw pointers to these actors, so they are emptied before any actor is
    // deleted. Each actor then gives up its components and is unlinked before its memory goes.
    void TearDown() override {
        for (qelStack<qelActor*>& list : Scene().m_actors) list.Clear();
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        for (qelActor* actor : m_actors) {
            actor->ReleaseComponents();
            actor->Unlink();
            delete actor;
        }
    }

    // The fixture owns the returned actor and deletes it in TearDown, so callers must not. No mesh
    // is assigned to the component.
    qelActor* RenderMeshActor(uint8 componentFlags = 0) {
        auto* actor = new qelActor;
        m_actors.push_back(actor);
        actor->vOrigin = qelVec3(0.0f, 0.0f, 0.0f);
        auto* render = static_cast<qelRenderMeshComponent*>(actor->AddComponent(&qelRenderMeshComponent::s_runtimeClass));
        // This assignment replaces the component's flags rather than adding to them, so a row's
        // value is exactly what the scene sees.
        render->Flags() = componentFlags;
        return actor;
    }

    // The lists the actor is on, as letters: V visible, W weapons, C cloak,
    // S shock, O outlined.
    static std::string ListsOf(const qelActor* actor) {
        // The letters are indexed by list number, so their order must follow the scene's list
        // enumeration. A list added there needs a letter here, because five letters cover only
        // indices 0 to 4.
        static const char LETTERS[] = "VWCSO";
        std::string found;
        for (int32 list = 0; list < qelRenderSceneLocal::AL_COUNT; list++) {
            qelStack<qelActor*>& actors = Scene().m_actors[list];
            for (qelActor* const* it = actors.Begin(); it != actors.End(); it++) {
                // The search goes on after a match, so an actor entered twice on one list shows up
                // as a doubled letter such as "VV" and fails the comparison.
                if (*it == actor) found += LETTERS[list];
            }
        }
        return found;
    }

    static int32 SurfaceCount() {
        int32 count = 0;
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) count += list.Count();
        return count;
    }

    qelRenderView m_view;
    std::vector<qelActor*> m_actors;
    // Being a member, this outlives TearDown, so it is still in place while the actors release
    // their components.
    ScopedGame<> m_game;
};

TEST_F(SceneActorTest, EachActorEntersTheListsItsStateCallsFor) {
    struct Row {
        const char* name;
        uint8 componentFlags;
        int32 actorFlags;
        bool outlined;
        bool hideDrawActors;
        bool pathTrack;
        // Letters as ListsOf returns them, in list order; an empty string means the actor entered
        // no list.
        const char* lists;
    };
    // An outline adds O beside V instead of replacing it, and bHideDrawActors suppresses both.
    // AF_HIDEINCINEMATICS matters only while the path track plays, and the track alone does not
    // hide an actor without that flag.
    const Row rows[] = {
        {"render mesh without a mesh", 0, 0, false, false, false, "V"},
        {"hidden without a mesh", 0, AF_HIDDEN, false, false, false, "V"},
        {"weapon", RMCF_RENDER_AS_WEAPON, 0, false, false, false, "W"},
        {"outlined", 0, 0, true, false, false, "VO"},
        {"hidedrawactors", 0, 0, true, true, false, ""},
        {"hidden in cinematics while the track plays", 0, AF_HIDEINCINEMATICS, true, false, true, ""},
        {"hidden in cinematics, no track", 0, AF_HIDEINCINEMATICS, false, false, false, "V"},
        {"other actor while the track plays", 0, 0, false, false, true, "V"},
    };
    for (const Row& row : rows) {
        // Each row needs empty lists, or surfaces and actors from the previous row would still be
        // counted.
        SetUp();
        qelActor* actor = RenderMeshActor(row.componentFlags);
        actor->Flags = row.actorFlags;
        actor->fxState.running = row.outlined;
        actor->fxState.outlineOn = row.outlined;
        g_renderSceneSwitches.bHideDrawActors = row.hideDrawActors;
        ScopedPathTrack track(row.pathTrack);
        Scene().AddActors(m_view, actor);
        // The switch is global, so it is put back straight after the call and does not reach later
        // rows or tests.
        g_renderSceneSwitches.bHideDrawActors = false;
        EXPECT_EQ(ListsOf(actor), row.lists) << row.name;
        // None of these actors has a mesh, so being routed to a list must not produce a surface.
        EXPECT_EQ(SurfaceCount(), 0) << row.name;
    }
}

TEST(SceneActorOcclusion, MarginIsASixteenthOfTheRadiusWithinEightAnd512) {
    struct Row {
        float radius;
        float margin;
    };
    // 64/16 is 4 and is raised to 8, 1000/16 is 62.5 and stays, and 16000/16 is 1000 and is cut to
    // 512.
    const Row rows[] = {{64.0f, 8.0f}, {1000.0f, 62.5f}, {16000.0f, 512.0f}};
    for (const Row& row : rows) {
        // The box reaches row.radius from the world origin along x.
        const qelBBox box(qelVec3(0.0f, 0.0f, 0.0f), qelVec3(row.radius, 0.0f, 0.0f));
        // The radius comes from the engine's fast square root (one Newton
        // step), within 0.2 % of the true one.
        EXPECT_NEAR(qelRenderSceneLocal::ActorOcclusionMargin(box), row.margin, row.margin * 0.002f) << row.radius;
    }
}

// Adds control of the sun to the actor fixture. The light direction is global and the base fixture
// does not reset it, so it is saved before each test and written back afterwards.
class SceneFlatShadowTest : public SceneActorTest {
protected:
    void SetUp() override {
        SceneActorTest::SetUp();
        std::copy(Scene().m_lightDirection, Scene().m_lightDirection + 3, m_savedSun);
    }
    void TearDown() override {
        std::copy(m_savedSun, m_savedSun + 3, Scene().m_lightDirection);
        SceneActorTest::TearDown();
    }

    // An actor standing above a floor, its model unturned.
    qelActor* Standing(float originZ, float floorZ) {
        qelActor* actor = RenderMeshActor();
        actor->vOrigin = qelVec3(10.0f, 20.0f, originZ);
        auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->floorHeight = floorZ;
        // Without a region there is no floor plane to follow, so the shadow stays level unless a
        // test supplies a region of its own.
        world->m_pRegion = nullptr;
        return actor;
    }

    // The vector is the way the light travels and need not have unit length: with (1, 0, -1),
    // higher points of the model cast further along +x.
    static void SetSun(float x, float y, float z) {
        Scene().m_lightDirection[0] = x;
        Scene().m_lightDirection[1] = y;
        Scene().m_lightDirection[2] = z;
    }

    float m_savedSun[3] = {0, 0, 0};
};

TEST_F(SceneFlatShadowTest, SunShearsTheModelOntoTheFloor) {
    SetSun(1.0f, 0.0f, -1.0f);
    qelMatrix m;
    ASSERT_TRUE(Scene().FlatShadowMatrix(*Standing(0.0f, 0.0f), m));
    // (1, 0, 1) normalised, its z capped at 0.15, normalised again: a =
    // x / 4z, computed exactly here; the engine's fast normalise may differ
    // in the fourth decimal.
    const double x1 = 1.0 / std::sqrt(2.0), z1 = 0.15;
    const double length = std::sqrt(x1 * x1 + z1 * z1);
    // The second normalising cancels out of the quotient, leaving 0.70711 / (4 x 0.15) = 1.1785,
    // so a point 40 up lands about 47 to the side. Without the cap on z the factor would be 0.25.
    const double a = (x1 / length) / (4.0 * (z1 / length));
    EXPECT_NEAR(a, 1.1785, 1e-4);
    EXPECT_NEAR(m.m[8], a, 5e-4);
    EXPECT_NEAR(m.m[9], 0.0f, 1e-6f);
    // Every point drops to height 0 before it is placed 2 above the floor.
    EXPECT_EQ(m.m[2], 0.0f);
    EXPECT_EQ(m.m[6], 0.0f);
    EXPECT_EQ(m.m[10], 0.0f);
    EXPECT_EQ(m.GetTranslation().x, 10.0f);
    EXPECT_EQ(m.GetTranslation().y, 20.0f);
    EXPECT_EQ(m.GetTranslation().z, 2.0f);
}

TEST_F(SceneFlatShadowTest, HeightAboveTheFloorGrowsTheShadowUpTo512) {
    SetSun(0.0f, 0.0f, -1.0f);
    struct Row {
        float origin;
        float floor;
        bool casts;
        float scale;
    };
    // The growth is 1 + 0.003 x height: 100 gives 1.3 and 512 gives 2.536, and a height of 1000 is
    // held at the value for 512.
    const Row rows[] = {
        {0.0f, 0.0f, true, 1.0f},
        {100.0f, 0.0f, true, 1.3f},
        {512.0f, 0.0f, true, 2.536f},
        {1000.0f, 0.0f, true, 2.536f},
        {-1.0f, 0.0f, true, 1.0f},   // 1 below the floor still casts
        {-2.0f, 0.0f, false, 0.0f},  // 2 below does not
    };
    for (const Row& row : rows) {
        qelMatrix m;
        const bool casts = Scene().FlatShadowMatrix(*Standing(row.origin, row.floor), m);
        EXPECT_EQ(casts, row.casts) << row.origin;
        if (casts && row.origin >= row.floor) EXPECT_NEAR(m.m[0], row.scale, 1e-5f) << row.origin;
    }
}

// On a floor that is neither steep nor a platform the shadow lies in the
// floor's plane: every model point ends up square to the floor's normal from
// the shadow's origin. Otherwise, or when the plane is broken, it stays flat.
TEST_F(SceneFlatShadowTest, AGentleSlopeTurnsTheShadowOntoItsPlane) {
    SetSun(1.0f, 0.0f, -1.0f);
    struct Row {
        const char* name;
        qelVec3 normal;
        uint16 regionFlags;
        uint16 worldFlags;
        bool turned;
    };
    // RSF_SLOPETEST alone does not keep the shadow level: with it, a normal z of 0.8 still turns
    // and 0.5 does not. The wall and platform rows reuse the normal of the first row, so only
    // their flags account for the different result.
    const Row rows[] = {
        {"rising along x", qelVec3(0.6f, 0.0f, 0.8f), 0, 0, true},
        {"falling along y", qelVec3(0.0f, -0.28f, 0.96f), 0, 0, true},
        {"both ways", qelVec3(-0.36f, 0.48f, 0.8f), RSF_SLOPETEST, 0, true},
        {"steep", qelVec3(0.8660254f, 0.0f, 0.5f), RSF_SLOPETEST, 0, false},
        {"wall", qelVec3(0.6f, 0.0f, 0.8f), RSF_WALL, 0, false},
        {"on a platform", qelVec3(0.6f, 0.0f, 0.8f), 0, WCF_ON_PLATFORM, false},
        {"zero normal", qelVec3(0.0f, 0.0f, 0.0f), 0, 0, false},
        {"normal not a number", qelVec3(NaN, 0.0f, 0.8f), 0, 0, false},
        {"infinite normal", qelVec3(INF, 0.0f, 0.8f), 0, 0, false},
    };
    // The first two points lie at height 0 and show the turn and growth alone. The other two have
    // height, so the sun's shear is included in what must land on the plane.
    const qelVec3 points[] = {{30, 0, 0}, {0, 30, 0}, {0, 0, 30}, {20, -10, 40}};
    for (const Row& row : rows) {
        qelRegion region;
        region.m_floorPlane.normal = row.normal;
        region.m_flags = row.regionFlags;
        qelActor* actor = Standing(100.0f, 0.0f);
        auto* world = static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
        world->m_pRegion = &region;
        world->m_flags = row.worldFlags;
        qelMatrix m;
        ASSERT_TRUE(Scene().FlatShadowMatrix(*actor, m)) << row.name;
        // The region is local to this pass of the loop while the actor lives until TearDown, so
        // the pointer is cleared before it can dangle.
        world->m_pRegion = nullptr;
        const qelVec3 origin = m.GetTranslation();
        EXPECT_EQ(origin.z, 2.0f) << row.name;
        for (const qelVec3& p : points) {
            // Taking the shadow's origin away leaves just the turned, scaled and sheared offset,
            // which can be compared directly with the plane's direction.
            const qelVec3 q = m.TransformPoint(p) - origin;
            // A zero, NaN or infinite normal must not leak into the matrix, and stopping here
            // names the row at fault before the length is used.
            ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << row.name;
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
            if (row.turned) {
                const qelVec3& n = row.normal;
                // The normals of the turned rows have unit length, so the dot product is the
                // point's distance from the plane. The tolerance grows with the offset and so
                // bounds an angle, about a thousandth of a radian.
                EXPECT_NEAR(q.x * n.x + q.y * n.y + q.z * n.z, 0.0f, 1e-3f * length) << row.name;
            } else {
                EXPECT_EQ(q.z, 0.0f) << row.name;
            }
        }
        // The slope tilts a point off the level floor and keeps its distance
        // from the origin (the shadow's growth at 100 above is 1.3), within
        // the engine's fast normalising of the turn (0.2 % on the
        // quaternion, twice that on a length).
        const qelVec3 along = m.TransformPoint(points[0]) - origin;
        EXPECT_NEAR(std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z), 39.0f, 39.0f * 0.004f)
            << row.name;
        // A normal without an x part leaves the x axis level, as in the row falling along y, so a
        // tilt of this point is expected only where the plane slopes along x.
        if (row.turned && row.normal.x != 0.0f) EXPECT_GT(std::fabs(along.z), 1.0f) << row.name;
    }
}

TEST_F(SceneFlatShadowTest, NoShadowWithoutAWorldComponentOrCastShadowFlag) {
    qelMatrix m;
    EXPECT_FALSE(Scene().FlatShadowMatrix(*RenderMeshActor(), m));
    qelBBox bounds;
    // This actor has a world component and a floor, but nothing here sets AF_CASTSHADOW on it.
    qelActor* actor = Standing(0.0f, 0.0f);
    EXPECT_FALSE(qelRenderSceneLocal::GetActorShadowBounds(*actor, bounds));
    // The opposite case: the flag is set, but no world component was added.
    qelPlayerWeapon weapon;
    weapon.Flags = AF_CASTSHADOW;
    EXPECT_FALSE(qelRenderSceneLocal::GetActorShadowBounds(weapon, bounds));
}

}  // namespace sceneActorTest
