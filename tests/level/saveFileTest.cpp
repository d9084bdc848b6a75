// The save-game file on the packed demo level: the 13 blocks a save writes,
// the check codes the load menu acts on, the slots in the save folder, who
// may save, and the whole-file check that guards a load.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pakFile.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "level/saveFileSupport.h"
#include "math/random.h"

using namespace leveltest;

namespace saveFileTest {

// The shared integer hash of the tables keyed by number.
uint32 IntHash(uint32 x) {
    // Two rounds of xor-shift and multiply, then a last xor-shift. The unsigned product wraps at
    // 32 bits, which the hash relies on. This must stay equal to the hash of the game's tables, or
    // the bucket order expected below no longer matches the file.
    for (int i = 0; i < 2; i++) x = (x ^ (x >> 16)) * 73244475u;
    return x ^ (x >> 16);
}

TEST_F(SaveFileTest, WritesThirteenBlocksInTheirOrder) {
    // Read before the save, since block 5 must hold the seed as it was at that moment.
    const uint64 seed = qelMath::GetRandomSeed();
    ASSERT_TRUE(Saves().WriteSaveFile("saves/save_00.sav"));
    std::string bytes = m_baseDir.Read("saves/save_00.sav");
    qelBlockArchive file(bytes.data(), static_cast<int32>(bytes.size()));
    ASSERT_TRUE(file.IsValid());
    ASSERT_EQ(file.GetBlockCount(), 13);

    // Only the first five bytes are compared, because the magic block can carry more after its
    // NUL. The explicit length keeps that NUL in the expected string.
    EXPECT_EQ(BlockBytes(file, 0).substr(0, 5), std::string("QSAV\0", 5));
    EXPECT_EQ(Int32At(file, 1), 8);
    EXPECT_EQ(BlockText(file, 2), DATE_TEXT);
    EXPECT_EQ(BlockText(file, 3), std::string(g_pPakFile->GetArchiveKey()));
    EXPECT_EQ(BlockText(file, 3).size(), 40u);

    qelBlockArchive version = Nested(file, 4);
    ASSERT_EQ(version.GetBlockCount(), 8);
    EXPECT_EQ(BlockBytes(version, 0).substr(0, 11), std::string("Qel Engine\0", 11));
    EXPECT_EQ(BlockBytes(version, 1).substr(0, 6), std::string("Mirel\0", 6));
    EXPECT_EQ(BlockText(version, 4), "Sorvan 2 ZT");
    // The two arrays are read in pairs, and a block number of 0 skips its pair, since block 0
    // holds text. So block 2 must be 3, block 3 must be 4, and blocks 5, 6 and 7 give version 1,
    // 5, 2, the numbers the check codes test varies.
    const int32 numbers[] = {3, 4, 0, 1, 5, 2};
    const int32 numberBlocks[] = {2, 3, 0, 5, 6, 7};
    for (int32 i = 0; i < 6; i++) {
        if (numberBlocks[i] != 0) EXPECT_EQ(Int32At(version, numberBlocks[i]), numbers[i]) << numberBlocks[i];
    }

    uint64 savedSeed = 0;
    // Copied bytewise, as the block's bytes need not be aligned for a uint64.
    std::memcpy(&savedSeed, BlockBytes(file, 5).data(), 8);
    EXPECT_EQ(savedSeed, seed);
    EXPECT_EQ(Nested(file, 6).GetBlockCount(), 17);
    // An empty table still takes its place in the file, so the numbers of the blocks after it
    // don't shift.
    EXPECT_EQ(Nested(file, 7).GetBlockCount(), 0) << "no region marks: an archive without blocks";
    EXPECT_EQ(Nested(file, 8).GetBlockCount(), 0) << "no actor marks";
    EXPECT_EQ(Nested(file, 9).GetBlockCount(), 5);
    EXPECT_EQ(Nested(file, 10).GetBlockCount(), 5);
    qelBlockArchive game = Nested(file, 11);
    EXPECT_EQ(game.GetBlockCount(), 24);
    EXPECT_EQ(BlockText(game, 0), "Demo");
    EXPECT_EQ(Nested(file, 12).GetBlockCount(), 0) << "the trails' stand-in block";
}

// The order in the file comes from the hash table, neither from the ids nor from the order of
// marking, and a change to the hash or the bucket count would change the files written.
TEST_F(SaveFileTest, MarkTablesAreWrittenInBucketOrder) {
    const int32 marked[] = {1, 7, 12, 100};
    for (int32 mapID : marked) {
        AddDemoMap(mapID);
        g_pSaveManager->MarkActor(mapID, 2, true);
    }
    std::vector<int32> expected(std::begin(marked), std::end(marked));
    // With 53 buckets two ids can share one; the stable sort then keeps them in the order they
    // were marked.
    std::stable_sort(expected.begin(), expected.end(),
                     [](int32 a, int32 b) { return IntHash(uint32(a)) % 53 < IntHash(uint32(b)) % 53; });
    // Pins the computed order to known ids, so that a wrong IntHash fails here and not as a
    // puzzling mismatch with the file. That 12 comes before 7 shows the order is not numeric.
    ASSERT_EQ(expected, (std::vector<int32>{1, 12, 7, 100}));

    ASSERT_TRUE(Saves().WriteSaveFile("saves/save_00.sav"));
    std::string bytes = m_baseDir.Read("saves/save_00.sav");
    qelBlockArchive file(bytes.data(), static_cast<int32>(bytes.size()));
    qelBlockArchive marks = Nested(file, 8);
    ASSERT_EQ(marks.GetBlockCount(), 4);
    std::vector<int32> written;
    for (int32 i = 0; i < 4; i++) {
        // An entry is an archive of two blocks: the map id, then the mask as an archive of its
        // own.
        qelBlockArchive entry = Nested(marks, i);
        ASSERT_EQ(entry.GetBlockCount(), 2);
        written.push_back(Int32At(entry, 0));
        qelBlockArchive mask = Nested(entry, 1);
        ASSERT_EQ(mask.GetBlockCount(), 1);
        // Bit 2 of the first byte is 1 << 2 = 0x04.
        EXPECT_EQ(static_cast<uint8>(BlockBytes(mask, 0)[0]), 0x04) << "actor 2's bit";
    }
    EXPECT_EQ(written, expected);
    // Actor marks go to block 8 and must not leak into the region marks in block 7.
    EXPECT_EQ(Nested(file, 7).GetBlockCount(), 0);
}

struct CheckCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture; each works from the
    // save text it is given.
    std::string (*change)(const std::string& save);
    bool developer;
    // -1 means the file may be loaded; other values name the rule that refused it.
    int32 code;
};

TEST_F(SaveFileTest, CheckCodesFollowTheFirstRuleAFileBreaks) {
    ASSERT_TRUE(Saves().WriteSaveFile("saves/save_00.sav"));
    const std::string written = m_baseDir.Read("saves/save_00.sav");
    // The combined case fixes the order of the rules: a save with other packages and a missing
    // game block gives 7, not 2, so packages are compared before blocks are counted. With
    // developer set, the package difference alone no longer refuses the file. A hash without its
    // NUL gives 3, not 7, because the text is malformed before it can be compared. On a
    // little-endian machine the format bytes 0 0 0 8 read as 134217728 instead of 8, which gives
    // 4.
    const CheckCase cases[] = {
        {"as written", [](const std::string& s) { return s; }, false, -1},
        {"revision 1", [](const std::string& s) { return WithVersion(s, 1, 5, 1); }, false, 5},
        {"minor 4", [](const std::string& s) { return WithVersion(s, 1, 4, 2); }, false, 6},
        {"major 2", [](const std::string& s) { return WithVersion(s, 2, 5, 2); }, false, 6},
        {"format bytes 0 0 0 8", [](const std::string& s) { return WithBlock(s, 1, std::string("\0\0\0\x08", 4)); },
         false, 4},
        {"other magic", [](const std::string& s) { return WithBlock(s, 0, std::string("QSAX\0", 5)); }, false, 3},
        {"12 blocks", [](const std::string& s) { return WithoutLastBlock(s); }, false, 2},
        {"23 game blocks", [](const std::string& s) { return WithShortNested(s, 11); }, false, 2},
        {"16 player blocks", [](const std::string& s) { return WithShortNested(s, 6); }, false, 2},
        {"4 world blocks", [](const std::string& s) { return WithShortNested(s, 10); }, false, 2},
        {"other packages", [](const std::string& s) { return WithBlock(s, 3, std::string(40, '0') + '\0'); }, false,
         7},
        {"other packages and wrong counts",
         [](const std::string& s) { return WithShortNested(WithBlock(s, 3, std::string(40, '0') + '\0'), 11); }, false,
         7},
        {"other packages with developer", [](const std::string& s) { return WithBlock(s, 3, std::string(40, '0') + '\0'); },
         true, -1},
        {"game block not an archive", [](const std::string& s) { return WithBlock(s, 11, std::string(8, 'x')); },
         false, 3},
        {"format block empty", [](const std::string& s) { return WithBlock(s, 1, std::string()); }, false, 3},
        {"hash without its NUL", [](const std::string& s) { return WithBlock(s, 3, std::string(8, 'a')); }, false, 3},
        {"not an archive at all", [](const std::string&) { return std::string("QSAV"); }, false, 1},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same written bytes and overwrites slot 3, so changes don't
        // add up.
        m_baseDir.Write("saves/save_03.sav", c.change(written));
        // Set in every pass, to 0 as well as 1, so one case's value can't decide the next.
        ScopedCvar developerMode(developer, c.developer ? "1" : "0");
        EXPECT_EQ(g_pSaveManager->CheckSaveFile(3), c.code);
    }
    // A missing file shares code 1 with a file that is no archive.
    EXPECT_EQ(g_pSaveManager->CheckSaveFile(4), 1) << "no file";
}

TEST_F(SaveFileTest, SlotSixteenIsNoSlot) {
    // Written by path, since SaveGame refuses the slot. With a sound file in place, the refusals
    // below can only come from the slot number.
    ASSERT_TRUE(Saves().WriteSaveFile("saves/save_16.sav"));
    // 0 is distinct from -1 for a loadable file and 1 for a missing one.
    EXPECT_EQ(g_pSaveManager->CheckSaveFile(16), 0);
    EXPECT_EQ(g_pSaveManager->SaveExists(16), -1);
    EXPECT_FALSE(g_pSaveManager->SaveGame(16));
    EXPECT_FALSE(g_pSaveManager->DeleteSave(16));
    EXPECT_TRUE(std::filesystem::exists(m_baseDir.Path() / "saves/save_16.sav"));
    EXPECT_EQ(std::string(g_pSaveManager->GetSlotDescription(16).c_str()), "Empty Slot");
    // Start from no request, so that one made by LoadSlot would show.
    m_game->m_pendingGameState = GAMESTATE_NONE;
    g_pSaveManager->LoadSlot(16);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE);
    // -1 stands for the quicksave in SaveExists, DeleteSave and GetSlotDescription, but not here.
    g_pSaveManager->LoadSlot(-1);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE) << "LoadSlot takes slots 0 to 15 only";
}

TEST_F(SaveFileTest, SlotsAreFoundByTheirExactNamesAndDescribed) {
    // SaveExists has three answers: 1 for a file, 0 for none in an existing folder, and -1 when
    // there is no folder or no such slot.
    EXPECT_EQ(g_pSaveManager->SaveExists(0), 0);
    m_baseDir.Write("saves/SAVE_00.sav", "x");
    m_baseDir.Write("saves/save_0.sav", "x");
    EXPECT_EQ(g_pSaveManager->SaveExists(0), 0) << "names compare exactly";
    ASSERT_TRUE(g_pSaveManager->SaveGame(0));
    ASSERT_TRUE(g_pSaveManager->QuickSave());
    EXPECT_EQ(g_pSaveManager->SaveExists(0), 1);
    EXPECT_EQ(g_pSaveManager->SaveExists(-1), 1);
    // The description keeps the newline that ends the date text.
    EXPECT_EQ(std::string(g_pSaveManager->GetSlotDescription(0).c_str()), "Demo - " + std::string(DATE_TEXT));
    EXPECT_EQ(std::string(g_pSaveManager->GetSlotDescription(-1).c_str()), "Quicksave - " + std::string(DATE_TEXT));
    EXPECT_EQ(std::string(g_pSaveManager->GetSlotDescription(1).c_str()), "Empty Slot");
    // A file cut short is there but damaged: neither empty nor loadable, and
    // the check says where it breaks.
    m_baseDir.Write("saves/save_02.sav", m_baseDir.Read("saves/save_00.sav").substr(0, 300));
    EXPECT_EQ(std::string(g_pSaveManager->GetSlotDescription(2).c_str()), "Damaged Save");
    EXPECT_EQ(g_pSaveManager->CheckSaveFile(2), 1);
    qelStr reason;
    EXPECT_FALSE(g_pSaveManager->VerifySaveFile(2, reason));
    // rfind with position 0 matches at the start only, so this is a prefix test.
    EXPECT_EQ(std::string(reason.c_str()).rfind("the file is cut short or damaged: ", 0), 0u) << reason.c_str();
    EXPECT_NE(std::string(reason.c_str()).find("past the end (300 bytes)"), std::string::npos) << reason.c_str();
    m_baseDir.Write("saves/quicksave.sav", "x");
    EXPECT_EQ(std::string(g_pSaveManager->GetSlotDescription(-1).c_str()), "Quicksave - Damaged Save");
    ASSERT_TRUE(g_pSaveManager->QuickSave());

    EXPECT_TRUE(g_pSaveManager->DeleteSave(0));
    // A second delete finds nothing and says so.
    EXPECT_FALSE(g_pSaveManager->DeleteSave(0));
    EXPECT_EQ(g_pSaveManager->SaveExists(0), 0);
    EXPECT_TRUE(g_pSaveManager->DeleteSave(-1));
    EXPECT_EQ(g_pSaveManager->SaveExists(-1), 0);

    // Saving does not create the folder; only after Init makes it again does SaveGame succeed.
    std::filesystem::remove_all(m_baseDir.Path() / "saves");
    EXPECT_EQ(g_pSaveManager->SaveExists(0), -1) << "no folder";
    EXPECT_EQ(g_pSaveManager->CheckSaveFile(0), 1);
    EXPECT_EQ(std::string(g_pSaveManager->GetSlotDescription(0).c_str()), "Empty Slot");
    EXPECT_FALSE(g_pSaveManager->SaveGame(0)) << "nowhere to write";
    g_pSaveManager->Init();
    EXPECT_TRUE(std::filesystem::is_directory(m_baseDir.Path() / "saves"));
    EXPECT_TRUE(g_pSaveManager->SaveGame(0));
}

struct CanSaveCase {
    const char* name;
    // Independent of the mode object below: a network game is refused even with a single-player
    // object that has lives left.
    uint8 gameMode;
    // Picks qelGameModeSP or qelGameModeDM; with the latter, lives and noSave are never applied.
    bool singlePlayerMode;
    uint8 lives;
    int16 noSave;
    float health;  // below 0: no puppet
    bool saves;
};

TEST_F(SaveFileTest, OnlyALivingSinglePlayerWithLivesMaySave) {
    // Rows two to six each change one thing from the first, so each refusal has a single cause.
    // The last row has no lives, the no-save flag and no puppet, and still saves, because these
    // are asked of the single-player mode object only.
    const CanSaveCase cases[] = {
        {"single player", 0, true, 3, 0, 100.0f, true},
        {"a network game", 1, true, 3, 0, 100.0f, false},
        {"no lives", 0, true, 0, 0, 100.0f, false},
        {"no-save flag", 0, true, 3, 1, 100.0f, false},
        {"dead", 0, true, 3, 0, 0.0f, false},
        {"no puppet", 0, true, 3, 0, -1.0f, false},
        {"another mode object: no lives asked", 0, false, 0, 1, -1.0f, true},
    };
    for (const CanSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by an earlier row would make the existence check pass or fail wrongly.
        // Removing a file that isn't there is no error.
        std::filesystem::remove(m_baseDir.Path() / "saves/save_05.sav");
        m_game->m_gameMode = c.gameMode;
        if (c.singlePlayerMode) {
            auto* mode = new qelGameModeSP;
            mode->m_lives = c.lives;
            mode->m_bNoSave = c.noSave;
            m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
        } else {
            m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeDM);
        }
        // Cleared first, so a negative health leaves the player without a puppet. Health 0 still
        // attaches one, which keeps "dead" apart from "no puppet".
        Player().m_puppet = nullptr;
        if (c.health >= 0.0f) Puppet()->Health = c.health;
        if (c.health >= 0.0f) Player().m_puppet = Puppet();
        EXPECT_EQ(g_pSaveManager->SaveGame(5), c.saves);
        // A refused save must leave no file behind, not just return false.
        EXPECT_EQ(std::filesystem::exists(m_baseDir.Path() / "saves/save_05.sav"), c.saves);
    }
}

}  // namespace saveFileTest
