// A client's position report applied by the host in a loaded level: the
// puppet takes the reported place and angles, and its world component
// enters the reported region only when that region is new and inside the
// level's region array.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "level/levelTestSupport.h"
#include "support/scopedCvar.h"
#include "support/writtenMaps.h"

using namespace leveltest;

namespace positionReportTest {

constexpr const char* MAP = "levels/reports.map";

class PositionReportTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        WriteMap(MAP, WrittenMaps::MapWith(1, 3));
        ASSERT_TRUE(World().LoadMap(MAP)) << Messages();
        m_player = m_game->GetPlayer(3);
        m_player->m_state = PLAYER_INLEVEL;
        m_puppet = new qelPuppet;
        m_component = static_cast<qelWorldComponent*>(m_puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
        ASSERT_NE(m_component, nullptr);
        m_component->m_pRegion = Region(0);
        m_player->m_puppet = m_puppet;
        m_levelSystem.Forget();
    }

    qelRegion* Region(uint32 i) { return &World().m_regions[i]; }
    // Whether the component is in the region's member ring.
    bool IsMember(uint32 i) {
        const qelAreaLink& head = Region(i)->m_members;
        for (const qelAreaLink* link = head.m_pNext; link != &head; link = link->m_pNext) {
            if (link == &m_component->m_regionLink) return true;
        }
        return false;
    }

    // Queues a report of the region index and grabs it.
    void Report(int16 regionIndex, float x) {
        qelPlayerCmd command;
        command.flags = qelPlayerCmd::CMD_POSITION;
        command.origin = qelVec3(x, 2.0f, 3.0f);
        command.regionIndex = regionIndex;
        command.pitch = 0.125f;
        command.yaw = x / 100.0f;
        m_player->AddCommand(++m_tic, command);
        m_player->GrabNextInput();
        m_player->PopCommand();
    }

    qelPlayer* m_player = nullptr;
    qelPuppet* m_puppet = nullptr;
    qelWorldComponent* m_component = nullptr;
    int32 m_tic = 0;
};

TEST_F(PositionReportTest, ThePuppetTakesTheReportAndANewRegionInsideTheLevel) {
    ScopedCvar loud(developer, "1");
    // The region it is in already: neither entered again nor relinked.
    Report(0, 5.0f);
    EXPECT_EQ(m_puppet->vOrigin.x, 5.0f);
    EXPECT_FALSE(IsMember(0));
    EXPECT_FALSE(m_component->m_areaLink.IsLinked());

    Report(2, 10.0f);
    EXPECT_EQ(m_puppet->vOrigin.x, 10.0f);
    EXPECT_EQ(m_puppet->pitch, 0.125f);
    EXPECT_EQ(m_puppet->yaw, 0.1f);
    EXPECT_EQ(m_component->m_pRegion, Region(2));
    EXPECT_TRUE(IsMember(2));
    EXPECT_TRUE(m_component->m_areaLink.IsLinked()) << "filed into the actor tree";
    EXPECT_TRUE(m_levelSystem.Warnings().empty());

    // Past the region array: the place is still taken, the region kept.
    Report(3, 20.0f);
    EXPECT_EQ(m_puppet->vOrigin.x, 20.0f);
    EXPECT_EQ(m_component->m_pRegion, Region(2));
    Report(-1, 30.0f);
    EXPECT_EQ(m_component->m_pRegion, Region(2));
    EXPECT_EQ(m_levelSystem.Warnings(),
              (std::vector<std::string>{"qelPlayer::GrabNextInput: player 3 Region 3 is out of range!\n",
                                        "qelPlayer::GrabNextInput: player 3 Region -1 is out of range!\n"}));

    Report(1, 40.0f);
    EXPECT_EQ(m_component->m_pRegion, Region(1));
    EXPECT_TRUE(IsMember(1));
    EXPECT_FALSE(IsMember(2));
}

}  // namespace positionReportTest