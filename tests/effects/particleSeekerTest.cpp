// Head seekers (typeIDs 11 and 297) against a small skinned target written
// by the mesh writer: steering toward the head node, drilling outside the
// head, boring into it; and other particles sticking to or telling the
// actors they hit.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "skinned/skinnedTestSupport.h"
#include "world/worldComponentSupport.h"

using namespace skinnedtest;
using namespace worldtest;

namespace particleSeekerTest {

constexpr uint8 HEAD_KIND = 64;
// The node boxes of the target meshes: 16 units wide, centred this high.
constexpr float NODE_HEIGHT = 32.0f;
constexpr float NODE_HALF = 8.0f;
// In the floor tile's lower triangle, 30 units south of the first target.
const qelVec3 SECOND_PLACE(170.0f, 20.0f, 0.0f);

// Tells which particles an actor's named event carried.
struct ParticleListener : qelBindable {
    std::vector<void*> heard;
    void On(void* particle) { heard.push_back(particle); }
};

class ParticleSeekerTest : public SkinnedTestOver<TileLevel> {
protected:
    qelStr Write(const std::string& keys, int32 typeID = -1) {
        static int32 s_count = 0;
        const std::string name = "particles/seek" + std::to_string(s_count++) + ".particle";
        m_baseDir.Write(name, "fx [1] = { typeID = " + std::to_string(typeID) +
                                  " { probability = 100 instances = 1 frames = 10 " + keys + " } }\n");
        qelGame::cParticleManager->Load(name.c_str());
        return qelStr(name.c_str());
    }
    qelParticle* Spawn(const qelStr& name, const qelVec3& at, qelRegion* region = nullptr) {
        return qelGame::cParticleManager->SpawnParticles(name, nullptr, qelVec3(0, 0, 0), at, qelQuat(0, 0, 0, 1),
                                                         region, nullptr, -1, 0, qelParticleManager::NET_BY_DEFINITION);
    }
    static int32 CountOf(const qelStr& name) {
        int32 count = 0;
        for (const qelParticle* p : LiveParticles()) count += p->m_pFile && p->m_pFile->name == name ? 1 : 0;
        return count;
    }
    // A one-node mesh whose node box spans +-8 around (0, 0, 32), of that
    // joint type (node flags) and impact kind.
    std::string OneNodeMesh(uint8 flags, uint8 kind, const std::string& name) {
        qelMeshDescription mesh = MeshOf({Node(-1, flags, kind)});
        for (skinnedVertex_t& vertex : mesh.vertices) {
            for (float& c : vertex.xyz) c *= NODE_HALF;
            vertex.xyz[2] += NODE_HEIGHT;
        }
        return WriteMesh(mesh, name);
    }
    // A target of radius 10 and height 64 on the floor tile, in the actor
    // tree, posed once. A second target stands apart from the first.
    qelActor* Target(const std::string& mesh, const qelVec3& at = InLower(T_FLOOR, 0.0f)) {
        qelActor* target = MakeActor(mesh, "", true, at);
        qelWorldComponent* world = WorldOf(*target);
        world->SetRegionIndex(Lower(T_FLOOR), false);
        world->radius = 10.0f;
        world->height = 64.0f;
        world->heightOffset = 0.0f;
        world->LinkArea();
        GameTick();
        return target;
    }
    static qelVec3 NodePosition(qelActor* actor, uint32 node) {
        const renderMeshPose_t& pose = Render(actor)->RenderSet();
        return (pose.nodeMatrices[node] * pose.model).GetTranslation();
    }
};

TEST_F(ParticleSeekerTest, HeadSeekersSteerTowardTheHeadNode) {
    const std::string headMesh = WriteMesh(MeshOf({Node(-1), Node(0, 0, HEAD_KIND)}), "meshes/head.skinnedmesh");
    const std::string plainMesh = WriteMesh(MeshOf({Node(-1), Node(0)}), "meshes/plain.skinnedmesh");
    qelActor* withHead = Target(headMesh);
    qelActor* without = Target(plainMesh);
    ASSERT_EQ(Render(withHead)->RenderSet().nodeMatrices.Length(), 2u);
    const qelVec3 head = NodePosition(withHead, 1);
    const qelVec3 middle = without->vOrigin + qelVec3(0.0f, 0.0f, 32.0f);
    // Flying north at 100; the aim point east of it. Beyond 153.6 the aim
    // is raised 102.4 above the aim point, so a particle that high sees
    // it level at the given distance.
    struct row_t {
        const char* what;
        int32 typeID;
        qelActor* target;
        qelVec3 aim;
        qelVec3 from;  // from the aim point
        float elapsed;
        qelVec3 direction;
    };
    const float w300 = 1.0f - (300.0f - 204.8f) / 819.2f * 0.86f;
    const row_t rows[] = {
        {"at 300", 11, withHead, head, qelVec3(-300.0f, 0.0f, 102.4f), 6.0f, qelVec3(w300, 1.0f - w300, 0.0f)},
        {"at 1500", 297, withHead, head, qelVec3(-1500.0f, 0.0f, 102.4f), 6.0f, qelVec3(0.04f, 0.96f, 0.0f)},
        {"within 102.4: straight at it", 11, withHead, head, qelVec3(-30.0f, 0.0f, -40.0f), 6.0f,
         qelVec3(0.6f, 0.0f, 0.8f)},
        {"no head node: half its height", 11, without, middle, qelVec3(-300.0f, 0.0f, 102.4f), 6.0f,
         qelVec3(w300, 1.0f - w300, 0.0f)},
        {"five frames: not yet", 11, withHead, head, qelVec3(-300.0f, 0.0f, 102.4f), 5.0f, qelVec3(0.0f, 1.0f, 0.0f)},
        {"another type", 12, withHead, head, qelVec3(-300.0f, 0.0f, 102.4f), 6.0f, qelVec3(0.0f, 1.0f, 0.0f)},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.what);
        const qelStr name = Write("frames = 100 gravity = 0", row.typeID);
        qelParticle* p = Spawn(name, row.aim + row.from);
        ASSERT_NE(p, nullptr);
        p->SetTarget(row.target);
        p->m_direction = qelVec3(0.0f, 1.0f, 0.0f);
        p->m_velocity = p->m_direction * 100.0f;
        p->m_life = 100.0f - row.elapsed;
        p->Tick();
        EXPECT_NEAR(p->m_direction.x, row.direction.x, 1e-5f);
        EXPECT_NEAR(p->m_direction.y, row.direction.y, 1e-5f);
        EXPECT_NEAR(p->m_direction.z, row.direction.z, 1e-5f);
        // The speed follows the new, unnormalised direction.
        EXPECT_NEAR(p->m_velocity.x, 100.0f * row.direction.x, 1e-3f);
        EXPECT_NEAR(p->m_velocity.y, 100.0f * row.direction.y, 1e-3f);
    }
}

TEST_F(ParticleSeekerTest, AStuckSeekerGoesWhenItsTargetDiesOrHides) {
    const std::string headMesh = WriteMesh(MeshOf({Node(-1), Node(0, 0, HEAD_KIND)}), "meshes/head.skinnedmesh");
    const qelStr end = Write("frames = 100");
    const qelStr seeker = Write("frames = 100 onImpact { [10] { particle = \"" + std::string(end.c_str()) + "\" } }", 11);
    qelActor* target = Target(headMesh);
    for (int32 how : {0, 1, 2}) {
        SCOPED_TRACE(how);
        target->Flags &= ~(AF_HIDDEN | AF_DEAD);
        target->Health = 100.0f;
        qelParticle* p = Spawn(seeker, target->vOrigin);
        ASSERT_NE(p, nullptr);
        p->SetTarget(target);
        p->m_flags |= FXF_STICK_STATIC;
        p->Tick();
        EXPECT_FALSE(p->m_bRemove);
        if (how == 0) target->Flags |= AF_HIDDEN;
        if (how == 1) target->Flags |= AF_DEAD, target->Health = 0.0f;
        if (how == 2) target->Flags |= AF_DEAD, target->Health = 1.0f;  // dead but with health: still there
        const int32 before = CountOf(end);
        p->Tick();
        EXPECT_EQ(p->m_bRemove, how != 2);
        EXPECT_EQ(CountOf(end), before + (how != 2 ? 1 : 0)) << "its life-end impact";
    }
}

// A seeker hitting its own target on a joint that is not the head drills:
// two frames of life a hit, and when none is left the actor impact, the
// file of typeID 600 and the end. On the head joint it bores in: life back
// to full, stuck to that joint, "OnBored" on the target.
TEST_F(ParticleSeekerTest, SeekersDrillOutsideTheHeadAndBoreIntoIt) {
    const qelStr drilled = Write("frames = 100", 600);
    const qelStr blood = Write("frames = 100");
    const std::string keys = "frames = 3 gravity = 0 bPolygonCollision = 1 onCollideActor = 1 "
                             "onImpact { particle = \"" + std::string(blood.c_str()) + "\" }";
    const qelStr seeker = Write(keys, 11);
    const qelVec3 shotFrom(-60.0f, 0.0f, NODE_HEIGHT);

    qelActor* body = Target(OneNodeMesh(0, 0, "meshes/body.skinnedmesh"));
    qelParticle* p = Spawn(seeker, body->vOrigin + shotFrom, Region(Lower(T_FLOOR)));
    ASSERT_NE(p, nullptr);
    p->SetTarget(body);
    p->m_direction = qelVec3(1.0f, 0.0f, 0.0f);
    p->m_velocity = qelVec3(900.0f, 0.0f, 0.0f);  // 15 units a tick
    int32 t = 0;
    for (; t < 8 && p->m_clip.clipResult != CR_OBJECT; t++) p->Tick();
    ASSERT_EQ(p->m_clip.clipResult, static_cast<uint32>(CR_OBJECT)) << "hit within " << t << " ticks";
    EXPECT_EQ(p->m_clip.wBoneID, 0);
    EXPECT_FALSE(p->m_bRemove);
    EXPECT_NEAR(p->m_life, 3.0f - 0.25f * static_cast<float>(t) - 2.0f, 1e-5f) << "two frames for the hit";
    EXPECT_FALSE(p->m_flags & FXF_STICK_CHAR);
    EXPECT_EQ(CountOf(drilled), 0);
    p->Tick();
    EXPECT_TRUE(p->m_bRemove) << "no life left for a second hit";
    EXPECT_EQ(CountOf(drilled), 1);
    EXPECT_EQ(CountOf(blood), 1) << "the actor impact: entry 0 for a joint of kind 0";

    qelActor* head = Target(OneNodeMesh(1, 0, "meshes/skull.skinnedmesh"), SECOND_PLACE);
    ParticleListener bored;
    head->m_events.Add(qelMakeDelegate("OnBored", &bored, &ParticleListener::On));
    p = Spawn(seeker, head->vOrigin + shotFrom, Region(Lower(T_FLOOR)));
    ASSERT_NE(p, nullptr);
    p->SetTarget(head);
    p->m_direction = qelVec3(1.0f, 0.0f, 0.0f);
    p->m_velocity = qelVec3(900.0f, 0.0f, 0.0f);
    for (t = 0; t < 8 && !(p->m_flags & FXF_STICK_CHAR); t++) p->Tick();
    ASSERT_TRUE(p->m_flags & FXF_STICK_CHAR);
    EXPECT_FALSE(p->m_bRemove);
    EXPECT_EQ(p->m_joint, 0);
    EXPECT_EQ(p->GetTarget(), head);
    EXPECT_EQ(bored.heard, std::vector<void*>{p});
    EXPECT_EQ(CountOf(drilled), 1) << "no new drill spawn";
    EXPECT_EQ(CountOf(blood), 2) << "its actor impact";
    // Set back to full, then to 0 by the sticking, then this tick's quarter frame.
    EXPECT_NEAR(p->m_life, -0.25f, 1e-5f);
}

// A seeker that hits its target's cylinder (no joint traced) takes the
// mesh's head node: it sits 8 units off it on each axis, bores in, and
// from then on keeps to the point halfway between the hit and that node.
TEST_F(ParticleSeekerTest, WithoutAJointASeekerSticksByTheHeadNode) {
    qelActor* target = Target(WriteMesh(MeshOf({Node(-1), Node(0, 0, HEAD_KIND)}), "meshes/head.skinnedmesh"));
    ParticleListener bored;
    target->m_events.Add(qelMakeDelegate("OnBored", &bored, &ParticleListener::On));
    const qelStr seeker = Write("frames = 100 gravity = 0 onCollideActor = 1", 11);
    qelParticle* p = Spawn(seeker, target->vOrigin + qelVec3(-40.0f, 0.0f, 20.0f), Region(Lower(T_FLOOR)));
    ASSERT_NE(p, nullptr);
    p->SetTarget(target);
    p->m_velocity = qelVec3(900.0f, 0.0f, 0.0f);
    for (int32 t = 0; t < 8 && !(p->m_flags & FXF_STICK_CHAR); t++) p->Tick();
    ASSERT_TRUE(p->m_flags & FXF_STICK_CHAR);
    EXPECT_EQ(p->m_clip.wBoneID, -1) << "a cylinder hit";
    EXPECT_EQ(p->m_joint, 1);
    const qelVec3 head = NodePosition(target, 1);
    EXPECT_NEAR(p->vOrigin.Distance(head + qelVec3(8.0f, 8.0f, 8.0f)), 0.0f, 1e-3f);
    EXPECT_EQ(bored.heard, std::vector<void*>{p});
    const qelVec3 hit = p->m_clip.vInterceptVector;
    // A point trace meets actors' cylinders 4 units wider than their radius.
    EXPECT_NEAR(hit.x, target->vOrigin.x - 14.0f, 0.01f) << "on the cylinder";
    p->Tick();
    EXPECT_NEAR(p->vOrigin.Distance((hit + head) * 0.5f), 0.0f, 1e-3f);

    // A mesh without a head node: nothing to stick to; the hit goes on as
    // a plain actor impact and the response removes it.
    qelActor* plain = Target(WriteMesh(MeshOf({Node(-1), Node(0)}), "meshes/plain.skinnedmesh"), SECOND_PLACE);
    p = Spawn(seeker, plain->vOrigin + qelVec3(-40.0f, 0.0f, 20.0f), Region(Lower(T_FLOOR)));
    ASSERT_NE(p, nullptr);
    p->SetTarget(plain);
    p->m_velocity = qelVec3(900.0f, 0.0f, 0.0f);
    for (int32 t = 0; t < 8 && !p->m_bRemove; t++) p->Tick();
    EXPECT_TRUE(p->m_bRemove);
    EXPECT_FALSE(p->m_flags & FXF_STICK_CHAR);
}

// A mesh names the impact kind of its nodes; one outside the particle's
// table of 14 entries counts as kind 0.
TEST_F(ParticleSeekerTest, AnImpactKindOutsideTheTableCountsAsZero) {
    const qelStr plain = Write("frames = 100");
    const qelStr metal = Write("frames = 100");
    const std::string keys = "frames = 100 gravity = 0 bPolygonCollision = 1 onCollideActor = 1 onImpact { particle = \"" +
                             std::string(plain.c_str()) + "\" [3] { particle = \"" + std::string(metal.c_str()) +
                             "\" } }";
    const qelStr shot = Write(keys);
    struct Row {
        uint8 kind;
        int32 plain, metal;
    } rows[] = {{3, 0, 1}, {14, 1, 0}, {64, 1, 0}, {255, 1, 0}};
    int32 n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        DeleteLiveParticles();
        // Each target 30 units further north, its shot along x.
        const qelVec3 at(190.0f, 10.0f + 30.0f * static_cast<float>(n), 0.0f);
        qelActor* target = Target(OneNodeMesh(0, row.kind, "meshes/kind" + std::to_string(n++) + ".skinnedmesh"), at);
        qelParticle* p = Spawn(shot, target->vOrigin + qelVec3(-60.0f, 0.0f, NODE_HEIGHT), Region(Lower(T_FLOOR)));
        ASSERT_NE(p, nullptr);
        p->m_velocity = qelVec3(900.0f, 0.0f, 0.0f);
        for (int32 t = 0; t < 8 && !p->m_bRemove; t++) p->Tick();
        ASSERT_TRUE(p->m_bRemove);
        EXPECT_EQ(p->m_clip.impactType, row.kind);
        EXPECT_EQ(CountOf(plain), row.plain);
        EXPECT_EQ(CountOf(metal), row.metal);
        target->vOrigin.z = -1000.0f;  // out of the next shot's way
        WorldOf(*target)->LinkArea();
    }
}

// A figure squashed flat on one axis has joints without an inverse: a
// particle that would stick to one goes on as a plain actor impact.
TEST_F(ParticleSeekerTest, AJointWithoutAnInverseIsNotStuckTo) {
    auto* flat = new qelActor;
    flat->vScale = qelVec3(1.0f, 0.0f, 1.0f);
    qelActor* target = MakeActor(OneNodeMesh(0, 0, "meshes/flat.skinnedmesh"), "", true, InLower(T_FLOOR, 0.0f), flat);
    qelWorldComponent* world = WorldOf(*target);
    world->SetRegionIndex(Lower(T_FLOOR), false);
    world->radius = 10.0f;
    world->height = 64.0f;
    world->LinkArea();
    GameTick();
    const qelStr sticky = Write("frames = 100 gravity = 0 onCollideActor = 1 bStickToSkinnedMesh = 1");
    qelParticle* p = Spawn(sticky, target->vOrigin + qelVec3(-60.0f, 0.0f, NODE_HEIGHT), Region(Lower(T_FLOOR)));
    ASSERT_NE(p, nullptr);
    p->m_velocity = qelVec3(900.0f, 0.0f, 0.0f);
    for (int32 t = 0; t < 8 && !p->m_bRemove; t++) p->Tick();
    EXPECT_EQ(p->m_clip.pContactCollider, world) << "it hit the figure";
    EXPECT_TRUE(p->m_bRemove) << "removed by its response";
    EXPECT_FALSE(p->m_flags & FXF_STICK_CHAR);
    EXPECT_TRUE(std::isfinite(p->m_stickOffset.x) && std::isfinite(p->m_stickOffset.y));
}

}  // namespace particleSeekerTest
