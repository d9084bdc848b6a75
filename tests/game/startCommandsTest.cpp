// The "map" and "newGame" console commands, typed as command lines.

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "game/gameModes/gameMode.h"
#include "support/gameRecorders.h"
#include "support/recordingMenuManager.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

extern qelCvar g_desiredlocalplayers;

namespace startCommandsTest {

using recorders::Log;

// Developer prints join the other messages.
class DeveloperSystem : public RecordingSystem {
public:
    // Text beyond 1023 characters is cut off by vsnprintf. The "dev:" prefix lets a case tell a
    // developer print from an ordinary one once All joins the messages.
    void DPrintf(const char* format, ...) override {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        messages.push_back({PRINT, COLOR_DEVELOPER, std::string("dev:") + text});
    }
};

// Builds a hub with exactly one map. An empty intro means the hub has none to mark as played.
hubInfo_t Hub(int16 id, const char* intro, const char* file, uint16 mapID) {
    hubInfo_t hub;
    hub.id = id;
    hub.introCinema = intro;
    mapInfo_t* map = hub.maps.PushNew();
    map->levelFile = file;
    map->id = mapID;
    return hub;
}

class MapCommandTest : public testing::Test {
protected:
    MapCommandTest()
        : m_cinema(m_log), m_cheats(m_log), m_network(m_log), m_players(g_desiredlocalplayers, "2") {
        // Hubs 2 and 3 share one level file, so a lookup by file has two candidates and must
        // settle on the first; hub 1 covers a map without an intro.
        Game().m_hubInfoList.Push(Hub(1, "", "levels/quiet.map", 10));
        Game().m_hubInfoList.Push(Hub(2, "cinemas/intro2.txt", "levels/intro.map", 20));
        Game().m_hubInfoList.Push(Hub(3, "cinemas/intro3.txt", "levels/intro.map", 30));
    }

    StandInGame& Game() { return m_game.Game(); }
    qelGameModeSP* Mode() { return Game().SinglePlayerMode(); }
    // Log and output are emptied first, so what a case reads afterwards comes from the last
    // command only. Game state is not reset and carries over from one Run to the next.
    void Run(const char* line) {
        m_log.clear();
        m_system.Forget();
        Cmd_ExecuteString(line, 0);
    }
    // What the command printed: the single-player mode it makes takes no
    // picture before it shows one, so no texture notice comes with it.
    std::string Printed() { return m_system.All(); }

    DeveloperSystem m_system;
    // Declared ahead of the recorders because they are constructed with it and write to it; the
    // game comes last and so is destroyed while they still exist.
    Log m_log;
    recorders::CinemaRecorder m_cinema;
    recorders::CheatRecorder m_cheats;
    SessionInRole m_network;
    ScopedCvar m_players;
    ScopedGame<> m_game;
};

// One or two arguments are accepted: none and three both print the usage, which is a plain print
// and no warning. In a netgame the refusal comes before any request or mode object is made, for
// host and client alike.
TEST_F(MapCommandTest, WrongArgumentCountsPrintTheUsageAndANetgameWarns) {
    for (const char* line : {"map", "map a b c"}) {
        Run(line);
        EXPECT_EQ(m_system.All(), "map <filename> <difficulty (optional)>\n") << line;
        EXPECT_EQ(m_system.Warnings().size(), 0u);
    }
    for (netRole_t role : {NETROLE_HOST, NETROLE_CLIENT}) {
        m_network.SetRole(role);
        Run("map levels/quiet.map");
        EXPECT_EQ(m_system.Warnings(),
                  std::vector<std::string>{"Cannot change the map with debug commands while in a netgame!\n"});
    }
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE);
    EXPECT_FALSE(Game().m_pGameModeObject.IsValid());
}

TEST_F(MapCommandTest, StartsASinglePlayerMapWithAchievementsOff) {
    // A different mode and a pending title request are set first, so the test shows that the
    // command overrides both.
    Game().m_gameMode = GM_DEATHMATCH;
    Game().m_pendingGameState = GAMESTATE_TITLE;
    Run("map levels/quiet.map");
    EXPECT_EQ(m_log, (Log{"NotifyCheatsEnabled", "StopCinema"}));
    EXPECT_EQ(Game().m_gameMode, GM_SINGLEPLAYER);
    EXPECT_STREQ(g_desiredlocalplayers.GetValue(), "1");
    EXPECT_EQ(Game().m_bNewGamePending, 1);
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_STARTGAME);
    EXPECT_STREQ(Game().m_mapName.c_str(), "levels/quiet.map");
    ASSERT_NE(Mode(), nullptr);
    EXPECT_EQ(Mode()->m_pendingDifficulty, 1);
    EXPECT_EQ(Mode()->m_hubIntrosPlayed.Count(), 0u) << "hub 1 has no intro";
    EXPECT_EQ(Printed(), "") << "no difficulty, no print";
}

// Typed at an open menu (the Main Menu of the title, the in-game menu), a
// map that starts closes the menus as New Game does; a refused one leaves
// them as they are.
TEST_F(MapCommandTest, AMapThatStartsClosesTheOpenMenus) {
    // The refused name comes first, on the same open menu, so the later closing can only come from
    // the map that starts.
    RecordingMenuManager menus;
    menus.Open("qelUIMainMenuInstance");
    Run("map ../outside.map");
    EXPECT_TRUE(menus.IsActive()) << "a refused name starts nothing";
    Run("map levels/quiet.map");
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_STARTGAME);
    EXPECT_FALSE(menus.IsActive());
}

struct DifficultyCase {
    const char* line;
    int8 stored;
    const char* print;
};

// Values are clamped to 0 through 3, so 7 becomes 3 and -2 becomes 0, and the print shows the
// clamped number. The row without an argument comes after one that stored 2: getting 1 there shows
// that the default is written anew, not left over.
TEST_F(MapCommandTest, TheDifficultyArgumentIsClampedAndAnnounced) {
    const DifficultyCase cases[] = {
        {"map levels/quiet.map 7", 3, "dev:Setting 3 difficulty\n"},
        {"map levels/quiet.map -2", 0, "dev:Setting 0 difficulty\n"},
        {"map levels/quiet.map 2", 2, "dev:Setting 2 difficulty\n"},
        {"map levels/quiet.map", 1, ""},
    };
    for (const DifficultyCase& c : cases) {
        Run(c.line);
        ASSERT_NE(Mode(), nullptr);
        EXPECT_EQ(Mode()->m_pendingDifficulty, c.stored) << c.line;
        EXPECT_EQ(Printed(), c.print) << c.line;
    }
}

TEST_F(MapCommandTest, TheFirstHubOfTheMapHasItsIntroMarkedPlayed) {
    // The upper-case name still matches the hubs' lower-case file. Hub 2 is the first with that
    // file and gets the mark; hub 3 does not.
    Run("map LEVELS/INTRO.MAP");
    ASSERT_NE(Mode(), nullptr);
    ASSERT_EQ(Mode()->m_hubIntrosPlayed.Count(), 1u);
    EXPECT_TRUE(Mode()->HubIntroPlayed(2));
    EXPECT_FALSE(Mode()->HubIntroPlayed(3));

    // A file in no hub adds no mark and keeps the earlier one, so the count stays at 1.
    Run("map levels/unlisted.map");
    EXPECT_EQ(Mode()->m_hubIntrosPlayed.Count(), 1u);
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_STARTGAME) << "an unlisted file still starts";
    EXPECT_STREQ(Game().m_mapName.c_str(), "levels/unlisted.map");
}

// The name is checked before anything else happens: the mode, the request, the cheat notice and
// the cinema are all untouched, and the one warning names the refused file.
TEST_F(MapCommandTest, ARefusedNameChangesNothing) {
    Game().m_gameMode = GM_DEATHMATCH;
    Run("map ../x.map");
    EXPECT_TRUE(m_log.empty()) << "neither the cheat notice nor the cinema stop";
    EXPECT_EQ(Game().m_gameMode, GM_DEATHMATCH);
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE);
    ASSERT_EQ(m_system.Warnings().size(), 1u);
    EXPECT_NE(m_system.Warnings()[0].find("../x.map"), std::string::npos);
}

// In another mode the command is ignored without a trace. The second spelling shows that command
// names match regardless of case.
TEST_F(MapCommandTest, NewGameRunsOnlyInSinglePlayer) {
    Game().m_gameInfo.newGameCinematic = "cinemas/new.txt";
    Game().m_gameMode = GM_DEATHMATCH;
    Run("newGame");
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(Game().m_bNewGamePending, 0);
    Game().m_gameMode = GM_SINGLEPLAYER;
    Run("NEWGAME");
    EXPECT_EQ(m_log, Log{"StartCinema cinemas/new.txt"});
    EXPECT_EQ(Game().m_bNewGamePending, 1);
}

}  // namespace startCommandsTest
