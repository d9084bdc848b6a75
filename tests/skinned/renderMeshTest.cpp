// The render mesh component on files written by the mesh writer: its keys,
// random and swapped meshes, attachments, visibility, node queries and hot
// points.

#include <fstream>
#include <set>

#include "math/random.h"
#include "skinned/skinnedTestSupport.h"
#include "support/recordingSystem.h"

using namespace skinnedtest;

namespace renderMeshTest {

// Fixture with one mesh family and one misfit: three files of twenty nodes that can stand in for
// each other, and a three-node file that must be refused wherever a twenty-node mesh is expected.
class RenderMesh : public SkinnedTest {
protected:
    void SetUp() override {
        SkinnedTest::SetUp();
        std::filesystem::create_directories(m_baseDir.Path() / "defs");
        // The set is keyed by the base mesh. Its entries are what SwapOutMesh(1) and
        // SwapOutMesh(2) pick, while index 0 means the base mesh itself. The file has to exist
        // before Init, so a test that wants another set rewrites it and calls Init again.
        std::ofstream(m_baseDir.File("defs/skinnedMeshSetInfo.txt"))
            << "\"models/twenty.skinnedmesh\"\n{\n    mesh_1 \"models/twenty_b.skinnedmesh\"\n"
               "    mesh_2 \"models/twenty_c.skinnedmesh\"\n}\n";
        g_pRenderResources->Init();
        WriteMesh(TwentyNodes(), "models/twenty.skinnedmesh");
        WriteMesh(TwentyNodes(), "models/twenty_b.skinnedmesh");
        WriteMesh(TwentyNodes(), "models/twenty_c.skinnedmesh");
        WriteMesh(ThreeNodes(), "models/three.skinnedmesh");
        m_anims = WriteAnims({MakeAnim({0, 10, 15, 20})}, "anims/twenty.anim");
    }
    qelActor* Twenty(bool world = false) { return MakeActor("models/twenty.skinnedmesh", m_anims, world); }

    std::string m_anims;
};

TEST_F(RenderMesh, TheKeysLoadTheMeshStartTheAnimationAndSetTheWeaponFlag) {
    qelActor* actor = Twenty();
    qelRenderMeshComponent* render = Render(actor);
    ASSERT_NE(render->Mesh(), nullptr);
    EXPECT_EQ(render->Mesh(), render->BaseMesh());
    // Both pose sets and the overrides hold one entry per node, which is why a mesh of another
    // node count cannot replace this one later.
    EXPECT_EQ(render->RenderSet().nodeMatrices.Length(), 20u);
    EXPECT_EQ(render->ComputeSet().transforms.Length(), 20u);
    EXPECT_EQ(render->NodeOverrides().Length(), 20u);
    EXPECT_EQ(render->AnimTrack(), Track(actor));
    EXPECT_EQ(Track(actor)->PlayingID(), 0);
    EXPECT_TRUE(Track(actor)->Looping());
    // Counts the alternatives only; the base mesh is not among them.
    ASSERT_NE(render->AltMeshes(), nullptr);
    EXPECT_EQ(render->AltMeshes()->Length(), 2u);

    // Loading again on a live component shows that a key of 0 clears the flag rather than leaving
    // the earlier value in place.
    qelDict keys;
    keys.Set("bRenderAsWeapon", "1");
    render->LoadProperties(&keys);
    EXPECT_EQ(render->Flags(), RMCF_RENDER_AS_WEAPON);
    keys.Set("bRenderAsWeapon", "0");
    render->LoadProperties(&keys);
    EXPECT_EQ(render->Flags(), 0);

    qelDict saved;
    render->SaveProperties(saved);
    qelStr value;
    ASSERT_TRUE(saved.GetString("mesh", value));
    EXPECT_STREQ(value.c_str(), "models/twenty.skinnedmesh");
    ASSERT_TRUE(saved.GetString("anim", value));
    EXPECT_STREQ(value.c_str(), m_anims.c_str());

    // A mesh that does not load leaves the component without one; its tick does nothing.
    qelActor* none = MakeActor("models/missing.skinnedmesh", m_anims);
    EXPECT_EQ(Render(none)->Mesh(), nullptr);
    GameTick();
}

TEST_F(RenderMesh, RandomMeshesSwapsAttachmentsAndVisibility) {
    // The components read their keys through a pointer to this local, so it is declared outside
    // the loop and outlives every spawn.
    qelDict definition;
    definition.Set("mesh", "models/twenty.skinnedmesh");
    definition.Set("bRandomizeMeshes", "1");
    definition.Set("numRandomAltTextures", "3");
    definition.Set("attachMesh_1", "models/twenty_b.skinnedmesh");
    definition.Set("attachMesh_2", "models/three.skinnedmesh");
    definition.Set("showAttachedMesh_1", "1");
    std::set<std::string> seen;
    std::set<int32> textures;
    // A fixed seed makes the run repeatable. With even draws, 60 actors would miss one of three
    // outcomes with a chance of about 3 x (2/3)^60, far below one in a billion.
    qelMath::SetRandomSeed(99);
    for (int32 i = 0; i < 60; i++) {
        auto* actor = new qelActor;
        actor->AddComponent("qelAnimTrackComponent", false);
        auto* render = static_cast<qelRenderMeshComponent*>(actor->AddComponent("qelRenderMeshComponent", false));
        // Set before the spawn calls, because the random choice and the attachments are made from
        // these keys while spawning.
        render->m_pDefinition = &definition;
        // A new recorder for each actor, in place before it spawns, so that the count below is one
        // warning per actor and not a running total.
        RecordingSystem warnings;
        actor->Spawn();
        actor->SpawnComponents();
        seen.insert(render->Mesh()->GetName());
        textures.insert(render->AltTexture());
        // The three-node mesh is refused; one entry in "showAttachedMesh" for
        // one attachment made still shows nothing: the counts differ.
        ASSERT_EQ(render->AttachedMeshes().Length(), 1u);
        EXPECT_FALSE(render->AttachedMeshes()[0].visible);
        ASSERT_EQ(warnings.Warnings().size(), 1u);
        EXPECT_EQ(warnings.Warnings()[0],
                  "qelRenderMeshComponent::AddAttachedMesh: File models/three.skinnedmesh does not match the same "
                  "number of bones (3/20)\n");
        actor->Remove();
    }
    EXPECT_EQ(seen.size(), 3u) << "the base mesh and both alternatives";
    // The key gives a count, not a highest index: 3 yields textures 0 to 2.
    EXPECT_EQ(textures, (std::set<int32>{0, 1, 2}));

    qelActor* actor = Twenty();
    qelRenderMeshComponent* render = Render(actor);
    qelSkinnedMesh* base = render->Mesh();
    // The part mask becomes 1 << index, whether or not the mesh changes: 2 gives 4, and 0 gives 1.
    render->SwapOutMesh(2);
    EXPECT_STREQ(render->Mesh()->GetName(), "models/twenty_c.skinnedmesh");
    EXPECT_EQ(render->PartMask(), 4);
    render->SwapOutMesh(1);
    EXPECT_STREQ(render->Mesh()->GetName(), "models/twenty_b.skinnedmesh");
    render->SwapOutMesh(0);
    EXPECT_EQ(render->Mesh(), base);
    EXPECT_EQ(render->PartMask(), 1);
    // The set has no entry 5, so the base mesh stays, yet the mask still moves to 1 << 5 = 32.
    render->SwapOutMesh(5);
    EXPECT_EQ(render->Mesh(), base);
    EXPECT_EQ(render->PartMask(), 32);
    // Only 0 to 31 name a mask bit. A C++ shift by 32, 40 or -1 is undefined and on common
    // processors would wrap to bit 0, 8 or 31, so the expected mask of 0 shows that the index is
    // checked first.
    for (int32 outside : {32, 40, -1}) {
        render->SwapOutMesh(outside);
        EXPECT_EQ(render->PartMask(), 0) << outside;
        EXPECT_EQ(render->Mesh(), base) << outside;
    }

    // The result is the index of the new attachment, counted from 0.
    EXPECT_EQ(render->AddAttachedMesh("models/twenty_b.skinnedmesh"), 0u);
    EXPECT_EQ(render->AddAttachedMesh("models/twenty_c.skinnedmesh"), 1u);
    EXPECT_EQ(render->AddAttachedMesh(""), 0u);
    // Puts bit 0 back after the loop above left the mask at 0; the sums below count on it.
    render->SwapOutMesh(0);
    render->SetAttachedMeshVisibility(0, true);
    EXPECT_EQ(render->PartMask(), 1 | 2) << "attachment 0 is bit 1";
    // Attachment n owns bit n + 1, so attachment 1 adds 4. Hiding attachment 0 then takes away
    // only its 2.
    render->SetAttachedMeshVisibility(1, true);
    render->SetAttachedMeshVisibility(0, false);
    EXPECT_EQ(render->PartMask(), 1 | 4);
    render->SetAttachedMeshVisibility(2, true);
    EXPECT_EQ(render->PartMask(), 1 | 4) << "no such attachment";
}

TEST_F(RenderMesh, ASwapToAMeshOfAnotherNodeCountIsRefused) {
    std::ofstream(m_baseDir.File("defs/skinnedMeshSetInfo.txt"))
        << "\"models/twenty.skinnedmesh\"\n{\n    mesh_1 \"models/three.skinnedmesh\"\n}\n";
    // Reads the rewritten file, so that alternative 1 is now the three-node mesh.
    g_pRenderResources->Init();
    qelActor* actor = Twenty();
    // Created after the actor, so that only the swap's own warning is counted.
    RecordingSystem warnings;
    Render(actor)->SwapOutMesh(1);
    EXPECT_STREQ(Render(actor)->Mesh()->GetName(), "models/twenty.skinnedmesh");
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0], "qelRenderMeshComponent::SwapOutMesh: File models/three.skinnedmesh does not "
                                      "match the same number of bones (3/20)\n");
    // Poses the mesh that was kept; the node arrays still have to fit it after the refusal.
    GameTick();
}

TEST_F(RenderMesh, NodeQueriesAndOverrides) {
    qelMeshDescription mesh = ThreeNodes();
    // One byte holds three things: the type in the low two bits, the 0x04 flag and the 0x80 bit.
    // Each query masks out its own part and returns it unshifted, hence 4 and not 1 from
    // IsNodeFlagged.
    mesh.nodes[1].flags = 0x04 | 0x80 | 2;
    mesh.nodes[2].partMask = 2;
    WriteMesh(mesh, "models/flagged.skinnedmesh");
    qelActor* actor = MakeActor("models/flagged.skinnedmesh", "");
    qelRenderMeshComponent* render = Render(actor);
    EXPECT_EQ(render->FindNodeByType(2), 1);
    EXPECT_EQ(render->FindNodeByType(3), -1);
    EXPECT_EQ(render->GetNodeType(1), 2);
    EXPECT_EQ(render->IsNodeFlagged(1), 4);
    EXPECT_EQ(render->GetNodeFlagBits(1), 0x80);
    // The indices just outside 0 to 2. They answer 0, the same as a node with nothing set, so a
    // caller cannot tell the two apart.
    for (int32 outside : {-1, 3}) {
        EXPECT_EQ(render->GetNodeType(outside), 0);
        EXPECT_EQ(render->IsNodeFlagged(outside), 0);
        EXPECT_EQ(render->GetNodeFlagBits(outside), 0);
    }
    // The arguments are an angle and an axis. The sign of z shows the wrap: half of pi gives sin =
    // 1, while half of the unwrapped 3 pi would give -1.
    render->SetRotationOffset(1, 3.14159265f * 3, 0, 0, 1);  // wrapped to pi by whole turns
    EXPECT_NEAR(render->NodeOverrides()[1].rotation.z, 1.0f, 1e-6f);
    EXPECT_NEAR(render->NodeOverrides()[1].rotation.w, 0.0f, 1e-6f);
    render->SetScale(2, qelVec3(1, 2, 3));
    EXPECT_EQ(render->NodeOverrides()[2].scale, qelVec3(1, 2, 3));
    // One index past each end. No expectation follows; the calls have only to return without
    // writing outside the three overrides.
    render->SetScale(3, qelVec3(9, 9, 9));
    render->SetRotationOffset(-1, 1, 1, 0, 0);

    // Without an animation every node sits at the origin; node 2 is of part 2.
    qelMeshFormat::skinnedNode_t found{};
    // All distances are equal here, and the lowest index is the one reported.
    EXPECT_TRUE(render->FindClosestNode(qelVec3(0, 0, 0), &found));
    EXPECT_EQ(found.index, 0);
    EXPECT_FALSE(render->FindClosestNode(qelVec3(0, 0, 0), nullptr));
    render->SwapOutMesh(1);  // part mask 2: only node 2 is a candidate
    EXPECT_TRUE(render->FindClosestNode(qelVec3(0, 0, 0), &found));
    EXPECT_EQ(found.index, 2);
}

TEST_F(RenderMesh, HotPointsSpawnByMaskWithTheNodeKindsFlagsOrDealRadialDamage) {
    qelMeshDescription mesh = ThreeNodes();
    mesh.nodes[1].kind = 5;
    // Node, position, mask, first and second effect.
    mesh.hotPoints = {{{1, 0, 0}, 1, 0, 3, 0, 0},       {{0, 2, 0}, 2, 1, 4, 7, 0},
                      {{0, 0, 0}, 4, 2, 0xFFFF, 3, 0}, {{0, 0, 0}, 8, 2, 9, 0, 0}};
    // A first effect of 0xFFFF makes the third hot point deal radial damage instead of spawning
    // particles, with its second effect as a parameter. A second effect of 0 elsewhere adds no
    // particle.
    WriteMesh(mesh, "models/hot.skinnedmesh");
    WriteParticleTypes(m_baseDir, {3, 4, 7});
    qelActor* actor = MakeActor("models/hot.skinnedmesh", "", true, qelVec3(10, 20, 30));
    actor->vScale = qelVec3(1, 2, 2);
    qelRenderMeshComponent* render = Render(actor);
    GameTick();
    EXPECT_EQ(LiveParticles().size(), 0u) << "the mask starts empty";
    // Bits 0 to 3 match the masks 1, 2, 4 and 8 of the four hot points.
    for (int32 bit = 0; bit < 4; bit++) render->ToggleHotPoint(bit, true);
    // Bit 32 does not exist in the mask and is ignored, leaving 1 + 2 + 4 + 8 = 15.
    render->ToggleHotPoint(32, true);
    EXPECT_EQ(render->HotPointMask(), 15u);
    // Exactly one tick, since an enabled hot point fires again on each one and would break the
    // counts below.
    GameTick();
    // Mask 1 on node 0: type 3, flags 1024. Mask 2 on node 1 (kind 5): types
    // 4 and 7, flags 9216. Mask 8: type 9 names no file, nothing.
    const qelParticle* byType[10] = {};
    int32 count = 0;
    for (const qelParticle* spawn : LiveParticles()) {
        ASSERT_EQ(byType[spawn->ParticleType()], nullptr) << "one of each";
        byType[spawn->ParticleType()] = spawn;
        count++;
        EXPECT_EQ(spawn->Owner(), actor);
        EXPECT_EQ(spawn->m_attachCode, -4) << "alignment 0's";
        EXPECT_EQ(spawn->m_parentVelocity, qelVec3(0, 0, 0));
    }
    ASSERT_EQ(count, 3);
    ASSERT_TRUE(byType[3] && byType[4] && byType[7]);
    EXPECT_EQ(byType[3]->m_flags, 1024u);
    // The node's kind adds 8192 to the 1024 that node 0's particle carries.
    EXPECT_EQ(byType[4]->m_flags, 9216u);
    EXPECT_EQ(byType[7]->m_flags, 9216u);
    // The point in its node's space under the node and model matrices of the render set.
    const qelVec3 expected = qelVec3(0, 2, 0) * (render->RenderSet().nodeMatrices[1] * render->RenderSet().model);
    EXPECT_EQ(byType[4]->vOrigin, expected);
    // The radial damage: argument 0 = 5 x |scale|, argument 1 = second effect x 128.
    const qelArray<actionEventRecord_t>& events = qelActionEvent::Recorded();
    ASSERT_EQ(events.Length(), 1u);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].instigator, actor);
    // |(1, 2, 2)| = 3, by the fast inverse square root (within 0.2%).
    EXPECT_NEAR(events[0].args[0], 15.0f, 0.03f);
    // The second effect, 3, times 128.
    EXPECT_EQ(events[0].args[1], 384.0f);
    // The event carries no place of its own: the position is zero although the actor stands at
    // (10, 20, 30).
    EXPECT_EQ(events[0].position, qelVec3(0, 0, 0));
    render->ToggleHotPoint(0, false);
    EXPECT_EQ(render->HotPointMask(), 14u);
}

// Hot points from level actions: 26 sets and 27 clears bit (argument 0 & 31).
TEST_F(RenderMesh, ActionEventsToggleHotPoints) {
    qelActor* actor = Twenty();
    qelRenderMeshComponent* render = Render(actor);
    // Only argument 0 is given; the other seven are zero by aggregate initialisation.
    const auto run = [actor](int32 type, float a0) {
        const float args[8] = {a0};
        qelActionEvent::RunAction(actor, nullptr, type, args, qelVec3(0.0f, 0.0f, 0.0f));
    };
    run(26, 3.0f);
    // The argument is cut to 36, and 36 & 31 = 4. Unlike ToggleHotPoint, which ignores bit 32, the
    // action wraps large values into range.
    run(26, 36.9f);
    EXPECT_EQ(render->HotPointMask(), (1u << 3) | (1u << 4));
    run(27, 3.0f);
    EXPECT_EQ(render->HotPointMask(), 1u << 4);
    // No component is added to this actor, so the action finds no hot points to set and has to
    // cope with that.
    qelActor* withoutMesh = qelObject::ConstructObject<qelActor>();
    const float args[8] = {5.0f};
    qelActionEvent::RunAction(withoutMesh, nullptr, 26, args, qelVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(render->HotPointMask(), 1u << 4) << "another actor's event";
}

}  // namespace renderMeshTest
