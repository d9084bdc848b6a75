// Polygon traces against the parts of actors: the demo level's figure,
// posed by its animation track, traced with CF_COLLIDEJOINTS. Rays are
// aimed at the posed joints; what they must hit follows from the flags and
// the actor's state.

#include <gtest/gtest.h>

#include <string>

#include "framework/assertDumps.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/movementComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/components/worldComponent.h"
#include "level/levelTestSupport.h"
#include "math/frustum.h"
#include "renderer/skinnedMesh.h"

using namespace leveltest;

namespace jointTraceTest {

constexpr int32 FIGURE_TYPE = 2000;
constexpr uint32 JOINTS = CF_POLYCOLLISION | CF_COLLIDEJOINTS;
// Short of the walls around the figure's corner of the start floor, well past
// its cylinder (radius 16).
constexpr float REACH = 48.0f;

class JointTrace : public LoadedDemoLevelTest {
protected:
    void SetUp() override {
        LoadedDemoLevelTest::SetUp();
        for (qelActor* actor : Actors()) {
            if (actor->Type == FIGURE_TYPE) m_figure = actor;
        }
        ASSERT_NE(m_figure, nullptr);
        // As the play loop does once a level is loaded.
        for (qelActor* actor : Actors()) actor->SpawnComponents();
        m_game->TickGameObjects();
        m_game->TickGameObjects();
        ASSERT_NE(Render()->Mesh(), nullptr);
        ASSERT_EQ(Render()->RenderSet().nodeMatrices.Length(), Render()->Mesh()->m_nodes.Length());
    }

    qelRenderMeshComponent* Render() const {
        return static_cast<qelRenderMeshComponent*>(m_figure->m_pRenderMeshComponent);
    }
    qelWorldComponent* World_() const { return static_cast<qelWorldComponent*>(m_figure->m_pWorldComponent); }
    const qelMeshFormat::skinnedNode_t& Node(uint32 i) const { return Render()->Mesh()->m_nodes[i]; }
    // The node's box placed by its pose, and its centre.
    // The node's own box, grown about its centre by the scale.
    qelBBox LocalBox(uint32 i, float scale = 1.0f) const {
        const qelMeshFormat::skinnedNode_t& n = Node(i);
        const qelBBox box(qelVec3(n.mins[0], n.mins[1], n.mins[2]), qelVec3(n.maxs[0], n.maxs[1], n.maxs[2]));
        return qelBBox(box.Center() - box.Extents() * scale, box.Center() + box.Extents() * scale);
    }
    qelBBox NodeBounds(uint32 i) const {
        const renderMeshPose_t& pose = Render()->RenderSet();
        return LocalBox(i) * (pose.nodeMatrices[i] * pose.model);
    }
    qelVec3 NodeCentre(uint32 i) const { return NodeBounds(i).Center(); }
    qelFrustum NodeVolume(uint32 i, float scale = 1.0f) const {
        const renderMeshPose_t& pose = Render()->RenderSet();
        return qelFrustum(LocalBox(i, scale)).TransformCopy(pose.nodeMatrices[i] * pose.model);
    }
    bool Trace(const qelVec3& start, const qelVec3& end, uint32 flags, qelActor* source = nullptr) {
        return m_state.Trace(m_clip, World().FindRegionAtPoint(nullptr, start), start, end, flags, source, 0.0f);
    }
    // Along +x through the point, from REACH before it to REACH past it.
    bool TraceThrough(const qelVec3& p, uint32 flags, qelActor* source = nullptr) {
        return Trace(p - qelVec3(REACH, 0, 0), p + qelVec3(REACH, 0, 0), flags, source);
    }
    void ExpectJointHit(float scale = 1.0f) {
        EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_OBJECT));
        EXPECT_EQ(m_clip.pContactCollider, World_());
        ASSERT_GE(m_clip.wBoneID, 0);
        ASSERT_LT(static_cast<uint32>(m_clip.wBoneID), Render()->Mesh()->m_nodes.Length());
        // The figure's bone numbers are its node indices.
        const qelMeshFormat::skinnedNode_t& node = Node(static_cast<uint32>(m_clip.wBoneID));
        EXPECT_EQ(m_clip.impactType, node.kind);
        EXPECT_EQ(m_clip.wBoneType, node.flags & 3);
        // On the bone's box, within float rounding of its faces.
        qelFrustum volume = NodeVolume(static_cast<uint32>(m_clip.wBoneID), scale);
        volume.Expand(0.01f);
        EXPECT_TRUE(volume.ContainsPoint(m_clip.vInterceptVector)) << "on the bone's box";
    }

    qelActor* m_figure = nullptr;
    qelCModelTrace m_state;
    qelClipInfo m_clip;
};

TEST_F(JointTrace, WhichActorsAndPartsAreTested) {
    // Through the pelvis and the figure's upright axis.
    const qelVec3 pelvis(NodeCentre(0).x, m_figure->vOrigin.y, NodeCentre(0).z);
    ASSERT_TRUE(NodeBounds(0).ContainsPoint(pelvis));
    enum expect_t { JOINT, CYLINDER, NOTHING };
    struct partCase_t {
        const char* what;
        uint32 flags;
        int32 actorFlags;
        int32 type;
        uint16 worldFlags;
        int32 partMask;
        bool asSource;
        expect_t expect;
    } cases[] = {
        {"joints", JOINTS, 0, FIGURE_TYPE, 0, 1, false, JOINT},
        {"no CF_COLLIDEJOINTS: the actor pass's cylinder", CF_POLYCOLLISION, 0, FIGURE_TYPE, 0, 1, false, CYLINDER},
        {"CF_NOCLIPACTORS", JOINTS | CF_NOCLIPACTORS, 0, FIGURE_TYPE, 0, 1, false, NOTHING},
        {"the source actor", JOINTS, 0, FIGURE_TYPE, 0, 1, true, NOTHING},
        {"hidden", JOINTS, AF_HIDDEN, FIGURE_TYPE, 0, 1, false, NOTHING},
        {"dead", JOINTS, AF_DEAD, FIGURE_TYPE, 0, 1, false, NOTHING},
        {"a corpse with CF_COLLIDECORPSES", JOINTS | CF_COLLIDECORPSES, AF_DEAD, FIGURE_TYPE, 0, 1, false, JOINT},
        {"a corpse of type 20000", JOINTS | CF_COLLIDECORPSES, AF_DEAD, 20000, 0, 1, false, NOTHING},
        {"non-solid", JOINTS, 0, FIGURE_TYPE, WCF_NONSOLID, 1, false, NOTHING},
        {"non-solid with a shot listener", JOINTS, AF_HASSHOTLISTENER, FIGURE_TYPE, WCF_NONSOLID, 1, false, JOINT},
        {"no node in the render mesh's parts", JOINTS, 0, FIGURE_TYPE, 0, 2, false, NOTHING},
    };
    const int32 flags = m_figure->Flags;
    for (const partCase_t& c : cases) {
        SCOPED_TRACE(c.what);
        m_figure->Flags = flags | c.actorFlags;
        m_figure->Type = c.type;
        World_()->m_flags = c.worldFlags;
        Render()->SetPartMask(c.partMask);
        TraceThrough(pelvis, c.flags, c.asSource ? m_figure : nullptr);
        m_figure->Flags = flags;
        m_figure->Type = FIGURE_TYPE;
        World_()->m_flags = 0;
        Render()->SetPartMask(1);
        switch (c.expect) {
            case JOINT:
                ExpectJointHit();
                break;
            case CYLINDER:
                EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_OBJECT));
                EXPECT_EQ(m_clip.wBoneID, -1);
                EXPECT_NEAR(m_clip.vInterceptVector.x, m_figure->vOrigin.x - World_()->radius - 4.0f, 1e-3f);
                break;
            case NOTHING:
                EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_NONE));
                EXPECT_FLOAT_EQ(m_clip.fraction, 1.0f);
                break;
        }
    }
}

TEST_F(JointTrace, AStartInsideAJoint) {
    const qelVec3 pelvis = NodeCentre(0);
    // Nothing hit before (the trace ends short of the level's meshes): it
    // stops where it starts, facing along the trace.
    ASSERT_TRUE(Trace(pelvis, pelvis + qelVec3(50, 0, 0), JOINTS));
    ExpectJointHit();
    EXPECT_EQ(m_clip.fraction, 0.0f);
    EXPECT_EQ(m_clip.vInterceptVector, pelvis);
    EXPECT_EQ(m_clip.vContactNormal, qelVec3(1, 0, 0));
    EXPECT_TRUE(NodeVolume(static_cast<uint32>(m_clip.wBoneID)).ContainsPoint(pelvis));

    // Toward the north wall, whose face the static pass hits first: the
    // joint it starts in no longer stops it at the start (it may still meet
    // another joint on its way out).
    ASSERT_TRUE(Trace(pelvis, pelvis + qelVec3(0, 800, 0), JOINTS));
    EXPECT_GT(m_clip.fraction, 0.0f);
    EXPECT_NE(m_clip.vInterceptVector, pelvis);
}

TEST_F(JointTrace, ExpandedJointsReachFurther) {
    // The topmost joint box; a ray a tenth of its height above it.
    uint32 top = 0;
    for (uint32 i = 1; i < Render()->Mesh()->m_nodes.Length(); i++) {
        if (NodeBounds(i).max.z > NodeBounds(top).max.z) top = i;
    }
    const qelBBox box = NodeBounds(top);
    const qelVec3 above(box.Center().x, box.Center().y, box.max.z + (box.max.z - box.min.z) * 0.1f);
    EXPECT_FALSE(TraceThrough(above, JOINTS));
    EXPECT_TRUE(TraceThrough(above, JOINTS | CF_EXPANDJOINTNODES));
    ExpectJointHit(1.5f);
    Render()->Flags() |= RMCF_NOEXPANDJOINTS;
    EXPECT_FALSE(TraceThrough(above, JOINTS | CF_EXPANDJOINTNODES));
}

TEST_F(JointTrace, ACylinderPlatformStandsForTheJoints) {
    auto* platform =
        static_cast<qelPlatformComponent*>(m_figure->AddComponent(&qelPlatformComponent::s_runtimeClass));
    platform->collisionType = PCT_CYLINDER;
    platform->collisionRadius = 40.0f;
    platform->collisionHeight = 200.0f;
    const qelVec3 pelvis(NodeCentre(0).x, m_figure->vOrigin.y, NodeCentre(0).z);
    ASSERT_TRUE(NodeBounds(0).ContainsPoint(pelvis));
    ASSERT_TRUE(TraceThrough(pelvis, JOINTS));
    EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_OBJECT));
    EXPECT_NEAR(m_clip.vInterceptVector.x, m_figure->vOrigin.x - 40.0f, 1e-3f);
}

TEST_F(JointTrace, HostileNodesTestNothingTheyDoNotHold) {
    qelSkinnedMesh& mesh = *Render()->Mesh();
    const qelVec3 pelvis(NodeCentre(0).x, m_figure->vOrigin.y, NodeCentre(0).z);
    // Bone numbers that are no node number: the bone is reported, its type is 0.
    for (int32 bone : {300, -5}) {
        SCOPED_TRACE(bone);
        for (qelMeshFormat::skinnedNode_t& node : mesh.m_nodes) node.value = bone, node.flags |= 1;
        ASSERT_TRUE(TraceThrough(pelvis, JOINTS));
        EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_OBJECT));
        EXPECT_EQ(m_clip.wBoneID, bone);
        EXPECT_EQ(m_clip.wBoneType, 0);
    }
    // A box that is not finite is never a candidate and writes no NaN.
    for (qelMeshFormat::skinnedNode_t& node : mesh.m_nodes) node.mins[1] = NAN;
    EXPECT_FALSE(TraceThrough(pelvis, JOINTS));
    EXPECT_EQ(m_clip.fraction, 1.0f);
    EXPECT_TRUE(m_clip.vContactNormal.IsFinite());
    EXPECT_TRUE(m_clip.vInterceptVector.IsFinite());
    EXPECT_TRUE(AssertConditionsIn(m_baseDir).empty()) << "no assertion reached";
}

TEST_F(JointTrace, AMeshWithFewerNodesThanItsPoseTestsOnlyItsOwn) {
    const qelVec3 head = NodeCentre(4);
    const qelVec3 pelvis(NodeCentre(0).x, m_figure->vOrigin.y, NodeCentre(0).z);
    // The pose keeps its twenty matrices; the mesh now holds the pelvis alone.
    qelSkinnedMesh& mesh = *Render()->Mesh();
    const qelMeshFormat::skinnedNode_t root = mesh.m_nodes[0];
    mesh.m_nodes.Clear();
    mesh.m_nodes.Push(root);
    ASSERT_EQ(Render()->RenderSet().nodeMatrices.Length(), 20u);
    EXPECT_FALSE(TraceThrough(head, JOINTS)) << "the head is gone";
    ASSERT_TRUE(TraceThrough(pelvis, JOINTS));
    EXPECT_EQ(m_clip.wBoneID, 0);
    EXPECT_TRUE(AssertConditionsIn(m_baseDir).empty()) << "no assertion reached";
}

// A crate-like actor on the start floor: a world component linking it into
// the actor tree and a static mesh component showing the level's 64-unit block.
class ActorMeshTrace : public LoadedDemoLevelTest {
protected:
    void SetUp() override {
        LoadedDemoLevelTest::SetUp();
        m_world = AddCylinderActor(m_actors, qelVec3(500, 600, 0), 32.0f, 64.0f,
                                   World().FindRegionAtPoint(nullptr, qelVec3(500, 600, 1)));
        m_mesh = static_cast<qelStaticMeshComponent*>(
            m_world->GetOwner()->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
        m_mesh->SetMesh("models/world/box.staticmesh");
        ASSERT_NE(m_mesh->Mesh(), nullptr);
        m_mesh->UpdateTransform();
    }
    bool Trace(uint32 flags) {
        const qelVec3 start(400, 600, 32);
        return m_state.Trace(m_clip, nullptr, start, start + qelVec3(200, 0, 0), flags, nullptr, 0.0f);
    }

    qelWorldComponent* m_world = nullptr;
    qelStaticMeshComponent* m_mesh = nullptr;
    qelCModelTrace m_state;
    qelClipInfo m_clip;
};

TEST_F(ActorMeshTrace, AStaticMeshComponentIsHitByItsTriangles) {
    ASSERT_TRUE(Trace(JOINTS));
    EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_EDGE));
    EXPECT_NEAR(m_clip.vInterceptVector.x, 468.0f, 1e-3f) << "the block's face toward the start";
    EXPECT_EQ(m_clip.vContactNormal, qelVec3(-1, 0, 0));
    EXPECT_EQ(m_clip.pMaterial, m_mesh->Mesh()->m_sections[0].material.Get());
    // A non-solid actor's static mesh is passed through, even with a shot listener.
    m_world->m_flags |= WCF_NONSOLID;
    m_world->GetOwner()->Flags |= AF_HASSHOTLISTENER;
    EXPECT_FALSE(Trace(JOINTS));
}

// The walk reads an actor's ring only when the node holding it overlaps the
// trace, and the figure is filed by the cube of its radius: a point 565
// units away lies in that node only when the cube happens to straddle a
// high split, which moves with the level's extent. The figure is filed at
// the root here, so that the cases test the joint gathering's bounds under
// either tree: the level's own, and one over a box widened east to x 3000.
TEST_F(JointTrace, TheBoundsOfAFastMoverReachWhereItIsHeading) {
    // The pelvis box moved far out in its node's space stands where the
    // posed bounds (worked out before) do not reach, as a joint of a fast
    // mover does before its bounds catch up.
    qelMeshFormat::skinnedNode_t& pelvis = Render()->Mesh()->m_nodes[0];
    for (int32 axis = 0; axis < 2; axis++) pelvis.mins[axis] += 400.0f, pelvis.maxs[axis] += 400.0f;
    const qelBBox moved = NodeBounds(0);
    const qelBBox& posed = Render()->RenderSet().bounds;
    const qelVec3 p = moved.Center();
    ASSERT_FALSE(posed.Overlaps(qelBBox(p - qelVec3(80, 80, 80), p + qelVec3(80, 80, 80)))) << "out of the bounds";
    auto* movement = static_cast<qelMovementComponent*>(m_figure->m_pMovementComponent);
    ASSERT_NE(movement, nullptr);
    // Straight down through it, from above its box.
    const qelVec3 start(p.x, p.y, moved.max.z + 10.0f);
    const qelVec3 end(p.x, p.y, moved.min.z - 10.0f);
    const qelVec3 toward = p - m_figure->vOrigin;
    const struct {
        const char* what;
        qelVec3 velocity;
        bool hit;
    } cases[] = {
        {"standing", {0, 0, 0}, false},
        {"heading for it", {toward.x, toward.y, 0}, true},
        {"heading away", {-toward.x, -toward.y, 0}, false},
    };
    qelAreaNodeTree& tree = World().m_actorNodes;
    for (const bool widened : {false, true}) {
        if (widened) {
            qelBBox wider = tree.m_bounds;
            wider.AddPoint(qelVec3(3000.0f, 0.0f, 0.0f));
            tree.Reset();
            tree.m_bounds = wider;
            tree.BuildNode(0, wider, false);
        }
        World_()->m_areaLink.LinkAtHead(tree.Root()->m_objects, tree.Root());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (widened ? " (widened tree)" : ""));
            movement->velocity = c.velocity;
            EXPECT_EQ(Trace(start, end, JOINTS), c.hit);
            if (c.hit) {
                EXPECT_EQ(m_clip.wBoneID, 0);
            }
        }
    }
}

}  // namespace jointTraceTest
