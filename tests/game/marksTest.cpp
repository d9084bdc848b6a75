// Actor marks over map files written to disk: masks sized from the file's
// placed actors on the first mark, the out-of-range warnings, the save hub,
// clearing, and files that cannot be read or are damaged.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/saves/saveManager.h"
#include "support/recordingSystem.h"
#include "support/standInGame.h"
#include "support/writtenMaps.h"

namespace marksTest {

// Writes small map files to disk, marks actors through the global save manager and reads its masks
// back, both as raw bytes and through ActorMarked. A map's entry can be absent, present without
// storage, or sized, and MaskSize tells these apart. The recorded warnings show which refusals are
// silent and which are reported. The parameterised cases run on the same fixture with damaged
// bytes in place of a good file.
constexpr int32 MAP_ID = 12;
constexpr const char* MAP_FILE = "levels/ten.map";

class ActorMarksTest : public testing::Test {
protected:
    // The save manager is global and outlives the fixture, so marks are dropped before and after a
    // test; a mask left under MAP_ID would spoil the checks on the first mark.
    ActorMarksTest() { g_pSaveManager->ClearMarks(); }
    ~ActorMarksTest() override { g_pSaveManager->ClearMarks(); }

    // Gives -1 when the map has no entry, 0 when an entry exists without storage, and the byte
    // count otherwise, so 8 stands for 64 actor ids.
    int32 MaskSize(int32 mapID) const {
        const qelBitMask* mask = g_pSaveManager->ActorMask(mapID);
        return mask ? mask->GetSize() : -1;
    }

    RecordingSystem m_system;
    ScopedGame<> m_game;
    WrittenMaps m_maps;
};

TEST_F(ActorMarksTest, TheMaskIsSizedFromThePlacedActorsOnTheFirstMarkInRange) {
    m_maps.AddMap(MAP_FILE, MAP_ID, 10, 1);
    g_pSaveManager->MarkActor(MAP_ID, 63, true);
    EXPECT_EQ(MaskSize(MAP_ID), 0) << "63 is not below 10: an entry without storage";
    EXPECT_TRUE(m_system.messages.empty());

    g_pSaveManager->MarkActor(MAP_ID, 9, true);
    ASSERT_EQ(MaskSize(MAP_ID), 8);
    g_pSaveManager->MarkActor(MAP_ID, 63, true);
    const uint8* bytes = g_pSaveManager->ActorMask(MAP_ID)->GetMask();
    // Bits run from the lowest in a byte: id 9 is byte 1, bit 1 (0x02), and id 63 is byte 7, bit 7
    // (0x80). Id 63 was refused before the mask existed but fits now, because the limit is then
    // the 64 bits of storage and not the ten placed actors.
    const std::vector<uint8> expected = {0, 0x02, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(std::vector<uint8>(bytes, bytes + 8), expected);
    EXPECT_TRUE(g_pSaveManager->ActorMarked(MAP_ID, 9));
    EXPECT_TRUE(g_pSaveManager->ActorMarked(MAP_ID, 63));
    EXPECT_FALSE(g_pSaveManager->ActorMarked(MAP_ID, 8));
    EXPECT_TRUE(m_system.messages.empty());

    g_pSaveManager->MarkActor(MAP_ID, 9, false);
    EXPECT_FALSE(g_pSaveManager->ActorMarked(MAP_ID, 9));

    // 64 is the first id past 8 bytes of 8 bits; the mark and the read each warn once.
    g_pSaveManager->MarkActor(MAP_ID, 64, true);
    EXPECT_FALSE(g_pSaveManager->ActorMarked(MAP_ID, 64));
    EXPECT_EQ(m_system.Warnings(), (std::vector<std::string>{
                                       "qelSaveManagerLocal::MarkActor: actorID (64) out of range (mask size=8)\n",
                                       "qelSaveManagerLocal::ActorMarked: actorID (64) out of range (mask size=8)\n"}));
}

TEST_F(ActorMarksTest, UnmarkedMapsNegativeIdsAndTheSaveHubReadFalseSilently) {
    m_maps.AddMap(MAP_FILE, MAP_ID, 10, 1);
    m_maps.AddMap("levels/hub.map", 4, 10, 1);
    m_game->m_gameInfo.saveHubMap = 4;
    EXPECT_FALSE(g_pSaveManager->ActorMarked(MAP_ID, 3));
    EXPECT_FALSE(g_pSaveManager->ActorMarked(99, 3));
    g_pSaveManager->MarkActor(4, 3, true);
    EXPECT_EQ(MaskSize(4), -1) << "the save hub is never marked";
    g_pSaveManager->MarkActor(-1, 3, true);
    g_pSaveManager->MarkActor(MAP_ID, -1, true);
    EXPECT_EQ(MaskSize(-1), -1);
    // The read at the top of the test left no entry behind, and a negative actor id makes none
    // either.
    EXPECT_EQ(MaskSize(MAP_ID), -1);
    EXPECT_FALSE(g_pSaveManager->ActorMarked(MAP_ID, -1));
    g_pSaveManager->MarkActor(77, 3, true);
    EXPECT_EQ(MaskSize(77), 0) << "an unknown map keeps an entry without storage";
    EXPECT_TRUE(m_system.messages.empty()) << m_system.All();
}

TEST_F(ActorMarksTest, TheCurrentMapFormAndClearMarks) {
    m_maps.AddMap(MAP_FILE, MAP_ID, 10, 1);
    m_game->m_currentMapID = MAP_ID;
    for (int32 id = 0; id < 10; id++) g_pSaveManager->MarkActorInCurrentMap(id, true);
    for (int32 id = 0; id < 10; id++) EXPECT_TRUE(g_pSaveManager->ActorMarked(MAP_ID, id)) << id;
    g_pSaveManager->ClearMarks();
    for (int32 id = 0; id < 64; id++) EXPECT_FALSE(g_pSaveManager->ActorMarked(MAP_ID, id)) << id;
    EXPECT_EQ(MaskSize(MAP_ID), -1);
}

TEST_F(ActorMarksTest, AnUnreadableFileIsTriedAgainAtTheNextMark) {
    // The map is listed without a file behind it, so the first mark leaves an entry of size 0.
    // That must not count as final, or the file written below would go unread.
    m_maps.AddEntry(MAP_FILE, MAP_ID);
    g_pSaveManager->MarkActor(MAP_ID, 2, true);
    EXPECT_EQ(MaskSize(MAP_ID), 0);
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"qelSaveManagerLocal::MarkActor: cannot read levels/ten.map\n"});
    m_maps.WriteMap(MAP_FILE, WrittenMaps::MapWith(3, 1));
    g_pSaveManager->MarkActor(MAP_ID, 2, true);
    EXPECT_EQ(MaskSize(MAP_ID), 8);
    EXPECT_TRUE(g_pSaveManager->ActorMarked(MAP_ID, 2));
}

struct HostileCase {
    const char* name;
    std::string bytes;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string ValidMapBytes() {
    qelBlockArchive archive(qelBlockArchive::NEW);
    MapFile_Build(WrittenMaps::MapWith(10, 4), archive);
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

// The block count word of a valid file raised past what the file holds.
std::string WithBlockCount(int32 count) {
    std::string bytes = ValidMapBytes();
    // The count is the first word of the file, so overwriting it leaves all the bytes after it as
    // they were.
    std::memcpy(bytes.data(), &count, sizeof(count));
    return bytes;
}

// Adds the parameter through WithParamInterface because ActorMarksTest already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class HostileMapTest : public ActorMarksTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileMapTest, LeavesTheMaskWithoutStorageAndNamesTheMap) {
    m_maps.WriteFile(MAP_FILE, GetParam().bytes);
    m_maps.AddEntry(MAP_FILE, MAP_ID);
    m_game->m_currentMapID = MAP_ID;
    g_pSaveManager->MarkActor(MAP_ID, 1, true);
    EXPECT_EQ(MaskSize(MAP_ID), 0);
    EXPECT_FALSE(g_pSaveManager->ActorMarked(MAP_ID, 1));
    // One warning in total: reading a mask without storage adds none, so it comes from the mark.
    ASSERT_EQ(m_system.Warnings().size(), 1u) << m_system.All();
    EXPECT_NE(m_system.Warnings()[0].find("levels/ten.map"), std::string::npos) << m_system.Warnings()[0];
}

INSTANTIATE_TEST_SUITE_P(Files, HostileMapTest,
                         testing::Values(HostileCase{"Empty", ""}, HostileCase{"Text", "not a map at all\n"},
                                         HostileCase{"HalfAFile", ValidMapBytes().substr(0, ValidMapBytes().size() / 2)},
                                         HostileCase{"HugeBlockCount", WithBlockCount(0x7fffffff)},
                                         HostileCase{"NegativeBlockCount", WithBlockCount(-5)},
                                         HostileCase{"ZeroBlocks", WithBlockCount(0)}),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace marksTest
