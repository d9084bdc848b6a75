// What the render world hands the scene and the HUD of the game's objects:
// the actors but the own puppet (seen only from the death camera), their
// shadows, and the marker points of important actors in view.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/actors/actor.h"
#include "game/components/worldComponent.h"
#include "support/hudStandIn.h"
#include "game/particles/particle.h"
#include "game/player/playerWeapon.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/staticMesh.h"
#include "forwardingResources.h"
#include "renderWorldPlayer.h"

namespace renderWorldObjectsTest {

// Arguments of one AddStaticMesh call. The transform and bounds are copied because the scene gets
// them by reference, and a test reads them after the call has returned. The two pointers are
// borrowed.
struct meshAdd_t {
    qelStaticMesh* mesh;
    qelStaticMeshPlacement* placement;
    qelMatrix transform;
    qelBBox bounds;
};

// Keeps what AddObjects hands over instead of drawing it, in the order of the calls. Tests compare
// whole lists, so an extra, missing or reordered entry fails. The lists grow until the fixture's
// Add clears them.
class ActorScene : public qelRenderSceneLocal {
public:
    void AddActors(qelRenderView&, qelActor* actor) override { actors.push_back(actor); }
    void AddShadowCaster(qelRenderView&, qelActor* actor) override { casters.push_back(actor); }
    void AddStaticMesh(qelRenderView&, qelStaticMesh* mesh, qelStaticMeshPlacement* placement,
                       const qelMatrix& transform, const qelBBox& bounds) override {
        meshes.push_back({mesh, placement, transform, bounds});
    }
    void AddParticleLight(qelRenderView&, qelParticle* particle) override { lights.push_back(particle); }

    std::vector<qelActor*> actors;
    std::vector<qelActor*> casters;
    std::vector<meshAdd_t> meshes;
    std::vector<qelParticle*> lights;
};

// Takes over g_pHud for as long as it lives and puts the former HUD back when destroyed. Two of
// these would have to be destroyed in the reverse order of their making, or the global would end
// up at a dead one.
class MarkerHud : public HudStandIn {
public:
    MarkerHud() : m_saved(std::exchange(g_pHud, this)) {}
    ~MarkerHud() override { g_pHud = m_saved; }
    void AddObjectiveMarker(const qelVec3& point) override { points.push_back(point); }

    std::vector<qelVec3> points;

private:
    qelHud* m_saved;
};

// Puts the player's puppet at the origin, which is also where the test view has its eye. Tests
// place further actors by their y: negative is ahead, positive behind.
class RenderWorldObjects : public RenderWorldPlayerTest<ActorScene> {
protected:
    RenderWorldObjects() : RenderWorldPlayerTest(qelVec3(0.0f, 0.0f, 0.0f)) {}
    void SetUp() override {
        RenderWorldPlayerTest::SetUp();
        // With the flag set, a puppet missing from the casters is missing because of its player
        // flags and not for want of a shadow flag.
        m_puppet->Flags = AF_CASTSHADOW;
    }
    // Makes an actor that the test does not delete: the fixture's TearDown removes the game's
    // objects. Until then it takes part in each later Add of the same test.
    qelActor* Actor(const qelVec3& origin, int32 flags) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->vOrigin = origin;
        actor->Flags = flags;
        return actor;
    }
    // Runs one AddObjects pass over emptied recordings, so a loop over cases can call it again and
    // see just that pass.
    void Add() {
        m_scene.actors.clear();
        m_scene.casters.clear();
        m_scene.meshes.clear();
        m_scene.lights.clear();
        m_hud.points.clear();
        m_renderWorld->AddObjects(m_view);
    }

    // As a member it is in place before SetUp and goes after TearDown, so g_pHud points at it
    // during the whole test.
    MarkerHud m_hud;
};

// The second actor is expected in both lists in each case, so a player flag that also hid other
// actors would fail here. A death cinematic differs from the death camera in one thing: the puppet
// is drawn without a shadow.
TEST_F(RenderWorldObjects, TheOwnPuppetShowsOnlyToTheDeathCameraAndCastsOnlyThen) {
    qelActor* other = Actor(qelVec3(0.0f, -500.0f, 0.0f), AF_CASTSHADOW);
    const struct {
        uint32 flags;
        bool drawn;
        bool casts;
    } cases[] = {
        {0, false, false},
        {PF_DEATHCAMERA, true, true},
        {PF_DEATHCINEMATIC, true, false},
        {PF_RESPAWNWAIT, false, false},
    };
    for (const auto& c : cases) {
        m_puppet->PlayerFlags = c.flags;
        Add();
        // The puppet leads because SetUp constructs it before the test makes the other actor, and
        // the lists are compared in order.
        const std::vector<qelActor*> drawn = c.drawn ? std::vector<qelActor*>{m_puppet, other} : std::vector<qelActor*>{other};
        const std::vector<qelActor*> casts = c.casts ? std::vector<qelActor*>{m_puppet, other} : std::vector<qelActor*>{other};
        EXPECT_EQ(m_scene.actors, drawn) << c.flags;
        EXPECT_EQ(m_scene.casters, casts) << c.flags;
    }
}

// One actor stands 500 ahead without the flag, the other 500 behind with it. Both reach AddActors,
// so the world itself drops nothing for being out of view. The puppet appears in neither list,
// although it carries the shadow flag too.
TEST_F(RenderWorldObjects, AnActorCastsOnlyWithItsShadowFlag) {
    qelActor* plain = Actor(qelVec3(0.0f, -500.0f, 0.0f), 0);
    qelActor* caster = Actor(qelVec3(0.0f, 500.0f, 0.0f), AF_CASTSHADOW);
    Add();
    EXPECT_EQ(m_scene.actors, (std::vector<qelActor*>{plain, caster})) << "the scene culls, not the world";
    EXPECT_EQ(m_scene.casters, std::vector<qelActor*>{caster}) << "a shadow may fall into view from behind";
}

// A point's distance to the near plane comes unnormalised from the clip
// matrix: 2f / (f - n) x (d - n) for a point d units ahead, with n 1 and
// f 4096. The HUD takes points down to -1 of it: d above 0.5.
TEST_F(RenderWorldObjects, ImportantActorsInFrontOfEveryPlaneAreMarked) {
    // The view looks along -y, so d is minus y. At y -0.6 the distance is about 2.0005 x (0.6 - 1)
    // = -0.80, above -1 and marked; at y -0.4 it is 2.0005 x (0.4 - 1) = -1.20 and not marked. At
    // 500 ahead the 90 degree view reaches 500 to each side, so x 2000 lies outside.
    const struct {
        const char* name;
        qelVec3 origin;
        bool marked;
    } cases[] = {
        {"ahead", {10.0f, -500.0f, 5.0f}, true},
        {"just behind the near plane", {0.0f, -0.6f, 0.0f}, true},
        {"further behind the near plane", {0.0f, -0.4f, 0.0f}, false},
        {"behind the eye, its box in view", {0.0f, 100.0f, 0.0f}, false},
        {"far behind the eye", {0.0f, 500.0f, 0.0f}, false},
        {"beside the view", {2000.0f, -500.0f, 0.0f}, false},
    };
    for (const auto& c : cases) {
        qelActor* actor = Actor(c.origin, AF_IMPORTANT);
        Add();
        if (c.marked) {
            // An assertion that ends the test, since the lines below index the first point.
            ASSERT_EQ(m_hud.points.size(), 1u) << c.name;
            EXPECT_EQ(m_hud.points[0].x, c.origin.x) << c.name;
            EXPECT_EQ(m_hud.points[0].y, c.origin.y) << c.name;
            EXPECT_EQ(m_hud.points[0].z, c.origin.z) << c.name;
        } else {
            EXPECT_TRUE(m_hud.points.empty()) << c.name;
        }
        // The actor stays in the game until TearDown. Left important, it would add its own marker
        // to the cases that follow.
        actor->Flags = 0;
    }
}

// The height counts by half and the offset in full: 5 + 8 + 56 / 2 = 41. Actors made without a
// world component, as in the test before, are marked at their bare origin.
TEST_F(RenderWorldObjects, AMarkerStandsHalfwayUpTheActorOverItsHeightOffset) {
    qelActor* actor = Actor(qelVec3(10.0f, -500.0f, 5.0f), AF_IMPORTANT);
    auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
    world->height = 56.0f;
    world->heightOffset = 8.0f;
    Add();
    ASSERT_EQ(m_hud.points.size(), 1u);
    EXPECT_EQ(m_hud.points[0].z, 5.0f + 8.0f + 28.0f);
    EXPECT_EQ(m_hud.points[0].y, -500.0f);
}

// The second weapon exists in the game but is never given to the player, so it must not turn up
// under any of the flags. The cases show that crawling leaves the weapon in view, while the two
// death views, the respawn wait and the hide flag each take it away.
TEST_F(RenderWorldObjects, OnlyTheViewersWeaponInHandIsDrawnAndOnlyWhileItLives) {
    auto* inHand = qelObject::ConstructObject<qelPlayerWeapon>();
    auto* another = qelObject::ConstructObject<qelPlayerWeapon>();
    m_player.SetWeaponActor(inHand);
    const struct {
        uint32 flags;
        bool drawn;
    } cases[] = {
        {0, true},
        {PF_DEATHCAMERA, false},
        {PF_DEATHCINEMATIC, false},
        {PF_RESPAWNWAIT, false},
        {PF_HIDEWEAPON, false},
        {PF_CRAWLING, true},
    };
    for (const auto& c : cases) {
        m_puppet->PlayerFlags = c.flags;
        Add();
        int inHandDrawn = 0;
        // The list is searched and not compared whole, because under the death flags the puppet is
        // in it as well. Counting also catches a weapon added twice.
        for (qelActor* actor : m_scene.actors) {
            EXPECT_NE(actor, another) << c.flags;
            inHandDrawn += actor == inHand;
        }
        EXPECT_EQ(inHandDrawn, c.drawn ? 1 : 0) << c.flags;
    }
    // The player lets go of the weapon before TearDown removes the game's objects, the weapon
    // among them.
    m_player.SetWeaponActor(nullptr);
}

// The registry hands out the test's mesh under its name, and nothing else.
class ParticleMeshes : public ForwardingResources {
public:
    ParticleMeshes(qelRenderResources* real, qelStaticMesh* mesh) : ForwardingResources(real), m_mesh(mesh) {}
    // Compares the text of the name, not the pointer, and so needs a name that is not null. An
    // unknown name gives null, which is what the case of a missing mesh relies on.
    qelStaticMesh* LoadStaticMesh(const char* name, rhiBufferUsage_t, bool) override {
        return std::string(name) == "models/particle.staticmesh" ? m_mesh : nullptr;
    }

private:
    qelStaticMesh* m_mesh;
};

class RenderWorldParticles : public RenderWorldObjects {
protected:
    // The mesh comes first, then the registry that hands it out, then the swap of the global. The
    // definition's scale of 2 is there to show in the transform that the first test checks.
    void SetUp() override {
        RenderWorldObjects::SetUp();
        m_mesh = new qelStaticMesh(m_meshList, "particle");
        m_resources = std::make_unique<ParticleMeshes>(g_pRenderResources, m_mesh.Get());
        m_savedResources = std::exchange(g_pRenderResources, m_resources.get());
        m_def.staticmesh = "models/particle.staticmesh";
        m_def.extraScale = 2.0f;
    }
    // The global goes back first, since the registry it points at is destroyed with the fixture.
    void TearDown() override {
        g_pRenderResources = m_savedResources;
        RenderWorldObjects::TearDown();
    }
    // Built by hand: a live particle as the manager's spawn leaves it.
    qelParticle* Particle(const qelVec3& origin, particleInfo_s* def) {
        auto* particle = qelObject::ConstructObject<qelParticle>();
        particle->vOrigin = origin;
        particle->m_pInfo = def;
        particle->LinkLiveBefore(qelParticle::LiveListHead());
        return particle;
    }

    // Declared before m_mesh, so it is destroyed after it: the mesh was constructed on this list.
    qelResourceNode m_meshList;
    qelRefCountPtr<qelStaticMesh> m_mesh;
    std::unique_ptr<ParticleMeshes> m_resources;
    qelRenderResources* m_savedResources = nullptr;
    // The object list's teardown unlinks the particles, which count down
    // their definitions: these outlive it.
    particleInfo_s m_def;
    particleInfo_s m_lit;
};

// The box reaches 512 from the particle's origin along each axis: x from 10 - 512 = -502 to 10 +
// 512 = 522, and likewise for y about -200 and z about 30. The placement is null because no placed
// level mesh stands behind a particle.
TEST_F(RenderWorldParticles, AStartedMeshParticleStandsUpScaledInABoxOf512) {
    qelParticle* particle = Particle(qelVec3(10.0f, -200.0f, 30.0f), &m_def);
    particle->m_rotation = qelQuat(qelMath::HALF_PI, qelVec3(0.0f, 0.0f, 1.0f));
    Add();
    ASSERT_EQ(m_scene.meshes.size(), 1u);
    const meshAdd_t& added = m_scene.meshes[0];
    EXPECT_EQ(added.mesh, m_mesh.Get());
    EXPECT_EQ(added.placement, nullptr);
    EXPECT_EQ(added.bounds.min, qelVec3(-502.0f, -712.0f, -482.0f));
    EXPECT_EQ(added.bounds.max, qelVec3(522.0f, 312.0f, 542.0f));
    // A mesh point first stands up (a quarter turn about x: y to z, z to -y),
    // is scaled, then takes the particle's orientation for the view.
    const qelMatrix orientation = particle->GetOrientationMatrix(m_view);
    // The three unit points test each axis of the transform by itself, the last one all of them
    // together. It stands up as (3, -5, -2) and is scaled to (6, -10, -4) before the orientation
    // is applied.
    const qelVec3 points[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {3.0f, -2.0f, 5.0f}};
    for (const qelVec3& p : points) {
        const qelVec3 stood(p.x, -p.z, p.y);
        const qelVec3 expected = orientation.TransformPoint(stood * 2.0f);
        const qelVec3 placed = added.transform.TransformPoint(p);
        EXPECT_NEAR(placed.x, expected.x, 1e-4f) << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(placed.y, expected.y, 1e-4f) << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(placed.z, expected.z, 1e-4f) << p.x << " " << p.y << " " << p.z;
    }
}

TEST_F(RenderWorldParticles, DelayedRemovedMeshlessAndKindThreeParticlesAreNoMeshes) {
    particleInfo_s kindThree = m_def;
    kindThree.visibilityType = 3;
    particleInfo_s noMesh = m_def;
    noMesh.staticmesh = "";
    particleInfo_s unknownMesh = m_def;
    unknownMesh.staticmesh = "models/missing.staticmesh";
    const struct {
        const char* name;
        particleInfo_s* def;
        float delay;
        bool removed;
        bool drawn;
    } cases[] = {
        {"started", &m_def, 0.0f, false, true},
        {"its delay just run out", &m_def, -0.25f, false, true},
        {"delayed", &m_def, 0.25f, false, false},
        {"removed", &m_def, 0.0f, true, false},
        {"visibility type 3", &kindThree, 0.0f, false, false},
        {"no mesh", &noMesh, 0.0f, false, false},
        {"a mesh the registry does not have", &unknownMesh, 0.0f, false, false},
        {"no definition", nullptr, 0.0f, false, false},
    };
    for (const auto& c : cases) {
        qelParticle* particle = Particle(qelVec3(0.0f, -100.0f, 0.0f), c.def);
        particle->m_delay = c.delay;
        particle->m_bRemove = c.removed;
        Add();
        EXPECT_EQ(m_scene.meshes.size(), c.drawn ? 1u : 0u) << c.name;
        // Deleted here for two reasons: the next case must count its own particle alone, and a
        // particle counts down its definition when it goes, while three of these definitions are
        // locals that end with the test.
        delete particle;
    }
}

// The particle with the light stands behind the eye and the one without stands in view. Just the
// first is handed on, so the definition's flag decides and not the place.
TEST_F(RenderWorldParticles, ParticlesThatLightHandTheirLightToTheScene) {
    m_lit = m_def;
    m_lit.bSpawnLight = 1;
    Particle(qelVec3(0.0f, -100.0f, 0.0f), &m_def);
    qelParticle* light = Particle(qelVec3(0.0f, 100.0f, 0.0f), &m_lit);
    Add();
    EXPECT_EQ(m_scene.lights, std::vector<qelParticle*>{light});
}

}  // namespace renderWorldObjectsTest
