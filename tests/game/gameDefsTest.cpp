// The game's definitions read from test packages: the game info, the hubs
// with their maps, the ammo types and the players' ammo tables, the map
// lookups and the extended draw distance.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/cvar.h"
#include "game/gameLoopTestSupport.h"
#include "support/scopedCvar.h"
#include "text/textTestUtil.h"

using namespace looptest;

// Mounts small text packages, has the game parse them and compares the resulting hubs, maps and
// ammo types with the text. The fixture's load step keeps a fixed order: the package, the game
// info, the definition files and last the hubs, which join the parsed hub and map definitions. A
// map is reachable through the hubs that name it, so a defined map that no hub lists is not found.
// The ammo case works on the global game instead of the fixture's and clears up after itself.
extern qelCvar g_extendeddrawdistance;

namespace gameDefsTest {

const char* const GAME_INFO = "GameInfo { introCinematic \"intro\" saveHubCinematic \"savehub\" hubLevel 4 }\n";

// Each map leaves out some keys, so that a parsed value can be told from a default: map 2 turns
// bloom off, while map 1 has no such key and must come out with bloom on. The capital in
// levels/Two.map serves the lookup that ignores case.
const char* const MAPS =
    "map 1 { levelFile \"levels/one.map\" levelName \"One\" maxZDrawDistance 2500 saturation_color \"0.5 0.25 1\" }\n"
    "map 2 { levelFile \"levels/Two.map\" bEnableBloom 0 returnWarpID 7 bBossLevel 1 saturation_power 3 }\n"
    "map 4 { levelFile \"levels/four.map\" }\n"
    "map 7 { levelFile \"levels/shared.map\" maxSoundDistance 900 }\n";

class DefinitionsTest : public testing::Test {
protected:
    // Mounts the files and reads the game info and the hubs into the game.
    void Load(const MountedPackage::FileList& files) {
        // Held in a member so that the package outlives this call. Being declared last it is
        // destroyed first, before the game and the message recorder.
        m_package = std::make_unique<MountedPackage>(files);
        Game().InitGameInfo();
        Game().ParseDefinitionFiles();
        Game().InitHubInfo();
    }
    StandInGame& Game() { return m_game.Game(); }
    qelArray<hubInfo_t>& Hubs() { return Game().HubInfoList(); }

    RecordingSystem m_messages;
    ScopedGame<> m_game;
    std::unique_ptr<MountedPackage> m_package;
};

TEST_F(DefinitionsTest, TheGameInfoKeepsItsDefaultsForAbsentKeys) {
    Load({{"defs/gameInfo.txt", GAME_INFO}});
    const gameInfo_t& info = Game().m_gameInfo;
    EXPECT_STREQ(info.introCinematic.c_str(), "intro");
    EXPECT_STREQ(info.newGameCinematic.c_str(), "");
    EXPECT_STREQ(info.saveHubCinematic.c_str(), "savehub");
    // Absent numbers read as -1 and not 0, so a 0 written in the file can still be told from a
    // missing key.
    EXPECT_EQ(info.missionObjectiveType, -1);
    EXPECT_EQ(info.saveHubMap, -1);
    EXPECT_EQ(info.hubLevel, 4);
    EXPECT_EQ(Hubs().Length(), 0u) << "no hub or map file: no hubs";
    EXPECT_TRUE(m_messages.Warnings().empty()) << "missing definition files are no warning: " << m_messages.All();
    EXPECT_EQ(Game().m_messages.Count(), 0u);
}

TEST(DefinitionsDeathTest, NoGameInfoEndsTheProgram) {
    // The threadsafe style runs the test program anew for the child process instead of going on
    // from a bare fork. The package and the game are made inside the statement, so they belong to
    // the child that exits.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            MountedPackage package(MountedPackage::FileList{{"defs/gameInfo.txt", "Other { hubLevel 1 }\n"}});
            ScopedGame<> game;
            game->InitGameInfo();
        },
        testing::ExitedWithCode(1), "qelSorvanGame::InitGameInfo: GameInfo definition not found");
}

TEST_F(DefinitionsTest, HubsUpToTheHighestNumberWithTheirMapsInListOrder) {
    Load({{"defs/gameInfo.txt", GAME_INFO},
          {"defs/mapInfo.txt", MAPS},
          {"defs/hubInfo.txt",
           "hub 0 { title \"Start\" level_1 2 level_2 1 level_4 4 objective_1 11 objective_2 12 introWarpID 3 }\n"
           "hub 3 { multiplayer 1 level_1 9 introCinema \"hub3\" }\n"}});
    // The highest hub number is 3, which gives 3 + 1 = 4 entries with the hub number as index.
    // Hubs 1 and 2 have no text and are filled with defaults.
    ASSERT_EQ(Hubs().Length(), 4u);
    const hubInfo_t& first = Hubs()[0];
    EXPECT_STREQ(first.title.c_str(), "Start");
    EXPECT_EQ(first.introWarpID, 3);
    ASSERT_EQ(first.objectives.Length(), 2u);
    EXPECT_EQ(first.objectives[1], 12);
    // The order follows the level keys and not the map numbers: level_1 names map 2, so that map
    // is at index 0. level_4 lies behind the gap, so map 4 does not get into the list although it
    // is defined.
    ASSERT_EQ(first.maps.Length(), 2u) << "level_3 is missing: the list stops there";
    const mapInfo_t& two = first.maps[0];
    EXPECT_STREQ(two.levelFile.c_str(), "levels/Two.map");
    EXPECT_EQ(two.id, 2);
    EXPECT_FALSE(two.bEnableBloom);
    EXPECT_TRUE(two.bBossLevel);
    EXPECT_EQ(two.returnWarpID, 7);
    EXPECT_EQ(two.saturation_power, 3.0f);
    const mapInfo_t& one = first.maps[1];
    EXPECT_TRUE(one.bEnableBloom) << "absent: bloom on";
    EXPECT_EQ(one.returnWarpID, -1);
    EXPECT_EQ(one.maxZDrawDistance, 2500.0f);
    EXPECT_EQ(one.saturation_color[1], 0.25f);
    EXPECT_EQ(one.saturation_color[2], 1.0f);
    EXPECT_FALSE(one.bNoCinematicDeaths);
    // The filler entries still carry their own index as id.
    for (uint32 i : {1u, 2u}) {
        EXPECT_STREQ(Hubs()[i].title.c_str(), "no name") << i;
        EXPECT_EQ(Hubs()[i].maps.Length(), 0u) << i;
        EXPECT_FALSE(Hubs()[i].multiplayer) << i;
        EXPECT_EQ(Hubs()[i].id, static_cast<int16>(i));
    }
    const hubInfo_t& third = Hubs()[3];
    EXPECT_TRUE(third.multiplayer);
    EXPECT_STREQ(third.introCinema.c_str(), "hub3");
    ASSERT_EQ(third.maps.Length(), 1u);
    // A level key whose map is unknown keeps its place in the list, unlike a missing level key,
    // which ends it.
    EXPECT_STREQ(third.maps[0].levelFile.c_str(), "") << "map 9 has no definition: an empty entry";
    qelArray<qelStr> names;
    // Hub 3 is the one multiplayer hub here and has one map entry; it is counted although its file
    // name is empty.
    EXPECT_EQ(Game().GetMPMapFileNames(names), 1);
    EXPECT_TRUE(m_messages.Warnings().empty()) << m_messages.All();
}

TEST_F(DefinitionsTest, MapsAreFoundByNameInAnyCaseAndByIdInTheLowerHub) {
    Load({{"defs/gameInfo.txt", GAME_INFO},
          {"defs/mapInfo.txt", MAPS},
          {"defs/hubInfo.txt", "hub 1 { level_1 2 level_2 7 }\nhub 2 { level_1 7 }\n"}});
    ASSERT_EQ(Hubs().Length(), 3u);
    // Hubs 1 and 2 both list map 7 and their entries have the same content, so the address is
    // compared: it alone tells which hub the result came from.
    EXPECT_EQ(Game().FindMapByID(7), &Hubs()[1].maps[1]);
    EXPECT_EQ(Game().FindMapByID(7)->maxSoundDistance, 900.0f);
    EXPECT_EQ(Game().FindMapByID(4), nullptr);
    EXPECT_EQ(Game().FindMapByName("LEVELS/two.MAP"), &Hubs()[1].maps[0]);
    EXPECT_EQ(Game().FindMapByName("levels/shared.map"), &Hubs()[1].maps[1]);
    EXPECT_EQ(Game().FindMapByName("levels/one.map"), nullptr) << "no hub names map 1";
}

// Hub and map numbers come from mods: a number the list or a map id cannot
// hold is named in a warning and leaves nothing behind.
TEST_F(DefinitionsTest, NumbersOutsideTheirRangeArePassedOverWithAWarning) {
    Load({{"defs/gameInfo.txt", GAME_INFO},
          {"defs/mapInfo.txt", std::string(MAPS) + "map 40000 { levelFile \"levels/far.map\" }\n"
                                                   "map 65537 { levelFile \"levels/alias.map\" }\n"},
          {"defs/hubInfo.txt", "hub 5000 { title \"huge\" }\nhub -1 { title \"negative\" }\n"
                               "hub 1 { level_1 40000 level_2 65537 level_3 1 }\n"}});
    // Hubs 5000 and -1 are passed over, which leaves 1 as the highest number and 1 + 1 = 2
    // entries.
    ASSERT_EQ(Hubs().Length(), 2u) << "sized by the highest hub number that fits";
    const hubInfo_t& hub = Hubs()[1];
    ASSERT_EQ(hub.maps.Length(), 3u);
    EXPECT_STREQ(hub.maps[0].levelFile.c_str(), "");
    // 65537 is 65536 + 1, so its low 16 bits are 1 and a plain cut to 16 bits would make this map
    // answer to id 1. Likewise 40000 is above 32767 and would turn into -25536 in a signed 16-bit
    // number.
    EXPECT_STREQ(hub.maps[1].levelFile.c_str(), "") << "65537 would alias map 1";
    EXPECT_EQ(hub.maps[1].id, 0);
    EXPECT_STREQ(hub.maps[2].levelFile.c_str(), "levels/one.map");
    // The two refused maps still take up indexes 0 and 1 as empty entries, so the real map 1 is
    // found at index 2.
    EXPECT_EQ(Game().FindMapByID(1), &hub.maps[2]);
    EXPECT_EQ(Game().FindMapByName("levels/alias.map"), nullptr);
    const std::string warnings = m_messages.All();
    // The space or comma after each number is part of the search, so a longer number that begins
    // with the same digits does not match.
    for (const char* number : {"hub 5000 ", "hub -1 ", "map 40000,", "map 65537,"}) {
        EXPECT_NE(warnings.find(number), std::string::npos) << number << " in " << warnings;
    }
    EXPECT_EQ(Game().m_messages.Count(), 4u) << "each warning is on screen as well";
    EXPECT_EQ(Game().m_messages.Top().color.b, 0);
}

TEST_F(DefinitionsTest, TheExtendedDrawDistanceIsTheCurrentMapsWhileTheCvarIsOn) {
    Load({{"defs/gameInfo.txt", GAME_INFO},
          {"defs/mapInfo.txt", MAPS},
          {"defs/hubInfo.txt", "hub 0 { level_1 2 level_2 1 }\n"}});
    ScopedCvar on(g_extendeddrawdistance, "1");
    EXPECT_EQ(Game().GetExtendedDrawDistance(), 0.0f) << "no current hub";
    Game().m_pCurrentHub = &Hubs()[0];
    Game().m_currentMapID = 1;
    EXPECT_EQ(Game().GetExtendedDrawDistance(), 2500.0f);
    // 2500 * 2500 = 6250000 is a whole number below 2^24, so a float holds it exactly and the
    // comparison needs no tolerance.
    EXPECT_EQ(Game().GetExtendedDrawDistanceSq(), 6250000.0f);
    Game().m_currentMapID = -1;
    EXPECT_EQ(Game().GetExtendedDrawDistance(), 0.0f) << "-1 matches no map";
    Game().m_currentMapID = 1;
    g_extendeddrawdistance.Set("0");
    EXPECT_EQ(Game().GetExtendedDrawDistance(), 0.0f);
    // The pointer leads into the game's own hub list, so it is dropped before that list goes away.
    Game().m_pCurrentHub = nullptr;
}

TEST_F(DefinitionsTest, TheAmmoTypesFillEveryPlayersTable) {
    // Mounted by hand, because Load would read the definitions into the fixture's game, while this
    // case checks gameLocal and its players.
    m_package = std::make_unique<MountedPackage>(MountedPackage::FileList{
        {"defs/ammoInfo.txt", "shells { max 50 icon \"gfx/shells.png\" bRecharge 1 rechargeTime 2.5 }\n"
                              "cells { offset 3 }\n"}});
    // The game object is the program's own: an earlier case may have read
    // another package's ammo types into it.
    gameLocal.m_ammoDefs.Clear();
    gameLocal.ParseDefinitionFiles();
    gameLocal.InitAmmoInfo();
    const ammoInfo_t* shells = g_ammoInfoList.Find("shells");
    const ammoInfo_t* cells = g_ammoInfoList.Find("cells");
    ASSERT_NE(shells, nullptr);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(shells->max, 50);
    EXPECT_TRUE(shells->bRecharge);
    EXPECT_EQ(shells->rechargeTime, 2.5f);
    EXPECT_STREQ(shells->icon.c_str(), "gfx/shells.png");
    EXPECT_EQ(cells->max, 1) << "absent: 1";
    EXPECT_EQ(cells->offset, 3.0f);
    for (const qelPlayer& player : gameLocal.m_players) {
        // Two ammo types give each player two slots. A slot points at the shared entry in
        // g_ammoInfoList and keeps just the amount for itself, which starts at 0.
        ASSERT_EQ(player.m_ammo.Length(), 2u);
        EXPECT_EQ(player.m_ammo[0].info, shells) << "in the order of the definitions";
        EXPECT_EQ(player.m_ammo[1].info, cells);
        EXPECT_EQ(player.m_ammo[0].amount, 0);
    }
    // The slots point into g_ammoInfoList, so the tables are emptied before the list. Both are
    // global and would otherwise carry this package's types into later cases.
    for (qelPlayer& player : gameLocal.m_players) player.m_ammo.Clear();
    g_ammoInfoList.Clear();
}

}  // namespace gameDefsTest
