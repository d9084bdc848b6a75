// The death camera against the demo level's brick wall: the camera's way
// back from the body runs into the south wall's face (y -24), and the view
// stays four units in front of it.

#include <gtest/gtest.h>

#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "level/levelTestSupport.h"
#include "renderer/renderView.h"

using namespace leveltest;

namespace deathCameraWallTest {

class DeathCameraWall : public LoadedDemoLevelTest {
protected:
    void TearDown() override {
        m_player.m_puppet.Release();
        m_player.m_pView = nullptr;
        LoadedDemoLevelTest::TearDown();
    }
    qelPlayer m_player;
};

TEST_F(DeathCameraWall, TheViewStaysFourUnitsOffTheWall) {
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    puppet->vOrigin = qelVec3(400.0f, 100.0f, 0.0f);
    puppet->Health = 100.0f;
    m_player.AttachPuppet(puppet, 0);
    puppet->Spawn();
    auto* world = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
    world->SetRegionIndex(0, false);
    puppet->SpawnComponents();
    qelRenderView view;
    m_player.m_pView = &view;
    qelDamageInfo hit = {};
    hit.inflictor = hit.source = hit.target = puppet;
    hit.hits = 200.0f;
    hit.flags = DF_NORMAL;
    hit.boneID = -1;
    puppet->InflictDamage(hit);
    ASSERT_EQ(puppet->state, PS_DEAD);

    // Facing +y, the orbit's target lies behind the wall; from a camera
    // already beyond it the next one is (400, -101.2, 66.2), and the way
    // there meets the wall's face at y -24.
    view.m_origin = qelVec3(400.0f, -100.0f, 20.0f);
    puppet->DeathCameraTick(qelPlayerInput());
    EXPECT_NEAR(view.m_origin.y, -24.0f + 4.0f, 0.01f);
    EXPECT_NEAR(view.m_origin.x, 400.0f, 0.01f);
    const float fraction = (100.0f + 24.0f) / (100.0f + 101.2f);
    EXPECT_NEAR(view.m_origin.z, fraction * 66.2f, 0.01f);
}

}  // namespace deathCameraWallTest
