// Region marks in a loaded level: the mask sized from the map's region list,
// the single-player mode told before the bit changes, the save hub and the
// null region.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/saves/saveManager.h"
#include "game/world/regionSet.h"
#include "level/levelTestSupport.h"
#include "support/gameRecorders.h"
#include "support/writtenMaps.h"

using namespace leveltest;

namespace regionMarksTest {

using recorders::Log;

constexpr const char* MAP = "levels/regions.map";
constexpr int32 MAP_ID = 21;

class RegionMarksTest : public LevelTest {
protected:
    // Besides the base level, this needs one hub entry for the map with id 21, because marks are
    // kept by map id and the save manager asks for the current map entry.
    void SetUp() override {
        LevelTest::SetUp();
        g_pSaveManager->ClearMarks();
        WriteMap(MAP, WrittenMaps::MapWith(1, 3));
        mapInfo_t* entry = m_game->m_hubInfoList.PushNew()->maps.PushNew();
        entry->levelFile = MAP;
        entry->id = MAP_ID;
        m_game->m_pCurrentMap = entry;
        m_game->m_currentMapID = MAP_ID;
        m_game->m_gameMode = GM_SINGLEPLAYER;
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(new recorders::LoggingSPMode(m_log));
        ASSERT_TRUE(World().LoadMap(MAP)) << Messages();
        // Messages from the load would otherwise turn up in the tests that compare the whole
        // warning list.
        m_levelSystem.Forget();
    }
    void TearDown() override {
        // g_pSaveManager is global and outlives the fixture, so marks are cleared on both sides of
        // a test.
        g_pSaveManager->ClearMarks();
        m_game->m_pCurrentMap = nullptr;
        LevelTest::TearDown();
    }
    // Valid for i from 0 to 2, as the map has three regions.
    qelRegion* Region(uint32 i) { return &World().m_regions[i]; }

    Log m_log;
};

TEST_F(RegionMarksTest, TheModeSeesTheBitBeforeItChangesInSinglePlayerOnly) {
    // The log shows the state before each call: unmarked, then marked, then still marked although
    // the third call clears the bit. Marking a marked region again is reported too.
    g_pSaveManager->MarkRegion(Region(2), true);
    g_pSaveManager->MarkRegion(Region(2), true);
    g_pSaveManager->MarkRegion(Region(2), false);
    EXPECT_EQ(m_log, (Log{"mode:AddWarpPoint 2 unmarked", "mode:AddWarpPoint 2 marked", "mode:AddWarpPoint 2 marked"}));
    EXPECT_FALSE(g_pSaveManager->RegionMarked(Region(2)));
    // Clearing the last bit leaves the mask in place, with its full 8 bytes.
    ASSERT_NE(g_pSaveManager->RegionMask(MAP_ID), nullptr);
    EXPECT_EQ(g_pSaveManager->RegionMask(MAP_ID)->GetSize(), 8) << "3 regions take one 64-bit word";

    m_log.clear();
    // Outside single player the mode hears nothing, yet the bit is still set.
    m_game->m_gameMode = GM_DEATHMATCH;
    g_pSaveManager->MarkRegion(Region(1), true);
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(g_pSaveManager->RegionMarked(Region(1)));
    EXPECT_TRUE(g_pSaveManager->RegionMarked(1));
    EXPECT_FALSE(g_pSaveManager->RegionMarked(Region(0)));
    EXPECT_TRUE(m_levelSystem.Warnings().empty());
}

// The single-player mode's own answer: a level warp to the save hub becomes
// a warp point when its region is marked the first time only.
TEST_F(RegionMarksTest, AWarpPointComesOnlyFromARegionNotMarkedYet) {
    // The shared pointer takes ownership; the raw pointer stays only to read m_warpPoints.
    auto* mode = new qelGameModeSP;
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    m_game->m_pCurrentHub = &m_game->m_hubInfoList[m_game->m_hubInfoList.Length() - 1];
    m_game->m_gameInfo.saveHubMap = 50;
    qelRegionSet& set = *Region(0)->m_pRegionSet;
    // The target map 50 equals saveHubMap, which makes this warp one to the save hub. Checkpoint 7
    // comes back in the warp point, while its mapID is the current map, 21.
    set.flags1 |= RSF_TELEPORT;
    set.args[qelRegionSet::TARGET_MAP_ARG] = 50;
    set.args[qelRegionSet::CHECKPOINT_ARG] = 7;
    g_pSaveManager->MarkRegion(Region(0), true);
    ASSERT_EQ(mode->m_warpPoints.Length(), 1u);
    EXPECT_EQ(mode->m_warpPoints[0].checkpointID, 7);
    EXPECT_EQ(mode->m_warpPoints[0].mapID, MAP_ID);
    mode->m_warpPoints.Clear();
    g_pSaveManager->MarkRegion(Region(0), true);
    EXPECT_EQ(mode->m_warpPoints.Length(), 0u) << "marked already";
    m_game->m_pCurrentHub = nullptr;
    m_game->m_gameInfo.saveHubMap = -1;
}

TEST_F(RegionMarksTest, ANullRegionWarnsWithIdMinusOne) {
    g_pSaveManager->MarkRegion(nullptr, true);
    EXPECT_FALSE(g_pSaveManager->RegionMarked(static_cast<const qelRegion*>(nullptr)));
    // The limit is the mask's 64 bits, not the three regions: ids 0 to 63 are in range and 64 is
    // the first outside.
    EXPECT_FALSE(g_pSaveManager->RegionMarked(64));
    EXPECT_EQ(m_levelSystem.Warnings(),
              (std::vector<std::string>{"qelSaveManagerLocal::MarkRegion: regionID (-1) out of range (mask size=8)\n",
                                        "qelSaveManagerLocal::RegionMarked: regionID (-1) out of range (mask size=8)\n",
                                        "qelSaveManagerLocal::RegionMarked: regionID (64) out of range (mask size=8)\n"}));
    EXPECT_TRUE(m_log.empty()) << "the mode hears of no region";
}

TEST_F(RegionMarksTest, NothingIsMarkedOnTheSaveHubOrWithoutAMapEntry) {
    // The current map is now itself the save hub, so not even an empty mask is made.
    m_game->m_gameInfo.saveHubMap = MAP_ID;
    g_pSaveManager->MarkRegion(Region(0), true);
    EXPECT_EQ(g_pSaveManager->RegionMask(MAP_ID), nullptr);
    // Taking the hub id back leaves the null map entry as the one cause of the second refusal.
    m_game->m_gameInfo.saveHubMap = -1;
    m_game->m_pCurrentMap = nullptr;
    g_pSaveManager->MarkRegion(Region(0), true);
    EXPECT_EQ(g_pSaveManager->RegionMask(MAP_ID), nullptr);
    // Without a mask the answer is a quiet false, unlike the warning for an id outside an existing
    // mask.
    EXPECT_FALSE(g_pSaveManager->RegionMarked(0));
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(m_levelSystem.Warnings().empty());
}

}  // namespace regionMarksTest
