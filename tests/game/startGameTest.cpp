// Starting and leaving games: what NewGame, ChangeMap, LoadGame and
// ReturnToTitle request, the difficulty answer and the game-mode object's
// life across starts.

#include <gtest/gtest.h>

#include <string>

#include "core/cvar.h"
#include "game/gameModes/gameMode.h"
#include "support/acceptingSaves.h"
#include "support/gameRecorders.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

// Starting and leaving are requests: ChangeMap and LoadGame write m_pendingGameState and what goes
// with it, NewGame goes through the cinema, and nothing here consumes the request, so cases set it
// by hand and read what each call leaves. The other half concerns the shared game-mode object,
// which CreateGameModeObject picks by m_gameMode and StartGameMode may renew for a new game. The
// cinema and network recorders write into one log, which gives the order of their calls.
extern qelCvar g_desiredlocalplayers;

namespace startGameTest {

using recorders::Log;

// Exposes the mode creation that loop 3 and Start run; logs the network
// shutdown with what ReturnToTitle had set by then.
class StartGame : public StandInGame {
public:
    using qelSorvanGame::CreateGameModeObject;
    using qelSorvanGame::StartGameMode;
};

class StartGameTest : public testing::Test {
protected:
    // Three desired local players, so that a call which goes back to a single player visibly
    // changes the value to 1.
    StartGameTest() : m_cinema(m_log), m_network(m_log), m_players(g_desiredlocalplayers, "3") {}

    StartGame& Game() { return m_game.Game(); }

    RecordingSystem m_system;
    // Has to precede the recorders, which are constructed with it; the game is last and is
    // destroyed before them.
    Log m_log;
    recorders::CinemaRecorder m_cinema;
    SessionInRole m_network;
    ScopedCvar m_players;
    ScopedGame<StartGame> m_game;
};

// A pending warp survives, but its map name is still replaced. With no request two calls in a row
// leave one start with the second name, and a title request gives way to the start.
TEST_F(StartGameTest, ChangeMapKeepsAPendingWarpOrStartAndTakesTheLastName) {
    Game().m_pendingGameState = GAMESTATE_WARP;
    Game().ChangeMap("levels/a.map");
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_WARP);
    EXPECT_STREQ(Game().m_mapName.c_str(), "levels/a.map");

    Game().m_pendingGameState = GAMESTATE_NONE;
    Game().ChangeMap("levels/a.map");
    Game().ChangeMap("levels/b.map");
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_STARTGAME);
    EXPECT_STREQ(Game().m_mapName.c_str(), "levels/b.map");

    Game().m_pendingGameState = GAMESTATE_TITLE;
    Game().ChangeMap("levels/c.map");
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_STARTGAME) << "any other request is replaced";
}

TEST_F(StartGameTest, LoadGameOverridesAPendingStartUnlessInANetgame) {
    // Lets the check of the save file pass; without it a load is refused, as the case after this
    // one shows.
    AcceptingSaves saves;
    Game().ChangeMap("levels/a.map");
    Game().LoadGame(-1);
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_LOAD);
    EXPECT_EQ(Game().m_loadSlot, -1);
    EXPECT_STREQ(g_desiredlocalplayers.GetValue(), "1");
    // The cvar and the active players change together: only player 0 is left active.
    EXPECT_TRUE(Game().IsLocalPlayerActive(0));
    EXPECT_FALSE(Game().IsLocalPlayerActive(1));

    for (netRole_t role : {NETROLE_HOST, NETROLE_CLIENT}) {
        m_network.SetRole(role);
        g_desiredlocalplayers.Set("3");
        // Start request, player count and slot all hold values the load would change, so their
        // staying put proves that the refusal comes first. The slot is still -1 from the load
        // above, not 4.
        Game().m_pendingGameState = GAMESTATE_STARTGAME;
        m_system.Forget();
        Game().LoadGame(4);
        EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_STARTGAME) << role;
        EXPECT_EQ(Game().m_loadSlot, -1) << role;
        EXPECT_STREQ(g_desiredlocalplayers.GetValue(), "3") << role;
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"You cannot load a game while in a netgame"});
    }
}

TEST_F(StartGameTest, LoadGameRefusesAFileTheCheckFailsAndTheLevelGoesOn) {
    Game().m_pendingGameState = GAMESTATE_NONE;
    m_system.Forget();
    // No accepting saves here, so the file check fails. Slot 4 is written with two digits in the
    // file name, and neither the request nor the slot is touched.
    Game().LoadGame(4);
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE);
    EXPECT_EQ(Game().m_loadSlot, -1);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"Couldn't load saves/save_04.sav: Disk read error\n"})
        << "a whole line: the next refusal starts on its own";
}

TEST_F(StartGameTest, NewGameStartsTheCinemaAndRequestsNothing) {
    Game().m_gameInfo.newGameCinematic = "cinemas/newgame.txt";
    // Starts from another mode so that the change to single player can be seen.
    Game().m_gameMode = 3;
    Game().m_pendingGameState = GAMESTATE_NONE;
    Game().NewGame();
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE);
    EXPECT_EQ(Game().m_bNewGamePending, 1);
    EXPECT_EQ(Game().m_gameMode, GM_SINGLEPLAYER);
    EXPECT_STREQ(g_desiredlocalplayers.GetValue(), "1");
    EXPECT_EQ(m_log, Log{"StartCinema cinemas/newgame.txt"});

    // A second request value shows that NewGame leaves the pending state alone and does not merely
    // clear it.
    Game().m_pendingGameState = GAMESTATE_WARP;
    Game().NewGame();
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_WARP);
}

// The network is left last: by then the flag, the mode and the request are set.
TEST_F(StartGameTest, ReturnToTitleSetsTheFlagModeAndRequestThenLeavesTheNetwork) {
    // Runs inside the network's own step, so the entry holds the game's fields as they are at the
    // moment of shutdown, not after ReturnToTitle is done. Other steps are ignored.
    m_network.onStep = [this](const char* step) {
        if (std::string(step) != "Shutdown") return;
        m_log.push_back("net:Shutdown pending=" + std::to_string(Game().m_bNewGamePending) +
                        " mode=" + std::to_string(Game().m_gameMode) +
                        " request=" + std::to_string(Game().m_pendingGameState));
    };
    Game().m_gameMode = 2;
    Game().m_bNewGamePending = 0;
    Game().ReturnToTitle();
    // The whole log is compared, so a cinema call on the way to the title would fail the case too.
    EXPECT_EQ(m_log, Log{"net:Shutdown pending=1 mode=0 request=1"});
}

TEST_F(StartGameTest, DifficultyComesFromTheSinglePlayerModeOnly) {
    EXPECT_EQ(Game().GetDifficulty(), -1) << "no mode object";
    Game().m_gameMode = GM_SINGLEPLAYER;
    Game().CreateGameModeObject();
    // The cast is sound because the object was just made for the single-player index.
    auto* sp = static_cast<qelGameModeSP*>(Game().m_pGameModeObject.Get());
    sp->m_difficulty = 2;
    EXPECT_EQ(Game().GetDifficulty(), 2);
    // Only the index changes; the object is still the single-player one. The answer of -1
    // therefore depends on m_gameMode and not on the object's class.
    Game().m_gameMode = GM_DEATHMATCH;
    EXPECT_EQ(Game().GetDifficulty(), -1) << "even though the object has a difficulty byte";
}

struct ModeCase {
    uint8 mode;
    const char* className;
    const char* title;
    uint8 flags;
    bool network;
    bool team;
};

// Each row replaces the object of the row before, since the classes differ. The index decides the
// class, and the title and flags show that its Init ran.
TEST_F(StartGameTest, EachModeIndexMakesItsClassWithItsTitleAndFlags) {
    const ModeCase cases[] = {
        {0, "qelGameModeSP", "Singleplayer", GMF_PAUSABLE | GMF_CHEATS_ALLOWED, false, false},
        {1, "qelGameModeDM", "Sor Match", 0, true, false},
        {2, "qelGameModeTDM", "Team Sor Match", 0, true, true},
        {3, "qelGameModeFragTag", "Frag Tag", 0, true, false},
        {4, "qelGameModeLMS", "Last Sorvan Standing", 0, true, false},
        {5, "qelGameModeRNG", "Sor Mix", 0, true, false},
    };
    for (const ModeCase& c : cases) {
        Game().m_gameMode = c.mode;
        Game().CreateGameModeObject();
        qelGameMode* mode = Game().m_pGameModeObject.Get();
        ASSERT_NE(mode, nullptr) << c.className;
        EXPECT_STREQ(mode->GetClassName(), c.className);
        EXPECT_STREQ(mode->m_title, c.title);
        EXPECT_EQ(mode->m_flags, c.flags) << c.className;
        EXPECT_EQ(mode->IsNetworkGame(), c.network) << c.className;
        EXPECT_EQ(mode->IsNetworkGame2(), c.network) << c.className;
        EXPECT_EQ(mode->IsTeamGame(), c.team) << c.className;
        EXPECT_FALSE(mode->IsGameOver());
        // Without a spawn spot there is no index to choose.
        EXPECT_EQ(mode->RespawnPlayer(0, -1), -1);
        // Single player places its puppet (on a level with a start: the level
        // tests); a network mode finds no start here, which in a level is
        // the game's error, not the program's end.
        if (c.network) {
            // FindPlayerStart raises its error only as a game error while in a level, so the state
            // is set to one for the call. Afterwards the state is restored and the request that
            // the error leaves is cleared, so the next row starts from the same point.
            const uint8 state = Game().m_gameState;
            Game().m_gameState = GS_LEVEL;
            EXPECT_EQ(mode->FindPlayerStart(0), nullptr) << c.className;
            Game().m_gameState = state;
            Game().m_pendingGameState = GAMESTATE_NONE;
        }
    }
    // The runtime class of the base is registered and can be found by name, but its create
    // function gives null, which callers have to expect.
    EXPECT_EQ(qelRuntimeClass::Find("qelGameMode")->m_pfnCreate(), nullptr) << "the base is abstract";
    EXPECT_STREQ(qelRuntimeClass::Find("qelGameModeDM")->m_pParent->m_pName, "qelGameModeNetwork");
}

// A mode derived from the single-player class counts as one.
class DerivedSP : public recorders::LoggingSPMode {
public:
    using LoggingSPMode::LoggingSPMode;
    ~DerivedSP() override { deleted = true; }
    // Static because it is read after the object is gone. It outlives the case as well, so the
    // test clears it before use.
    static inline bool deleted = false;
};

TEST_F(StartGameTest, TheSameModeClassOrASubclassKeepsItsObjectAnotherReplacesIt) {
    Game().m_gameMode = GM_SINGLEPLAYER;
    DerivedSP::deleted = false;
    // The shared pointer below owns the object; the raw one serves only for comparing addresses
    // and must not be followed once another mode has replaced it.
    auto* kept = new DerivedSP(m_log);
    Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(kept);
    // Called by hand because the case made the object itself. A second "mode:Init" in the log
    // would mean that CreateGameModeObject had initialised a kept object again.
    kept->Init();
    Game().CreateGameModeObject();
    EXPECT_EQ(Game().m_pGameModeObject.Get(), kept);
    EXPECT_EQ(m_log, Log{"mode:Init"}) << "Init ran once";

    Game().m_gameMode = GM_DEATHMATCH;
    Game().CreateGameModeObject();
    EXPECT_TRUE(DerivedSP::deleted) << "the old mode is released";
    qelGameMode* dm = Game().m_pGameModeObject.Get();
    EXPECT_STREQ(dm->m_title, "Sor Match") << "the new one ran its Init";
    // The network mode follows the same rule: a repeated call with an unchanged index returns the
    // object already there.
    Game().CreateGameModeObject();
    EXPECT_EQ(Game().m_pGameModeObject.Get(), dm);
}

// A single-player mode as a load leaves it (rules lost, a game over) is kept
// across a map change within the game; a new game starts from a fresh one
// that ran its Init, with the difficulty chosen for it.
TEST_F(StartGameTest, ANewSinglePlayerGameStartsFromAFreshModeAndAMapChangeKeepsIt) {
    Game().m_gameMode = GM_SINGLEPLAYER;
    // Never initialised on purpose: no flags and a game over are the marks by which a kept object
    // is told from a fresh one.
    auto* loaded = new qelGameModeSP;
    loaded->m_flags = 0;
    loaded->m_bGameOver = true;
    loaded->m_pendingDifficulty = 3;
    Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(loaded);

    Game().m_bNewGamePending = 0;
    Game().StartGameMode();
    EXPECT_EQ(Game().m_pGameModeObject.Get(), loaded) << "a map change within the game";

    // The flag alone makes the difference. The old object is replaced and released, so loaded must
    // not be used from here on; its pending difficulty of 3 is the one value carried into the new
    // object, while flags, title and game over come out fresh.
    Game().m_bNewGamePending = 1;
    Game().StartGameMode();
    qelGameModeSP* fresh = Game().SinglePlayerMode();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->m_flags, GMF_PAUSABLE | GMF_CHEATS_ALLOWED);
    EXPECT_STREQ(fresh->m_title, "Singleplayer");
    EXPECT_FALSE(fresh->m_bGameOver);
    EXPECT_EQ(fresh->m_pendingDifficulty, 3);

    // The network modes keep theirs, new match or not.
    Game().m_gameMode = GM_DEATHMATCH;
    Game().CreateGameModeObject();
    qelGameMode* match = Game().m_pGameModeObject.Get();
    Game().StartGameMode();
    EXPECT_EQ(Game().m_pGameModeObject.Get(), match);
}

TEST_F(StartGameTest, TheGameIsOverWhenItsModeSaysSo) {
    struct OverMode : public qelGameModeDM {
        bool IsGameOver() override { return true; }
    };
    // A game without a mode object answers false rather than following a null pointer.
    EXPECT_FALSE(Game().IsGameOver()) << "no mode";
    Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeDM);
    EXPECT_FALSE(Game().IsGameOver());
    Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(new OverMode);
    EXPECT_TRUE(Game().IsGameOver());
}

TEST_F(StartGameTest, ErrorResetsEveryPlayerThroughTheMode) {
    // Collects the ids in the order they arrive, so one string proves that the 16 players, 0
    // through 15, are reset once each and in ascending order.
    struct ErrorMode : public qelGameModeSP {
        void ResetPlayerOnError(int32 id) override { ids += std::to_string(id) + " "; }
        std::string ids;
    };
    auto* mode = new ErrorMode;
    Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    // The error is raised as in a running level; it ends in a request for the title, and the mode
    // object is still there to be read afterwards.
    Game().m_gameState = GS_LEVEL;
    Game().Error("broken");
    EXPECT_EQ(mode->ids, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ");
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_TITLE);
}

struct NameCase {
    std::string name;
    bool taken;
};

// The length limit is 255 characters: 255 pass and 256 are refused. Two dots are refused only as a
// whole path part, so "..hidden.map" is an ordinary file name while "levels/.." is not. A
// backslash separates parts like a slash, and a leading slash or a drive letter is refused too.
TEST_F(StartGameTest, MapNamesThatLeaveTheGameFoldersAreRefused) {
    const NameCase cases[] = {
        {"levels/demo.map", true},
        {"levels/..hidden.map", true},
        {std::string(255, 'a'), true},
        {"../x.map", false},
        {"/etc/passwd", false},
        {"levels\\..\\..\\x.map", false},
        {"levels/..", false},
        {"c:/x.map", false},
        {std::string(256, 'a'), false},
        {std::string(300, 'a'), false},
    };
    for (const NameCase& c : cases) {
        // Name, request and warnings are reset for each row, so a refused name cannot pass on what
        // an accepted one left behind.
        Game().m_mapName = "before";
        Game().m_pendingGameState = GAMESTATE_NONE;
        m_system.Forget();
        Game().ChangeMap(c.name.c_str());
        EXPECT_EQ(Game().m_mapName == c.name.c_str(), c.taken) << c.name;
        EXPECT_EQ(Game().m_pendingGameState, c.taken ? GAMESTATE_STARTGAME : GAMESTATE_NONE) << c.name;
        if (!c.taken) {
            ASSERT_EQ(m_system.Warnings().size(), 1u) << c.name;
            // Only the first 200 characters have to appear, so a warning that shortens a very long
            // name still counts as naming it.
            EXPECT_NE(m_system.Warnings()[0].find(c.name.substr(0, 200)), std::string::npos) << "names it";
        }
    }
}

}  // namespace startGameTest
