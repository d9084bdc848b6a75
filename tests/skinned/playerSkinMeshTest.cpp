// A skin's meshes on a puppet of twenty nodes: the third-person weapon
// meshes "weaponMesh_1", "_2", ... up to the first missing number, and the
// player's tick showing the one its current weapon names.

#include <cmath>
#include <fstream>

#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace playerSkinMeshTest {

// Fixture that writes its own meshes, animation and skin definition under the test's base
// directory, so each test can build a twenty-node puppet from known files.
class PlayerSkinMesh : public SkinnedTest {
protected:
    void SetUp() override {
        SkinnedTest::SetUp();
        g_pRenderResources->Init();
        // The three meshes share one skeleton and differ only in path, so a test tells them apart
        // by name.
        WriteMesh(TwentyNodes(), "models/twenty.skinnedmesh");
        WriteMesh(TwentyNodes(), "models/twenty_b.skinnedmesh");
        WriteMesh(TwentyNodes(), "models/twenty_c.skinnedmesh");
        m_anims = WriteAnims({MakeAnim({0, 10, 15, 20})}, "anims/twenty.anim");
        std::filesystem::create_directories(m_baseDir.Path() / "defs");
        // Number 3 is left out on purpose: weaponMesh_4 names a mesh that exists, so only the gap
        // can keep it from being attached.
        std::ofstream(m_baseDir.File("defs/skinInfo.txt"))
            << "Armed\n{\n    mesh \"models/twenty.skinnedmesh\"\n"
               "    weaponMesh_1 \"models/twenty_b.skinnedmesh\"\n"
               "    weaponMesh_2 \"models/twenty_c.skinnedmesh\"\n"
               "    weaponMesh_4 \"models/twenty_b.skinnedmesh\"\n}\n";
        m_game->m_skinDefs.LoadFile("defs/skinInfo.txt");
    }
    void TearDown() override {
        m_game->m_players[0].Reset();
        SkinnedTest::TearDown();
    }

    std::string m_anims;
};

TEST_F(PlayerSkinMesh, TheCurrentWeaponShowsItsThirdPersonMesh) {
    auto* puppet = static_cast<qelPuppet*>(
        MakeActor("models/twenty.skinnedmesh", m_anims, true, qelVec3(0, 0, 0), new qelPuppet));
    qelPlayer& player = m_game->m_players[0];
    player.AttachPuppet(puppet, 0);
    player.SetupSkin("Armed", true);
    // Held by reference, so the checks after each tick below read the current visibility.
    const qelArray<attachedMesh_t>& meshes = Render(puppet)->AttachedMeshes();
    ASSERT_EQ(meshes.Length(), 2u) << "up to the first missing number";
    // The array counts from zero while the skin's keys count from one: weaponMesh_2 is entry 1,
    // the entry a charMeshIndex of 1 shows.
    EXPECT_STREQ(meshes[1].mesh->GetName(), "models/twenty_c.skinnedmesh");

    auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
    weapon->Spawn();
    weapon->m_weaponID = 0;
    player.SetWeaponActor(weapon);
    player.m_state = PLAYER_INLEVEL;
    // Going from 1 to 0 must hide one mesh as it shows the other; -1 names no mesh, so both end
    // hidden.
    for (int16 index : {1, 0, -1}) {
        weapon->charMeshIndex = index;
        player.Tick();
        EXPECT_EQ(meshes[0].visible, index == 0) << index;
        EXPECT_EQ(meshes[1].visible, index == 1) << index;
    }
}

// A dead puppet looks out of its render mesh's node 11: the view stands
// where the animation put that node (its unit box is centred on the joint)
// in the world.
TEST_F(PlayerSkinMesh, TheDeadViewFollowsNodeEleven) {
    auto* puppet = static_cast<qelPuppet*>(
        MakeActor("models/twenty.skinnedmesh", m_anims, true, qelVec3(40, -30, 8), new qelPuppet));
    // With a turn and an origin away from zero, a view that skipped the model matrix would miss
    // the joint.
    puppet->yaw = 0.3f;
    Track(puppet)->Blend(0, 0.0f, 0.0f, ANF_LOOP);
    for (int32 tick = 0; tick < 4; tick++) GameTick();
    // Pose tasks must be finished before the render set is read.
    JobTask_WaitAndFree();
    const renderMeshPose_t& pose = Render(puppet)->RenderSet();
    ASSERT_GT(pose.transforms.Length(), 12u);
    qelVec3 joint[3];
    // Nodes 10, 11 and 12 taken from model space to the world; joint[1] is node 11.
    for (int32 n = 0; n < 3; n++) joint[n] = pose.model.TransformPoint(pose.transforms[10 + n].position);
    // Neighbours over a unit away cannot pass for node 11 within the 0.001 tolerance below.
    ASSERT_GT((joint[1] - joint[0]).Unit(), 1.0f) << "the nodes stand apart";
    ASSERT_GT((joint[2] - joint[1]).Unit(), 1.0f);

    qelRenderView view;
    puppet->state = PS_DEAD;
    puppet->SetupView(view);
    EXPECT_NEAR(view.m_origin.x, joint[1].x, 1e-3f);
    EXPECT_NEAR(view.m_origin.y, joint[1].y, 1e-3f);
    EXPECT_NEAR(view.m_origin.z, joint[1].z, 1e-3f);
    EXPECT_TRUE(std::isfinite(view.m_yaw) && std::isfinite(view.m_pitch) && std::isfinite(view.m_roll));

    puppet->state = PS_GROUND;
    // The view is reused, so the dead origin has to be overwritten.
    puppet->SetupView(view);
    EXPECT_EQ(view.m_origin, puppet->vOrigin) << "alive, the eye is the body's";
}

}  // namespace playerSkinMeshTest
