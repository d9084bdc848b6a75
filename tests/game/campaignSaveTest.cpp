// The single-player campaign's block in a save game: its 22 blocks, the
// tables a new game writes empty, and what a save and load keeps, drops and
// clears.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/gameModes/gameMode.h"
#include "support/recordingSystem.h"
#include "support/standInGame.h"

namespace campaignSaveTest {

// Checks the campaign's save format by writing a game mode into a block archive and then either
// inspecting the raw blocks or reading them into a second mode. Saved turns a mode into a byte
// string and Load feeds such a string back and reports whether the read held, so a round trip is
// Saved, then Load, then comparing fields. Each test starts with two hubs, which decide what a
// load accepts: a secret mask for a map in neither hub is dropped, while a hub index beyond them
// fails the read.
class CampaignSaveTest : public testing::Test {
protected:
    void SetUp() override {
        // Hub 0 gets map 4 and hub 1 gets map 5; the tests below rely on these numbers.
        for (int16 id = 0; id < 2; id++) {
            hubInfo_t& hub = *m_game->m_hubInfoList.PushNew();
            hub.id = id;
            mapInfo_t& map = *hub.maps.PushNew();
            map.id = static_cast<uint16>(4 + id);
            map.levelFile = "levels/four.map";
        }
    }

    // The mode's blocks as its Serialize appends them.
    static std::string Saved(qelGameModeSP& mode) {
        qelBlockArchive archive(qelBlockArchive::NEW);
        mode.Serialize(archive);
        void* data = nullptr;
        int32 size = 0;
        archive.GetData(&data, &size);
        // The explicit size keeps zero bytes inside the data, and the copy lets the result outlive
        // the local archive.
        return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    }
    // The bytes are taken by value because the archive is given a writable pointer, and the copy
    // stays alive until the read is over.
    static bool Load(qelGameModeSP& mode, std::string bytes) {
        qelBlockArchive archive(bytes.data(), static_cast<int32>(bytes.size()));
        mode.Deserialize(archive);
        return !archive.HasFailed();
    }
    // Sorts the entries by key so that comparisons don't depend on the order in which the hash map
    // visits them.
    static std::vector<std::pair<int32, int32>> Flags(const qelHashMap<int32, uint8>& table) {
        std::vector<std::pair<int32, int32>> flags;
        table.ForEach([&flags](const auto& node) { flags.push_back({node.key, node.value}); });
        std::sort(flags.begin(), flags.end());
        return flags;
    }

    RecordingSystem m_system;
    ScopedGame<> m_game;
};

TEST_F(CampaignSaveTest, ANewGameWritesItsTablesEmpty) {
    qelGameModeSP mode;
    mode.m_lives = 3;
    mode.m_difficulty = 3;
    std::string bytes = Saved(mode);
    qelBlockArchive archive(bytes.data(), static_cast<int32>(bytes.size()));
    ASSERT_EQ(archive.GetBlockCount(), 22);
    EXPECT_EQ(archive.GetBlock(0)[0], 3);
    int32 difficulty = 0;
    std::memcpy(&difficulty, archive.GetBlock(9), 4);
    EXPECT_EQ(difficulty, 3) << "the difficulty is written as an int32";
    // Blocks 14 to 21 are nested archives, one per table. An empty table still takes its block,
    // which keeps the total at 22 and the later indices in place.
    for (int32 table = 14; table < 22; table++) {
        qelBlockArchive entries;
        ASSERT_TRUE(archive.GetArchive(table, entries)) << table;
        EXPECT_EQ(entries.GetBlockCount(), 0) << table;
    }
}

TEST_F(CampaignSaveTest, ASaveAndLoadKeepsTheCampaignAndDropsSecretsOfUnknownMaps) {
    qelGameModeSP saver;
    saver.m_difficulty = 3;
    saver.m_lives = 2;
    saver.m_checkpointID = 17;
    qelMissionObjective objective;
    objective.verb = "Destroy";
    objective.title = "the radar";
    objective.progress = 2;
    objective.required = 5;
    objective.objectiveID = 31;
    objective.index = 1;
    qelArray<qelMissionObjective> list(16);
    list.Push(objective);
    saver.m_objectiveTables.Add(1, list);
    // Hub, map and checkpoint. The hubs run 1, 0, 1 so that a load that sorted or grouped the
    // points would be noticed.
    saver.m_warpPoints.Push({1, 5, 9});
    saver.m_warpPoints.Push({0, 4, 2});
    saver.m_warpPoints.Push({1, 5, 3});
    saver.m_ammoOptions.Add(3, 1);
    // A zero value is still an entry and must come back as {4, 0}, not vanish.
    saver.m_ammoOptions.Add(4, 0);
    saver.m_healthOptions.Add(3, 1);
    saver.m_finishedBossLevels.Add(5, 1);
    saver.m_secretMasks.Add(4, 0x0005);
    saver.m_secretMasks.Add(77, 0x0001);
    saver.MarkHubIntroPlayed(1);
    saver.m_itemCounts.Push({1, 1201, 4});
    saver.m_itemCounts.Push({0, 1300, 1});
    // Must come before the clear below, as the bytes are all that carries the saved campaign over
    // to the loader.
    const std::string bytes = Saved(saver);

    // The running game's own progress, which the load replaces.
    qelGameModeSP::ClearCampaignTables();
    qelGameModeSP loader;
    loader.m_itemCounts.Push({0, 999, 7});
    qelMissionObjective running;
    running.title = "built in the running game";
    qelArray<qelMissionObjective> runningList(16);
    runningList.Push(running);
    // Hub 0 has no objectives in the save, so this list would survive a load that merged instead
    // of replacing.
    loader.m_objectiveTables.Add(0, runningList);
    loader.MarkHubIntroPlayed(0);
    ASSERT_TRUE(Load(loader, bytes));

    EXPECT_EQ(loader.m_difficulty, 3);
    EXPECT_EQ(loader.m_lives, 2);
    EXPECT_EQ(loader.m_checkpointID, 17);
    EXPECT_EQ(loader.m_objectiveTables.Find(0), nullptr) << "objectives cleared before the restore";
    const auto* restored = loader.m_objectiveTables.Find(1);
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->value.Length(), 1u);
    const qelMissionObjective& got = restored->value[0];
    EXPECT_STREQ(got.verb.c_str(), "Destroy");
    EXPECT_STREQ(got.title.c_str(), "the radar");
    EXPECT_EQ(got.progress, 2);
    EXPECT_EQ(got.required, 5);
    EXPECT_EQ(got.objectiveID, 31);
    EXPECT_EQ(got.index, 1);
    ASSERT_EQ(loader.m_warpPoints.Length(), 3u);
    const int32 warps[3][3] = {{1, 5, 9}, {0, 4, 2}, {1, 5, 3}};
    for (uint32 i = 0; i < 3; i++) {
        EXPECT_EQ(loader.m_warpPoints[i].hubIndex, warps[i][0]) << i;
        EXPECT_EQ(loader.m_warpPoints[i].mapID, warps[i][1]) << i;
        EXPECT_EQ(loader.m_warpPoints[i].checkpointID, warps[i][2]) << i;
    }
    using Flagged = std::vector<std::pair<int32, int32>>;
    EXPECT_EQ(Flags(loader.m_ammoOptions), (Flagged{{3, 1}, {4, 0}}));
    EXPECT_EQ(Flags(loader.m_healthOptions), (Flagged{{3, 1}}));
    EXPECT_EQ(Flags(loader.m_finishedBossLevels), (Flagged{{5, 1}}));
    ASSERT_NE(loader.m_secretMasks.Find(4), nullptr);
    EXPECT_EQ(loader.m_secretMasks.Find(4)->value, 0x0005);
    // The load above still succeeded, so an unknown map costs only its own entry.
    EXPECT_EQ(loader.m_secretMasks.Find(77), nullptr) << "map 77 is in no hub";
    EXPECT_TRUE(loader.HubIntroPlayed(1));
    EXPECT_FALSE(loader.HubIntroPlayed(0));
    ASSERT_EQ(loader.m_itemCounts.Length(), 2u);
    EXPECT_EQ(loader.m_itemCounts[0].hubIndex, 1);
    EXPECT_EQ(loader.m_itemCounts[0].itemID, 1201);
    EXPECT_EQ(loader.m_itemCounts[0].count, 4);
    EXPECT_EQ(loader.m_itemCounts[1].itemID, 1300);
}

TEST_F(CampaignSaveTest, AnItemCountIsWrittenAsCountHubAndItem) {
    qelGameModeSP mode;
    // Pushed as hub 1, item 1201, count 4 but stored as 4, 1, 1201; three different values make
    // any swap of fields show.
    mode.m_itemCounts.Push({1, 1201, 4});
    std::string bytes = Saved(mode);
    qelBlockArchive archive(bytes.data(), static_cast<int32>(bytes.size()));
    qelBlockArchive items;
    ASSERT_TRUE(archive.GetArchive(21, items));
    qelBlockArchive entry;
    ASSERT_TRUE(items.GetArchive(0, entry));
    ASSERT_EQ(entry.GetBlockCount(), 3);
    int32 fields[3] = {};
    for (int32 i = 0; i < 3; i++) std::memcpy(&fields[i], entry.GetBlock(i), 4);
    EXPECT_EQ(fields[0], 4);
    EXPECT_EQ(fields[1], 1);
    EXPECT_EQ(fields[2], 1201);
}

TEST_F(CampaignSaveTest, AHubIndexPastTheHubsFailsTheRead) {
    // Table 15 holds the hub intros and 16 the objectives, both keyed by hub. With hubs 0 and 1
    // set up, 2 is the first index out of range.
    for (int32 table : {15, 16}) {
        SCOPED_TRACE(table);
        // Empties the tables on each pass, so that the failure comes from the table under test and
        // not from the pass before.
        qelGameModeSP::ClearCampaignTables();
        qelGameModeSP saver;
        if (table == 15) {
            saver.MarkHubIntroPlayed(2);
        } else {
            // An empty list is enough, since the key alone has to fail the read.
            saver.m_objectiveTables.Add(2, qelArray<qelMissionObjective>(16));
        }
        qelGameModeSP loader;
        EXPECT_FALSE(Load(loader, Saved(saver)));
    }
}

}  // namespace campaignSaveTest
