// The campaign's mission objectives built from written mission definitions,
// the secret areas counted per map and index, the secrets of a hub's level
// files, and the companion's aid per checkpoint.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/dict.h"
#include "game/gameDefs.h"
#include "game/gameModes/gameMode.h"
#include "game/levelData/regionFlags.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/regionSet.h"
#include "social/socialAchievements.h"
#include "support/hudStandIn.h"
#include "support/recordingSystem.h"
#include "support/standInGame.h"
#include "support/writtenMaps.h"

namespace missionObjectivesTest {

using strings_t = std::vector<std::string>;

// Puts itself in g_pAchievements for as long as it lives and keeps each Unlock and SetProgress as
// one line of text in call order. A test can therefore compare the whole list and notice a call
// too many as well as one missing.
class AchievementLog : public qelSocialAchievements {
public:
    // The exchange installs this object and hands back the previous pointer in one step; the
    // destructor puts that pointer back, so nested logs have to end in reverse order.
    AchievementLog() : m_pSaved(std::exchange(g_pAchievements, this)) {}
    ~AchievementLog() override { g_pAchievements = m_pSaved; }
    bool Unlock(int32 n) override {
        calls.push_back("Unlock " + std::to_string(n));
        unlocked.push_back(n);
        return true;
    }
    // Answers from what Unlock has recorded, so a mode that asks first sees its own earlier
    // unlock. Clearing the unlocked list makes every achievement look locked again.
    bool IsUnlocked(int32 n) const override {
        for (int32 u : unlocked) {
            if (u == n) return true;
        }
        return false;
    }
    bool SetProgress(int32 n, int32 value, int32 goal) override {
        // The line holds number, value and goal in that order: the first secret gives "SetProgress
        // 11 1 30".
        calls.push_back("SetProgress " + std::to_string(n) + " " + std::to_string(value) + " " + std::to_string(goal));
        return true;
    }
    strings_t calls;
    std::vector<int32> unlocked;

private:
    qelSocialAchievements* m_pSaved;
};

// Takes the place of g_pHud in the same way as the achievement log and stores each message with
// its duration, such as "$secret_area 120".
class MessageHud : public HudStandIn {
public:
    MessageHud() : m_pSaved(std::exchange(g_pHud, this)) {}
    ~MessageHud() override { g_pHud = m_pSaved; }
    void MessageToAll(const char* text, int32 ticks) override {
        messages.push_back(std::string(text) + " " + std::to_string(ticks));
    }
    strings_t messages;

private:
    qelHud* m_pSaved;
};

// Objective 3 leaves out the verb and objective 4 the count, which cover the defaults: an empty
// verb and a required count of 0.
constexpr const char* MISSION_DEFS =
    "objective 2 { title \"$find_title\" verb \"$find_verb\" count 2 }\n"
    "objective 3 { title \"Three\" count 3 }\n"
    "objective 4 { title \"Four\" verb \"Go\" }\n";

// The members are built before the constructor's body runs, so the log and the HUD are already
// installed when the mode is created. They are destroyed in reverse order, which restores both
// globals while m_game still exists. Keep m_game declared first.
class MissionTest : public testing::Test {
protected:
    MissionTest() {
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->CreateSinglePlayerMode();
        m_mode = m_game->SinglePlayerMode();
        // These files lack the mode's game-over picture; its notice is not the test's.
        m_system.developerLines.clear();
        // Writing the definitions after the mode was created is early enough, because they are
        // read when an objective list is built and not when the mode starts.
        m_maps.WriteFile("defs/missionDefs.txt", MISSION_DEFS);
        // The counter is static and would carry one test's secrets into the next, so it is zeroed
        // here and again in the destructor.
        qelGameModeSP::s_secretsCounter.count = 0;
    }
    ~MissionTest() override {
        // Both pointers lead into the game's own hub records, so they are cleared while those
        // records still exist.
        m_game->m_pCurrentHub = nullptr;
        m_game->m_pCurrentMap = nullptr;
        qelGameModeSP::s_secretsCounter.count = 0;
    }

    // Hubs 0..index; the last one current, listing the objective numbers.
    hubInfo_t& CurrentHub(int32 index, std::initializer_list<int32> objectives) {
        while (m_game->m_hubInfoList.Length() <= static_cast<uint32>(index)) m_game->m_hubInfoList.PushNew();
        // Looked up after the loop has grown the list. A hub that already exists is reused and the
        // numbers are added to the ones it has; CurrentHub(10, ...) also creates hubs 0 to 9,
        // which stay empty until a test fills them.
        hubInfo_t& hub = m_game->m_hubInfoList[static_cast<uint32>(index)];
        for (int32 number : objectives) hub.objectives.Push(number);
        m_game->m_pCurrentHub = &hub;
        return hub;
    }

    ScopedGame<> m_game;
    WrittenMaps m_maps;
    RecordingSystem m_system;
    AchievementLog m_achievements;
    MessageHud m_hud;
    qelGameModeSP* m_mode = nullptr;
};

// ---------------------------------------------------------------------------
// Objectives

TEST_F(MissionTest, AHubWithoutObjectiveNumbersHasNoListAndIsComplete) {
    EXPECT_EQ(m_mode->GetMissionObjectives(), nullptr) << "no current hub";
    // A missing list counts as complete, so a hub without objectives never holds up the player.
    EXPECT_TRUE(m_mode->AllObjectivesComplete());
    CurrentHub(0, {});
    EXPECT_EQ(m_mode->GetMissionObjectives(), nullptr);
    EXPECT_TRUE(m_mode->AllObjectivesComplete());
    // Asking in vain must leave no empty table behind, neither without a hub nor for a hub that
    // lists no numbers.
    EXPECT_EQ(m_mode->m_objectiveTables.Count(), 0u);
}

TEST_F(MissionTest, TheListIsBuiltFromTheDefinitionsInTheHubsOrder) {
    // The undefined 9 stands in the middle to show that it keeps its place: number 2 still lands
    // at position 2 and does not move up to 1.
    CurrentHub(0, {4, 9, 2});
    qelArray<qelMissionObjective>* list = m_mode->GetMissionObjectives();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Length(), 3u);
    struct expected_t {
        const char* title;
        const char* verb;
        int32 required;
        int32 id;
    };
    // Number 9 has no definition: only its index is set.
    const expected_t expected[] = {{"Four", "Go", 0, 4}, {"", "", 0, 0}, {"$find_title", "$find_verb", 2, 2}};
    // objectiveID is the number from the definition and index the position in the hub's list. They
    // differ here: number 4 has index 0.
    for (uint32 i = 0; i < 3; i++) {
        const qelMissionObjective& objective = (*list)[i];
        EXPECT_STREQ(objective.title.c_str(), expected[i].title) << i;
        EXPECT_STREQ(objective.verb.c_str(), expected[i].verb) << i;
        EXPECT_EQ(objective.required, expected[i].required) << i;
        EXPECT_EQ(objective.objectiveID, expected[i].id) << i;
        EXPECT_EQ(objective.progress, 0) << i;
        EXPECT_EQ(objective.index, static_cast<int32>(i));
    }
    // The same address shows that the second request returned the stored list, which is what
    // preserves progress between calls.
    EXPECT_EQ(m_mode->GetMissionObjectives(), list) << "built once";
}

TEST_F(MissionTest, WithoutTheDefinitionFileEveryRecordHasOnlyItsIndex) {
    // The empty text has to replace the fixture's definitions before the first request, since a
    // list already built would not notice the change.
    m_maps.WriteFile("defs/missionDefs.txt", "");
    CurrentHub(0, {2, 3});
    qelArray<qelMissionObjective>* list = m_mode->GetMissionObjectives();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Length(), 2u);
    EXPECT_EQ((*list)[1].objectiveID, 0);
    EXPECT_EQ((*list)[1].required, 0);
    EXPECT_EQ((*list)[1].index, 1);
    // Required 0: nothing keeps the mission from completing.
    EXPECT_TRUE(m_mode->AllObjectivesComplete());
}

// AdvanceObjective adds one and tells whether the count is reached: false at 1 and 2, true at 3.
// Progress is not capped, so a fourth advance gives 4 and is still true.
TEST_F(MissionTest, ACountOfThreeNeedsThreeAdvancesAndKeepsCounting) {
    CurrentHub(0, {3});
    qelMissionObjective& objective = (*m_mode->GetMissionObjectives())[0];
    EXPECT_FALSE(m_mode->AdvanceObjective(objective));
    EXPECT_FALSE(m_mode->AdvanceObjective(objective));
    EXPECT_FALSE(m_mode->AllObjectivesComplete());
    EXPECT_TRUE(m_mode->AdvanceObjective(objective));
    EXPECT_TRUE(m_mode->AdvanceObjective(objective));
    EXPECT_EQ(objective.progress, 4);
    EXPECT_TRUE(m_mode->AllObjectivesComplete());
}

TEST_F(MissionTest, CompletingTheLastHubUnlocksItsAchievementOnce) {
    // Index 10 is the hub whose completion unlocks achievement 9. Objective 4 requires 0 and is
    // complete without an advance, so objective 2 with its count of 2 decides alone.
    CurrentHub(10, {2, 4});
    qelArray<qelMissionObjective>& list = *m_mode->GetMissionObjectives();
    m_mode->AdvanceObjective(list[0]);
    EXPECT_FALSE(m_mode->AllObjectivesComplete()) << "one of two advances";
    EXPECT_TRUE(m_achievements.calls.empty());
    m_mode->AdvanceObjective(list[0]);
    EXPECT_TRUE(m_mode->AllObjectivesComplete());
    // Asking again still answers true, but the expected list below has a single unlock; callers
    // may therefore ask as often as they like.
    EXPECT_TRUE(m_mode->AllObjectivesComplete());
    EXPECT_EQ(m_achievements.calls, strings_t{"Unlock 9"});

    // Another hub's completion unlocks nothing.
    m_achievements.unlocked.clear();
    // The unlocked numbers were emptied as well, so an earlier unlock of 9 cannot be the reason
    // why no call follows.
    m_achievements.calls.clear();
    // Hub 3 came into being when CurrentHub(10, ...) filled the list up to index 10. With
    // objective 4 alone it is complete at once.
    m_game->m_pCurrentHub = &m_game->m_hubInfoList[3];
    m_game->m_hubInfoList[3].objectives.Push(4);
    EXPECT_TRUE(m_mode->AllObjectivesComplete());
    EXPECT_TRUE(m_achievements.calls.empty());
}

TEST_F(MissionTest, ListsLiveUntilANewGame) {
    CurrentHub(0, {2});
    m_mode->AdvanceObjective((*m_mode->GetMissionObjectives())[0]);
    // The file changes after hub 0's list was built. Objective 3 counts 3 in both texts, so it is
    // objective 2, with 2 before and 5 after, that tells a kept list from a rebuilt one.
    m_maps.WriteFile("defs/missionDefs.txt",
                     "objective 2 { title \"Changed\" count 5 }\nobjective 3 { title \"Three\" count 3 }\n");
    // Another hub and back: the list is the one advanced.
    CurrentHub(1, {3});
    EXPECT_EQ((*m_mode->GetMissionObjectives())[0].required, 3);
    m_game->m_pCurrentHub = &m_game->m_hubInfoList[0];
    EXPECT_EQ((*m_mode->GetMissionObjectives())[0].progress, 1);
    EXPECT_EQ((*m_mode->GetMissionObjectives())[0].required, 2);

    // A new game discards the lists, and the next request reads the definitions again. References
    // into an old list must not be used past this call, which is why a new one is fetched.
    m_mode->NewGame();
    const qelMissionObjective& rebuilt = (*m_mode->GetMissionObjectives())[0];
    EXPECT_EQ(rebuilt.progress, 0);
    EXPECT_EQ(rebuilt.required, 5);
    EXPECT_STREQ(rebuilt.title.c_str(), "Changed");
}

// ---------------------------------------------------------------------------
// Secrets

class SecretTest : public MissionTest {
protected:
    // Secret masks are kept under the map's id, not its position in the hub: this map is at
    // position 0 and its mask under 7.
    static constexpr uint16 MAP_ID = 7;

    SecretTest() {
        hubInfo_t& hub = CurrentHub(0, {});
        mapInfo_t* map = hub.maps.PushNew();
        map->id = MAP_ID;
        m_game->m_pCurrentMap = map;
    }
    // Builds a set with nothing but the secret flag and its index, the two things OnUpdateSecret
    // needs from it here.
    static qelRegionSet Secret(int32 index) {
        qelRegionSet set;
        set.flags3 = RSF3_SECRET;
        set.args[qelRegionSet::SECRET_ARG] = static_cast<int16>(index);
        return set;
    }
    // 0xFFFF stands for a map without an entry, which sets it apart from an entry whose mask is 0.
    // An index that counts nothing still leaves such an entry, so those cases expect 0.
    uint16 Mask(int32 mapID) {
        auto* node = m_mode->m_secretMasks.Find(mapID);
        return node ? node->value : uint16{0xFFFF};
    }
};

TEST_F(SecretTest, AnAreaEnteredTwiceCountsOnce) {
    qelRegionSet set = Secret(3);
    m_mode->OnUpdateSecret(&set);
    m_mode->OnUpdateSecret(&set);
    EXPECT_EQ(m_mode->m_secretsFound, 1);
    // Index 3 sets bit 3, and 1 << 3 is 0x8. The second entry finds the bit set and leads to a
    // developer line, with no further count, progress or message.
    EXPECT_EQ(Mask(MAP_ID), 0x8);
    EXPECT_EQ(qelGameModeSP::s_secretsCounter.count, 1);
    EXPECT_EQ(m_achievements.calls, strings_t{"SetProgress 11 1 30"});
    EXPECT_EQ(m_hud.messages, strings_t{"$secret_area 120"});
    EXPECT_EQ(m_system.developerLines,
              (strings_t{"qelGameModeSP::OnUpdateSecret: secret 3 of map 7 found\n",
                         "qelGameModeSP::OnUpdateSecret: secret 3 of map 7 was found before\n"}));
}

TEST_F(SecretTest, EachNewSecretFeedsTheAchievement) {
    // The repeated 0 adds nothing, so four calls give three secrets and the mask 1 + 32 + 512 =
    // 0x221.
    for (int32 index : {0, 5, 0, 9}) {
        qelRegionSet set = Secret(index);
        m_mode->OnUpdateSecret(&set);
    }
    EXPECT_EQ(m_mode->m_secretsFound, 3);
    EXPECT_EQ(Mask(MAP_ID), (1 << 0) | (1 << 5) | (1 << 9));
    EXPECT_EQ(m_achievements.calls,
              (strings_t{"SetProgress 11 1 30", "SetProgress 11 2 30", "SetProgress 11 3 30"}));
    EXPECT_EQ(m_hud.messages.size(), 3u);
}

// Index 15 is the mask's last bit; 16 and beyond (the level's byte goes to
// 255) have none and count nothing, however often they fire.
TEST_F(SecretTest, IndexesPastTheMasksSixteenBitsCountNothing) {
    struct case_t {
        int32 index;
        int16 found;
        uint16 mask;
    };
    // 31 and 32 stand on either side of a 32-bit shift's limit, where a careless shift could fold
    // the index back onto a low bit. 257 shows that just the low byte of the argument counts: 257
    // & 0xFF is 1, which sets bit 1, or 0x2.
    for (const case_t& c : {case_t{15, 1, 0x8000}, case_t{16, 0, 0}, case_t{31, 0, 0}, case_t{32, 0, 0},
                            case_t{255, 0, 0}, case_t{256 + 1, 1, 0x2}}) {
        // Each case starts with no masks, no count and no messages; otherwise bit 15 from the
        // first case would show up in the others.
        m_mode->m_secretMasks.Clear();
        m_mode->m_secretsFound = 0;
        m_hud.messages.clear();
        qelRegionSet set = Secret(c.index);
        for (int32 i = 0; i < 3; i++) m_mode->OnUpdateSecret(&set);
        EXPECT_EQ(m_mode->m_secretsFound, c.found) << c.index;
        EXPECT_EQ(Mask(MAP_ID), c.mask) << c.index;
        // One message per counted secret: three calls with index 15 show one, three with index 16
        // none.
        EXPECT_EQ(m_hud.messages.size(), static_cast<size_t>(c.found)) << c.index;
    }
}

TEST_F(SecretTest, WithoutAHubOrMapTheSetLosesItsFlagWithAWarning) {
    const char* warning = "Secret area triggered but no map is associated with this hub.\n";
    // The first pass has a map but no hub, the second a hub but no map. Either gap alone is enough
    // to disarm the set.
    for (bool hub : {false, true}) {
        m_game->m_pCurrentHub = hub ? &m_game->m_hubInfoList[0] : nullptr;
        m_game->m_pCurrentMap = hub ? nullptr : &m_game->m_hubInfoList[0].maps[0];
        m_system.messages.clear();
        qelRegionSet set = Secret(2);
        // An unrelated bit beside the secret flag proves that the flag is masked out and the field
        // is not simply zeroed.
        set.flags3 |= 0x1;
        m_mode->OnUpdateSecret(&set);
        EXPECT_EQ(set.flags3, 0x1) << "only the secret flag goes";
        ASSERT_EQ(m_system.messages.size(), 1u);
        EXPECT_EQ(m_system.messages[0].text, warning);
        m_mode->OnUpdateSecret(&set);
        EXPECT_EQ(m_system.messages.size(), 1u) << "a disarmed set is quiet";
    }
    EXPECT_EQ(m_mode->m_secretsFound, 0);
    EXPECT_TRUE(m_hud.messages.empty());
    // A set without the secret flag and a null set are both ignored. The mask count below also
    // shows that the refused sets made no entry.
    qelRegionSet plain;
    m_mode->OnUpdateSecret(&plain);
    m_mode->OnUpdateSecret(nullptr);
    EXPECT_EQ(m_mode->m_secretMasks.Count(), 0u);
}

// Four maps: two written ones with 3 and 1 secret sets (one beyond the
// mask's bits, still a set of the level), a missing one and a damaged one.
TEST_F(SecretTest, CountSecretsReadsTheHubsLevelFiles) {
    // Copies the first region set of a small map as a pattern and appends one secret set per
    // index, then one that is no secret. The pattern's own set stays in the map too, so counting
    // all sets would give too many.
    auto withSecrets = [](std::initializer_list<int32> indexes) {
        qelMapData map = WrittenMaps::MapWith(1, 1);
        mapRegionSet_t set = map.regionSets[0];
        for (int32 index : indexes) {
            set.flags3 = RSF3_SECRET;
            set.args[qelRegionSet::SECRET_ARG] = static_cast<int16>(index);
            map.regionSets.Push(set);
        }
        // The argument still holds the last index here, so a count that went by the argument and
        // not the flag would be one too high.
        set.flags3 = 0x40;
        map.regionSets.Push(set);
        return map;
    };
    m_maps.WriteMap("levels/a.map", withSecrets({0, 1, 16}));
    m_maps.WriteMap("levels/b.map", withSecrets({4}));
    m_maps.WriteFile("levels/damaged.map", "this is no map file at all");
    hubInfo_t& hub = m_game->m_hubInfoList[0];
    // Takes the fixture's map out of the hub, leaving just the four maps below to be counted.
    hub.maps.Resize(0);
    const std::pair<const char*, uint16> maps[] = {
        {"levels/a.map", 20}, {"levels/missing.map", 21}, {"levels/b.map", 22}, {"levels/damaged.map", 23}};
    for (const auto& [file, id] : maps) {
        mapInfo_t* map = hub.maps.PushNew();
        map->levelFile = file;
        map->id = id;
    }
    // Found secrets are the set bits in the masks of the hub's maps: 0x3 has two and 0x10 one,
    // together 3. The eight bits under id 99 must stay out.
    m_mode->m_secretMasks.Add(20, 0x3);
    m_mode->m_secretMasks.Add(22, 0x10);
    m_mode->m_secretMasks.Add(99, 0xFF);  // another hub's map
    // Values that no correct count gives, so an output left unwritten would fail the checks.
    uint16 found = 0xFFFF;
    int16 total = -1;
    m_mode->CountSecrets(found, total);
    EXPECT_EQ(found, 3);
    // The total comes from the level files, 3 sets in a.map and 1 in b.map. Index 16 is part of it
    // although its bit can never be found. The missing and the damaged file add 0 and do not stop
    // the count.
    EXPECT_EQ(total, 4);
    EXPECT_NE(m_mode->m_secretMasks.Find(21), nullptr) << "a map without a mask gets one";
    ASSERT_EQ(m_system.messages.size(), 1u) << "the damaged file is named";
    // rfind from position 0 tests for a prefix. The reader's own reason follows it and is left
    // open, and the missing file causes no message.
    EXPECT_EQ(m_system.messages[0].text.rfind("qelGameModeSP::CountSecrets: levels/damaged.map: ", 0), 0u)
        << m_system.messages[0].text;

    m_game->m_pCurrentHub = nullptr;
    // Without a hub both outputs are set to 0 and do not keep the 3 and 4 of the call before.
    m_mode->CountSecrets(found, total);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(total, 0);
}

// ---------------------------------------------------------------------------
// The companion's aid

class AidTest : public MissionTest {
protected:
    // Both slots get the same three ammunition records, but slot 1 is switched off, so a test can
    // tell the players in use from those that merely exist.
    AidTest() {
        m_game->SetLocalPlayer(1, 1);
        m_game->SetLocalPlayerActive(1, false);
        for (int32 id : {0, 1}) {
            qelPlayer* player = m_game->GetPlayer(id);
            player->m_ammo.Resize(0);
            for (const ammoInfo_t* info : {&m_bullets, &m_shells}) player->m_ammo.PushNew()->info = info;
            player->m_ammo.PushNew()->amount = 7;  // a record without a type
        }
        // Setting the maxima after the records is fine, as the records point to these types and
        // hold no copy.
        m_bullets.max = 150;
        m_shells.max = 40;
    }
    // The records point into this fixture. Its destructor body runs before m_bullets and m_shells
    // end and while the game's players still exist, so no record is left with a dangling type.
    ~AidTest() override {
        for (int32 id : {0, 1}) m_game->GetPlayer(id)->m_ammo.Resize(0);
    }
    strings_t DeveloperLines() const { return m_system.developerLines; }

    ammoInfo_t m_bullets;
    ammoInfo_t m_shells;
};

TEST_F(AidTest, EachOptionClosesForItsOwnCheckpointOnly) {
    m_mode->m_checkpointID = 12;
    EXPECT_TRUE(m_mode->CanVeylaGiveHealth()) << "never asked about";
    EXPECT_TRUE(m_mode->CanVeylaGiveAmmo());
    // Option 0 is health and closes the health offer for checkpoint 12 alone; ammunition there and
    // both offers at 13 stay open.
    m_mode->GiveVeylaHelp(0);
    EXPECT_FALSE(m_mode->CanVeylaGiveHealth());
    EXPECT_TRUE(m_mode->CanVeylaGiveAmmo());
    m_mode->m_checkpointID = 13;
    EXPECT_TRUE(m_mode->CanVeylaGiveHealth());
    EXPECT_TRUE(m_mode->CanVeylaGiveAmmo());
    // No checkpoint yet: -1 is a key like any other.
    m_mode->m_checkpointID = -1;
    // Option 2 has the same effect as 1 in the other tests: it closes ammunition, not health.
    m_mode->GiveVeylaHelp(2);
    EXPECT_TRUE(m_mode->CanVeylaGiveHealth());
    EXPECT_FALSE(m_mode->CanVeylaGiveAmmo());
    m_mode->m_checkpointID = 12;
    EXPECT_FALSE(m_mode->CanVeylaGiveHealth());

    // A new game opens them all again.
    m_mode->NewGame();
    m_mode->m_checkpointID = 12;
    EXPECT_TRUE(m_mode->CanVeylaGiveHealth());
}

TEST_F(AidTest, TheDeveloperLinesNameTheCheckpointAndTheOption) {
    // The number at the end of a line is the option's state, 1 for open and 0 for closed. Six
    // calls give five lines, because giving health writes none of its own.
    m_mode->m_checkpointID = 4;
    m_mode->CanVeylaGiveHealth();
    m_mode->CanVeylaGiveAmmo();
    m_mode->GiveVeylaHelp(1);
    m_mode->CanVeylaGiveAmmo();
    m_mode->GiveVeylaHelp(0);
    m_mode->CanVeylaGiveHealth();
    EXPECT_EQ(DeveloperLines(), (strings_t{"qelGameModeSP::CanVeylaGiveHealth: Health option for checkpoint 4: 1\n",
                                           "qelGameModeSP::CanVeylaGiveAmmo: Ammo option for checkpoint 4: 1\n",
                                           "qelGameModeSP::GiveVeylaHelp: Ammo option for checkpoint 4: 0\n",
                                           "qelGameModeSP::CanVeylaGiveAmmo: Ammo option for checkpoint 4: 0\n",
                                           "qelGameModeSP::CanVeylaGiveHealth: Health option for checkpoint 4: 0\n"}));
}

// Every typed record of each local player in use reaches its type's maximum.
TEST_F(AidTest, AmmunitionFillsTheLocalPlayersInUse) {
    m_mode->GiveVeylaHelp(1);
    const qelArray<playerAmmo_t>& ammo = m_game->GetPlayer(0)->m_ammo;
    EXPECT_EQ(ammo[0].amount, 150);
    EXPECT_EQ(ammo[1].amount, 40);
    EXPECT_EQ(ammo[2].amount, 7);
    // The new record's amount of 0 is untouched, so the help did not reach the inactive slot.
    EXPECT_EQ(m_game->GetPlayer(1)->m_ammo[0].amount, 0) << "slot 1 is not in use";
    m_game->SetLocalPlayerActive(1, true);
    // The checkpoint is the same and its ammunition option already closed, yet the help is given
    // again. GiveVeylaHelp does not check the option; a caller has to ask CanVeylaGiveAmmo first.
    m_mode->GiveVeylaHelp(1);
    EXPECT_EQ(m_game->GetPlayer(1)->m_ammo[1].amount, 40);
}

// The puppet's definition says 80: health below rises to it, above stays.
TEST_F(AidTest, HealthRisesToTheDefinitionsHealthAndNeverFalls) {
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    qelDict definition;
    definition.Set("health", "80");
    // The puppet refers to a local dictionary, so this pointer has to be cleared again before the
    // test returns.
    puppet->definition = &definition;
    m_game->GetPlayer(0)->AttachPuppet(puppet, 0);
    for (const auto& [before, after] : {std::pair{35.0f, 80.0f}, std::pair{95.0f, 95.0f}}) {
        puppet->Health = before;
        // Gives each case a checkpoint of its own, 35 and then 95, so the second is not offered at
        // one whose health option is closed.
        m_mode->m_checkpointID = static_cast<int32>(before);
        m_mode->GiveVeylaHelp(0);
        EXPECT_EQ(puppet->Health, after) << before;
    }
    puppet->definition = nullptr;
    // The player lets go of the puppet before the game objects are removed, so it never refers to
    // a removed one.
    m_game->GetPlayer(0)->AttachPuppet(nullptr, 0);
    m_game->RemoveAllGameObjects();
}

}  // namespace missionObjectivesTest
