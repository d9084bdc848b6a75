// The cheat manager: the unlocks kept in "cm_password", the typed codes,
// announcing new unlocks, the hidden cheat cvars, turning cheats off, the
// labels and the cheat pickup.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "game/cheats/cheatFlags.h"
#include "game/cheats/cheatManager.h"
#include "game/cheatTestSupport.h"
#include "game/playerTestSupport.h"
#include "social/socialManager.h"
#include "support/playRecorders.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/soundShaderLog.h"

namespace cheatManagerTest {

// The unlock flags as a list of their indices.
std::vector<int32> Unlocked() {
    std::vector<int32> indices;
    // Walking upwards gives an ascending list, so tests can compare it directly with a written
    // one.
    for (int32 i = 0; i < qelCheatManager::NUM_UNLOCKS; i++) {
        if (g_pCheatManager->IsCheatUnlocked(i)) indices.push_back(i);
    }
    return indices;
}

// Has the same ascending order as Unlocked(), so the two lists compare equal when everything is
// unlocked.
std::vector<int32> AllIndices() {
    std::vector<int32> all;
    for (int32 i = 0; i < qelCheatManager::NUM_UNLOCKS; i++) all.push_back(i);
    return all;
}

// The code texts, one word per row, as the setting holds them.
std::vector<std::string> Codes() {
    // Reading the codes from the cvar keeps their texts out of the tests. A word's position is its
    // row number, which the mask and length tables below rely on.
    std::istringstream words(qelCvar::Find("cm_codes")->GetValue());
    std::vector<std::string> codes;
    for (std::string word; words >> word;) codes.push_back(word);
    return codes;
}

// The cheat manager and the social manager are reached through globals, so their state would carry
// over from test to test. Both are therefore cleared before and after each test. HUD texts go to
// the log, sounds to a list of their own and console messages to the recording system.
class CheatManagerTest : public playertest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        g_pCheatManager->LockCheats(qelCheatManager::ALL_UNLOCKS);
        g_pSocialManager->m_flags = 0;
    }
    void TearDown() override {
        g_pCheatManager->LockCheats(qelCheatManager::ALL_UNLOCKS);
        g_pSocialManager->m_flags = 0;
        PlayerTest::TearDown();
    }
    int32 NewCheatNotices() const {
        int32 count = 0;
        // The comparison yields 1 or 0, so the sum counts exact matches over the whole test, not
        // since the last call.
        for (const std::string& entry : m_log) count += entry == "hud:MessageToAll $new_cheat_enabled 120";
        return count;
    }

    // Has to be declared before the HUD recorder, which is built with it.
    recorders::Log m_log;
    recorders::HudRecorder m_hud{m_log};
    recorders::SoundShaderLog m_sounds;
    cheattest::BracketTranslation m_translation;
    RecordingSystem m_system;
};

TEST_F(CheatManagerTest, TheStoredUnlocksComeBackExactly) {
    qelCvar& password = *qelCvar::Find("cm_password");
    ScopedCvar kept(password, "0");
    EXPECT_EQ(password.flags, CVF_STRING | CVF_SAVED);
    struct row_t {
        const char* name;
        std::vector<int32> flags;
    };
    const row_t rows[] = {{"five and eight", {5, 8}}, {"all thirty", AllIndices()}, {"none", {}}};
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        g_pCheatManager->LockCheats(qelCheatManager::ALL_UNLOCKS);
        for (int32 index : row.flags) g_pCheatManager->UnlockCheat(index, false);
        // Shutdown() writes the unlocks to the cvar and Init() reads them back, so the pair stands
        // for leaving the game and starting it again.
        g_pCheatManager->Shutdown();
        const std::string stored = password.GetValue();
        EXPECT_NE(stored, "0") << "even no unlocks are stored as a word of their own";
        char* end = nullptr;
        // The 64-bit conversion lets a number outside the 32-bit range show up as such, and the
        // end pointer reveals any character left after the digits.
        const long long value = std::strtoll(stored.c_str(), &end, 10);
        EXPECT_EQ(*end, '\0') << stored;
        EXPECT_GE(value, INT32_MIN);
        EXPECT_LE(value, INT32_MAX) << "a signed 32-bit decimal";
        // Everything is unlocked before loading, so Init() passes only if it also clears the flags
        // that were not stored. Starting from none would hide a load that merely adds.
        g_pCheatManager->UnlockCheats(qelCheatManager::ALL_UNLOCKS, false);
        g_pCheatManager->Init();
        EXPECT_EQ(Unlocked(), row.flags);
    }
}

TEST_F(CheatManagerTest, StoredTextsReadAsTheUnsignedConversionGives) {
    qelCvar& password = *qelCvar::Find("cm_password");
    ScopedCvar kept(password, "0");
    for (const char* nothing : {"0", "abc", ""}) {
        // Starting with all unlocked shows that these texts really empty the set and are not just
        // ignored.
        g_pCheatManager->UnlockCheats(qelCheatManager::ALL_UNLOCKS, false);
        password.Set(nothing);
        g_pCheatManager->Init();
        EXPECT_EQ(Unlocked(), std::vector<int32>{}) << '"' << nothing << '"';
    }
    // A minus sign wraps round: "-1" is the same word as 4294967295, and
    // "-7" the same as 4294967289.
    const std::pair<const char*, const char*> same[] = {{"-1", "4294967295"}, {"-7", "4294967289"}};
    for (const auto& [negative, unsignedText] : same) {
        password.Set(unsignedText);
        g_pCheatManager->Init();
        // What the unsigned text loads is taken as the expected result, so the test does not
        // depend on how a stored word is turned into flags.
        const std::vector<int32> expected = Unlocked();
        password.Set(negative);
        g_pCheatManager->Init();
        EXPECT_EQ(Unlocked(), expected) << negative;
    }
}

TEST_F(CheatManagerTest, TheCodesAreUpperCaseWordsOfTheTableLengths) {
    // In row order, so the first code has 10 letters. The longest, 22 in row 11 counting from 0,
    // is the value GetMaxCodeLength() has to give.
    const std::vector<size_t> lengths = {10, 9, 12, 7, 8, 16, 11, 6, 9, 11, 11, 22, 19, 15, 8, 6};
    const std::vector<std::string> codes = Codes();
    ASSERT_EQ(codes.size(), lengths.size());
    for (size_t row = 0; row < codes.size(); row++) {
        EXPECT_EQ(codes[row].size(), lengths[row]) << codes[row];
        // The cast is needed because std::isupper is undefined for negative values, which a plain
        // char can hold.
        for (char c : codes[row]) EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c))) << codes[row];
        // Comparing with the earlier rows alone still covers each pair once.
        for (size_t other = 0; other < row; other++) EXPECT_NE(codes[row], codes[other]);
    }
    EXPECT_EQ(g_pCheatManager->GetMaxCodeLength(), 22u);
    EXPECT_EQ(qelCvar::Find("cm_codes")->flags & CVF_HIDDEN, CVF_HIDDEN) << "no listing shows them";
    EXPECT_EQ(qelCvar::Find("cm_codes")->flags & CVF_SAVED, 0u);
}

TEST_F(CheatManagerTest, EachCodeGivesItsRowsMask) {
    // Bit n stands for unlock index n: 0x20 in row 0 is index 5, and 0xc200 in row 12 is indices
    // 9, 14 and 15. The table runs parallel to the codes, so a new code needs its mask at the same
    // position.
    const uint32 masks[] = {0x20,  0x40,       0x80,       0x100,  0x200,   0x400,   0x800,   0x1000,
                            0x4000, 0x8000, 0x20000000, 0xffffffff, 0xc200, 0x10000, 0x20000, 0x40000};
    const std::vector<std::string> codes = Codes();
    ASSERT_EQ(codes.size(), 16u);
    for (size_t row = 0; row < codes.size(); row++) EXPECT_EQ(g_pCheatManager->GetCodeFlags(codes[row].c_str()), masks[row]);
    // Zero means that no code matched, and an empty or null text is answered the same way.
    EXPECT_EQ(g_pCheatManager->GetCodeFlags("NOSUCHCODE"), 0u);
    EXPECT_EQ(g_pCheatManager->GetCodeFlags(""), 0u);
    EXPECT_EQ(g_pCheatManager->GetCodeFlags(nullptr), 0u);
}

TEST_F(CheatManagerTest, ACodeInAnyCaseUnlocksPlaysAndSays) {
    const std::vector<std::string> codes = Codes();
    std::string mixed = codes[0];
    // Lowering every second letter gives a text that is neither all upper nor all lower case, so a
    // match needs a comparison that ignores case.
    for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::tolower(mixed[i]));
    qelStr message = "untouched";
    ASSERT_TRUE(g_pCheatManager->EnterCode(mixed.c_str(), &message));
    EXPECT_EQ(Unlocked(), std::vector<int32>{5});
    // The number in the identifier is 6 while the unlocked index is 5, so the two must not be
    // mixed up.
    EXPECT_STREQ(message.c_str(), "[cheat_entered_6]");
    ASSERT_EQ(m_sounds.sounds.size(), 1u);
    EXPECT_EQ(m_sounds.sounds[0].refIndex, 601);
    EXPECT_FLOAT_EQ(m_sounds.sounds[0].volume, 1.0f);
    EXPECT_EQ(m_sounds.sounds[0].actor, nullptr);
    EXPECT_EQ(m_sounds.sounds[0].position.x, 0.0f);

    // Entered again: the same sound and message, and no notice of a new cheat.
    message = "";
    EXPECT_TRUE(g_pCheatManager->EnterCode(codes[0].c_str(), &message));
    EXPECT_STREQ(message.c_str(), "[cheat_entered_6]");
    EXPECT_EQ(m_sounds.sounds.size(), 2u);
    // The count runs from the start of the test, so this also shows that the first entry gave no
    // notice, although it did unlock something.
    EXPECT_EQ(NewCheatNotices(), 0);
    EXPECT_TRUE(g_pCheatManager->EnterCode(codes[0].c_str(), nullptr)) << "the message is optional";
}

TEST_F(CheatManagerTest, ACodeWithSpaceAroundItIsNoCode) {
    const std::string code = Codes()[0];
    // Besides the spaces, a code without its first letter and a code typed twice are tried, so
    // neither a part of a code nor a longer text containing it may match.
    for (const std::string& typed : {" " + code, code + " ", code.substr(1), code + code}) {
        qelStr message = "untouched";
        EXPECT_FALSE(g_pCheatManager->EnterCode(typed.c_str(), &message)) << '"' << typed << '"';
        // A refused code must leave the caller's message as it was.
        EXPECT_STREQ(message.c_str(), "untouched");
    }
    EXPECT_FALSE(g_pCheatManager->EnterCode(nullptr, nullptr));
    EXPECT_EQ(Unlocked(), std::vector<int32>{});
    EXPECT_TRUE(m_sounds.sounds.empty());
}

TEST_F(CheatManagerTest, TheWideCodesUnlockTheirSets) {
    const std::vector<std::string> codes = Codes();
    // The narrower set comes first, so the second code has to add the remaining indices to three
    // that are already there.
    EXPECT_TRUE(g_pCheatManager->EnterCode(codes[12].c_str(), nullptr));
    EXPECT_EQ(Unlocked(), (std::vector<int32>{9, 14, 15}));
    EXPECT_TRUE(g_pCheatManager->EnterCode(codes[11].c_str(), nullptr));
    EXPECT_EQ(Unlocked(), AllIndices());
    EXPECT_EQ(g_pCheatManager->UnlockedMask(), 0x3fffffffu) << "bits 30 and 31 stand for nothing";
}

TEST_F(CheatManagerTest, UnlockingAnnouncesOnceAndOnlyWhatIsNew) {
    // 0x120 is bits 5 and 8. The return value tells whether at least one of the asked unlocks was
    // new, whether or not it is announced.
    EXPECT_TRUE(g_pCheatManager->UnlockCheats(0x120, true));
    EXPECT_EQ(NewCheatNotices(), 1) << "one notice for two new cheats";
    // 0x320 holds the same two bits and bit 9, so a partly known mask still counts as new.
    // Repeating it then returns false and adds no notice.
    EXPECT_TRUE(g_pCheatManager->UnlockCheats(0x320, true)) << "index 9 is new";
    EXPECT_EQ(NewCheatNotices(), 2);
    EXPECT_FALSE(g_pCheatManager->UnlockCheats(0x320, true));
    EXPECT_EQ(NewCheatNotices(), 2);
    EXPECT_TRUE(g_pCheatManager->UnlockCheats(0x1000, false));
    EXPECT_EQ(NewCheatNotices(), 2) << "not asked to announce";
    EXPECT_TRUE(g_pCheatManager->UnlockCheat(3, true));
    EXPECT_FALSE(g_pCheatManager->UnlockCheat(3, true));
    EXPECT_EQ(NewCheatNotices(), 3);
    EXPECT_EQ(Unlocked(), (std::vector<int32>{3, 5, 8, 9, 12}));
    g_pCheatManager->LockCheat(5);
    // 0x1208 is bits 3, 9 and 12. With 5 locked just before, index 8 is the one left.
    g_pCheatManager->LockCheats(0x1208);
    EXPECT_EQ(Unlocked(), std::vector<int32>{8});
}

TEST_F(CheatManagerTest, TheAchievementsWarningComesOnce) {
    g_pCheatManager->NotifyCheatsEnabled();
    g_pCheatManager->NotifyCheatsEnabled();
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"Cheats have been enabled. All achievements will be disabled.\n"});
    // That cheats were used is kept by the social manager here, apart from the game's own flags.
    // It is also what holds back the second warning.
    EXPECT_TRUE(g_pSocialManager->CheatsUsed());
    EXPECT_EQ(Game().m_cheatFlags, 0u) << "the cheat bits are not touched";
}

TEST_F(CheatManagerTest, TurningCheatsOffKeepsTheLooksAndAllInventory) {
    struct row_t {
        uint32 before;
        uint32 after;
        bool printed;
    };
    // The second row lists exactly the bits that survive, and together they make 0x5f200. The
    // message depends on a bit being removed, so that row and the empty one print nothing, while a
    // single removed bit such as 0x80 is enough.
    const row_t rows[] = {
        {0xffffffff, 0xbffdf200, true},
        {0x200 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x40000, 0x5f200, false},
        {0x80, 0, true},
        {0x40000000, 0, true},
        {0, 0, false},
    };
    for (const row_t& row : rows) {
        m_system.Forget();
        // Set for each row, because the used mark must be cleared even where no message is
        // printed.
        g_pSocialManager->m_flags = SOCIALF_CHEATSUSED;
        Game().m_cheatFlags = row.before;
        g_pCheatManager->DisableCheats();
        EXPECT_EQ(Game().m_cheatFlags, row.after) << std::hex << row.before;
        EXPECT_FALSE(g_pSocialManager->CheatsUsed());
        if (!row.printed) {
            EXPECT_TRUE(m_system.messages.empty()) << std::hex << row.before;
            continue;
        }
        ASSERT_EQ(m_system.messages.size(), 1u);
        EXPECT_EQ(m_system.messages[0].text, "Cheats turned off; achievements have been re-enabled.\n");
        EXPECT_TRUE(SameColor(m_system.messages[0].color, qelColor4b{0, 255, 255, 255}));
    }
}

TEST_F(CheatManagerTest, LabelsNameTheCheatAndItsState) {
    struct row_t {
        int32 index;
        int32 state;
        const char* label;
    };
    // State 1 adds the word for on and 0 the word for off, each with a line break; 2 and -1 leave
    // the bare name. Index 30 lies past the last unlock and gives an empty name, but the state is
    // still added. These indices are not cheat bit positions: flight is index 18, yet its bit is
    // 0x10.
    const row_t rows[] = {
        {0, 1, "[cheat_invincibility] [word_on]\n"}, {18, 0, "[cheat_flight] [word_off]\n"},
        {2, 2, "[cheatmsg_allweapons]"},             {17, -1, "[cheat_2spooky]"},
        {29, 1, "[cheat_warp11] [word_on]\n"},       {30, 1, " [word_on]\n"},
    };
    for (const row_t& row : rows) {
        // The old content shows that the label replaces the text and is not appended to it.
        qelStr out = "old";
        EXPECT_STREQ(g_pCheatManager->GetOptionLabel(out, row.index, row.state).c_str(), row.label) << row.index;
        EXPECT_STREQ(out.c_str(), row.label);
    }
}

// The setter runs the command, whose label shows on the HUD: a state the
// cvar already has runs nothing, and a refused command changes nothing.
TEST_F(CheatManagerTest, CheatCvarsMirrorTheirBitsThroughTheCommands) {
    qelCvar& fly = *qelCvar::Find("cvar_fly");
    EXPECT_EQ(fly.flags, CVF_HIDDEN | CVF_VIRTUAL);
    EXPECT_STREQ(fly.GetValue(), "0");
    fly.Set("");
    EXPECT_EQ(Game().m_cheatFlags & CHEAT_FLY, CHEAT_FLY) << "empty asks for on";
    EXPECT_STREQ(fly.GetValue(), "1");
    const size_t logged = m_log.size();
    fly.Set("yes");
    EXPECT_EQ(m_log.size(), logged) << "already on: no command ran";
    // This turns the cheat off, so a fraction below one counts as zero, whereas the word "yes"
    // above counted as on.
    fly.Set("0.5");
    EXPECT_EQ(Game().m_cheatFlags & CHEAT_FLY, 0u);
    EXPECT_STREQ(fly.GetValue(), "0");
    fly.Set("0");
    EXPECT_EQ(Game().m_cheatFlags & CHEAT_FLY, 0u);

    // Written in capitals although the table below has the name in small letters, so finding it
    // shows that the lookup ignores case.
    qelCvar& heads = *qelCvar::Find("CVAR_BIGHEADS");
    m_mode->m_flags = 0;
    m_system.Forget();
    heads.Set("1");
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"Cheating has been disabled!\n"});
    EXPECT_STREQ(heads.GetValue(), "0") << "refused: it reads the old state";
    // A configuration file runs before the game's start makes a mode.
    Game().m_pGameModeObject = qelSharedPtr<qelGameMode>();
    m_system.Forget();
    heads.Set("1");
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"Cheating has been disabled!\n"});
    EXPECT_STREQ(heads.GetValue(), "0");

    EXPECT_STREQ(qelCheatManager::GetCheatCvarValue(qelCvar::Find("developer")), "") << "no row of the table";
    // A cvar that belongs to no cheat must leave all the bits as they are, even when the handler
    // is called for it directly.
    const uint32 bits = Game().m_cheatFlags;
    qelCheatManager::OnCheatCvarChanged(qelCvar::Find("developer"), "1");
    EXPECT_EQ(Game().m_cheatFlags, bits);
}

TEST_F(CheatManagerTest, EveryCheatCvarFlipsItsOwnBit) {
    const std::pair<const char*, uint32> rows[] = {
        {"cvar_invincibility", 0x8}, {"cvar_infinitelives", 0x20},   {"cvar_infiniteammo", 0x4},
        {"cvar_allinventory", 0x40000}, {"cvar_bigheads", 0x1},       {"cvar_tinyenemies", 0x2},
        {"cvar_biglimbs", 0x400},    {"cvar_stickmode", 0x800},      {"cvar_penandink", 0x200},
        {"cvar_gouraudmode", 0x8000}, {"cvar_oxlemode", 0x1000},      {"cvar_plinattack", 0x2000},
        {"cvar_mapall", 0x40},       {"cvar_darkcity", 0x10000},     {"cvar_frootystripes", 0x4000},
        {"cvar_supersor", 0x100},    {"cvar_ghost", 0x20000},        {"cvar_fly", 0x10},
    };
    for (const auto& [name, bit] : rows) {
        Game().m_cheatFlags = 0;
        qelCvar* cvar = qelCvar::Find(name);
        ASSERT_NE(cvar, nullptr) << name;
        cvar->Set("1");
        // CHEAT_USED is masked out because some of these commands set it: "cvar_fly" leaves 0x10
        // with the mark, "cvar_penandink" 0x200 without it.
        EXPECT_EQ(Game().m_cheatFlags & ~CHEAT_USED, bit) << name;
    }
    Game().m_cheatFlags = 0;
}

TEST_F(CheatManagerTest, TheCheatPickupUnlocksByMap) {
    cheattest::GalleryLog gallery;
    qelPlayerInventory& inventory = Player().m_inventory;
    // An invalid item number is refused and must not leave an empty entry behind.
    EXPECT_FALSE(inventory.Give(-1));
    EXPECT_EQ(inventory.EntryCount(), 0u);

    // The current map decides what the pickup unlocks: 112 gives index 7 and no gallery entry,
    // while 109 below gives index 15 and three gallery entries.
    Game().m_currentMapID = 112;
    EXPECT_TRUE(inventory.Give(qelCheatManager::CHEAT_PICKUP_ITEM));
    EXPECT_EQ(Unlocked(), std::vector<int32>{7});
    EXPECT_EQ(inventory.GetCount(50101), 1);
    EXPECT_TRUE(gallery.enabled.empty());
    EXPECT_EQ(NewCheatNotices(), 1);
    EXPECT_TRUE(inventory.Give(50101));
    EXPECT_EQ(inventory.GetCount(50101), 2);
    EXPECT_EQ(NewCheatNotices(), 1) << "nothing new the second time";

    Game().m_currentMapID = 109;
    inventory.Give(50101);
    EXPECT_EQ(Unlocked(), (std::vector<int32>{7, 15}));
    EXPECT_EQ(gallery.enabled, (std::vector<std::string>{"Action_Device_High_Detail_Cinema",
                                                         "Action_Device_Hostage_0316", "Destructible_Object-Totem"}));

    // This map has no cheat tied to it, so nothing is unlocked, but the item is still counted: two
    // from map 112, one from 109 and one from here make 4.
    Game().m_currentMapID = 1;
    inventory.Give(50101);
    EXPECT_EQ(Unlocked(), (std::vector<int32>{7, 15}));
    EXPECT_EQ(inventory.GetCount(50101), 4);
    Game().m_currentMapID = 0;
}

}  // namespace cheatManagerTest
