// The game block of a save game: its 24 blocks, a round trip through a
// fresh game object, and damaged blocks that must leave the game unchanged.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/gameModes/gameMode.h"
#include "game/gameTestSupport.h"
#include "game/sorvanGame.h"
#include "support/recordingSystem.h"

namespace gameSaveBlockTest {

// Saves one game object and loads the result into another, to check the layout of the game block,
// a full round trip, and what happens on damaged input. The fixture fills the saver with
// recognisable values and gives the loader the same hubs but a game mode object of its own. A test
// takes the block from SaveBlock, clears the global object list that both games share, and then
// lets the loader read the block, intact or altered. A damaged block must make the archive report
// failure and leave the loader and the list as they were.
class SaveBlockTest : public GameObjectListTest {
protected:
    void SetUp() override {
        GameObjectListTest::SetUp();
        for (int16 id = 0; id < 2; id++) {
            hubInfo_t& hub = *saver.m_hubInfoList.PushNew();
            hub.id = id;
            hub.title = id == 1 ? "$str_999999" : "First hub";
            mapInfo_t& map = *hub.maps.PushNew();
            // Both hubs have a map with id 4, so the id alone does not identify a map; the current
            // hub decides which one is meant.
            map.id = 4;
            map.levelFile = "levels/four.map";
        }
        // Taken after the loop, when the hub list no longer grows and its elements stay where they
        // are.
        saver.m_pCurrentHub = &saver.m_hubInfoList[1];
        saver.m_tick = 1234;
        saver.m_gameState = GAMESTATE_PLAY;
        saver.m_pendingGameState = GAMESTATE_TITLE;
        // Sets the highest and the lowest bit, so that a value cut short or changed on the way
        // would show.
        saver.m_menuCommands = 0x80000001u;
        saver.m_currentMapID = 4;
        saver.m_gameMode = GM_SINGLEPLAYER;
        saver.m_cheatFlags = 0x24;
        saver.m_bNewGamePending = 1;
        saver.m_voiceHandle = 9;
        saver.m_voicePart = 2;
        saver.m_voiceName = "v/B";
        saver.m_mapName = "levels/four.map";
        saver.m_gameSpeed = 0.5f;
        saver.m_gameSpeedTarget = 0.25f;
        saver.m_gameSpeedRate = 8.0f;
        saver.m_bLoopAllocated = 1;
        saver.m_clientPlayerID[0] = 3;
        saver.m_clientAltPlayerID[0] = 5;
        saver.m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeSP);
        // The block holds only the current hub's title and id, so the loader must already have the
        // hubs that the id refers to.
        loader.m_hubInfoList = saver.m_hubInfoList;
        // A separate object from the saver's, so that tests can tell by its address whether
        // loading replaced the mode or kept it.
        loader.m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeSP);
    }

    // The game block that Serialize appended to a save archive.
    qelBlockArchive SaveBlock() {
        qelBlockArchive save(qelBlockArchive::NEW);
        saver.Serialize(save);
        // EXPECT rather than ASSERT, because googletest's ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_EQ(save.GetBlockCount(), 1);
        qelBlockArchive view;
        EXPECT_TRUE(save.GetArchive(0, view));
        return qelBlockArchive(view);  // a copy of its own
    }

    qelSorvanGame saver;
    qelSorvanGame loader;
};

// Reads a value from the start of a block and ignores the padding behind it. The bytes are copied
// because the data pointer need not be aligned for T. The block must exist and hold at least
// sizeof(T) bytes.
template <typename T>
T ValueOf(qelBlockArchive& archive, int32 block) {
    int32 size = 0;
    const uint8* data = archive.GetBlock(block, &size);
    T value{};
    std::memcpy(&value, data, sizeof(T));
    return value;
}

TEST_F(SaveBlockTest, BlocksInOrderWithTheirWidths) {
    new TestGameObject;
    auto* removed = new TestGameObject;
    new TestGameObject;
    removed->Remove();
    qelBlockArchive block = SaveBlock();
    ASSERT_EQ(block.GetBlockCount(), 24);
    // Padded sizes: every block is a multiple of 8.
    const int32 widths[21] = {16, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 16, 8, 8, 8, 8, 8, 8, 8};
    // The wide blocks follow from the fixture's texts: "$str_999999" takes 12 bytes with its NUL
    // and pads to 16, "levels/four.map" takes exactly 16, and "v/B" takes 4 and pads to 8.
    // Changing those texts can change the table.
    for (int32 i = 0; i < 21; i++) {
        int32 size = 0;
        block.GetBlock(i, &size);
        EXPECT_EQ(size, widths[i]) << "block " << i;
    }
    // A missing translation is stored as written.
    EXPECT_STREQ(reinterpret_cast<const char*>(block.GetBlock(0)), "$str_999999");
    EXPECT_EQ(ValueOf<int32>(block, 1), 1);
    EXPECT_EQ(ValueOf<int32>(block, 2), 1234);
    // Game states are stored as numbers: GAMESTATE_PLAY as 2 here, and the pending GAMESTATE_TITLE
    // as 1 in the next block.
    EXPECT_EQ(ValueOf<int32>(block, 3), 2);
    EXPECT_EQ(ValueOf<int32>(block, 4), 1);
    EXPECT_EQ(ValueOf<uint32>(block, 5), 0x80000001u);
    EXPECT_EQ(ValueOf<int16>(block, 6), 4);
    EXPECT_EQ(ValueOf<uint32>(block, 8), 0x24u);
    EXPECT_EQ(ValueOf<int32>(block, 9), 1);
    EXPECT_EQ(ValueOf<int32>(block, 10), 9);
    EXPECT_EQ(ValueOf<int32>(block, 11), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.GetBlock(12)), "v/B");
    EXPECT_STREQ(reinterpret_cast<const char*>(block.GetBlock(13)), "levels/four.map");
    EXPECT_EQ(ValueOf<float>(block, 14), 0.5f);
    EXPECT_EQ(ValueOf<float>(block, 15), 0.25f);
    EXPECT_EQ(ValueOf<float>(block, 16), 8.0f);
    EXPECT_EQ(ValueOf<int32>(block, 17), 1);
    EXPECT_EQ(ValueOf<int32>(block, 18), 0);
    EXPECT_EQ(ValueOf<uint8>(block, 19), 3);
    EXPECT_EQ(ValueOf<uint8>(block, 20), 5);
    qelBlockArchive mode;
    ASSERT_TRUE(block.GetArchive(21, mode));
    // The mode is an archive inside the block and starts with its class name, from which the
    // loader creates a new mode object.
    EXPECT_STREQ(reinterpret_cast<const char*>(mode.GetBlock(0)), "qelGameModeSP");
    // The live counter can be compared directly, since no object has been made after the save.
    EXPECT_EQ(ValueOf<int32>(block, 22), qelGameObject::GetSerialCounter());
    qelBlockArchive list;
    ASSERT_TRUE(block.GetArchive(23, list));
    EXPECT_EQ(list.GetBlockCount(), 2);  // the removed object is left out
}

TEST_F(SaveBlockTest, RoundTripRestoresStateModeAndSerial) {
    new TestGameObject;
    new TestGameObject;
    qelBlockArchive block = SaveBlock();
    const int32 serial = qelGameObject::GetSerialCounter();
    ClearList();
    qelGameObject::SetSerialCounter(1);
    // Kept only to compare addresses later; loading replaces the mode, so this pointer must not be
    // followed afterwards.
    qelGameMode* oldMode = loader.m_pGameModeObject.Get();

    RecordingSystem messages;
    loader.Deserialize(block);
    ASSERT_FALSE(block.HasFailed()) << block.GetError();
    EXPECT_EQ(ListLength(), 2);
    // The loaded objects' constructors counted on from 1; the saved serial holds.
    EXPECT_EQ(qelGameObject::GetSerialCounter(), serial);
    // The pointers must lead into the loader's own hub list, not the saver's. They are found again
    // from hub id 1 and map id 4.
    EXPECT_EQ(loader.m_pCurrentHub, &loader.m_hubInfoList[1]);
    EXPECT_EQ(loader.m_pCurrentMap, &loader.m_hubInfoList[1].maps[0]);
    EXPECT_EQ(loader.m_tick, 1234);
    EXPECT_EQ(loader.m_gameState, GAMESTATE_PLAY);
    EXPECT_EQ(loader.m_pendingGameState, GAMESTATE_TITLE);
    EXPECT_EQ(loader.m_currentMapID, 4);
    EXPECT_EQ(loader.m_cheatFlags, 0x24u);
    EXPECT_EQ(loader.m_bNewGamePending, 1);
    EXPECT_EQ(loader.m_voiceHandle, 9);
    EXPECT_EQ(loader.m_voicePart, 2);
    EXPECT_STREQ(loader.m_voiceName.c_str(), "v/B");
    EXPECT_STREQ(loader.m_mapName.c_str(), "levels/four.map");
    EXPECT_EQ(loader.m_gameSpeedTarget, 0.25f);
    EXPECT_EQ(loader.m_bLoopAllocated, 1);
    EXPECT_EQ(loader.m_clientAltPlayerID[0], 5);
    ASSERT_NE(loader.m_pGameModeObject.Get(), nullptr);
    EXPECT_NE(loader.m_pGameModeObject.Get(), oldMode);
    EXPECT_TRUE(loader.m_pGameModeObject->IsKindOf(qelGameModeSP::s_runtimeClass));
    // Its rules are no part of the file: a loaded single-player game pauses
    // under the menu and takes cheats, as Init would have it.
    EXPECT_EQ(loader.m_pGameModeObject->m_flags, GMF_PAUSABLE | GMF_CHEATS_ALLOWED);
    EXPECT_STREQ(loader.m_pGameModeObject->m_title, "Singleplayer");
}

TEST_F(SaveBlockTest, NoHubSavesUnknownAndLoadsWithNeither) {
    saver.m_pCurrentHub = nullptr;
    qelBlockArchive block = SaveBlock();
    EXPECT_STREQ(reinterpret_cast<const char*>(block.GetBlock(0)), "Unknown");
    // -1 stands for no hub, and a load must accept it, unlike an id at or above the hub count.
    EXPECT_EQ(ValueOf<int32>(block, 1), -1);
    // Both start out set, so the null checks below pass only if loading really clears them.
    loader.m_pCurrentHub = &loader.m_hubInfoList[0];
    loader.m_pCurrentMap = &loader.m_hubInfoList[0].maps[0];
    loader.Deserialize(block);
    ASSERT_FALSE(block.HasFailed()) << block.GetError();
    EXPECT_EQ(loader.m_pCurrentHub, nullptr);
    EXPECT_EQ(loader.m_pCurrentMap, nullptr);
}

// The block archive with block n replaced by the bytes (or dropped with
// the rest when drop is set).
qelBlockArchive Replaced(qelBlockArchive& original, int32 n, const std::string& bytes, bool drop) {
    qelBlockArchive out(qelBlockArchive::NEW);
    for (int32 i = 0; i < original.GetBlockCount(); i++) {
        // Leaving out just block n would move the later blocks down and put the next one in its
        // place. Cutting the archive here makes n the first missing block.
        if (i == n && drop) break;
        if (i == n) {
            out.AddBlock(bytes.data(), static_cast<int32>(bytes.size()));
        } else {
            out.AddBlockFrom(original, i);
        }
    }
    return out;
}

// The value's four bytes as they lie in memory. The length is passed because the bytes may include
// zeros: on a little-endian machine Int(2) is 02 00 00 00.
std::string Int(int32 value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

TEST_F(SaveBlockTest, DamagedBlocksFailNamingThemAndChangeNothing) {
    new TestGameObject;
    qelBlockArchive block = SaveBlock();
    // Emptied after the save, so that an object found after a failed load can only have come from
    // that load.
    ClearList();
    // Names a class that exists but is not a game mode, while the next archive names a class that
    // does not exist. Both must be refused.
    qelBlockArchive badMode(qelBlockArchive::NEW);
    badMode.WriteString("TestGameObject");
    badMode.Write(uint32{0});
    qelBlockArchive unknownMode(qelBlockArchive::NEW);
    unknownMode.WriteString("NoSuchModeClass");
    unknownMode.Write(uint32{0});
    // Copies an archive's bytes into a string, so that it can stand in the table of cases like any
    // other block content.
    auto whole = [](const qelBlockArchive& a) {
        void* data = nullptr;
        int32 size = 0;
        a.GetData(&data, &size);
        return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    // One kind of damage: which block, its new bytes (not used when drop is set), and the text the
    // error must contain.
    struct Case {
        int32 block;
        std::string bytes;
        bool drop;
        const char* named;
    };
    const Case cases[] = {
        {1, Int(2), false, "block 1"},                 // hub id not below the hub count
        {1, Int(0x7fff), false, "block 1"},
        {1, "", true, "block 1"},                      // missing
        {2, "", false, "block 2"},                     // short
        {12, "noNUL!!!", false, "block 12"},           // text without its NUL
        {13, "x", true, "block 13"},
        {3, Int(8), false, "block 3"},                 // no loop id
        {4, Int(-1), false, "block 4"},
        {4, Int(199), false, "block 4"},
        {7, Int(256), false, "block 7"},               // no mode byte
        {11, Int(-1), false, "block 11"},              // voice part below 0
        {11, Int(std::numeric_limits<int32>::max()), false, "block 11"},
        {21, whole(badMode), false, "block 21"},       // not a game mode
        {21, whole(unknownMode), false, "block 21"},
        {21, "junk", false, "block 21"},
        {22, "", true, "block 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        qelBlockArchive hostile = Replaced(block, c.block, c.bytes, c.drop);
        qelGameMode* mode = loader.m_pGameModeObject.Get();
        // Differs from the saved 1234, so a tick taken over before the failure would show. With
        // block 22 missing, everything before it is good, so the loader may not apply any block
        // until all of them have been checked.
        loader.m_tick = 77;
        RecordingSystem messages;
        loader.Deserialize(hostile);
        EXPECT_TRUE(hostile.HasFailed());
        EXPECT_NE(std::string(hostile.GetError()).find(c.named), std::string::npos) << hostile.GetError();
        EXPECT_EQ(loader.m_tick, 77);
        EXPECT_EQ(loader.m_pGameModeObject.Get(), mode);
        EXPECT_EQ(ListLength(), 0);
        // Keeps objects left by one failing case from upsetting the count in the next.
        ClearList();
    }
}

TEST_F(SaveBlockTest, ObjectListSkipsUnknownClassesAndDiscardsAFailedRead) {
    new TestGameObject;
    new TestGameObject;
    qelBlockArchive block = SaveBlock();
    ClearList();
    qelBlockArchive list;
    ASSERT_TRUE(block.GetArchive(23, list));
    qelBlockArchive stranger(qelBlockArchive::NEW);
    stranger.WriteString("NoSuchObjectClass");
    stranger.Write(uint32{0});
    // The unknown class stands between two good objects, so a count of 2 proves that reading goes
    // on after it.
    qelBlockArchive mixed(qelBlockArchive::NEW);
    mixed.AddBlockFrom(list, 0);
    mixed.AddArchive(stranger);
    mixed.AddBlockFrom(list, 1);
    {
        // Block 23 is the last one, so dropping it removes nothing else, and the archive appended
        // next takes its place.
        qelBlockArchive withStranger = Replaced(block, 23, "", true);
        withStranger.AddArchive(mixed);
        RecordingSystem messages;
        loader.Deserialize(withStranger);
        EXPECT_FALSE(withStranger.HasFailed()) << withStranger.GetError();
        EXPECT_EQ(ListLength(), 2);
        EXPECT_NE(messages.All().find("NoSuchObjectClass"), std::string::npos);
    }
    ClearList();
    qelBlockArchive broken(qelBlockArchive::NEW);
    broken.AddBlockFrom(list, 0);
    // Not an archive at all, unlike the unknown class above, so the whole load fails instead of
    // skipping it.
    broken.AddBlock("junk", 4);
    qelBlockArchive withJunk = Replaced(block, 23, "", true);
    withJunk.AddArchive(broken);
    RecordingSystem messages;
    loader.Deserialize(withJunk);
    EXPECT_TRUE(withJunk.HasFailed());
    // The first object in the list was good, so the empty list shows that a failed read also
    // discards what it had already loaded.
    EXPECT_EQ(ListLength(), 0);
}

}  // namespace gameSaveBlockTest
